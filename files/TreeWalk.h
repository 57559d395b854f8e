#pragma once

#include "files/Directory.h"
#include "files/FileKey.h"
#include "text/AnsiString.h"
#include "text/Exception.h"

#include <vector>

// What a walk of a tree leaves out besides hidden (dot) directories.
struct TTreeRules {
    // Masks (see TFileMask) of the names of directories not entered.
    std::vector<AnsiString> excludeDirs;
    // Whether directories on another file system than the root's stay out.
    bool oneFileSystem = false;
    // Directories never entered wherever they stand in the tree (the undo
    // records' folder, which a run must not rewrite), and what to say of them.
    std::vector<TFileKey> leaveOut;
    AnsiString leftOutWhy;
};

// What a walk of a tree tells, on the walk's own thread, in its order.
class TTreeVisitor {
public:
    virtual ~TTreeVisitor() = default;

    // directory, held open by the walk, is one of the tree's: the root (parent
    // null, name and relative empty) or name in parent, relative its path
    // below the root with PathSeparator. Told before any directory below it.
    // False ends the walk.
    virtual bool Visit(const TDirectory& directory, const TDirectory* parent, const AnsiString& name,
                       const AnsiString& relative) = 0;

    // A directory of the tree that the walk does not enter, and why
    // ("link to a directory, not entered").
    virtual void NotEntered(const AnsiString& relative, const AnsiString& why) = 0;

    // A directory that cannot be opened or listed, named in error; the walk
    // goes on without what is below it.
    virtual void Failed(const Exception& error) = 0;
};

// Walks the tree below root, each directory's subdirectories in the listing's
// order, each one before what is below it, with no recursion on the stack.
// Each directory is opened from its parent held open, never through a link
// (one to a directory is named as not entered), and entered only where it is
// the very directory that was listed (device and inode), no ancestor of its
// own (a bind mount that leads back up) and none already walked. Only the
// last few directories entered are held open at a time (see WalkWindow); one
// released is reached again from one held above it, by names whose
// identities are checked, and one that can no longer be reached so is told
// as failed.
void WalkTree(const TDirectory& root, const TTreeRules& rules, TTreeVisitor& visitor);
