#pragma once

#include "text/AnsiString.h"

#include <compare>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

// What a dry run over one directory would have written so far, kept only
// where a later file of the same run may read it again: a backup that is
// itself listed, or a file that a link in the directory leads to. With it a
// dry run reads what the real run would read at that moment, so that both
// find the same files to change.
class TDryRun {
public:
    // A name in a directory: the directory's device and inode, and the name.
    struct TPlace {
        dev_t dev = 0;
        ino_t ino = 0;
        AnsiString name;
        auto operator<=>(const TPlace&) const = default;
    };

    // A regular file as the run would have left it.
    struct TFile {
        std::shared_ptr<const AnsiString> content;
        // Its permission bits, owner and group, and the content's size.
        struct stat st;
    };

    // Looks once at the directory open as dirFd: its names, and the files
    // that its links lead to.
    explicit TDryRun(int dirFd);

    // The place of name in the run's directory.
    TPlace Here(const AnsiString& name) const { return TPlace{FDev, FIno, name}; }

    // The place of name in the directory open as dirFd; an empty place when
    // that directory cannot be looked at.
    static TPlace In(int dirFd, const AnsiString& name);

    // What the run would have written at place, or nullptr.
    const TFile* Find(const TPlace& place) const;

    // Whether something written at place may be read later in the run, so
    // that Write must be given its content: place was written before, or it
    // is a name of the run's directory that a copy (a backup) would replace,
    // or before (what stands there now, when known) is a file a link leads to.
    bool Keeps(const TPlace& place, const struct stat* before, bool copy) const;

    // Records that place would hold content, with the permissions, owner
    // and group of like.
    void Write(const TPlace& place, AnsiString content, const struct stat& like);

private:
    dev_t FDev = 0;
    ino_t FIno = 0;
    std::set<AnsiString> FNames;
    std::set<std::pair<dev_t, ino_t>> FLinkTargets;
    std::map<TPlace, TFile> FWritten;
};

// Whether the user running may write a file with the attributes st, as a
// file that a dry run would have written holds them.
bool MayWrite(const struct stat& st);
