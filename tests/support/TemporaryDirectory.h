#pragma once

#include "text/AnsiString.h"

#include <string_view>
#include <vector>
#include <sys/types.h>

// A fresh directory under the system's temporary directory, removed with all
// it holds when the object goes. On Windows its path has backslashes, names
// are UTF-8, and a mode without the owner's write bit makes a read-only file.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    // The directory's absolute path.
    const AnsiString& Path() const;

    // The absolute path of name inside the directory.
    AnsiString operator/(std::string_view name) const;

    // Creates or replaces the file name with exactly content, with the given mode.
    void Write(std::string_view name, std::string_view content, mode_t mode = 0644) const;

    // The bytes of the file name; fails the test when it cannot be read.
    AnsiString Read(std::string_view name) const;

    // True when name exists (a dangling link counts).
    bool Exists(std::string_view name) const;

    // Creates the directory name (inside the directory, its parents there).
    void MakeDirectory(std::string_view name) const;

    // The names in the directory, hidden ones included, sorted by bytes.
    std::vector<AnsiString> Names() const;

    // The names in the directory that a run's temporaries take (see
    // IsRunTemporary): after a run that was not killed, there are none.
    std::vector<AnsiString> Temporaries() const;

    // Lets every user enter and write the directory, for tests that drop root
    // (nothing to do on Windows).
    void OpenToAll() const;

private:
    AnsiString FPath;
};

// True when name is one that a run gives its temporaries (".swapster-...").
bool IsRunTemporary(std::string_view name);

// The names in the directory path that a run's temporaries take, sorted.
std::vector<AnsiString> RunTemporaries(const AnsiString& path);
