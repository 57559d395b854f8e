#include "engine/RunUndo.h"

#include "files/UndoFolder.h"
#include "text/Exception.h"

#include <string>

namespace {

AnsiString MiB(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

} // namespace

TRunUndo::TRunUndo(const TDirectory& directory, std::uint64_t bytes, const AnsiString& search,
                   const AnsiString& replace, const AnsiString& storeFolder)
    : FDirectory(directory)
{
    if (!UndoFolder::Kept()) return;
    try {
        FStore = std::make_unique<TUndoStore>(storeFolder.empty() ? UndoFolder::Default() : storeFolder);
        if (!FStore->MakeRoom(bytes)) {
            FWhyNot = "The files hold " + MiB(bytes) + ", more than the undo records may keep (" +
                      MiB(FStore->Limit()) + "): this run keeps no undo record";
            return;
        }
        FWriter = std::make_unique<TUndoWriter>(*FStore, directory, search, replace, std::time(nullptr));
        directory.SetSaveHook(FWriter.get());
    } catch (const Exception& error) {
        FWriter.reset();
        FWhyNot = error.Message() + ": this run keeps no undo record";
    }
}

TRunUndo::~TRunUndo()
{
    if (FWriter) FDirectory.SetSaveHook(nullptr);
}

void TRunUndo::End()
{
    if (!FWriter) return;
    FDirectory.SetSaveHook(nullptr);
    const std::unique_ptr<TUndoWriter> writer = std::move(FWriter);
    writer->End();
}

std::uint64_t TRunUndo::Bytes(const TDirectory& directory, const TEntries& entries)
{
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < entries.Count(); ++i) bytes += directory.Bytes(entries.Strings(i));
    return bytes;
}
