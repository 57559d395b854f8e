#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

TemporaryDirectory::TemporaryDirectory()
{
    const char* base = std::getenv("TMPDIR");
    AnsiString pattern = AnsiString(base && *base ? base : "/tmp") + "/swapster-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    FPath = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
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
    const AnsiString path = *this / name;
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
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
    struct stat st;
    return ::lstat((*this / name).c_str(), &st) == 0;
}

std::vector<AnsiString> TemporaryDirectory::Names() const
{
    std::vector<AnsiString> names;
    DIR* dir = ::opendir(FPath.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const AnsiString name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<AnsiString> TemporaryDirectory::Temporaries() const { return RunTemporaries(FPath); }

bool IsRunTemporary(std::string_view name) { return name.rfind(".swapster-", 0) == 0; }

std::vector<AnsiString> RunTemporaries(const AnsiString& path)
{
    std::vector<AnsiString> found;
    for (const auto& entry : std::filesystem::directory_iterator(path.c_str())) {
        AnsiString name = entry.path().filename().string();
        if (IsRunTemporary(name)) found.push_back(std::move(name));
    }
    std::sort(found.begin(), found.end());
    return found;
}

void TemporaryDirectory::OpenToAll() const { ::chmod(FPath.c_str(), 0777); }
