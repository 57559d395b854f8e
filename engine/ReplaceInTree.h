#pragma once

#include "engine/ReplaceInFiles.h"
#include "files/Directory.h"
#include "files/EntryVector.h"
#include "files/TreeWalk.h"
#include "text/AnsiString.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

// What a run over a tree is told beside a run's.
struct TTreeRun {
    // The files of each directory that the run takes.
    AnsiString mask;
    // The directories it leaves out.
    TTreeRules tree;
    // Where set, only the files that it names as listed (relative to the
    // root, with PathSeparator).
    const std::set<AnsiString>* only = nullptr;
    // Told of each directory not entered, and why.
    std::function<void(const AnsiString& relative, const AnsiString& why)> notEntered;
    // The undo records' folder (the user's own where empty), never entered:
    // a run over a tree that holds it must not rewrite the kept originals.
    AnsiString storeFolder;
};

// ReplaceInFiles over every directory of the tree below root (see WalkTree),
// each one's files under the mask before the directories below it, in
// their listing's order. Each directory is opened from its parent as the walk
// held it, checked to be that very directory, and made a dry run's where
// root is; its saves are told to root's save hook as their names below root
// (see TSaveHook::Below), so that one undo record covers the tree. listed
// gets each directory's files, named relative to root, before they are run
// over; observer hears of them by their index there, as for one run. Every
// directory that took a rename is flushed before its turn ends. A directory
// that cannot be entered or listed goes to reportError and the run goes on;
// once observer asks to stop, no directory after it begins.
void ReplaceInTree(const TDirectory& root, const TTreeRun& tree, TEntryVector& listed, const AnsiString& searchText,
                   const AnsiString& replaceText, bool makeBackups, TStringList& workingList,
                   const TErrorReporter& reportError, TRunObserver* observer = nullptr, const TReadRules& rules = {});

// The files of the tree below root under tree's mask and rules, named
// relative to root, each directory's before those below it, without a file
// read; each directory not entered is told, and one that cannot be listed
// goes to reportError. each, where given, is handed each directory's bare
// names with the directory they are in, while it is held open.
std::vector<AnsiString> ListTree(
    const TDirectory& root, const TTreeRun& tree, const TErrorReporter& reportError,
    const std::function<void(const TDirectory& directory, const std::vector<AnsiString>& names)>& each = {});

// The directory path below root (relative, with PathSeparator; empty for
// root itself, which is not opened again), opened from root one name at a
// time, never through a link, a dry run's where dryRun is set. Throws
// Exception naming it where it cannot be opened, or where a name of path
// ("..", ".", an empty one) would lead elsewhere.
std::unique_ptr<TDirectory> OpenBelow(const TDirectory& root, const AnsiString& path, bool dryRun);

// The names from first on that are in the directory of names[first] (as
// ReplaceInTree lists them, each directory's together): its path below root
// (relative, with PathSeparator; empty for root), the names within it, and
// the index after the last of them.
struct TListedGroup {
    AnsiString path;
    std::vector<AnsiString> names;
    std::size_t end = 0;
};
TListedGroup GroupAt(const TEntries& names, std::size_t first);

// ReplaceInFiles over names, files below root named relative to it (as
// ReplaceInTree lists them), each group of names in one directory run in
// that directory opened by OpenBelow (made a dry run's where root is, its
// saves told to root's save hook as their names below root); observer hears
// of them by their index in names. A directory that cannot be opened goes
// to reportError, and each of its files is told as failed.
void ReplaceInListed(const TDirectory& root, const TEntries& names, const AnsiString& searchText,
                     const AnsiString& replaceText, bool makeBackups, TStringList& workingList,
                     const TErrorReporter& reportError, TRunObserver* observer = nullptr, const TReadRules& rules = {});
