#include "engine/ReplaceInFiles.h"

#include "engine/ReplaceRepeated.h"
#include "platform/ByteSearch.h"
#include "platform/Encoding.h"
#include "platform/FileError.h"
#include "platform/ReadAhead.h"
#include "platform/SourceFile.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

// A file at least this large is written while its result is built, where
// its line breaks are sure to stay CR LF: the bytes go to the disk while they
// are still in the cache, and the disk starts early.
constexpr std::size_t StreamedSize = std::size_t{16} << 20;
// Pieces of its result smaller than this are gathered, up to GatheredSize,
// before they are written; larger ones are written as they are.
constexpr std::size_t WrittenAsIs = std::size_t{64} << 10;
constexpr std::size_t GatheredSize = std::size_t{1} << 20;

// The run's entries as ReplaceInFile reads them: each read of an entry is
// told to the observer, so that it follows the file in hand step by step.
class TObservedEntries : public TEntries {
public:
    TObservedEntries(const TEntries& entries, TRunObserver& observer) : FEntries(entries), FObserver(observer) {}

    std::size_t Count() const override { return FEntries.Count(); }

    AnsiString Strings(std::size_t index) const override
    {
        AnsiString name = FEntries.Strings(index);
        FObserver.EntryRead(index, name);
        return name;
    }

private:
    const TEntries& FEntries;
    TRunObserver& FObserver;
};

TFileResult Failed()
{
    TFileResult result;
    result.outcome = TFileResult::TOutcome::Failed;
    return result;
}

// text, made of a converted file's text and the texts its encoding takes, in
// that file's encoding again.
AnsiString Encoded(const TEncoding& encoding, std::string_view text, const TDirectory& directory,
                   const AnsiString& name)
{
    AnsiString bytes;
    if (!encoding.Encode(text, bytes))
        throw Exception(FileError("Cannot write", directory.Shown(name),
                                  ("A character has no encoding in " + encoding.Name()).c_str()));
    return bytes;
}

// Whether the run has nothing to do with a file that holds bytes, as TReadAhead
// asks on its helpers' threads: it cannot hold the text as the run reads it.
bool NothingToDo(std::string_view bytes, const AnsiString& searchText, const TReadRules& rules)
{
    if (searchText.empty()) return true;
    const bool found = FindBytes(bytes.data(), bytes.size(), searchText.data(), searchText.size()) != nullptr;
    const TEncoding encoding = rules.bytes ? TEncoding() : TEncoding::Of(bytes, rules.legacy);
    switch (encoding.Kind()) {
    case TEncoding::TKind::Binary:
        return !found;
    case TEncoding::TKind::Bytes:
        // A search across a line end may match only once the file's lines
        // are joined with CR LF.
        return !found && TStringList::IsJoinedText(bytes);
    default:
        // The characters are found once they are converted.
        return false;
    }
}

TFileResult ReplaceInFile(const TDirectory& directory, const TEntries& entries, std::size_t i,
                          const AnsiString& searchText, const AnsiString& replaceText, bool makeBackups,
                          const TReadRules& rules, TStringList& workingList, TReadAhead& readAhead)
{
    workingList.Clear();
    const AnsiString name = entries.Strings(i);
    bool nothingToDo = false;
    std::unique_ptr<TSourceFile> early = readAhead.Take(i, name, &nothingToDo);
    if (nothingToDo) {
        readAhead.Dispose(std::move(early));
        return {};
    }
    const TSourceFile& file = early ? *early : *(early = std::make_unique<TSourceFile>(directory, name));
    TFileResult done;
    // Binary data is never rewritten; it is only named where it held the text.
    // A sparse file is decided by its holes, without reading them.
    if (!rules.bytes && file.HasHole()) {
        if (file.DataHolds(searchText)) done.outcome = TFileResult::TOutcome::Binary;
        return done;
    }
    AnsiString converted;
    const TEncoding encoding = rules.bytes ? TEncoding() : TEncoding::Read(file.Bytes(), rules.legacy, converted);
    if (encoding.Kind() == TEncoding::TKind::Binary) {
        const std::string_view bytes = file.Bytes();
        if (!searchText.empty() && FindBytes(bytes.data(), bytes.size(), searchText.data(), searchText.size()))
            done.outcome = TFileResult::TOutcome::Binary;
        return done;
    }
    done.encoding = encoding.Name();
    TReplaceCount count;
    auto changed = [&] {
        done.outcome = TFileResult::TOutcome::Changed;
        done.replacements = count.made;
        done.capReached = count.capReached;
        return done;
    };
    if (encoding.Converts()) {
        // UTF-16 or legacy text: its characters, as UTF-8, go the way of any
        // text, and come back in the file's encoding.
        file.Release();
        if (!encoding.Takes(searchText) || !encoding.Takes(replaceText)) return done;
        const std::size_t read = converted.size();
        workingList.SetText(std::move(converted));
        const std::string_view text = workingList.View();
        done.lineEndsChange = text.size() != read;
        std::optional<AnsiString> result = ReplaceRepeatedIfFound(text, searchText, replaceText, &count);
        if (!result) return done;
        if (makeBackups) {
            const AnsiString backupName = entries.Strings(i) + BackupSuffix;
            done.replacesBackup = file.SaveCopy(backupName, Encoded(encoding, text, directory, backupName));
        }
        workingList.SetText(std::move(*result));
        const AnsiString target = entries.Strings(i);
        file.Replace(target, Encoded(encoding, workingList.View(), directory, target));
        return changed();
    }
    file.LoadInto(workingList);
    const std::string_view text = workingList.View();
    // The list's form is never shorter than the bytes it was read from, and
    // as long only where it is those very bytes.
    done.lineEndsChange = text.size() != file.Size();

    // The backup holds the file's content, so it takes the file's permissions.
    auto saveBackup = [&] {
        if (makeBackups) done.replacesBackup = file.SaveCopy(entries.Strings(i) + BackupSuffix, text);
    };
    if (text.size() < StreamedSize || !KeepsLineBreaks(searchText, replaceText)) {
        // One pass finds the text and builds the result; a file without the
        // text costs that search and nothing more.
        std::optional<AnsiString> result = ReplaceRepeatedIfFound(text, searchText, replaceText, &count);
        if (!result) {
            file.CheckUnchanged();
            return done;
        }
        saveBackup();
        if (KeepsLineBreaks(searchText, replaceText)) workingList.SetCrLfText(std::move(*result));
        else workingList.SetText(std::move(*result));
        file.Replace(entries.Strings(i), workingList.View());
        return changed();
    }
    // A large file is written while its result is made, straight from the
    // text where it is unchanged; small pieces are gathered first.
    bool begun = false;
    bool ahead = false;
    AnsiString gathered;
    AnsiString whole; // where the directory refuses new files
    char last = 0;
    auto write = [&](std::string_view piece) {
        // What was gathered goes first, in its place before the piece.
        const bool asIs = piece.size() >= WrittenAsIs;
        if (!gathered.empty() && (asIs || gathered.size() + piece.size() > GatheredSize)) {
            file.AppendReplacement(gathered);
            gathered.clear();
        }
        if (asIs) file.AppendReplacement(piece);
        else gathered.append(piece);
    };
    const bool found = ReplaceRepeatedInto(
        text, searchText, replaceText,
        [&](std::string_view piece) {
            if (!begun) {
                begun = true;
                saveBackup();
                ahead = file.BeginReplace(entries.Strings(i));
            }
            last = piece.back();
            if (ahead) write(piece);
            else whole.append(piece);
        },
        &count);
    if (!found) {
        file.CheckUnchanged();
        return done;
    }
    if (!ahead) {
        if (!begun) saveBackup();
        workingList.SetCrLfText(std::move(whole));
        file.Replace(entries.Strings(i), workingList.View());
        return changed();
    }
    // What the list would add: the line break after the last line.
    if (last != '\n') gathered.append("\r\n");
    if (!gathered.empty()) file.AppendReplacement(gathered);
    file.EndReplace();
    return changed();
}

} // namespace

void ReplaceInFiles(const TDirectory& directory, const TEntries& listed, const AnsiString& searchText,
                    const AnsiString& replaceText, bool makeBackups, TStringList& workingList,
                    const TErrorReporter& reportError, TRunObserver* observer, const TReadRules& rules)
{
    TRunObserver unobserved;
    TRunObserver& watch = observer ? *observer : unobserved;
    const TObservedEntries entries(listed, watch);
    // The changed files whose saves may still fail, in the order of the files.
    std::vector<std::pair<std::size_t, TFileResult>> saving;
    auto reportAll = [&](const std::vector<TSaveFailure>& failures) {
        for (const TSaveFailure& failure : failures) {
            const auto file =
                std::lower_bound(saving.begin(), saving.end(), failure.Owner(),
                                 [](const auto& entry, std::size_t owner) { return entry.first < owner; });
            if (file != saving.end() && file->first == failure.Owner()) file->second = Failed();
            reportError(failure);
        }
    };
    // Every save in place, so each changed file's result is known.
    auto settle = [&] {
        reportAll(directory.Commit());
        for (const auto& [index, result] : saving) watch.FileDone(index, result);
        saving.clear();
    };
    auto failed = [&](std::size_t i, const Exception& error) {
        // The earlier files' failures come first, as the files did.
        settle();
        reportError(error);
        watch.FileDone(i, Failed());
    };
    directory.RemoveStaleTemporaries();
    // A file read ahead that cannot hold the text is found so on a helper's
    // thread; nothing else is decided there.
    TReadAhead ahead(directory,
                     [&searchText, &rules](std::string_view bytes) { return NothingToDo(bytes, searchText, rules); });
    std::size_t wanted = 0;
    for (std::size_t i = 0, count; i < (count = entries.Count()); ++i) {
        if (watch.StopRequested(i)) break;
        watch.FileStarting(i, count);
        // The next files' names as the list holds them now, asked for in
        // batches; each is read afresh and compared at its turn.
        wanted = std::max(wanted, i + 1);
        if (wanted <= i + TReadAhead::Window / 2) {
            const std::size_t first = wanted;
            std::vector<AnsiString> names;
            for (; wanted < std::min(count, i + 1 + TReadAhead::Window); ++wanted)
                names.push_back(listed.Strings(wanted));
            ahead.Want(first, names);
        }
        directory.SetSaveOwner(i);
        try {
            const TFileResult result =
                ReplaceInFile(directory, entries, i, searchText, replaceText, makeBackups, rules, workingList, ahead);
            if (result.outcome == TFileResult::TOutcome::NoMatch) watch.FileDone(i, result);
            else saving.emplace_back(i, result);
        } catch (const Exception& error) {
            failed(i, error);
        } catch (const std::bad_alloc&) {
            workingList.Clear();
            failed(i, Exception("Not enough memory to process file \"" + entries.Strings(i) + "\""));
        }
        reportAll(directory.TakeFailures());
        // A dry run saves nothing, so its files are done as they end.
        if (directory.IsDryRun()) settle();
    }
    settle();
    try {
        directory.Flush();
    } catch (const Exception& error) {
        reportError(error);
    }
}

void ReplaceInFiles(const TEntries& entries, const AnsiString& searchText, const AnsiString& replaceText,
                    bool makeBackups, TStringList& workingList, const TErrorReporter& reportError,
                    TRunObserver* observer, const TReadRules& rules)
{
    std::optional<TDirectory> directory;
    try {
        directory.emplace(".");
    } catch (const Exception& error) {
        reportError(error);
        return;
    }
    ReplaceInFiles(*directory, entries, searchText, replaceText, makeBackups, workingList, reportError, observer,
                   rules);
}
