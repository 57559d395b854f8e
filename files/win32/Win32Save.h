#pragma once

#include "files/DiskSave.h"
#include "files/win32/FileState.h"
#include "files/win32/Handle.h"
#include "files/win32/TemporaryFile.h"
#include "text/AnsiString.h"

#include <memory>
#include <optional>
#include <string>
#include <windows.h>

// A save as Windows takes it: the temporary's data flushed, then moved over
// its name, through to the disk, once the name is checked to hold what it
// replaces. Nothing of the run may hold the name's file open then, not even
// for a look, or the move fails: the move holds the directory's OpenLock.
class TWin32Save : public TDiskSave {
public:
    bool Flush() noexcept override;
    bool Commit(const TDirectory& directory, const AnsiString& shown, std::optional<Exception>& failure) override;
    bool Release() noexcept override;
    void Digest(TSha256& digest, AnsiString& original, const AnsiString& shown,
                const std::function<bool()>& dropped) const override;
    TKeptName Keep(const TDirectory& store, const AnsiString& keptName, const AnsiString& known,
                   const AnsiString& shown) override;

    std::unique_ptr<TTemporaryFile> temporary;
    // The whole path it takes, over what stands there unless it is a new file.
    std::wstring target;
    bool replace = true;
    // For a rewritten file: the name in the run's directory, which must still
    // lead to target and hold the file as it was read.
    AnsiString runName;
    std::optional<TFileState> replaces;
    // The file as it was read, held open so that nobody else writes it before
    // it is replaced; closed just before the move, which it would block.
    THandle source;
    // For a backup: a read-only file at target is the run's to replace.
    bool isCopy = false;

private:
    void TakeName(const TDirectory& directory, const AnsiString& shown);

    DWORD FFlushError = 0;
};
