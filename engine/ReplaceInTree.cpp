/*
 * Runs ReplaceInFiles over many directories under one root, one directory at a time, so that the
 * caller sees a single run with continuous indexes and root-relative names. The directories come
 * either from a walk of the tree, through a visitor shared by the replacing and the listing entry
 * points, or from a ready list of relative paths cut into groups. For each directory a shifting
 * observer translates indexes and names, and a save hook derived from the root's is attached while
 * its files are processed. A directory must be settled before its hook is detached, and a stop
 * seen by the shifting observer ends the outer loop too.
 */
#include "engine/ReplaceInTree.h"

#include "files/ListFiles.h"
#include "files/SaveHook.h"
#include "undo/UndoFolder.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

// One directory's run as the whole tree's observer hears it: indexes after
// those of the directories before, names relative to the root.
class TShiftedObserver : public TRunObserver {
public:
    TShiftedObserver(TRunObserver& observer, std::size_t base, const AnsiString& prefix)
        : FObserver(observer), FBase(base), FPrefix(prefix)
    {
    }

    // A stop is remembered once given: later calls return true even if the observer no longer asks
    // for it. ReplaceInFiles returns nothing, so this flag is how the caller learns that the run
    // was cut short.
    bool StopRequested(std::size_t index) override
    {
        if (FObserver.StopRequested(FBase + index)) FStopped = true;
        return FStopped;
    }
    // The count passed on covers the directories so far, not the whole tree: with 5 files before
    // and 3 here, index 2 is told as 7 of 8.
    void FileStarting(std::size_t index, std::size_t count) override { FObserver.FileStarting(FBase + index, FBase + count); }
    void EntryRead(std::size_t index, const AnsiString& name) override
    {
        FObserver.EntryRead(FBase + index, FPrefix + name);
    }
    void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t size) override
    {
        FObserver.FileProgress(FBase + index, done, size);
    }
    void WritingToDisk() override { FObserver.WritingToDisk(); }
    void FileDone(std::size_t index, const TFileResult& result) override { FObserver.FileDone(FBase + index, result); }
    TTextWatch* WatchText(std::size_t index) override { return FObserver.WatchText(FBase + index); }

    bool Stopped() const { return FStopped; }

private:
    TRunObserver& FObserver;
    const std::size_t FBase;
    const AnsiString FPrefix;
    bool FStopped = false;
};

// The walk's visitor: lists each directory under the mask and hands its
// files to run, with the directory to run in and the prefix of its names;
// false from run ends the walk.
class TTreeFiles : public TTreeVisitor {
public:
    using TRun = std::function<bool(const TDirectory& directory, const AnsiString& prefix, std::vector<AnsiString>)>;

    // The root, the tree settings and the error reporter are held by reference and must outlive
    // the walk; the run callback is owned.
    TTreeFiles(const TDirectory& root, const TTreeRun& tree, const TErrorReporter& reportError, TRun run)
        : FRoot(root), FTree(tree), FReportError(reportError), FRun(std::move(run))
    {
    }

    // The root comes with no parent and is used as it is; a directory below it is opened a second
    // time through its parent. A directory that fails to open or to list is reported and skipped
    // by returning true, so only the run callback can end the walk.
    bool Visit(const TDirectory& held, const TDirectory* parent, const AnsiString& name,
               const AnsiString& relative) override
    {
        // Put before a bare name it gives the path from the root: "a/b" becomes "a/b/", while the
        // root's own files get no separator.
        const AnsiString prefix = relative.empty() ? AnsiString() : relative + PathSeparator;
        // The run's own directory, where its saves are queued and hooked;
        // the walk's stays only as long as the walk needs it.
        std::unique_ptr<TSaveHook> hook;
        // Declared after the hook, so it is destroyed first and never outlives the hook it points
        // to.
        std::optional<TDirectory> own;
        if (parent) {
            try {
                own.emplace(*parent, name, FRoot.IsDryRun());
                // The name may have come to mean another directory since the walk opened it, so
                // the keys of both handles must agree before any file is touched.
                if (!(own->Key() == held.Key())) {
                    if (FTree.notEntered) FTree.notEntered(relative, "replaced during the walk, not entered");
                    return true;
                }
            } catch (const Exception& error) {
                FReportError(error);
                return true;
            }
            if (TSaveHook* rootHook = FRoot.SaveHook()) {
                hook = rootHook->Below(prefix);
                own->SetSaveHook(hook.get());
            }
        }
        const TDirectory& directory = own ? *own : FRoot;
        std::vector<AnsiString> names;
        try {
            names = ListFiles(directory, FTree.mask);
        } catch (const Exception& error) {
            FReportError(error);
            return true;
        }
        // The set holds paths from the root, so a bare name is looked up with its prefix.
        if (FTree.only) {
            std::vector<AnsiString> kept;
            for (AnsiString& file : names)
                if (FTree.only->count(prefix + file)) kept.push_back(std::move(file));
            names = std::move(kept);
        }
        // With no names left the callback isn't called, so such a directory takes no index and the
        // walk goes on.
        const bool goOn = names.empty() || FRun(directory, prefix, std::move(names));
        if (own) {
            // The hook dies with this call, so the directory settles while it is still attached
            // and is then detached from it.
            own->Settle();
            own->SetSaveHook(nullptr);
        }
        return goOn;
    }

    void NotEntered(const AnsiString& relative, const AnsiString& why) override
    {
        if (FTree.notEntered) FTree.notEntered(relative, why);
    }

    void Failed(const Exception& error) override { FReportError(error); }

private:
    const TDirectory& FRoot;
    const TTreeRun& FTree;
    const TErrorReporter& FReportError;
    TRun FRun;
};

// rules, and the undo records' folder left out where there is one.
TTreeRules LeavingStoreOut(const TTreeRun& tree)
{
    TTreeRules rules = tree.tree;
    try {
        if (UndoFolder::Kept()) {
            const TDirectory store(tree.storeFolder.empty() ? UndoFolder::Default() : tree.storeFolder);
            rules.leaveOut.push_back(store.Key());
            rules.leftOutWhy = "the undo records' folder, not entered";
        }
    } catch (const Exception&) {
        // No folder yet: nothing of it in the tree.
    }
    return rules;
}

} // namespace

void ReplaceInTree(const TDirectory& root, const TTreeRun& tree, TEntryVector& listed, const AnsiString& searchText,
                   const AnsiString& replaceText, bool makeBackups, TStringList& workingList,
                   const TErrorReporter& reportError, TRunObserver* observer, const TReadRules& rules)
{
    TRunObserver unobserved;
    TRunObserver& watch = observer ? *observer : unobserved;
    bool stopped = false;
    TTreeFiles files(root, tree, reportError,
                     [&](const TDirectory& directory, const AnsiString& prefix, std::vector<AnsiString> names) {
                         // Taken before this directory's names are added, so that its file i is
                         // entry base + i of listed: with 4 names there already, x and y of "a"
                         // become entries 4 and 5, "a/x" and "a/y".
                         const std::size_t base = listed.Count();
                         // Asked before the names are added, so a directory that is never begun
                         // leaves nothing in listed.
                         if (watch.StopRequested(base)) {
                             stopped = true;
                             return false;
                         }
                         // The prefixed copies are made first, since the bare names are moved away
                         // on the next line.
                         for (const AnsiString& name : names) listed.Names().push_back(prefix + name);
                         const TEntryVector entries(std::move(names));
                         TShiftedObserver shifted(watch, base, prefix);
                         ReplaceInFiles(directory, entries, searchText, replaceText, makeBackups, workingList,
                                        reportError, &shifted, rules);
                         stopped = shifted.Stopped();
                         return !stopped;
                     });
    WalkTree(root, LeavingStoreOut(tree), files);
}

// Uses the same visitor and exclusions as the replacing run but writes nothing. The callback gets
// bare names with their directory, and isn't called for a directory without matching files; the
// result holds paths from the root.
std::vector<AnsiString> ListTree(
    const TDirectory& root, const TTreeRun& tree, const TErrorReporter& reportError,
    const std::function<void(const TDirectory& directory, const std::vector<AnsiString>& names)>& each)
{
    std::vector<AnsiString> listed;
    TTreeFiles files(root, tree, reportError,
                     [&](const TDirectory& directory, const AnsiString& prefix, std::vector<AnsiString> names) {
                         if (each) each(directory, names);
                         for (const AnsiString& name : names) listed.push_back(prefix + name);
                         return true;
                     });
    WalkTree(root, LeavingStoreOut(tree), files);
    return listed;
}

// Opens one part at a time, each relative to the directory before it: "a/b" opens "a" from the
// root, then "b" from "a". An empty path gives null, which callers take as the root itself.
std::unique_ptr<TDirectory> OpenBelow(const TDirectory& root, const AnsiString& path, bool dryRun)
{
    std::unique_ptr<TDirectory> held;
    // The bound includes the path's size so that a trailing separator yields one more, empty part
    // and is refused: "a/" has size 2, and the second round starts at 2.
    for (std::size_t from = 0; from <= path.size() && !path.empty();) {
        const std::size_t to = std::min(path.find(PathSeparator, from), path.size());
        const AnsiString part = path.substr(from, to - from);
        if (part.empty() || part == "." || part == "..")
            throw Exception("Cannot open directory \"" + root.Shown(path) + "\": it is not below \"" + root.Path() +
                            "\"");
        // The new directory is built from the old one before the assignment releases the old one.
        held = std::make_unique<TDirectory>(held ? *held : root, part, dryRun);
        from = to + 1;
    }
    return held;
}

// Gathers only neighbours: from "a/x", "a/y", "b/z", "a/w", starting at 0, it takes x and y with
// end 2, and "a/w" later forms a group of its own. The first index must be below the count.
TListedGroup GroupAt(const TEntries& names, std::size_t first)
{
    const auto split = [](const AnsiString& name) {
        const std::size_t at = name.rfind(PathSeparator);
        return at == AnsiString::npos ? std::make_pair(AnsiString(), name)
                                      : std::make_pair(name.substr(0, at), name.substr(at + 1));
    };
    TListedGroup group;
    group.path = split(names.Strings(first)).first;
    const std::size_t count = names.Count();
    for (group.end = first; group.end < count; ++group.end) {
        auto [path, bare] = split(names.Strings(group.end));
        if (path != group.path) break;
        group.names.push_back(std::move(bare));
    }
    return group;
}

// Keeps the order of the list, so a directory whose names are scattered is opened once per group.
void ReplaceInListed(const TDirectory& root, const TEntries& names, const AnsiString& searchText,
                     const AnsiString& replaceText, bool makeBackups, TStringList& workingList,
                     const TErrorReporter& reportError, TRunObserver* observer, const TReadRules& rules)
{
    TRunObserver unobserved;
    TRunObserver& watch = observer ? *observer : unobserved;
    const std::size_t count = names.Count();
    for (std::size_t first = 0; first < count;) {
        TListedGroup group = GroupAt(names, first);
        const AnsiString& path = group.path;
        const std::size_t end = group.end;
        const AnsiString prefix = path.empty() ? AnsiString() : path + PathSeparator;
        if (watch.StopRequested(first)) return;
        std::unique_ptr<TSaveHook> hook;
        std::unique_ptr<TDirectory> below;
        try {
            below = OpenBelow(root, path, root.IsDryRun());
        } catch (const Exception& error) {
            reportError(error);
            // The directory's error is reported once, but each of its entries is still told as
            // failed, so that none is left without a result.
            for (std::size_t i = first; i < end; ++i) {
                TFileResult failed;
                failed.outcome = TFileResult::TOutcome::Failed;
                watch.FileDone(i, failed);
            }
            first = end;
            continue;
        }
        if (below && root.SaveHook()) {
            hook = root.SaveHook()->Below(prefix);
            below->SetSaveHook(hook.get());
        }
        const TEntryVector entries(std::move(group.names));
        // A group is an unbroken stretch of the list, so adding its first index turns a group
        // index into the list's own.
        TShiftedObserver shifted(watch, first, prefix);
        ReplaceInFiles(below ? *below : root, entries, searchText, replaceText, makeBackups, workingList, reportError,
                       &shifted, rules);
        if (below) {
            below->Settle();
            below->SetSaveHook(nullptr);
        }
        if (shifted.Stopped()) return;
        first = end;
    }
}
