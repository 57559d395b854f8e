#pragma once

#include "text/AnsiString.h"

#include <cstddef>
#include <functional>
#include <vector>

class TFileList;

// The directory list, whatever the toolkit that shows it: the chosen
// directory's root and ancestors, the directory itself, then its
// subdirectories (hidden ones left out), each a row with its depth. Choosing
// a row (double-click, Enter) chooses that directory, which the linked file
// list then shows. Each toolkit gives the rules of its system's paths and
// draws the rows.
class TDirectoryList {
public:
    virtual ~TDirectoryList() = default;
    TDirectoryList(const TDirectoryList&) = delete;
    TDirectoryList& operator=(const TDirectoryList&) = delete;

    // The chosen directory, an absolute path.
    const AnsiString& Directory() const;
    // Chooses directory (made absolute and normalised) and shows it in the
    // linked file list. An unreadable directory shows no subdirectories. One
    // that cannot be entered (gone, not a directory, no permission) is not
    // chosen: its nearest parent that can be entered is, if any, and then an
    // Exception naming the directory and the reason is thrown.
    void SetDirectory(const AnsiString& directory);

    // Checks that the chosen directory can still be entered; when it cannot,
    // moves to its nearest parent that can and throws as SetDirectory does.
    // Changes nothing when it can.
    void CheckDirectory();

    // The file list that shows the chosen directory's files, or none.
    void SetFileList(TFileList* fileList);

    // Called after each change of directory, with the new one.
    void SetOnChange(std::function<void(const AnsiString&)> onChange);

    // Chooses the directory of the row at index, as SetDirectory does; an
    // index past the rows does nothing.
    void OpenRow(std::size_t index);

protected:
    // One row: the directory it chooses, the name it shows (a root shows its
    // path) as bytes, how deep it is (the root 0), and whether it shows an
    // open folder (the chosen directory and the rows above it).
    struct TRow {
        AnsiString Path;
        AnsiString Name;
        int Depth;
        bool Open;
    };

    // A list showing no directory yet, on a system whose paths separate
    // their parts with separator.
    explicit TDirectoryList(char separator);

    // The rows of the chosen directory, and which of them it is.
    const std::vector<TRow>& Rows() const;
    std::size_t CurrentRow() const;

    // Reads the chosen directory's rows again and shows them.
    void Fill();

private:
    // path made absolute and normalised: no separator at its end but on a root.
    virtual AnsiString FullPath(const AnsiString& path) const = 0;
    // How long the root of path (a full path) is: "/", "C:\", "\\server\share\".
    virtual std::size_t RootLength(const AnsiString& path) const = 0;
    // Why directory (a full path) cannot be entered, as the system's error
    // number; 0 when it can.
    virtual unsigned long EnterError(const AnsiString& directory) const = 0;
    // The system's words for the error number error.
    virtual AnsiString Reason(unsigned long error) const = 0;
    // Shows Rows in place of the rows shown, CurrentRow selected.
    virtual void ShowRows() = 0;

    bool IsRoot(const AnsiString& path) const;
    AnsiString Parent(const AnsiString& path) const;
    void Choose(const AnsiString& directory);

    const char FSeparator;
    AnsiString FDirectory;
    std::vector<TRow> FRows;
    std::size_t FCurrentRow = 0;
    TFileList* FFileList = nullptr;
    std::function<void(const AnsiString&)> FOnChange;
};
