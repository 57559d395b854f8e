// What a run lets a preview or a diff follow of a file's rewrite: the bytes
// read, the text before and after, which for bytes is what the file ends up
// holding, and a refusal before anything of the file is handed on.
#include "engine/ReplaceInFiles.h"

#include "files/EntryVector.h"
#include "files/SourceFile.h"
#include "support/ScopedOverride.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// Records what it is told of every file, and refuses the files named.
class TFollower : public TRunObserver, public TTextWatch {
public:
    // Each call appends its piece, so these hold the whole file however it was cut. For the UTF-16
    // rows below, bytes keeps the mark and the zero bytes, while the three texts do not.
    AnsiString bytes, oldText, result, newText;
    std::vector<AnsiString> changes;
    std::vector<TFileResult::TOutcome> outcomes;
    // The message Verify throws; while it is empty, no file is refused.
    AnsiString refuse;
    // WatchText does not reset this or outcomes, so both add up over the files a follower is used
    // for.
    int verified = 0;

    // Handing back this makes the observer its own watch, with the strings emptied so that one
    // file's text does not run into the next's.
    TTextWatch* WatchText(std::size_t) override
    {
        bytes = oldText = result = newText = "";
        changes.clear();
        return this;
    }
    void FileDone(std::size_t, const TFileResult& r) override { outcomes.push_back(r.outcome); }

    void Bytes(std::string_view piece) override { bytes.append(piece); }
    bool WantsChanges() const override { return true; }
    void OldText(std::string_view text) override { oldText.append(text); }
    // For "a old\r\nold\r\n" the first change starts at 2 in the result, so at most "a " may have
    // been given by then.
    void Change(const TTextChange& c) override
    {
        // Told before the result reaches it.
        EXPECT_LE(result.size(), c.newFrom);
        changes.push_back(AnsiString(c.old) + "@" + std::to_string(c.from));
    }
    void Result(std::string_view text) override { result.append(text); }
    void NewText(std::string_view text) override { newText.append(text); }
    // Called with the outcome still Changed, even for a file about to be refused; the throw is
    // what turns it into the Failed that FileDone gets.
    void Verify(const TFileResult& r) override
    {
        ++verified;
        EXPECT_EQ(r.outcome, TFileResult::TOutcome::Changed);
        if (!refuse.empty()) throw Exception(refuse);
    }
};

TEST(TextWatch, FollowsTheRewriteOfEachKindOfText)
{
    const struct {
        const char* name;
        TLineEnds lineEnds;
        // The UTF-16 rows need the s suffix, as a plain literal would end at its first zero byte.
        AnsiString content;
        // What the passes take, and the text the file is written from.
        AnsiString oldText, result, newText;
        // Offsets count in the text after its line ends are converted: in "old\rold" the second
        // old is at 5 under CrLf, the CR having become two bytes, but at 4 under Keep.
        std::vector<AnsiString> changes;
    } cases[] = {
        // clang-format off
        {"CR LF",             TLineEnds::CrLf, "a old\r\nold\r\n", "a old\r\nold\r\n", "a new\r\nnew\r\n", "a new\r\nnew\r\n", {"old@2", "old@7"}},
        {"LF, no end",        TLineEnds::CrLf, "a old\nb",         "a old\nb",         "a new\r\nb\r\n",   "a new\r\nb\r\n",   {"old@2"}},
        {"CR",                TLineEnds::CrLf, "old\rold",         "old\rold",         "new\r\nnew\r\n",   "new\r\nnew\r\n",   {"old@0", "old@5"}},
        {"UTF-16 LE",         TLineEnds::CrLf, "\xff\xfeo\0l\0d\0"s, "old",            "new\r\n",          "new\r\n",          {"old@0"}},
        {"CR LF, kept",       TLineEnds::Keep, "a old\r\nold\r\n", "a old\r\nold\r\n", "a new\r\nnew\r\n", "a new\r\nnew\r\n", {"old@2", "old@7"}},
        {"LF, no end, kept",  TLineEnds::Keep, "a old\nb",         "a old\nb",         "a new\nb",         "a new\nb",         {"old@2"}},
        {"CR, kept",          TLineEnds::Keep, "old\rold",         "old\rold",         "new\rnew",         "new\rnew",         {"old@0", "old@4"}},
        {"UTF-16 LE, kept",   TLineEnds::Keep, "\xff\xfeo\0l\0d\0"s, "old",            "new",               "new",               {"old@0"}},
        // clang-format on
    };
    // In pieces of a few bytes too, which cut the text anywhere.
    for (const std::size_t pieces : {std::size_t{1} << 20, std::size_t{3}}) {
        // Cut by threes, "a old\r\nold\r\n" is split inside both occurrences and between the first
        // CR and its LF, and the UTF-16 content between a letter and its zero byte.
        const TScopedOverride<std::size_t> piece(SourcePieceSize, pieces);
        for (const auto& c : cases) {
            TemporaryDirectory dir;
            dir.Write("f.txt", c.content);
            TFollower follower;
            TStringList list;
            const TDirectory directory(dir.Path());
            TReadRules rules;
            rules.lineEnds = c.lineEnds;
            ReplaceInFiles(
                directory, TEntryVector({"f.txt"}), "old", "new", false, list,
                [](const Exception& e) { ADD_FAILURE() << e.Message(); }, &follower, rules);
            EXPECT_EQ(follower.bytes, c.content) << c.name;
            EXPECT_EQ(follower.oldText, c.oldText) << c.name;
            EXPECT_EQ(follower.result, c.result) << c.name;
            EXPECT_EQ(follower.newText, c.newText) << c.name;
            EXPECT_EQ(follower.changes, c.changes) << c.name;
            EXPECT_EQ(follower.verified, 1) << c.name;
            // Here newText lacks the mark and zero bytes of the encoding, so it cannot be compared
            // with the file byte for byte.
            if (c.content.starts_with("\xff\xfe")) continue;
            // Bytes are written as the new text is.
            EXPECT_EQ(dir.Read("f.txt"), c.newText) << c.name;
        }
    }
}

TEST(TextWatch, ARefusedFileIsLeftWithItsBackupNameAndTheRunGoesOn)
{
    // A dry run must call Verify and report the same errors and outcomes; only what b.htm holds at
    // the end differs.
    for (const bool dryRun : {false, true}) {
        TemporaryDirectory dir;
        dir.Write("a.htm", "old\n");
        dir.Write("b.htm", "old\n");
        TFollower follower;
        follower.refuse = "Cannot write file \"a.htm\": refused";
        TStringList list;
        std::vector<AnsiString> errors;
        {
            const TDirectory directory(dir.Path(), false, dryRun);
            ReplaceInFiles(
                directory, TEntryVector({"a.htm"}), "old", "new", true, list,
                [&](const Exception& e) { errors.push_back(e.Message()); }, &follower);
            // Verify throws for every file while refuse is set, so it is cleared between two
            // calls. Both share one directory, which shows that a refusal leaves it usable.
            follower.refuse.clear();
            ReplaceInFiles(
                directory, TEntryVector({"b.htm"}), "old", "new", true, list,
                [&](const Exception& e) { errors.push_back(e.Message()); }, &follower);
        }
        EXPECT_EQ(errors, std::vector<AnsiString>{"Cannot write file \"a.htm\": refused"});
        EXPECT_EQ(follower.outcomes,
                  (std::vector<TFileResult::TOutcome>{TFileResult::TOutcome::Failed, TFileResult::TOutcome::Changed}));
        EXPECT_EQ(dir.Read("a.htm"), "old\n");
        // Backups were asked for, so a refusal has to take effect before the backup gets its name.
        EXPECT_FALSE(dir.Exists("a.htm.BAK"));
        // No rules are passed here, so the line end written follows SystemLineEnds.
        EXPECT_EQ(dir.Read("b.htm"), dryRun ? "old\n" : (SystemLineEnds == TLineEnds::Keep ? "new\n" : "new\r\n"));
        EXPECT_EQ(dir.Temporaries(), std::vector<AnsiString>{});
    }
}

} // namespace
