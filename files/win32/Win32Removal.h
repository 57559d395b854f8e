#pragma once

#include "files/DiskSave.h"
#include "files/win32/FileState.h"
#include "files/win32/Handle.h"
#include "text/AnsiString.h"

#include <optional>
#include <string>

// A name removed in the order of a run's saves, as Windows takes it: through
// a handle opened for its deletion, once that handle is checked to be of the
// file as it was read.
class TWin32Removal : public TDiskSave {
public:
    bool Flush() noexcept override { return true; }
    bool Commit(const TDirectory& directory, const AnsiString& shown, std::optional<Exception>& failure) override;
    bool Release() noexcept override;
    // A removal leaves no bytes: it never asks for a digest.
    void Digest(TSha256&, AnsiString&, const AnsiString&, const std::function<bool()>&) const override {}
    TKeptName Keep(const TDirectory& store, const AnsiString& keptName, const AnsiString& known,
                   const AnsiString& shown) override;

    // The whole path of the name, and the file it must hold.
    std::wstring path;
    TFileState replaces;
    // The file as it was read.
    THandle held;
};
