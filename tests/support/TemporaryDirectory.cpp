/*
 * Makes a uniquely named directory for a test, reads and writes files relative to it and deletes
 * the whole tree at the end. The Windows half passes its paths through Wide before most system
 * calls, while the other half hands the bytes to the system as they are. Failing to make the
 * directory aborts the process; the file helpers report through gtest instead. Their ASSERT macros
 * leave only the helper, so the calling test runs on.
 */
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#if defined(_WIN32)
#include "text/win32/Utf16.h"

#include <random>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(_WIN32)
namespace {

// Always in the \\?\ form, which goes beyond MAX_PATH and reads no device
// names (CON, NUL...), so that tests can make every name a run may meet.
std::wstring Wide(std::string_view path)
{
    // C:/t/a becomes \\?\C:\t\a. Slashes are turned first because the prefix switches off the
    // system's own conversion. A path that already has the prefix passes unchanged. The path has
    // to be absolute, as the prefix allows no relative ones.
    std::wstring wide;
    EXPECT_TRUE(ToUtf16(path, wide)) << "not UTF-8: " << path;
    if (!wide.starts_with(L"\\\\?\\")) {
        std::replace(wide.begin(), wide.end(), L'/', L'\\');
        wide = L"\\\\?\\" + wide;
    }
    return wide;
}

// The names in the directory path (whole, \\?\ form), with their
// attributes; the standard library's directory walk takes no such path here.
std::vector<std::pair<std::wstring, DWORD>> Entries(const std::wstring& path)
{
    std::vector<std::pair<std::wstring, DWORD>> entries;
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    // A directory that is missing or cannot be listed reads as empty.
    if (find == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::wstring name = found.cFileName;
        // The entries for the directory itself and its parent are dropped, so callers get only
        // real children.
        if (name != L"." && name != L"..") entries.emplace_back(name, found.dwFileAttributes);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return entries;
}

// Removes path and all it holds; read-only files are made writable first,
// links are removed, never followed.
void RemoveTree(const std::wstring& path)
{
    // Entries finishes its search before the first removal, so no search handle is open on the
    // directory while it is being emptied.
    for (const auto& [name, attributes] : Entries(path)) {
        const std::wstring child = path + L"\\" + name;
        // A link to a directory has both attributes, so it falls through to the removal below
        // instead of being entered.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            RemoveTree(child);
            continue;
        }
        ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        // DeleteFileW refuses a link to a directory; RemoveDirectoryW then takes away the link and
        // leaves its target alone.
        if (!::DeleteFileW(child.c_str())) ::RemoveDirectoryW(child.c_str());
    }
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(path.c_str());
}

} // namespace

TemporaryDirectory::TemporaryDirectory()
{
    wchar_t base[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
    if (length == 0) std::abort();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // GetTempPathW ends its path with a backslash, so no separator is added.
        const std::wstring path = std::wstring(base, length) + L"swapster-test-" + std::to_wstring(random());
        // Creation fails when the name is taken, so success means that the directory is new.
        // Otherwise another random number is tried, up to 100 times.
        if (::CreateDirectoryW(path.c_str(), nullptr)) {
            FPath = ToUtf8(path);
            return;
        }
    }
    std::abort();
}

TemporaryDirectory::~TemporaryDirectory() { RemoveTree(Wide(FPath)); }

const AnsiString& TemporaryDirectory::Path() const { return FPath; }

AnsiString TemporaryDirectory::operator/(std::string_view name) const { return FPath + "\\" + AnsiString(name); }

void TemporaryDirectory::Write(std::string_view name, std::string_view content, mode_t mode) const
{
    // DeleteFileW refuses read-only files, so that attribute is cleared first. The old file has to
    // go because CREATE_NEW fails on an existing one.
    const std::wstring path = Wide(*this / name);
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path.c_str());
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << *this / name << ": " << ::GetLastError();
    DWORD written = 0;
    // Empty content skips the call, and written stays 0, which equals the size.
    const bool wrote =
        content.empty() || ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
    ASSERT_TRUE(wrote && written == content.size());
    // Mode 0444 lacks the owner's write bit and gives a read-only file; 0644 has it and does not.
    if (!(mode & 0200)) {
        ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
}

AnsiString TemporaryDirectory::Read(std::string_view name) const
{
    // Sharing reads, writes and deletion lets the file be read while another handle has it open
    // for those.
    const HANDLE file =
        ::CreateFileW(Wide(*this / name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << "cannot read " << name;
    // EXPECT_NE does not return, and the ASSERT forms cannot be used in a function that returns a
    // value, so the failed open is left by hand.
    if (file == INVALID_HANDLE_VALUE) return "";
    AnsiString content;
    char buffer[65536];
    // The end of the file shows as a successful read of 0 bytes.
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    ::CloseHandle(file);
    return content;
}

bool TemporaryDirectory::Exists(std::string_view name) const
{
    return ::GetFileAttributesW(Wide(*this / name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void TemporaryDirectory::MakeDirectory(std::string_view name) const
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(Wide(*this / name)), error);
    ASSERT_FALSE(error) << *this / name << ": " << error.message();
}

std::vector<AnsiString> TemporaryDirectory::Names() const
{
    std::vector<AnsiString> names;
    for (const auto& entry : Entries(Wide(FPath))) names.push_back(ToUtf8(entry.first));
    // Sorted after the conversion, since the order of UTF-16 units can differ from that of UTF-8
    // bytes.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<AnsiString> TemporaryDirectory::Temporaries() const { return RunTemporaries(FPath); }

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
bool IsRunTemporary(std::string_view name) { return name.rfind(".swapster-", 0) == 0; }

std::vector<AnsiString> RunTemporaries(const AnsiString& path)
{
    std::vector<AnsiString> found;
    for (const auto& entry : Entries(Wide(path))) {
        AnsiString name = ToUtf8(entry.first);
        if (IsRunTemporary(name)) found.push_back(std::move(name));
    }
    std::sort(found.begin(), found.end());
    return found;
}

void TemporaryDirectory::OpenToAll() const {}
#else
TemporaryDirectory::TemporaryDirectory()
{
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp writes the chosen name over the six
    // X's, so it needs this writable string, and FPath is taken from it afterwards.
    AnsiString pattern = AnsiString(base && *base ? base : "/tmp") + "/swapster-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    FPath = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    // The error code keeps the directory walk and the removal from throwing in the destructor.
    // Each directory gets its rights before increment steps into it. Symbolic links are passed
    // over, because chmod would change their targets.
    std::error_code ignored;
    // Tests may leave read-only directories behind; open them so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(FPath, ignored);
         !ignored && it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0700);
    std::filesystem::remove_all(FPath, ignored);
}

const AnsiString& TemporaryDirectory::Path() const { return FPath; }

AnsiString TemporaryDirectory::operator/(std::string_view name) const { return FPath + "/" + AnsiString(name); }

void TemporaryDirectory::Write(std::string_view name, std::string_view content, mode_t mode) const
{
    // Unlinking first means that a link of this name is replaced, not written through, and that
    // other hard links keep the old content.
    const AnsiString path = *this / name;
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    // The mode is set after writing because the umask would trim one given to open. The file can
    // thus be filled even when it ends up read-only.
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ASSERT_EQ(::close(fd), 0);
}

AnsiString TemporaryDirectory::Read(std::string_view name) const
{
    std::ifstream in(*this / name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << name;
    return AnsiString(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TemporaryDirectory::Exists(std::string_view name) const
{
    // lstat looks at the link itself, so a missing target does not matter.
    struct stat st;
    return ::lstat((*this / name).c_str(), &st) == 0;
}

void TemporaryDirectory::MakeDirectory(std::string_view name) const
{
    std::error_code error;
    std::filesystem::create_directories(*this / name, error);
    ASSERT_FALSE(error) << *this / name << ": " << error.message();
}

std::vector<AnsiString> TemporaryDirectory::Names() const
{
    std::vector<AnsiString> names;
    DIR* dir = ::opendir(FPath.c_str());
    // A directory that cannot be opened gives an empty list.
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const AnsiString name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<AnsiString> TemporaryDirectory::Temporaries() const { return RunTemporaries(FPath); }

bool IsRunTemporary(std::string_view name) { return name.rfind(".swapster-", 0) == 0; }

std::vector<AnsiString> RunTemporaries(const AnsiString& path)
{
    std::vector<AnsiString> found;
    // This iterator leaves out "." and ".." by itself, and throws when the directory cannot be
    // opened.
    for (const auto& entry : std::filesystem::directory_iterator(path.c_str())) {
        AnsiString name = entry.path().filename().string();
        if (IsRunTemporary(name)) found.push_back(std::move(name));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// mkdtemp gives rights to the owner alone, which would shut out a child running as another user.
void TemporaryDirectory::OpenToAll() const { ::chmod(FPath.c_str(), 0777); }
#endif
