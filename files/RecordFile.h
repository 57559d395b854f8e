#pragma once

#include "files/Directory.h"
#include "text/AnsiString.h"

#include <memory>

// A record's own file in its folder, written in appended lines that reach the
// disk, with the folder's new names, when Flush returns.
class TRecordFile {
public:
    // Makes the new file name in folder, which only the user may read.
    // Throws Exception naming it.
    TRecordFile(const TDirectory& folder, const AnsiString& name);
    ~TRecordFile();
    TRecordFile(const TRecordFile&) = delete;
    TRecordFile& operator=(const TRecordFile&) = delete;

    // Adds text at the end, whole: where that fails the file is cut back to
    // where it ended before. Throws Exception naming the file.
    void Append(const AnsiString& text);

    // Puts what was appended, and the folder's names, on the disk. Throws
    // Exception naming the file.
    void Flush();

private:
    struct THandle;
    const TDirectory& FFolder;
    AnsiString FShown;
    std::unique_ptr<THandle> FHandle;
};
