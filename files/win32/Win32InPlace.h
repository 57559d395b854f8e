#pragma once

#include "files/DiskSave.h"
#include "files/win32/Win32Keep.h"

#include <string>
#include <utility>
#include <windows.h>

// A file rewritten in place (its directory takes no temporary), as its undo
// record is told of it before the rewrite: never queued, so only its Keep is
// asked for, which copies what the file open as held holds.
class TWin32InPlace : public TDiskSave {
public:
    TWin32InPlace(HANDLE held, std::wstring path) : FHeld(held), FPath(std::move(path)) {}

    bool Flush() noexcept override { return true; }
    bool Commit(const TDirectory&, const AnsiString&, std::optional<Exception>&) override { return true; }
    bool Release() noexcept override { return false; }
    // Its digest is taken from the bytes it is to hold, before it holds them.
    void Digest(TSha256&, AnsiString&, const AnsiString&, const std::function<bool()>&) const override {}

    TKeptName Keep(const TDirectory& store, const AnsiString& keptName, const AnsiString& known,
                   const AnsiString& shown) override
    {
        return KeepName(FHeld, FPath, FHeld, store, keptName, known, shown);
    }

private:
    HANDLE FHeld;
    std::wstring FPath;
};
