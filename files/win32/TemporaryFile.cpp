#include "files/win32/TemporaryFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <random>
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
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

} // namespace

TTemporaryFile::TTemporaryFile(const std::wstring& directory)
{
    const std::wstring base = directory.ends_with(L'\\') ? directory : directory + L'\\';
    for (int attempt = 0; attempt < 100; ++attempt) {
        FPath = base + RandomName();
        // DELETE: deleted through the handle, never through a name that
        // another program may have taken meanwhile. WRITE_DAC: the file's
        // security descriptor is set to that of the file it replaces.
        FHandle = THandle(::CreateFileW(FPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC | READ_CONTROL,
                                        0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (FHandle.Valid()) {
            FError = 0;
            return;
        }
        FError = ::GetLastError();
        if (FError != ERROR_FILE_EXISTS && FError != ERROR_ALREADY_EXISTS) return;
    }
}

TTemporaryFile::~TTemporaryFile()
{
    if (FNamed || FPath.empty()) return;
    if (FHandle.Valid()) {
        FILE_DISPOSITION_INFO dispose{TRUE};
        if (::SetFileInformationByHandle(FHandle.Get(), FileDispositionInfo, &dispose, sizeof dispose)) return;
        FHandle.Close();
    }
    if (FError == 0) ::DeleteFileW(FPath.c_str());
}

unsigned long TTemporaryFile::Write(std::string_view data)
{
    while (!data.empty()) {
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
    if (like) basic.CreationTime.QuadPart = static_cast<LONGLONG>(like->creation);
    if (!::SetFileInformationByHandle(FHandle.Get(), FileBasicInfo, &basic, sizeof basic)) return ::GetLastError();
    return 0;
}

unsigned long TTemporaryFile::Flush() { return ::FlushFileBuffers(FHandle.Get()) ? 0 : ::GetLastError(); }

unsigned long TTemporaryFile::RenameTo(const std::wstring& target, bool replace)
{
    // The handle's DELETE access would block the move of its own file.
    if (const unsigned long error = FHandle.Close()) return error;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(FPath.c_str(), target.c_str(), flags)) return ::GetLastError();
    FNamed = true;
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
        if (pid == 0 || pid == self || !ProcessIsGone(pid)) continue;
        ::DeleteFileW((base + found.cFileName).c_str());
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
}
