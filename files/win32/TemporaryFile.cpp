#include "files/win32/TemporaryFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <random>
#include <vector>
#include <windows.h>

namespace {

const wchar_t Prefix[] = L".swapster-";

// A short tag of this computer's name: a process id means something only on
// the computer that gave it, and a shared folder may hold another's.
const std::wstring& HostTag()
{
    static const std::wstring tag = [] {
        wchar_t host[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        ::GetComputerNameW(host, &size);
        std::uint32_t hash = 2166136261u;
        for (DWORD i = 0; i < size; ++i) hash = (hash ^ static_cast<std::uint32_t>(host[i])) * 16777619u;
        wchar_t text[16];
        std::swprintf(text, 16, L"%08x", static_cast<unsigned>(hash));
        return std::wstring(text);
    }();
    return tag;
}

std::wstring RandomName()
{
    static const wchar_t Letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::random_device device;
    std::wstring name = Prefix + std::to_wstring(::GetCurrentProcessId()) + L"-" + HostTag() + L"-";
    for (int i = 0; i < 6; ++i) name += Letters[device() % (sizeof Letters / sizeof Letters[0] - 1)];
    return name;
}

// The process id in a temporary's name, or 0 when the name is not one of
// ours or another computer's (an earlier version's carries no tag).
DWORD OwnerProcess(const wchar_t* name)
{
    const std::size_t prefix = sizeof Prefix / sizeof Prefix[0] - 1;
    if (std::wcsncmp(name, Prefix, prefix) != 0) return 0;
    wchar_t* end = nullptr;
    const unsigned long pid = std::wcstoul(name + prefix, &end, 10);
    if (end == name + prefix || *end != L'-') return 0;
    const wchar_t* tag = end + 1;
    const wchar_t* tagEnd = std::wcschr(tag, L'-');
    if (tagEnd && tagEnd - tag == 8 && std::wstring(tag, 8) != HostTag()) return 0;
    return pid;
}

bool ProcessIsGone(DWORD pid)
{
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // An invalid parameter means no process has this id. Any other error, such as denied access,
    // counts as still running, so the file is kept.
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, hence the look at
    // its exit code.
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

// Renames the file open as handle to target (a whole path, \\?\ form) through
// that handle: with the flags of Windows 10 (the name replaced even while
// another handle that shares deletion holds its file) where posix is set.
DWORD RenameByHandle(HANDLE handle, const std::wstring& target, bool replace, bool posix)
{
    constexpr DWORD ReplaceIfExists = 0x1;                                    // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
    constexpr DWORD PosixSemantics = 0x2;                                     // FILE_RENAME_FLAG_POSIX_SEMANTICS
    constexpr auto RenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22); // FileRenameInfoEx
    // The system's own form of the path: \??\ for \\?\.
    std::wstring name = target;
    if (name.starts_with(L"\\\\?\\")) name[1] = L'?';
    const std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + (name.size() + 1) * sizeof(wchar_t);
    std::vector<unsigned char> buffer(std::max(size, sizeof(FILE_RENAME_INFO)));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    // The flags take the place of ReplaceIfExists, which starts the record.
    if (posix) {
        const DWORD flags = (replace ? ReplaceIfExists : 0) | PosixSemantics;
        std::memcpy(buffer.data(), &flags, sizeof flags);
    } else {
        info->ReplaceIfExists = replace ? TRUE : FALSE;
    }
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    if (::SetFileInformationByHandle(handle, posix ? RenameInfoEx : FileRenameInfo, info,
                                     static_cast<DWORD>(buffer.size())))
        return 0;
    return ::GetLastError();
}

} // namespace

TTemporaryFile::TTemporaryFile(const std::wstring& directory, bool encrypted)
{
    const std::wstring base = directory.ends_with(L'\\') ? directory : directory + L'\\';
    // DELETE: deleted and renamed through the handle, never through a name
    // that another program may have taken meanwhile. WRITE_DAC and
    // WRITE_OWNER: the file's security descriptor is set to that of the file
    // it replaces (the owner where the directory's list lets its creator).
    DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC | WRITE_OWNER | READ_CONTROL;
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | (encrypted ? FILE_ATTRIBUTE_ENCRYPTED : 0);
    for (int attempt = 0; attempt < 100; ++attempt) {
        FPath = base + RandomName();
        FHandle = THandle(::CreateFileW(FPath.c_str(), access, 0, nullptr, CREATE_NEW, attributes, nullptr));
        if (FHandle.Valid()) {
            FError = 0;
            return;
        }
        FError = ::GetLastError();
        if (FError == ERROR_ACCESS_DENIED && (access & WRITE_OWNER)) {
            access &= ~DWORD{WRITE_OWNER};
            --attempt;
            continue;
        }
        if (FError != ERROR_FILE_EXISTS && FError != ERROR_ALREADY_EXISTS) return;
    }
}

TTemporaryFile::~TTemporaryFile()
{
    if (FNamed || FPath.empty()) return;
    if (FHandle.Valid()) {
        FILE_DISPOSITION_INFO dispose{TRUE};
        if (::SetFileInformationByHandle(FHandle.Get(), FileDispositionInfo, &dispose, sizeof dispose)) return;
        // The file was opened without sharing, so it can be deleted by name only after this handle
        // is closed.
        FHandle.Close();
    }
    // After a failed creation FPath may name somebody else's file, which must stay.
    if (FError == 0) ::DeleteFileW(FPath.c_str());
}

unsigned long TTemporaryFile::Write(std::string_view data)
{
    while (!data.empty()) {
        // WriteFile takes a 32-bit count, so 3 GiB goes out as three pieces of 1 GiB.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(FHandle.Get(), data.data(), piece, &written, nullptr)) return ::GetLastError();
        // A write that takes nothing would take nothing for ever.
        if (written == 0) return ERROR_WRITE_FAULT;
        data.remove_prefix(written);
    }
    return 0;
}

unsigned long TTemporaryFile::SetAttributes(const TFileState* like)
{
    constexpr DWORD Kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = like ? like->attributes & Kept : FILE_ATTRIBUTE_ARCHIVE;
    // No attribute at all is said by the one that means none.
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    // Times left at zero are not changed by the call.
    if (like) basic.CreationTime.QuadPart = static_cast<LONGLONG>(like->creation);
    if (!::SetFileInformationByHandle(FHandle.Get(), FileBasicInfo, &basic, sizeof basic)) return ::GetLastError();
    return 0;
}

unsigned long TTemporaryFile::Flush() { return ::FlushFileBuffers(FHandle.Get()) ? 0 : ::GetLastError(); }

unsigned long TTemporaryFile::RenameTo(const std::wstring& target, bool replace, bool whileHeld)
{
    // Through the handle only by the system's own form of a whole path.
    if (FHandle.Valid() && target.starts_with(L"\\\\?\\")) {
        const unsigned long error = RenameByHandle(FHandle.Get(), target, replace, whileHeld);
        if (error == 0) return Named();
        if (whileHeld ||
            (error != ERROR_INVALID_PARAMETER && error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED))
            return error;
        // Its DELETE access would block the move of its own file by name.
        if (const unsigned long closed = FHandle.Close()) return closed;
    }
    if (whileHeld) return ERROR_NOT_SUPPORTED;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(FPath.c_str(), target.c_str(), flags)) return ::GetLastError();
    FNamed = true;
    return 0;
}

bool TTemporaryFile::ReplacesWhileHeld() const
{
    constexpr DWORD PosixRename = 0x400; // FILE_SUPPORTS_POSIX_UNLINK_RENAME
    DWORD flags = 0;
    return FHandle.Valid() &&
           ::GetVolumeInformationByHandleW(FHandle.Get(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & PosixRename);
}

unsigned long TTemporaryFile::Named()
{
    FNamed = true;
    // The rename to the disk with the file's own metadata (NTFS writes its
    // log out with them), at best: the name is taken either way. Then let
    // go, as a handle open here keeps anyone from opening the file.
    ::FlushFileBuffers(FHandle.Get());
    FHandle.Close();
    return 0;
}

void TTemporaryFile::RemoveStale(const std::wstring& directory)
{
    const std::wstring base = directory.ends_with(L'\\') ? directory : directory + L'\\';
    WIN32_FIND_DATAW found;
    HANDLE find =
        ::FindFirstFileExW((base + Prefix + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    const DWORD self = ::GetCurrentProcessId();
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const DWORD pid = OwnerProcess(found.cFileName);
        // This process's own temporaries may still be in use.
        if (pid == 0 || pid == self || !ProcessIsGone(pid)) continue;
        ::DeleteFileW((base + found.cFileName).c_str());
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
}
