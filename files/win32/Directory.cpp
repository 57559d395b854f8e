/*
 * Opens a directory and holds its handle, then answers questions about the entries below it by
 * their full paths. Both constructors end with a handle checked to be a directory, FFinal as the
 * base for looking names up, and FPath for messages. Queries about a name go through PathOf, which
 * throws on an unfit name before the system is asked and joins a fit one to FFinal. A failure to
 * open throws, while Holds and Bytes turn a failed query into false or 0.
 */
#include "files/Directory.h"

#include "files/CommitQueue.h"
#include "text/FileError.h"
#include "files/SaveSeam.h"
#include "files/win32/EntryName.h"
#include "files/win32/FileState.h"
#include "files/win32/LongPath.h"
#include "files/win32/SystemReason.h"
#include "files/win32/TemporaryFile.h"
#include "text/win32/Utf16.h"

#include <windows.h>

#include <aclapi.h>
#include <utility>

namespace {

AnsiString DirectoryError(const char* what, const AnsiString& path, DWORD error)
{
    // The error comes by value, so callers read GetLastError before the strings built here can
    // change it. The text reads: Cannot open directory "logs": and then the system's reason.
    return AnsiString(what) + " directory \"" + path + "\": " + SystemReason(error);
}

// Whether path names the directory whose state is like.
bool Names(const std::wstring& path, const TFileState& like)
{
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. Comparing identities
    // rather than path texts tells whether the path leads back to the same directory.
    const THandle there(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    TFileState state;
    return there.Valid() && StateOf(there.Get(), state) && SameFile(state, like);
}

bool IsBareName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..") return false;
    // A colon would address a named stream, as in "a.txt:x", and a slash would lead into another
    // directory.
    for (const wchar_t c : name)
        if (c < 0x20 || c == L'\\' || c == L'/' || c == L':') return false;
    return true;
}

} // namespace

TDirectory::TDirectory(const AnsiString& path, bool showPath, bool dryRun) : FPath(path), FDry(dryRun)
{
    std::wstring whole;
    if (!LongPath(path, whole)) throw Exception(DirectoryError("Cannot open", path, ::GetLastError()));
    // Not shared for deletion: nobody renames or removes it while the run holds it.
    FHandle = THandle(::CreateFileW(whole.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!FHandle.Valid()) throw Exception(DirectoryError("Cannot open", path, ::GetLastError()));
    TFileState state;
    if (::GetFileType(FHandle.Get()) != FILE_TYPE_DISK)
        throw Exception(DirectoryError("Cannot open", path, ERROR_DIRECTORY));
    if (!StateOf(FHandle.Get(), state)) throw Exception(DirectoryError("Cannot open", path, ::GetLastError()));
    // Where the final path does not name this very directory (wine trims a
    // final dot or space, and tells nothing beyond MAX_PATH), the whole path
    // the handle was opened by does, as long as the handle holds it.
    if (!::FinalPath(FHandle.Get(), FFinal) || !Names(FFinal, state)) FFinal = whole;
    // CreateFileW opens a plain file with these flags too, so the attributes must decide.
    if (!(state.attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw Exception(DirectoryError("Cannot open", path, ERROR_DIRECTORY));
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Without an owner to be told, links are followed only when they are the user's own.
    if (::GetSecurityInfo(FHandle.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) == ERROR_SUCCESS) {
        if (owner && ::IsValidSid(owner)) {
            const auto* bytes = static_cast<const unsigned char*>(owner);
            // The owner points into descriptor, so its bytes are copied before LocalFree releases
            // them. If the query fails, FOwner stays empty and OwnedBy answers false.
            FOwner.assign(bytes, bytes + ::GetLengthSid(owner));
        }
        ::LocalFree(descriptor);
    }
    if (showPath) {
        // The prefix goes on in the path's own style: "a/b" gives "a/b/", and "logs", which has no
        // separator, gets a backslash. A path that already ends in either slash stays as it is.
        const std::size_t separator = path.find_last_of("/\\");
        const char slash = separator != AnsiString::npos && path[separator] == '/' ? '/' : '\\';
        FPrefix = path.ends_with('/') || path.ends_with('\\') ? path : path + slash;
    }
}

TDirectory::TDirectory(const TDirectory& parent, const AnsiString& name, bool dryRun)
    : FPath(parent.Path().ends_with('\\') ? parent.Path() + name : parent.Path() + "\\" + name), FDry(dryRun)
{
    const std::wstring whole = PathOf(parent, name, "Cannot open");
    // The folder itself, never what a link in its place leads to.
    FHandle = THandle(::CreateFileW(whole.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!FHandle.Valid()) throw Exception(DirectoryError("Cannot open", FPath, ::GetLastError()));
    TFileState state;
    if (!StateOf(FHandle.Get(), state)) throw Exception(DirectoryError("Cannot open", FPath, ::GetLastError()));
    // Opened with FILE_FLAG_OPEN_REPARSE_POINT, a junction shows its own attributes here and is
    // refused. So is every other reparse point, even one that IsLink does not count as a link.
    if (!(state.attributes & FILE_ATTRIBUTE_DIRECTORY) || (state.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        throw Exception(DirectoryError("Cannot open", FPath, ERROR_DIRECTORY));
    FFinal = whole;
    FPrefix = FPath + "\\";
}

std::wstring PathOf(const TDirectory& directory, const AnsiString& name, const char* what)
{
    std::wstring wide;
    if (!ToUtf16(name, wide) || !IsBareName(wide))
        throw Exception(Win32FileError(what, directory.Shown(name), ERROR_INVALID_NAME));
    const std::wstring& whole = directory.FinalPath();
    return whole.ends_with(L'\\') ? whole + wide : whole + L'\\' + wide;
}

bool TDirectorySystem::SameName(const AnsiString& a, const AnsiString& b) { return EntryName::Same(a, b); }

bool TDirectorySystem::OwnedBy(const void* sid) const
{
    return !FOwner.empty() && ::EqualSid(const_cast<unsigned char*>(FOwner.data()), const_cast<void*>(sid));
}

// The exchange tests and clears FChanged in one step, so a second Flush with no change in between
// does nothing.
void TDirectory::Flush() const
{
    // Each rename went through to the disk as it was made (MOVEFILE_WRITE_THROUGH).
    if (!FChanged.exchange(false)) return;
    AtSaveStep(TSaveStep::DirectoryFlushed, FPath);
}

void TDirectory::RemoveStaleTemporaries() const
{
    if (!FDry) TTemporaryFile::RemoveStale(FFinal);
}

bool TDirectory::Holds(const AnsiString& name) const
{
    return ::GetFileAttributesW(PathOf(*this, name, "Cannot open").c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A result of 0 stands for a folder or a failed query as well as for an empty file.
std::uint64_t TDirectory::Bytes(const AnsiString& name) const
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(PathOf(*this, name, "Cannot open").c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    // The cast comes before the shift, as a DWORD has only 32 bits: high 1 and low 5 give
    // 4294967301.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TFileKey TDirectory::Key() const
{
    TFileState state;
    if (!StateOf(FHandle.Get(), state)) throw Exception(DirectoryError("Cannot open", FPath, ::GetLastError()));
    return KeyOf(state);
}
