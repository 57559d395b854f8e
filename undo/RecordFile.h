#pragma once

#include "files/Directory.h"
#include "text/AnsiString.h"

#include <cstdint>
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

    // How long it is: where the next append begins.
    std::uint64_t Size() const;

    // Cuts it back to size, where lines after it must not stay; as far as it
    // can.
    void CutTo(std::uint64_t size) noexcept;

    // Puts what was appended, and the folder's names, on the disk. Throws
    // Exception naming the file.
    void Flush();

private:
    struct THandle;
    const TDirectory& FFolder;
    AnsiString FShown;
    std::unique_ptr<THandle> FHandle;
};
