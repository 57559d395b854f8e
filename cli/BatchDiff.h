#pragma once

#include "engine/RunObserver.h"
#include "files/Entries.h"
#include "text/AnsiString.h"
#include "text/LineDiff.h"

#include <cstddef>
#include <optional>

// The driver's --diff: a dry run's observer that writes to standard output a
// unified diff of each file the run would change ("--- a/NAME", "+++ b/NAME",
// three lines of context), from the run's own text before and after, so that
// patch -p1 -d DIR makes of each file read as bytes what the run would. A file
// read as UTF-16 or in a legacy encoding is shown as its text in UTF-8, after
// a line that says so. Names with a space, a quote, a backslash or a control
// byte are quoted as C strings, as git writes them. A file's diff is held
// until the file is done, so that a file that fails shows none. Everything
// else goes on to report (the account, errors, progress).
class TBatchDiff : public TRunObserver {
public:
    // For a run over entries, told on to report; in colour (as git colours
    // a diff) where colour is set.
    TBatchDiff(const TEntries& entries, TRunObserver& report, bool colour);

    bool StopRequested(std::size_t index) override;
    void FileStarting(std::size_t index, std::size_t count) override;
    void EntryRead(std::size_t index, const AnsiString& name) override;
    void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t size) override;
    void FileDone(std::size_t index, const TFileResult& result) override;
    TTextWatch* WatchText(std::size_t index) override;

    // name as a diff's header line writes it after "a/" or "b/".
    static AnsiString Quoted(const AnsiString& prefix, const AnsiString& name);

private:
    class TFileDiff : public TTextWatch {
    public:
        explicit TFileDiff(bool colour);
        void OldText(std::string_view text) override;
        void NewText(std::string_view text) override;
        void Verify(const TFileResult& result) override;
        // The hunks, written.
        const AnsiString& Hunks() const { return FHunks; }

    private:
        bool FColour;
        AnsiString FHunks;
        TLineDiff FDiff;
    };

    const TEntries& FEntries;
    TRunObserver& FReport;
    bool FColour;
    std::optional<std::size_t> FIndex;
    std::optional<TFileDiff> FFile;
};
