#pragma once

#include "commands/DigestWatch.h"
#include "commands/Preview.h"
#include "engine/FileNotes.h"
#include "engine/ReplaceInFile.h"
#include "engine/RunObserver.h"
#include "files/Entries.h"
#include "text/Exception.h"

#include <algorithm>
#include <chrono>
#include <optional>

// What the dry run that fills the list tells of each file: rows for those it
// would change (with the digest of the bytes read), fail on or leave alone
// as binary; between files, and between the pieces of a long one, the
// window is brought up to date and its events handled, now and then.
class TFillWatch : public TRunObserver {
public:
    TFillWatch(TPreview& preview, const TEntries& entries) : FPreview(preview), FEntries(entries) {}

    bool StopRequested(std::size_t) override
    {
        Pump();
        return FPreview.FCancelled;
    }
    void FileStarting(std::size_t index, std::size_t count) override
    {
        FPreview.FLookedAt = index;
        // A tree's files are listed as its directories are reached.
        FPreview.FListed = std::max(FPreview.FListed, count);
        FInFile = true;
    }
    void FileProgress(std::size_t, std::uint64_t, std::uint64_t) override { Pump(); }
    TTextWatch* WatchText(std::size_t) override
    {
        FDigest.emplace();
        return &*FDigest;
    }
    void FileDone(std::size_t index, const TFileResult& result) override
    {
        FInFile = false;
        FPreview.FLookedAt = index + 1;
        TPreviewFile file;
        file.name = FEntries.Strings(index);
        switch (result.outcome) {
        case TFileResult::TOutcome::NoMatch:
            ++FPreview.FWithout;
            return;
        case TFileResult::TOutcome::Stopped:
            FPreview.FLookedAt = index;
            return;
        case TFileResult::TOutcome::OwnBackup:
            // The run leaves the backup it writes as written: nothing to show.
            return;
        case TFileResult::TOutcome::Binary:
            file.kind = TPreviewFile::TKind::Binary;
            file.notes = "binary, left alone";
            break;
        case TFileResult::TOutcome::Failed:
            file.kind = TPreviewFile::TKind::Fails;
            file.notes = FError;
            FError.clear();
            break;
        case TFileResult::TOutcome::Changed: {
            file.replacements = result.replacements;
            file.ticked = true;
            file.notes = result.encoding;
            const AnsiString notes = FileNotes(result, file.name + BackupSuffix);
            if (!notes.empty()) file.notes += (file.notes.empty() ? "" : ", ") + notes;
            if (FDigest) file.digest = FDigest->Digest();
            break;
        }
        }
        FDigest.reset();
        FPreview.Add(std::move(file));
    }

    // A file's error, told just before it is done; or, between files, one
    // of a directory of the tree, which gets a row of its own.
    void Error(const Exception& error)
    {
        if (FInFile) {
            FError = error.Message();
            return;
        }
        TPreviewFile row;
        row.kind = TPreviewFile::TKind::Fails;
        row.name = error.Message();
        row.notes = error.Message();
        FPreview.Add(std::move(row));
    }

private:
    void Pump()
    {
        // Often enough for the list to fill as it is read, seldom enough to
        // cost the run little.
        const auto now = std::chrono::steady_clock::now();
        if (now - FLastPump < PreviewEventsEvery) return;
        FLastPump = now;
        FPreview.FForm.ShowFiles();
        FPreview.FForm.HandleEvents();
    }

    TPreview& FPreview;
    const TEntries& FEntries;
    std::optional<TDigestWatch> FDigest;
    AnsiString FError;
    bool FInFile = false;
    std::chrono::steady_clock::time_point FLastPump = std::chrono::steady_clock::now();
};
