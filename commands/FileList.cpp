#include "commands/FileList.h"

#include "text/Exception.h"
#include "files/Directory.h"
#include "files/NameReader.h"

#include <utility>
#include <vector>

TFileList::TFileList() = default;

TFileList::~TFileList() = default;

const AnsiString& TFileList::Directory() const { return FDirectory; }

void TFileList::SetDirectory(const AnsiString& directory)
{
    FDirectory = directory;
    ReadDirectory();
}

const AnsiString& TFileList::Mask() const { return FMask; }

void TFileList::SetMask(const AnsiString& mask)
{
    FMask = mask;
    ReadDirectory();
}

const TEntries& TFileList::Items()
{
    if (FReader) {
        FReader->Finish();
        TakeNames();
    }
    return FItems;
}

bool TFileList::Listed() const { return !FReader; }

void TFileList::TakeNames()
{
    if (!FReader) return;
    TNameReader::TBatches taken = FReader->Take();
    if (taken.failed) ClearNames();
    for (TNameList& batch : taken.batches) MergeNames(std::move(batch));
    if (FReader->Done()) FReader.reset();
}

void TFileList::ReadDirectory()
{
    StopReading();
    ClearNames();
    // The names are opened relative to the current directory; when this one
    // cannot be entered, listing it anyway would offer names that open files
    // of another directory. The reading goes through the directory entered,
    // held open, whatever its path leads to meanwhile.
    if (FDirectory.empty() || !EnterDirectory(FDirectory)) return;
    std::unique_ptr<TDirectory> directory;
    try {
        directory = std::make_unique<TDirectory>(".");
    } catch (const Exception&) {
        return;
    }
    FReader = std::make_unique<TNameReader>(std::move(directory), FMask, [this] { WakeUp(); });
}

void TFileList::StopReading() { FReader.reset(); }

TNameList& TFileList::Names() { return FItems; }

const TNameList& TFileList::Names() const { return FItems; }

void TFileList::ClearNames() { FItems.Clear(); }

void TFileList::MergeNames(TNameList&& sorted)
{
    std::vector<std::size_t> none;
    FItems.Merge(std::move(sorted), none);
}
