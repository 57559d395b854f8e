#include "undo/UndoFolder.h"

#include "files/win32/FileState.h"
#include "files/win32/Handle.h"
#include "files/win32/LongPath.h"
#include "files/win32/SystemReason.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "text/win32/Utf16.h"

#include <aclapi.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <shlobj.h>
#include <string>
#include <windows.h>

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void Fail(const char* what, const AnsiString& path, DWORD error)
{
    throw Exception(Win32FileError(what, path, error));
}

// path in the \\?\ form the system takes beyond MAX_PATH.
std::wstring Whole(const char* what, const AnsiString& path)
{
    std::wstring whole;
    if (!LongPath(path, whole)) Fail(what, path, ::GetLastError());
    return whole;
}

// path without the \\?\ prefix, as a user reads it.
AnsiString Readable(std::wstring path)
{
    if (path.starts_with(L"\\\\?\\UNC\\")) path = L"\\" + path.substr(7);
    else if (path.starts_with(L"\\\\?\\")) path = path.substr(4);
    return ToUtf8(path);
}

// The user's own SID, from the process's token.
std::unique_ptr<unsigned char[]> UserSid(const AnsiString& folder)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        Fail("Cannot create", folder, ::GetLastError());
    const THandle held(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto buffer = std::make_unique<unsigned char[]>(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.get(), size, &size))
        Fail("Cannot create", folder, ::GetLastError());
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid;
    const DWORD length = ::GetLengthSid(sid);
    auto copy = std::make_unique<unsigned char[]>(length);
    if (!::CopySid(length, copy.get(), sid)) Fail("Cannot create", folder, ::GetLastError());
    return copy;
}

// Gives the folder open as handle a list of its own, not inherited, that
// lets only the user in (and what the user makes there, which inherits it):
// the same as mode 0700 on POSIX.
void MakeOwn(HANDLE handle, const AnsiString& folder)
{
    const auto sid = UserSid(folder);
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = FILE_ALL_ACCESS;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid.get());
    PACL acl = nullptr;
    DWORD error = ::SetEntriesInAclW(1, &access, nullptr, &acl);
    if (error == ERROR_SUCCESS) {
        error =
            ::SetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr);
        ::LocalFree(acl);
    }
    if (error != ERROR_SUCCESS) Fail("Cannot create", folder, error);
}

// Makes the folder at whole unless it is there; a parent is any folder,
// reached as the system resolves it.
void MakeFolderAt(const std::wstring& whole, const AnsiString& shown)
{
    if (::CreateDirectoryW(whole.c_str(), nullptr)) return;
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(whole.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    Fail("Cannot create", shown, error);
}

// Where the first folder below the root of whole (\\?\C:\ or
// \\?\UNC\server\share\) ends: the root itself is never made.
std::size_t FirstFolder(const std::wstring& whole)
{
    std::size_t root = whole.find(L'\\', 4);
    if (whole.starts_with(L"\\\\?\\UNC\\")) {
        const std::size_t server = whole.find(L'\\', 8);
        root = server == std::wstring::npos ? server : whole.find(L'\\', server + 1);
    }
    return root == std::wstring::npos ? root : whole.find(L'\\', root + 1);
}

} // namespace

namespace UndoFolder {

bool Kept() { return true; }

const char* const NotKept = "";

AnsiString Default()
{
    // As on Linux, XDG_STATE_HOME (a whole path) moves the store: the tests
    // of the driver keep their records in a folder of their own with it.
    std::wstring state(MAX_PATH, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(L"XDG_STATE_HOME", state.data(), MAX_PATH);
    const bool whole =
        length > 2 && length < MAX_PATH &&
        ((state[1] == L':' && (state[2] == L'\\' || state[2] == L'/')) || (state[0] == L'\\' && state[1] == L'\\'));
    if (whole) {
        state.resize(length);
        return ToUtf8(state) + "\\swapster\\undo";
    }
    PWSTR local = nullptr;
    if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &local) == S_OK && local) {
        const AnsiString folder = ToUtf8(local);
        ::CoTaskMemFree(local);
        if (!folder.empty()) return folder + "\\Swapster\\undo";
    } else if (local) {
        ::CoTaskMemFree(local);
    }
    std::wstring variable(MAX_PATH, L'\0');
    const DWORD size = ::GetEnvironmentVariableW(L"LOCALAPPDATA", variable.data(), MAX_PATH);
    if (size == 0 || size >= MAX_PATH)
        throw Exception("Cannot keep an undo record: the system names no local application data folder");
    variable.resize(size);
    return ToUtf8(variable) + "\\Swapster\\undo";
}

AnsiString Absolute(const AnsiString& path)
{
    std::wstring whole;
    if (!LongPath(path, whole)) return path;
    const THandle folder(::CreateFileW(whole.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::wstring final;
    if (folder.Valid() && FinalPath(folder.Get(), final)) return Readable(final);
    return Readable(whole);
}

AnsiString Join(const AnsiString& folder, const AnsiString& name)
{
    return folder.ends_with('\\') || folder.ends_with('/') ? folder + name : folder + "\\" + name;
}

namespace {

// Makes folder and the folders it is in where missing, folder itself with a
// list that lets only the user in.
void MakePrivate(const AnsiString& folder)
{
    const std::wstring whole = Whole("Cannot create", folder);
    std::wstring trimmed = whole;
    while (trimmed.ends_with(L'\\')) trimmed.pop_back();
    for (std::size_t slash = FirstFolder(trimmed); slash != std::wstring::npos; slash = trimmed.find(L'\\', slash + 1))
        MakeFolderAt(trimmed.substr(0, slash), folder);
    MakeFolderAt(trimmed, folder);
    // The folder itself, not what a link in its place leads to.
    const THandle handle(::CreateFileW(trimmed.c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES, ShareAll,
                                       nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.Valid()) Fail("Cannot open", folder, ::GetLastError());
    TFileState state;
    if (!StateOf(handle.Get(), state)) Fail("Cannot open", folder, ::GetLastError());
    if (!IsDirectory(state) || (state.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        throw Exception(FileError("Cannot open", folder, "Not a folder of the user's own"));
    MakeOwn(handle.Get(), folder);
}

// Removes the folder at whole and the files in it, as far as it can.
void RemoveWhole(std::wstring whole) noexcept;

} // namespace

std::unique_ptr<TDirectory> OpenPrivate(const AnsiString& folder)
{
    MakePrivate(folder);
    AnsiString trimmed = folder;
    while (trimmed.size() > 3 && (trimmed.ends_with('\\') || trimmed.ends_with('/'))) trimmed.pop_back();
    const std::size_t last = trimmed.find_last_of("\\/");
    if (last == AnsiString::npos) return std::make_unique<TDirectory>(trimmed, true);
    const TDirectory parent(trimmed.substr(0, last + 1));
    return std::make_unique<TDirectory>(parent, trimmed.substr(last + 1));
}

std::vector<AnsiString> Folders(const TDirectory& store)
{
    const AnsiString& folder = store.Path();
    const std::wstring pattern = store.FinalPath() + L"\\*";
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) Fail("Cannot open", folder, ::GetLastError());
    std::vector<AnsiString> names;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            names.push_back(ToUtf8(name));
    } while (::FindNextFileW(find, &found));
    const DWORD error = ::GetLastError();
    ::FindClose(find);
    if (error != ERROR_NO_MORE_FILES) Fail("Cannot open", folder, error);
    std::sort(names.begin(), names.end());
    return names;
}

bool MakeFolder(const TDirectory& store, const AnsiString& name)
{
    // It inherits the store's list, which lets only the user in.
    if (::CreateDirectoryW(PathOf(store, name, "Cannot create").c_str(), nullptr)) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return false;
    Fail("Cannot create", Join(store.Path(), name), error);
}

void FlushNames(const TDirectory&)
{
    // Each name went through the file system's journal as it was made, as
    // the saves' moves go through to the disk.
}

void Remove(const TDirectory& store, const AnsiString& name) noexcept
{
    try {
        RemoveWhole(PathOf(store, name, "Cannot remove"));
    } catch (...) {
        // Not a name of the store's: nothing to remove.
    }
}

namespace {

void RemoveWhole(std::wstring whole) noexcept
{
    while (whole.ends_with(L'\\')) whole.pop_back();
    WIN32_FIND_DATAW found;
    const HANDLE find =
        ::FindFirstFileExW((whole + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L".." || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            const std::wstring path = whole + L"\\" + name;
            if (::DeleteFileW(path.c_str())) continue;
            // A kept backup that was read-only: the mark goes with the last
            // name of the file, which the store's is by now unless the save
            // never took its name, and then it must stay.
            const THandle file(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                             ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            BY_HANDLE_FILE_INFORMATION info;
            if (!file.Valid() || !::GetFileInformationByHandle(file.Get(), &info) || info.nNumberOfLinks != 1 ||
                !(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
                continue;
            FILE_BASIC_INFO basic{};
            basic.FileAttributes = (info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
            FILE_DISPOSITION_INFO disposition{TRUE};
            if (::SetFileInformationByHandle(file.Get(), FileBasicInfo, &basic, sizeof basic))
                ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof disposition);
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(whole.c_str());
}

} // namespace

void RemoveFile(const TDirectory& folder, const AnsiString& name) noexcept
{
    try {
        ::DeleteFileW(PathOf(folder, name, "Cannot remove").c_str());
    } catch (...) {
        // Not a name of the folder's: nothing to remove.
    }
}

TRoom Room(const TDirectory& store)
{
    std::wstring whole = store.FinalPath();
    if (!whole.ends_with(L'\\')) whole += L'\\';
    ULARGE_INTEGER available;
    ULARGE_INTEGER total;
    if (!::GetDiskFreeSpaceExW(whole.c_str(), &available, &total, nullptr))
        Fail("Cannot open", store.Path(), ::GetLastError());
    TRoom room;
    room.free = available.QuadPart;
    room.total = total.QuadPart;
    return room;
}

void ReadPieces(const TDirectory& folder, const AnsiString& name, const std::function<bool(std::string_view)>& piece,
                std::int64_t* modified)
{
    const AnsiString path = Join(folder.Path(), name);
    // The file itself, never what a link in its place leads to; shared with
    // the run that may be writing it still.
    const THandle file(::CreateFileW(PathOf(folder, name, "Cannot read").c_str(), GENERIC_READ, ShareAll, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.Valid()) Fail("Cannot read", path, ::GetLastError());
    TFileState state;
    if (!StateOf(file.Get(), state)) Fail("Cannot read", path, ::GetLastError());
    if (IsLink(state) || IsDirectory(state)) throw Exception(FileError("Cannot read", path, "Not a regular file"));
    // From hundreds of nanoseconds since 1601.
    constexpr std::uint64_t Since1601 = 116444736000000000ULL;
    if (modified)
        *modified = state.lastWrite >= Since1601 ? static_cast<std::int64_t>((state.lastWrite - Since1601) / 10000000)
                                                 : -static_cast<std::int64_t>((Since1601 - state.lastWrite) / 10000000);
    std::string buffer(std::size_t{1} << 20, '\0');
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
            Fail("Cannot read", path, ::GetLastError());
        if (n == 0 || !piece(std::string_view(buffer.data(), n))) return;
    }
}

} // namespace UndoFolder
