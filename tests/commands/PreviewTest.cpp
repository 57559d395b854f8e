// The Preview window's commands over a form without a toolkit, on every
// system: the list the dry run fills, its counts and notes, the changes of
// the file selected, and Replace over the ticked files with what became of
// each, over a table of directories.
#include "commands/MainCommands.h"
#include "commands/Preview.h"
#include "engine/ReadRules.h"
#include "files/Directory.h"

#include "support/ScopedOverride.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Records the run's errors as the window's error boxes would show them.
class TRecordingView : public TRunView {
public:
    // The list of errors belongs to the form, not to this view. The view goes when the run ends,
    // so the tests could not read the errors afterwards if it kept them itself.
    explicit TRecordingView(std::vector<AnsiString>& errors) : FErrors(errors) {}
    void ReportError(const Exception& e) override { FErrors.push_back(e.Message()); }

private:
    std::vector<AnsiString>& FErrors;
};

// A Preview window whose list mirrors the preview's rows as a toolkit's would,
// from the rows it is told were added.
class TFakePreviewForm : public TPreviewForm {
public:
    // Set by the test after the preview is made, because the preview's constructor already needs
    // the form. It must be set before the first Fill, since ShowFiles goes through it.
    TPreview* Preview = nullptr;
    // A copy of the file names, built only from the rows reported as added. A row that is added or
    // moved without being reported makes the checks in ShowFiles fail.
    std::vector<AnsiString> Rows;
    TShownParts Changes;
    bool ReplaceEnabled = false, CancelEnabled = false, TicksEnabled = false;
    std::vector<AnsiString> Boxes, Errors;
    bool Answer = true;
    int Events = 0;
    // What the user does while the list fills.
    std::function<void()> OnEvents;

    // Inserts each added row at its reported index, so the indexes must come in an order where
    // each one fits the list built so far. With "fails.htm" already shown, an added row 0 for
    // "z.htm" pushes it down to row 1.
    void ShowFiles() override
    {
        for (const std::size_t row : Preview->TakeAdded())
            Rows.insert(Rows.begin() + static_cast<std::ptrdiff_t>(row), Preview->Cell(row, TPreview::FileColumn));
        // The rows that were there keep their places.
        ASSERT_EQ(Rows.size(), Preview->Count());
        // The size check above returns on a mismatch, so this loop never asks the preview for a
        // row it does not have.
        for (std::size_t row = 0; row < Rows.size(); ++row)
            ASSERT_EQ(Rows[row], Preview->Cell(row, TPreview::FileColumn)) << "row " << row;
    }
    void ClearFiles() override { Rows.clear(); }
    // Runs the test's hook from inside the fill, so the hook can call Select or Cancel on the
    // preview while its run is still going on.
    void HandleEvents() override
    {
        ++Events;
        if (OnEvents) OnEvents();
    }
    void ShowChanges(const TShownParts& parts) override { Changes = parts; }
    void SetReplaceEnabled(bool enabled) override { ReplaceEnabled = enabled; }
    void SetCancelEnabled(bool enabled) override { CancelEnabled = enabled; }
    void SetTicksEnabled(bool enabled) override { TicksEnabled = enabled; }
    void ShowMessage(const AnsiString& text, const AnsiString& caption) override
    {
        Boxes.push_back(caption + ": " + text);
    }
    // Questions go into the same list as messages, told apart by "? " instead of ": " after the
    // caption. A test that expects no boxes therefore rules out both.
    bool AskYesNo(const AnsiString& text, const AnsiString& caption) override
    {
        Boxes.push_back(caption + "? " + text);
        return Answer;
    }
    // Each run gets a view of its own, but all of them add to the same Errors, which is not
    // cleared in between.
    std::unique_ptr<TRunView> ShowRun() override { return std::make_unique<TRecordingView>(Errors); }
};

// Each row as "name: replacements; notes" (what the list shows before Replace)
// or "name: outcome" (after).
std::vector<std::string> Listed(const TPreview& preview, bool outcomes)
{
    // Empty cells still leave their separators: a file with one replacement and no notes gives
    // "a.htm: 1; ", and one left alone as binary gives "a.dat: ; binary, left alone". The expected
    // rows need the trailing space.
    std::vector<std::string> rows;
    for (std::size_t row = 0; row < preview.Count(); ++row) {
        std::string line = preview.Cell(row, TPreview::FileColumn) + ": ";
        if (outcomes) line += preview.Cell(row, TPreview::OutcomeColumn);
        else line += preview.Cell(row, TPreview::ReplacementsColumn) + "; " + preview.Cell(row, TPreview::NotesColumn);
        rows.push_back(line);
    }
    return rows;
}

// The byte order mark that starts a UTF-16 little-endian file. Test contents that hold zero bytes
// need the s suffix, as a plain literal would be cut at the first zero.
const AnsiString Le = "\xff\xfe"s;
// The preview runs as the window does: line ends kept on Linux, CR LF on
// Windows.
constexpr bool Kept = SystemLineEnds == TLineEnds::Keep;

// One directory taken through the whole window. The fields follow the test's order: files are
// written and listed, listed and totals are checked, changedAfter and untick are applied, then
// Replace runs and the remaining fields are checked.
struct TPreviewCase {
    const char* name;
    std::map<std::string, AnsiString> files;
    AnsiString search, replace;
    bool backups;
    // Between the preview and Replace: files written anew, and rows unticked.
    std::map<std::string, AnsiString> changedAfter;
    // Indexes into the list as shown, not into files: the two differ when failures or binary files
    // are moved below the changes.
    std::vector<std::size_t> untick;
    std::vector<std::string> listed;
    AnsiString totals;
    std::vector<std::string> outcomes;
    AnsiString totalsAfter;
    // Only the files named here are read back, so a file that must stay untouched has to be named
    // with its old content.
    std::map<std::string, AnsiString> after;
};

class PreviewTable : public testing::TestWithParam<TPreviewCase> {};

// Fills the list, changes files and ticks as the case says, then replaces and compares rows,
// totals and bytes. Each case has its own directory and undo store, so none sees another's files.
TEST_P(PreviewTable, ListsWhatTheRunWouldDoAndReplaceDoesExactlyThat)
{
    const TPreviewCase& c = GetParam();
    TemporaryDirectory dir;
    // A directory stands at the backup's name: a save of the backup fails.
    if (c.files.count("fails.htm")) dir.MakeDirectory("fails.htm.BAK");
    for (const auto& [name, content] : c.files) dir.Write(name, content);
    TemporaryDirectory state;
    // Keeps the undo records out of the user's own folder. It is declared after state, so the
    // setting is put back before that folder is removed.
    const TScopedOverride<AnsiString> store(TMainCommands::StoreFolder, state.Path() + "/undo");
    TFakePreviewForm form;
    TPreview preview({dir.Path(), c.search, c.replace, "*.*", c.backups}, form);
    form.Preview = &preview;
    preview.Fill();
    ASSERT_FALSE(preview.Filling());
    EXPECT_EQ(Listed(preview, false), c.listed);
    EXPECT_EQ(preview.Totals(), c.totals);
    EXPECT_EQ(preview.Status(), "");
    EXPECT_EQ(form.Boxes, std::vector<AnsiString>{});
    // Must come after Fill, so that Replace meets other bytes than the preview read. "old, and
    // more" is refused as changed, while "gone" is reported as left alone because the text is no
    // longer there.
    for (const auto& [name, content] : c.changedAfter) dir.Write(name, content);
    for (const std::size_t row : c.untick) preview.SetTicked(row, false);
    // The button is told of changes rather than asked, so this catches a SetTicked that changes
    // what can be replaced without telling the form.
    EXPECT_EQ(form.ReplaceEnabled, preview.CanReplace());

    preview.Replace();
    EXPECT_TRUE(preview.Replaced());
    EXPECT_FALSE(form.ReplaceEnabled);
    EXPECT_FALSE(form.TicksEnabled);
    EXPECT_EQ(Listed(preview, true), c.outcomes);
    EXPECT_EQ(preview.Totals(), c.totalsAfter);
    for (const auto& [name, content] : c.after) EXPECT_EQ(dir.Read(name), content) << name;
    EXPECT_EQ(dir.Temporaries(), std::vector<AnsiString>{});
    // Each failure was shown in its box, as a run's.
    std::size_t failed = 0;
    // Counts only failures during Replace, such as "a.htm: failed: Cannot write file". A row that
    // the preview already expected to fail has an empty outcome and no error box, so it adds
    // nothing.
    for (const std::string& outcome : Listed(preview, true)) failed += outcome.find(": failed: ") != std::string::npos;
    EXPECT_EQ(form.Errors.size(), failed);
}

// clang-format off
// The listed backup is the one this run writes: it is left as written, and
// holds the file as it was.
const TPreviewCase BackupOverwritten{"A backup overwritten",
        {{"a.htm", "old\r\n"}, {"a.htm.BAK", "older\r\n"}}, "old", "new", true,
        {}, {},
        {"a.htm: 1; overwrites a.htm.BAK"},
        "1 replacement in 1 file; 0 would fail; 0 without the text",
        {"a.htm: changed"},
        "Changed 1 file; 0 failed",
        {{"a.htm", "new\r\n"}, {"a.htm.BAK", "old\r\n"}}};

// Rows are sorted by name, but failures and binary files come after the changes. In the cap case
// each pass finds the "a" that the last one put back: "a" becomes "ab", then "abb", until 1,000
// replacements leave one "a" and 1,000 "b", and the second "a" of the line is never reached. In
// the UTF-16 case the file has no final line end, and gains one where line ends become CR LF.
INSTANTIATE_TEST_SUITE_P(Directories, PreviewTable, testing::Values(
    TPreviewCase{"Changes", {{"a.htm", "old\r\n"}, {"b.htm", "old old\n"}, {"c.htm", "none\r\n"}}, "old", "new", false,
        {}, {},
        {"a.htm: 1; ", Kept ? "b.htm: 2; " : "b.htm: 2; line ends become CR LF"},
        "3 replacements in 2 files; 0 would fail; 1 without the text",
        {"a.htm: changed", "b.htm: changed"},
        "Changed 2 files; 0 failed",
        {{"a.htm", "new\r\n"}, {"b.htm", Kept ? "new new\n" : "new new\r\n"}, {"c.htm", "none\r\n"}}},
    TPreviewCase{"Failures below the changes", {{"fails.htm", "old\r\n"}, {"z.htm", "old\r\n"}}, "old", "new", true,
        {}, {},
        {"z.htm: 1; ", "fails.htm: ; would fail: Cannot create file \"fails.htm.BAK\": Is a directory"},
        "1 replacement in 1 file; 1 would fail; 0 without the text",
        {"z.htm: changed", "fails.htm: "},
        "Changed 1 file; 0 failed",
        {{"fails.htm", "old\r\n"}, {"z.htm", "new\r\n"}, {"z.htm.BAK", "old\r\n"}}},
    TPreviewCase{"Binary left alone, last", {{"a.dat", "old\0"s}, {"b.htm", "old\r\n"}}, "old", "new", false,
        {}, {},
        {"b.htm: 1; ", "a.dat: ; binary, left alone"},
        "1 replacement in 1 file; 0 would fail; 0 without the text; 1 binary left alone",
        {"b.htm: changed", "a.dat: "},
        "Changed 1 file; 0 failed",
        {{"a.dat", "old\0"s}, {"b.htm", "new\r\n"}}},
    TPreviewCase{"UTF-16", {{"u.txt", Le + "o\0l\0d\0"s}}, "old", "new", false,
        {}, {},
        {Kept ? "u.txt: 1; UTF-16 LE" : "u.txt: 1; UTF-16 LE, line ends become CR LF"},
        "1 replacement in 1 file; 0 would fail; 0 without the text",
        {"u.txt: changed"},
        "Changed 1 file; 0 failed",
        {{"u.txt", Kept ? Le + "n\0e\0w\0"s : Le + "n\0e\0w\0\r\0\n\0"s}}},
    TPreviewCase{"The cap", {{"a.txt", "a-a\r\n"}}, "a", "ab", false,
        {}, {},
        {"a.txt: 1,000; cap of 1000 reached"},
        "1,000 replacements in 1 file; 0 would fail; 0 without the text",
        {"a.txt: changed"},
        "Changed 1 file; 0 failed",
        {{"a.txt", "a" + AnsiString(1000, 'b') + "-a\r\n"}}},
    BackupOverwritten,
    TPreviewCase{"A file changed after the preview", {{"a.htm", "old\r\n"}, {"b.htm", "old\r\n"}}, "old", "new", true,
        {{"a.htm", "old, and more\r\n"}}, {},
        {"a.htm: 1; ", "b.htm: 1; "},
        "2 replacements in 2 files; 0 would fail; 0 without the text",
        {"a.htm: failed: Cannot write file \"a.htm\": The file changed since the preview", "b.htm: changed"},
        "Changed 1 file; 1 failed",
        {{"a.htm", "old, and more\r\n"}, {"b.htm", "new\r\n"}, {"b.htm.BAK", "old\r\n"}}},
    TPreviewCase{"A file that no longer holds the text", {{"a.htm", "old\r\n"}}, "old", "new", false,
        {{"a.htm", "gone\r\n"}}, {},
        {"a.htm: 1; "},
        "1 replacement in 1 file; 0 would fail; 0 without the text",
        {"a.htm: left alone: no longer holds the text"},
        "Changed 0 files; 0 failed; 1 left alone",
        {{"a.htm", "gone\r\n"}}},
    TPreviewCase{"Unticked", {{"a.htm", "old\r\n"}, {"b.htm", "old\r\n"}}, "old", "new", false,
        {}, {0},
        {"a.htm: 1; ", "b.htm: 1; "},
        "2 replacements in 2 files; 0 would fail; 0 without the text",
        {"a.htm: left out", "b.htm: changed"},
        "Changed 1 file; 0 failed",
        {{"a.htm", "old\r\n"}, {"b.htm", "new\r\n"}}}
), [](const testing::TestParamInfo<TPreviewCase>& info) {
    // GoogleTest takes only letters, digits and underscores in these names, and they must differ,
    // so "UTF-16" becomes "UTF16". Two cases whose names differ only in spaces or punctuation
    // would clash.
    std::string name;
    for (const char ch : std::string(info.param.name)) if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    return name;
});
// clang-format on

class PreviewSteps : public testing::Test {
protected:
    // Six files that match the mask, f0 to f5, each with one replacement. Tests that write more
    // files must do so before Fill to have them listed.
    void SetUp() override
    {
        for (int i = 0; i < 6; ++i) dir.Write("f" + std::to_string(i) + ".htm", "old\r\n");
        form.Preview = &preview;
    }

    // The order of these members matters: store uses state, and preview uses dir and form, so each
    // must be declared after what it uses. They are destroyed in reverse, the preview first.
    TemporaryDirectory dir;
    TemporaryDirectory state;
    TScopedOverride<AnsiString> store{TMainCommands::StoreFolder, state.Path() + "/undo"};
    // No wait between two rounds of events. The cancel test acts when the list holds exactly 1 and
    // 3 rows, and a longer wait could skip those moments.
    TScopedOverride<std::chrono::milliseconds> often{PreviewEventsEvery, std::chrono::milliseconds(0)};
    TFakePreviewForm form;
    TPreview preview{{dir.Path(), "old", "new", "*.htm", false}, form};
};

// The hook acts as the user during Fill: it selects the first file once it is listed and cancels
// at the third, so three of the six files are never looked at.
TEST_F(PreviewSteps, TheListFillsWhileTheRunGoesOnAndCancelStopsIt)
{
    std::vector<std::size_t> seen;
    form.OnEvents = [&] {
        EXPECT_TRUE(preview.Filling());
        EXPECT_TRUE(form.CancelEnabled);
        EXPECT_FALSE(form.ReplaceEnabled);
        EXPECT_EQ(preview.Status().rfind("Looking at ", 0), 0u) << preview.Status();
        seen.push_back(form.Rows.size());
        // The changes of a file wait for the list to be full.
        if (form.Rows.size() == 1) preview.Select(0);
        if (form.Rows.size() == 3) preview.Cancel();
    };
    preview.Fill();
    EXPECT_EQ(preview.Count(), 3u);
    ASSERT_FALSE(seen.empty());
    // Events are handled before the first row appears, and no row is added after the cancel at
    // three.
    EXPECT_EQ(seen.front(), 0u);
    EXPECT_EQ(seen.back(), 3u);
    EXPECT_EQ(preview.Status(), "Stopped after 3 of 6 files");
    EXPECT_FALSE(form.CancelEnabled);
    // The file selected meanwhile shows its changes now.
    ASSERT_FALSE(form.Changes.empty());
    EXPECT_EQ(form.Changes[0].kind, TShownPart::TKind::Heading);

    // Replace goes over what was found.
    EXPECT_TRUE(form.ReplaceEnabled);
    preview.Replace();
    EXPECT_EQ(preview.Totals(), "Changed 3 files; 0 failed");
    // The last file found and the first one not reached, so the run ends exactly where the list
    // did.
    EXPECT_EQ(dir.Read("f2.htm"), "new\r\n");
    EXPECT_EQ(dir.Read("f3.htm"), "old\r\n");
}

// With nothing ticked, Replace does nothing and does not count as done, so ticking the last row,
// 5, makes it available again.
TEST_F(PreviewSteps, ReplaceNeedsATickedFile)
{
    preview.Fill();
    for (std::size_t row = 0; row < preview.Count(); ++row) preview.SetTicked(row, false);
    EXPECT_FALSE(form.ReplaceEnabled);
    preview.Replace();
    EXPECT_FALSE(preview.Replaced());
    EXPECT_EQ(dir.Read("f0.htm"), "old\r\n");
    preview.SetTicked(5, true);
    EXPECT_TRUE(form.ReplaceEnabled);
}

TEST_F(PreviewSteps, TheChangesShownComeFromTheBytesThePreviewRead)
{
    dir.Write("f0.htm", "one\r\ntwo\r\nthree old\r\nfour\r\nfive\r\nsix\r\n");
    preview.Fill();
    preview.Select(0);
    const TShownParts expected = {
        {TShownPart::TKind::Heading, "Line 1\n"},
        {TShownPart::TKind::Same, "one\ntwo\nthree "},
        {TShownPart::TKind::Mark, "[-"},
        {TShownPart::TKind::Old, "old"},
        {TShownPart::TKind::Mark, "-]"},
        {TShownPart::TKind::Mark, "{+"},
        {TShownPart::TKind::New, "new"},
        {TShownPart::TKind::Mark, "+}"},
        {TShownPart::TKind::Same, "\nfour\nfive\n"},
    };
    EXPECT_EQ(form.Changes, expected);
    // Written since: the changes it would have now are not the ones listed.
    dir.Write("f0.htm", "old old\r\n");
    // Selecting the same row again must read the file anew. Its bytes no longer match, so a single
    // note replaces the changes.
    preview.Select(0);
    ASSERT_EQ(form.Changes.size(), 1u);
    EXPECT_EQ(form.Changes[0].kind, TShownPart::TKind::Note);
    EXPECT_NE(form.Changes[0].text.find("other bytes now than those the preview read"), std::string::npos);
}

// "Include subfolders" lists the files below too, named from the directory,
// and shows and replaces them there; unticked, the list is the directory's
// own again.
TEST_F(PreviewSteps, IncludingSubfoldersListsTheTreeAndReplacesThere)
{
    dir.MakeDirectory("blog/2024");
    dir.MakeDirectory(".git");
    dir.Write("blog/2024/post.htm", "an old post\r\n");
    dir.Write(".git/hidden.htm", "old\r\n");
    // Files are written with "/" on every system, but the list names them with the system's own
    // separator.
    const AnsiString post = AnsiString("blog") + PathSeparator + "2024" + PathSeparator + "post.htm";
    preview.Fill();
    EXPECT_EQ(preview.Count(), 6u);
    preview.SetSubfolders(true);
    // Changing the setting fills the list again without a call to Fill. If the old rows were not
    // cleared first, the form would hold more rows than the preview.
    EXPECT_TRUE(form.Rows.size() == preview.Count());
    // Six files from the directory and one from the subfolder. The file in ".git" matches the mask
    // too, but is not listed.
    ASSERT_EQ(preview.Count(), 7u);
    EXPECT_EQ(preview.Cell(6, TPreview::FileColumn), post);
    EXPECT_EQ(preview.Totals(), "7 replacements in 7 files; 0 would fail; 0 without the text");
    preview.Select(6);
    ASSERT_GE(form.Changes.size(), 2u);
    EXPECT_EQ(form.Changes[0].kind, TShownPart::TKind::Heading);
    // The text before the change in post.htm, which shows that the file was read from its
    // subfolder.
    EXPECT_EQ(form.Changes[1].text, "an ");

    preview.SetSubfolders(false);
    EXPECT_EQ(preview.Count(), 6u);
    preview.SetSubfolders(true);
    // Leaves rows 0 and 6 ticked, f0.htm and the post, so the run changes one file in the
    // directory and one below it.
    for (std::size_t row = 1; row < 6; ++row) preview.SetTicked(row, false);
    preview.Replace();
    EXPECT_EQ(preview.Totals(), "Changed 2 files; 0 failed");
    EXPECT_EQ(dir.Read("blog/2024/post.htm"), "an new post\r\n");
    EXPECT_EQ(dir.Read("f1.htm"), "old\r\n");
    EXPECT_EQ(dir.Read(".git/hidden.htm"), "old\r\n");
    // Once replaced, the list stays as it is.
    preview.SetSubfolders(false);
    // Still seven: a new fill without subfolders would have brought the list back to six.
    EXPECT_EQ(preview.Count(), 7u);
}

TEST_F(PreviewSteps, ADirectoryThatCannotBeReadIsToldAndNothingRuns)
{
    // A form of its own, because the fixture's preview already points at a directory that exists.
    TFakePreviewForm lost;
    TPreview nowhere({dir.Path() + "/nosuch", "old", "new", "*.htm", false}, lost);
    lost.Preview = &nowhere;
    nowhere.Fill();
    ASSERT_EQ(lost.Boxes.size(), 1u);
    EXPECT_NE(lost.Boxes[0].find("nosuch"), std::string::npos) << lost.Boxes[0];
    // The status shows the same text as the box without its caption, so the 7 characters of
    // "Error: " are cut off before comparing.
    EXPECT_EQ(nowhere.Status(), lost.Boxes[0].substr(std::string("Error: ").size()));
    EXPECT_FALSE(nowhere.CanReplace());
}

} // namespace
