// The driver's undo as a user runs it: a run listed, undone in a dry run and
// then for real, byte for byte; and what it says where nothing is kept.
#include "BatchDriver.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

// Each name of dir with its bytes and permission bits.
std::map<AnsiString, std::string> Snapshot(const TemporaryDirectory& dir)
{
    std::map<AnsiString, std::string> snapshot;
    for (const AnsiString& name : dir.Names()) {
        // lstat describes the entry itself rather than a link's target. The mask drops the file
        // type bits, and to_string prints the mode in decimal: a file of 0640 holding "old\n"
        // becomes "old\n mode 416".
        struct stat st;
        ::lstat((dir / name).c_str(), &st);
        snapshot[name] = dir.Read(name) + " mode " + std::to_string(st.st_mode & 07777);
    }
    return snapshot;
}

TEST(BatchUndo, ListsTheRunThenUndoesItInADryRunAndForReal)
{
    const TStateHome state;
    const TemporaryDirectory dir;
    // Each file covers another case: CR LF line ends beside a backup that already exists, a mode
    // of 0640, a text without a final line break, and one without a match.
    dir.Write("a.txt", "old\r\nx\r\n");
    dir.Write("a.txt.BAK", "an earlier backup\n");
    dir.Write("b.txt", "old\n", 0640);
    dir.Write("c.txt", "old");
    dir.Write("d.txt", "other\n");
    const auto before = Snapshot(dir);
    TBatchOptions options;
    options.keepUndo = true;
    options.backup = true;
    ASSERT_TRUE(Ended(RunBatch(dir.Path(), "*.txt", "old", "new", options)));
    const auto after = Snapshot(dir);

    const TBatchResult listed = RunBatchWith({"--list-runs"});
    EXPECT_EQ(listed.exitCode, 0);
    ASSERT_EQ(listed.output.size(), 1u) << Joined(listed.output);
    // Three files, since d.txt holds no match and the mask *.txt passes over a.txt.BAK. What
    // stands between the id and the folder is not compared.
    EXPECT_TRUE(listed.output[0].ends_with("  " + dir.Path() + "  \"old\" by \"new\" in 3 files")) << listed.output[0];
    EXPECT_TRUE(listed.output[0].starts_with("1  ")) << listed.output[0];

    options.backup = false;
    options.leading = {"--undo", "--dry-run"};
    const TBatchResult dry = RunBatchWith({dir.Path()}, options);
    EXPECT_EQ(dry.exitCode, 0) << Joined(dry.errors);
    // The files come in the reverse of name order, each followed by its backup. The run made
    // c.txt.BAK and b.txt.BAK, so they go; a.txt.BAK was there before, so it gets its earlier
    // bytes back.
    EXPECT_EQ(dry.output, (std::vector<AnsiString>{"c.txt: would be restored", "c.txt.BAK: would be removed",
                                                   "b.txt: would be restored", "b.txt.BAK: would be removed",
                                                   "a.txt: would be restored", "a.txt.BAK: would be restored"}));
    // The count is of changed files alone: six lines above, but 3 here, as backups are not
    // counted.
    EXPECT_EQ(dry.errors, (std::vector<AnsiString>{"3 would be restored, 0 changed since the run, 0 failed"}));
    EXPECT_EQ(Snapshot(dir), after);

    options.leading = {"--undo"};
    const TBatchResult undone = RunBatchWith({dir.Path()}, options);
    EXPECT_EQ(undone.exitCode, 0) << Joined(undone.errors);
    EXPECT_EQ(undone.errors, (std::vector<AnsiString>{"3 restored, 0 changed since the run, 0 failed"}));
    EXPECT_EQ(Snapshot(dir), before);

    // The undo is a run of its own: undone, the run's changes are back.
    options.leading = {"--undo"};
    // Without a DIR the driver picks the run itself; here it must take the undo just made, not the
    // first run again.
    EXPECT_EQ(RunBatchWith({}, options).exitCode, 0);
    EXPECT_EQ(Snapshot(dir), after);
}

// Each kept run has an id: --undo=ID takes back that run, and refuses one
// whose files a later kept run changed, saying which. The list shows which
// runs are undos, their texts escaped and cut, and a record that cannot be
// read as damaged.
TEST(BatchUndo, AnyKeptRunCanBeChosenByItsIdUnlessALaterOneChangedItsFiles)
{
    const TStateHome state;
    const TemporaryDirectory dir;
    dir.Write("a.txt", "old\r\n");
    dir.Write("b.txt", "other \"quoted\"\r\n");
    TBatchOptions options;
    options.keepUndo = true;
    // The ids follow the order of the runs: 1 and 3 change a.txt, 2 changes b.txt alone. So 3
    // blocks the undo of 1 but not that of 2.
    ASSERT_TRUE(Ended(RunBatch(dir.Path(), "a.txt", "old", "new", options)));
    ASSERT_TRUE(Ended(RunBatch(dir.Path(), "b.txt", "\"quoted\"", AnsiString(50, 'q'), options)));
    ASSERT_TRUE(Ended(RunBatch(dir.Path(), "a.txt", "new", "NEW", options)));

    options.leading = {"--undo=1"};
    const TBatchResult refused = RunBatchWith({dir.Path()}, options);
    // Exit code 2 marks a refused request, as against 1 for files that failed; a.txt must still
    // hold what run 3 wrote.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.errors, (std::vector<AnsiString>{"swapster-batch: run 1 cannot be undone: run 3, which came "
                                                       "later, changed \"a.txt\" too (undo that one first)"}));
    EXPECT_EQ(dir.Read("a.txt"), "NEW\r\n");

    options.leading = {"--undo=2"};
    const TBatchResult undone = RunBatchWith({dir.Path()}, options);
    EXPECT_EQ(undone.errors, (std::vector<AnsiString>{"1 restored, 0 changed since the run, 0 failed"}));
    EXPECT_EQ(dir.Read("b.txt"), "other \"quoted\"\r\n");

    // The folder's name is "r" and the id padded to ten digits, so this one is listed as 9. mkdir
    // makes one level only and relies on the earlier runs having made the store.
    ASSERT_EQ(::mkdir((state.Store() + "/r0000000009").c_str(), 0700), 0);
    FILE* cut = std::fopen((state.Store() + "/r0000000009/record").c_str(), "w");
    ASSERT_NE(cut, nullptr);
    // The record breaks off inside its second line.
    std::fputs("swapster-undo 2\ndirec", cut);
    std::fclose(cut);
    const TBatchResult listed = RunBatchWith({"--list-runs"});
    EXPECT_EQ(listed.exitCode, 0);
    // Three runs, the undo of run 2 and the damaged record. The refused undo took no id, so the
    // successful one is 4.
    ASSERT_EQ(listed.output.size(), 5u) << Joined(listed.output);
    // A quote inside a text is listed as \x22, keeping it apart from the quotes around the text.
    // Of the 50 q's 40 are shown, and the dots follow the closing quote.
    EXPECT_TRUE(listed.output[1].ends_with("  \"\\x22quoted\\x22\" by \"" + AnsiString(40, 'q') + "\"... in 1 file"))
        << listed.output[1];
    EXPECT_TRUE(listed.output[3].starts_with("4  ")) << listed.output[3];
    EXPECT_TRUE(listed.output[3].ends_with(" in 1 file (an undo)")) << listed.output[3];
    EXPECT_EQ(listed.output[4], "9  (damaged: its first lines cannot be read)");
}

TEST(BatchUndo, WithoutARecordIsAUsageErrorThatMakesNoStateFolder)
{
    const TStateHome state;
    const TemporaryDirectory dir;
    dir.Write("a.txt", "old\n");
    TBatchOptions options;
    // Records are allowed here, so a missing state folder at the end shows that a failed undo
    // makes none even then.
    options.keepUndo = true;
    options.leading = {"--undo"};
    for (const std::vector<AnsiString>& arguments : {std::vector<AnsiString>{dir.Path()}, std::vector<AnsiString>{}}) {
        const TBatchResult result = RunBatchWith(arguments, options);
        EXPECT_EQ(result.exitCode, 2);
        ASSERT_EQ(result.errors.size(), 1u) << Joined(result.errors);
        // Only the start is compared, which leaves the forms with and without DIR free to end
        // differently.
        EXPECT_TRUE(result.errors[0].starts_with("swapster-batch: no run ")) << result.errors[0];
    }
    const TBatchResult listed = RunBatchWith({"--list-runs"});
    EXPECT_EQ(listed.exitCode, 0);
    // Having nothing to list is a success without a word on either stream, unlike having nothing
    // to undo.
    EXPECT_TRUE(listed.output.empty() && listed.errors.empty());
    EXPECT_TRUE(Ended(RunBatch(dir.Path(), "*.txt", "old", "new", TBatchOptions{})));
    struct stat st;
    // Checked last, so that one look covers both failed undos, the listing and the run that kept
    // no record.
    EXPECT_NE(::stat((state.Folder() + "/swapster").c_str(), &st), 0) << "looking, or --no-undo, made a state folder";
    EXPECT_EQ(dir.Read("a.txt"), "new\r\n");
}

} // namespace
