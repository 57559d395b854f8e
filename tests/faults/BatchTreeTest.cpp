// swapster-batch -r over a tree as a user runs it: what it changes, names
// and leaves, by names relative to DIR; the dry run and --files-from over
// those names; and one undo that takes the whole run back.
#include "BatchDriver.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Every file below dir with its bytes, links as their targets, never followed.
std::map<std::string, std::string> Tree(const TemporaryDirectory& dir)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path().c_str())) {
        const std::string name = std::filesystem::relative(entry.path(), dir.Path().c_str()).string();
        if (entry.is_symlink()) tree[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) tree[name] = dir.Read(name);
    }
    return tree;
}

// A site with a blog below it, a hidden folder, links to a folder inside the
// tree and to one outside it, and a folder whose name holds a line break.
void MakeSite(const TemporaryDirectory& dir, const TemporaryDirectory& outside)
{
    dir.Write("index.htm", "Table\n");
    dir.MakeDirectory("blog/2024");
    dir.Write("blog/index.htm", "a Table\n");
    dir.Write("blog/2024/post.htm", "Table Table\n");
    dir.Write("blog/2024/note.txt", "Table\n");
    dir.MakeDirectory(".git");
    dir.Write(".git/config.htm", "Table\n");
    dir.MakeDirectory("odd\nname");
    dir.Write("odd\nname/page.htm", "Table\n");
    outside.Write("theirs.htm", "Table\n");
    ASSERT_EQ(::symlink("blog", (dir / "blog-link").c_str()), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), (dir / "blog/away").c_str()), 0);
}

TEST(BatchTree, ChangesEveryListedFileOfTheTreeAndNothingOutsideItThenUndoesItAsOne)
{
    const TStateHome state;
    const TemporaryDirectory outside;
    const TemporaryDirectory dir;
    MakeSite(dir, outside);
    const auto before = Tree(dir);
    const auto outsideBefore = Tree(outside);

    TBatchOptions options;
    options.dryRun = true;
    options.leading = {"-r"};
    const TBatchResult dry = RunBatch(dir.Path(), "*.htm", "Table", "Chair", options);
    EXPECT_EQ(dry.exitCode, 0) << Joined(dry.errors);
    EXPECT_EQ(dry.output, (std::vector<AnsiString>{"index.htm: 1 replacement", "blog/index.htm: 1 replacement",
                                                   "blog/2024/post.htm: 2 replacements",
                                                   "odd\\x0aname/page.htm: 1 replacement"}));
    EXPECT_EQ(dry.errors, (std::vector<AnsiString>{"blog/away: link to a directory, not entered",
                                                   "blog-link: link to a directory, not entered"}));
    EXPECT_EQ(dry.account, "4 would change, 0 without a match, 0 failed");
    EXPECT_EQ(Tree(dir), before);

    options.dryRun = false;
    options.backup = true;
    options.keepUndo = true;
    const TBatchResult run = RunBatch(dir.Path(), "*.htm", "Table", "Chair", options);
    EXPECT_EQ(run.exitCode, 0) << Joined(run.errors);
    EXPECT_EQ(run.account, "4 changed, 0 without a match, 0 failed");
    auto expected = before;
    for (const char* name : {"index.htm", "blog/index.htm", "blog/2024/post.htm", "odd\nname/page.htm"}) {
        expected[std::string(name) + ".BAK"] = before.at(name);
        std::string text = before.at(name);
        for (std::size_t at; (at = text.find("Table")) != std::string::npos;) text.replace(at, 5, "Chair");
        expected[name] = text;
    }
    EXPECT_EQ(Tree(dir), expected);
    EXPECT_EQ(Tree(outside), outsideBefore);
    EXPECT_TRUE(dir.Temporaries().empty());

    options.backup = false;
    options.leading = {"--undo"};
    const TBatchResult undone = RunBatchWith({dir.Path()}, options);
    EXPECT_EQ(undone.exitCode, 0) << Joined(undone.errors);
    EXPECT_EQ(undone.errors, (std::vector<AnsiString>{"4 restored, 0 changed since the run, 0 failed"}));
    EXPECT_EQ(Tree(dir), before);
    EXPECT_EQ(Tree(outside), outsideBefore);
}

// A tree that holds the undo records' folder (not hidden) leaves it alone:
// a run must not rewrite the originals it keeps.
TEST(BatchTree, LeavesTheUndoRecordsFolderOut)
{
    const TStateHome state;
    const TemporaryDirectory dir;
    dir.Write("a.txt", "old\n");
    TBatchOptions options;
    options.keepUndo = true;
    ASSERT_TRUE(Ended(RunBatch(dir.Path(), "*.txt", "old", "new", options)));
    options.leading = {"-r"};
    const TBatchResult run = RunBatch(state.Folder(), "*", "old", "new", options);
    EXPECT_EQ(run.exitCode, 0) << Joined(run.errors);
    EXPECT_EQ(run.errors, (std::vector<AnsiString>{"swapster-batch: no file in " + state.Folder() +
                                                       " or below it matches the mask *",
                                                   "swapster/undo: the undo records' folder, not entered"}));
    options.leading = {"--undo"};
    const TBatchResult undone = RunBatchWith({dir.Path()}, options);
    EXPECT_EQ(undone.exitCode, 0) << Joined(undone.errors);
    EXPECT_EQ(dir.Read("a.txt"), "old\n");
}

// --files-from takes names relative to DIR, checked against the tree's
// listing before anything is read; --exclude-dir leaves folders out.
TEST(BatchTree, TakesRelativeNamesFromAFileAndLeavesExcludedFoldersOut)
{
    const TemporaryDirectory outside;
    const TemporaryDirectory dir;
    MakeSite(dir, outside);
    const auto before = Tree(dir);
    TBatchOptions options;
    options.leading = {"-r", "--files-from=-"};
    options.input = "blog/2024/post.htm\nindex.htm\n";
    const TBatchResult narrowed = RunBatch(dir.Path(), "*.htm", "Table", "Chair", options);
    EXPECT_EQ(narrowed.exitCode, 0) << Joined(narrowed.errors);
    EXPECT_EQ(narrowed.account, "2 changed, 0 without a match, 0 failed");
    EXPECT_EQ(dir.Read("blog/2024/post.htm"), "Chair Chair\n");
    EXPECT_EQ(dir.Read("blog/index.htm"), "a Table\n");

    options.input = "blog/away/theirs.htm\n";
    const TBatchResult refused = RunBatch(dir.Path(), "*.htm", "Table", "Chair", options);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(Tree(outside).at("theirs.htm"), "Table\n");

    options.input.clear();
    options.leading = {"-r", "--exclude-dir=20*", "--exclude-dir=odd*"};
    const TBatchResult excluded = RunBatch(dir.Path(), "*.htm", "Table", "Chair", options);
    EXPECT_EQ(excluded.exitCode, 0) << Joined(excluded.errors);
    // index.htm was changed by the narrowed run already.
    EXPECT_EQ(excluded.account, "1 changed, 1 without a match, 0 failed");
    EXPECT_EQ(dir.Read("blog/index.htm"), "a Chair\n");
    EXPECT_EQ(dir.Read("odd\nname/page.htm"), "Table\n");
    EXPECT_EQ(dir.Read("blog/2024/post.htm"), "Chair Chair\n");
    EXPECT_EQ(before.at("blog/2024/note.txt"), dir.Read("blog/2024/note.txt"));
}

} // namespace
