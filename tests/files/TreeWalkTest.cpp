// The walk of a tree: what it enters, names and leaves, in which order, how
// many descriptors a deep one takes, and that nothing swapped in during the
// walk leads it out of the tree.
#include "files/TreeWalk.h"

#include "support/TemporaryDirectory.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What a walk told, one line each: "visit PATH", "PATH: WHY", "error MESSAGE".
class TRecorder : public TTreeVisitor {
public:
    std::vector<std::string> told;
    // Called at each visit, with its relative path.
    std::function<void(const AnsiString&)> atVisit;

    // The line is recorded before atVisit runs, so a change that atVisit makes to the tree comes
    // after this visit and before the walk's next steps.
    bool Visit(const TDirectory&, const TDirectory*, const AnsiString&, const AnsiString& relative) override
    {
        told.push_back("visit " + relative);
        if (atVisit) atVisit(relative);
        return true;
    }
    void NotEntered(const AnsiString& relative, const AnsiString& why) override { told.push_back(relative + ": " + why); }
    void Failed(const Exception& error) override { told.push_back("error " + error.Message()); }
};

std::vector<std::string> Walk(const TemporaryDirectory& dir, const TTreeRules& rules = {},
                              std::function<void(const AnsiString&)> atVisit = {})
{
    const TDirectory root(dir.Path());
    TRecorder recorder;
    recorder.atVisit = std::move(atVisit);
    WalkTree(root, rules, recorder);
    return recorder.told;
}

TTreeRules Rules(std::vector<AnsiString> excludeDirs, bool oneFileSystem = false)
{
    TTreeRules rules;
    rules.excludeDirs = std::move(excludeDirs);
    rules.oneFileSystem = oneFileSystem;
    return rules;
}

// The count includes the dot entries and the descriptor of the listing itself, so only the
// difference between two counts is of use. Where /proc cannot be opened it is 0.
std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds)) ++count;
        ::closedir(fds);
    }
    return count;
}

TEST(TreeWalk, EntersEachDirectoryOnceInOrderAndNamesWhatItLeaves)
{
    const TemporaryDirectory outside;
    const TemporaryDirectory dir;
    for (const char* name : {"b", "B2/x", "a/deep/er", ".git/objects", "node_modules/m", "with\nnewline", "c"})
        dir.MakeDirectory(name);
    dir.Write("a/file", "x");
    ASSERT_EQ(::symlink("a/deep", (dir / "inside").c_str()), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), (dir / "c/outside").c_str()), 0);
    ASSERT_EQ(::symlink("a/file", (dir / "filelink").c_str()), 0);

    // The root has an empty relative path, hence the bare first line. Parents come before children
    // and siblings in folded order, links to directories being told at their place among them;
    // .git, files and links to files are passed over without a line. In the second case the masks
    // ignore case, so DEEP keeps the walk out of a/deep and with it a/deep/er, again without a
    // line.
    struct TCase {
        TTreeRules rules;
        std::vector<std::string> told;
    } cases[] = {
        {{},
         {"visit ", "visit a", "visit a/deep", "visit a/deep/er", "visit b", "visit B2", "visit B2/x", "visit c",
          "c/outside: link to a directory, not entered", "inside: link to a directory, not entered",
          "visit node_modules", "visit node_modules/m", "visit with\nnewline"}},
        {Rules({"node_*", "DEEP"}),
         {"visit ", "visit a", "visit b", "visit B2", "visit B2/x", "visit c",
          "c/outside: link to a directory, not entered", "inside: link to a directory, not entered",
          "visit with\nnewline"}},
    };
    for (const TCase& c : cases) EXPECT_EQ(Walk(dir, c.rules), c.told);
}

TEST(TreeWalk, GoesOnPastADirectoryItCannotEnter)
{
    const TemporaryDirectory dir;
    dir.MakeDirectory("a/closed/below");
    dir.MakeDirectory("b");
    dir.OpenToAll();
    ASSERT_EQ(::chmod((dir / "a").c_str(), 0755), 0);
    // No rights at all: the directory is still listed in a but cannot be opened. Root could open
    // it, hence the run without privileges.
    ASSERT_EQ(::chmod((dir / "a/closed").c_str(), 0), 0);
    const std::string told = RunUnprivileged([&] {
        std::string all;
        for (const std::string& line : Walk(dir)) all += line + "|";
        return all;
    });
    ::chmod((dir / "a/closed").c_str(), 0755);
    EXPECT_EQ(told, "visit |visit a|error Cannot open directory \"" + dir.Path() +
                        "/a/closed\": Permission denied|visit b|");
}

TEST(TreeWalk, FollowsNoDirectorySwappedDuringTheWalk)
{
    const TemporaryDirectory outside;
    outside.MakeDirectory("secret");
    const TemporaryDirectory dir;
    dir.MakeDirectory("a");
    dir.MakeDirectory("b/below");
    dir.MakeDirectory("c/below");
    dir.MakeDirectory("spare/below");
    // Once "a" is entered, "b" (listed already) becomes a link out of the
    // tree, and "c" another directory of the same tree.
    const auto swap = [&](const AnsiString& relative) {
        if (relative != "a") return;
        ASSERT_EQ(::rename((dir / "b").c_str(), (dir / "b.old").c_str()), 0);
        ASSERT_EQ(::symlink(outside.Path().c_str(), (dir / "b").c_str()), 0);
        ASSERT_EQ(::rename((dir / "c").c_str(), (dir / "c.old").c_str()), 0);
        ASSERT_EQ(::rename((dir / "spare").c_str(), (dir / "c").c_str()), 0);
    };
    const std::vector<std::string> told = Walk(dir, {}, swap);
    ASSERT_GE(told.size(), 4u);
    EXPECT_EQ(told[0], "visit ");
    EXPECT_EQ(told[1], "visit a");
    // The new b leads to a directory, yet is refused as Not a directory: the link itself is opened
    // and not followed.
    EXPECT_EQ(told[2], "error Cannot open directory \"" + dir.Path() + "/b\": Not a directory");
    // The new c is a real directory, so only its identity can tell it from the one that was
    // listed.
    EXPECT_EQ(told[3], "c: replaced during the walk, not entered");
    // Past the fourth line only this is required: what is told of spare, gone by its turn, is left
    // open.
    for (const std::string& line : told) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST(TreeWalk, WalksTenThousandLevelsWithFewDescriptors)
{
    const TemporaryDirectory dir;
    // Made by descriptors: the whole path is far past PATH_MAX.
    int at = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    constexpr int Depth = 10000;
    for (int level = 0; level < Depth; ++level) {
        ASSERT_EQ(::mkdirat(at, "d", 0755), 0);
        // A sibling at every level, so that the walk comes back up each time.
        if (level % 100 == 0) {
            ASSERT_EQ(::mkdirat(at, "e", 0755), 0);
        }
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
        ::close(at);
        ASSERT_GE(at = next, 0);
    }
    ::close(at);
    const std::size_t before = OpenDescriptors();
    std::size_t most = 0;
    std::size_t visits = 0;
    const std::vector<std::string> told = Walk(dir, {}, [&](const AnsiString&) {
        ++visits;
        most = std::max(most, OpenDescriptors());
    });
    // The root, 10000 levels of d, and an e at levels 0, 100, 200 up to 9900, which makes 100:
    // 10101 visits.
    EXPECT_EQ(visits, 1u + Depth + Depth / 100);
    // One descriptor held per level would come to about 10000 at the bottom.
    EXPECT_LT(most - before, 100u);
    // The search from position 0 matches only at the start, so an error or a directory not entered
    // fails here. The message is cut to 200 characters, as the deepest path has nearly 20000.
    for (const std::string& line : told) ASSERT_EQ(line.rfind("visit ", 0), 0u) << line.substr(0, 200);

    // Taken apart from the top, each level's child moved up first: the
    // whole path is far past what a name may be.
    const int top = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    // Each round moves the second level up to next, removes the emptied d and its e if it has one,
    // and renames next to d. At the last level there is nothing to move up, so the next openat
    // finds no d and the loop ends.
    for (int d; (d = ::openat(top, "d", O_RDONLY | O_DIRECTORY)) >= 0;) {
        ::renameat(d, "d", top, "next");
        ::unlinkat(d, "e", AT_REMOVEDIR);
        ::close(d);
        ::unlinkat(top, "d", AT_REMOVEDIR);
        ::renameat(top, "next", top, "d");
    }
    ::close(top);
}

TEST(TreeWalk, EntersNoBindMountOfAnAncestorAndStaysOnItsFileSystem)
{
    const TemporaryDirectory dir;
    dir.MakeDirectory("a/loop");
    dir.MakeDirectory("a/tmp");
    // Mounting needs privileges, so the test is skipped where the first mount is refused.
    if (::mount(dir.Path().c_str(), (dir / "a/loop").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here";
    const bool other = ::mount("none", (dir / "a/tmp").c_str(), "tmpfs", 0, nullptr) == 0;
    // The bind mount lies on the same file system, so oneFileSystem does not keep the walk out of
    // a/loop; the check for ancestors does.
    const std::vector<std::string> told = Walk(dir, Rules({}, true));
    ::umount((dir / "a/loop").c_str());
    if (other) ::umount((dir / "a/tmp").c_str());
    std::vector<std::string> expected = {"visit ", "visit a", "a/loop: leads back to a directory above it, not entered"};
    // Where no tmpfs could be mounted, a/tmp is a plain directory and is visited.
    if (other) expected.push_back("a/tmp: on another file system, not entered");
    else expected.push_back("visit a/tmp");
    EXPECT_EQ(told, expected);
}

} // namespace
