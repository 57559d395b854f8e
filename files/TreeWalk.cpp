#include "files/TreeWalk.h"

#include "files/ListFiles.h"
#include "text/FileMask.h"

#include <memory>
#include <set>
#include <utility>

namespace {

// A directory on the way from the root to the one in hand.
struct TFrame {
    AnsiString name;
    // How much of the walk's relative path is this directory's.
    std::size_t relative = 0;
    TFileKey key;
    // Null where released, and for the root, which the caller holds.
    std::unique_ptr<TDirectory> held;
    std::vector<TSubdirectory> subdirectories;
    std::size_t next = 0;
};

struct TKeyOrder {
    bool operator()(const TFileKey& a, const TFileKey& b) const
    {
        return a.device != b.device ? a.device < b.device : a.file < b.file;
    }
};

// Whether the directory at depth stays held while the walk is at deepest:
// the last WalkWindow ones, and of those further up the last WalkWindow at
// every multiple of WalkWindow, of its square and so on, so that one
// released is at most a window's steps below one held.
bool Held(std::size_t depth, std::size_t deepest)
{
    if (WalkWindow == static_cast<std::size_t>(-1) || depth == 0) return true;
    for (std::size_t step = 1; step <= depth; step *= WalkWindow) {
        if (depth % step == 0 && deepest - depth < step * WalkWindow) return true;
        if (step > static_cast<std::size_t>(-1) / WalkWindow / WalkWindow) break;
    }
    return false;
}

class TWalk {
public:
    TWalk(const TDirectory& root, const TTreeRules& rules, TTreeVisitor& visitor)
        : FRoot(root), FVisitor(visitor), FRootKey(root.Key())
    {
        for (const AnsiString& mask : rules.excludeDirs) FExcluded.emplace_back(mask);
        FOneFileSystem = rules.oneFileSystem;
        FLeaveOut = rules.leaveOut;
        FLeftOutWhy = rules.leftOutWhy;
    }

    void Run()
    {
        if (!FVisitor.Visit(FRoot, nullptr, AnsiString(), AnsiString())) return;
        TFrame root;
        root.key = FRootKey;
        try {
            root.subdirectories = ListSubdirectories(FRoot);
        } catch (const Exception& error) {
            FVisitor.Failed(error);
            return;
        }
        FFrames.push_back(std::move(root));
        FAncestors.insert(FRootKey);
        FWalked.insert(FRootKey);
        while (!FFrames.empty()) {
            TFrame& top = FFrames.back();
            if (top.next == top.subdirectories.size()) {
                FAncestors.erase(top.key);
                FFrames.pop_back();
                continue;
            }
            const TSubdirectory sub = top.subdirectories[top.next++];
            if (!Enter(sub)) return;
        }
    }

private:
    bool Excluded(const AnsiString& name) const
    {
        for (const TFileMask& mask : FExcluded)
            if (mask.Matches(name)) return true;
        return false;
    }

    AnsiString Whole(const AnsiString& relative) const
    {
        const AnsiString& root = FRoot.Path();
        return root.ends_with(PathSeparator) ? root + relative : root + PathSeparator + relative;
    }

    // The directory at depth, opened again where it was released; null
    // where it is no longer the one listed there.
    const TDirectory* Reach(std::size_t depth)
    {
        if (depth == 0) return &FRoot;
        if (FFrames[depth].held) return FFrames[depth].held.get();
        std::size_t from = depth;
        while (from > 0 && !FFrames[from].held) --from;
        for (std::size_t at = from + 1; at <= depth; ++at) {
            const TDirectory& parent = at == 1 ? FRoot : *FFrames[at - 1].held;
            try {
                auto opened = std::make_unique<TDirectory>(parent, FFrames[at].name);
                if (!(opened->Key() == FFrames[at].key)) return nullptr;
                FFrames[at].held = std::move(opened);
                // What the walk keeps from here on is kept on the way; the
                // rest is let go at once, so that a long way up holds few.
                if (at - 1 > from && !Held(at - 1, depth)) FFrames[at - 1].held.reset();
            } catch (const Exception&) {
                return nullptr;
            }
        }
        return FFrames[depth].held.get();
    }

    void Release()
    {
        const std::size_t deepest = FFrames.size() - 1;
        for (std::size_t depth = 1; depth < deepest; ++depth)
            if (FFrames[depth].held && !Held(depth, deepest)) FFrames[depth].held.reset();
    }

    // Enters sub of the directory in hand where it may; false where the
    // visitor ends the walk.
    bool Enter(const TSubdirectory& sub)
    {
        const std::size_t depth = FFrames.size() - 1;
        // One path, cut back and added to, so that a deep tree's paths cost
        // no more than the deepest.
        FRelative.resize(FFrames[depth].relative);
        if (depth > 0) FRelative += PathSeparator;
        FRelative += sub.name;
        const AnsiString& relative = FRelative;
        if (Excluded(sub.name)) return true;
        if (sub.link) {
            FVisitor.NotEntered(relative, "link to a directory, not entered");
            return true;
        }
        const TDirectory* parent = Reach(depth);
        if (!parent) {
            // What is left below it is no longer where it was listed.
            FVisitor.Failed(Exception("Cannot open directory \"" + Whole(FRelative.substr(0, FFrames[depth].relative)) +
                                      "\" again: it was moved or replaced during the walk"));
            FFrames[depth].next = FFrames[depth].subdirectories.size();
            return true;
        }
        std::unique_ptr<TDirectory> opened;
        TFileKey key;
        try {
            opened = std::make_unique<TDirectory>(*parent, sub.name);
            key = opened->Key();
        } catch (const Exception& error) {
            FVisitor.Failed(error);
            return true;
        }
        if (!(sub.key == TFileKey{}) && !(key == sub.key)) {
            FVisitor.NotEntered(relative, "replaced during the walk, not entered");
            return true;
        }
        for (const TFileKey& out : FLeaveOut)
            if (key == out) {
                FVisitor.NotEntered(relative, FLeftOutWhy);
                return true;
            }
        if (FOneFileSystem && key.device != FRootKey.device) {
            FVisitor.NotEntered(relative, "on another file system, not entered");
            return true;
        }
        if (FAncestors.count(key)) {
            FVisitor.NotEntered(relative, "leads back to a directory above it, not entered");
            return true;
        }
        if (!FWalked.insert(key).second) {
            FVisitor.NotEntered(relative, "walked already under another name, not entered");
            return true;
        }
        if (!FVisitor.Visit(*opened, parent, sub.name, relative)) return false;
        TFrame frame;
        frame.name = sub.name;
        frame.relative = relative.size();
        frame.key = key;
        try {
            frame.subdirectories = ListSubdirectories(*opened);
        } catch (const Exception& error) {
            FVisitor.Failed(error);
        }
        frame.held = std::move(opened);
        FFrames.push_back(std::move(frame));
        FAncestors.insert(key);
        Release();
        return true;
    }

    const TDirectory& FRoot;
    TTreeVisitor& FVisitor;
    const TFileKey FRootKey;
    std::vector<TFileMask> FExcluded;
    bool FOneFileSystem = false;
    std::vector<TFileKey> FLeaveOut;
    AnsiString FLeftOutWhy;
    std::vector<TFrame> FFrames;
    AnsiString FRelative;
    std::set<TFileKey, TKeyOrder> FAncestors;
    std::set<TFileKey, TKeyOrder> FWalked;
};

} // namespace

void WalkTree(const TDirectory& root, const TTreeRules& rules, TTreeVisitor& visitor)
{
    TWalk(root, rules, visitor).Run();
}
