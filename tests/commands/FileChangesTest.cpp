// What the Preview window shows of one file's changes, from a dry run of it:
// the lines around each change under its line number, changes that meet in
// one stretch, long lines and texts cut, and no more than the first 200.
#include "commands/FileChanges.h"

#include "engine/ReplaceInFiles.h"
#include "files/EntryVector.h"
#include "files/SourceFile.h"
#include "support/ScopedOverride.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Follows the one file of a run with changes.
class TShowing : public TRunObserver {
public:
    explicit TShowing(TFileChanges& changes) : FChanges(changes) {}
    TTextWatch* WatchText(std::size_t) override { return &FChanges; }

private:
    TFileChanges& FChanges;
};

// The parts shown for content, drawn as text: headings after "@", notes
// after "!", the rest as it is (old and new texts carry their marks).
std::string Shown(const AnsiString& content, const AnsiString& search, const AnsiString& replace,
                  std::size_t* count = nullptr)
{
    TemporaryDirectory dir;
    dir.Write("f.txt", content);
    TFileChanges changes;
    TShowing showing(changes);
    TStringList list;
    const TDirectory directory(dir.Path(), false, true);
    ReplaceInFiles(
        directory, TEntryVector({"f.txt"}), search, replace, false, list,
        [](const Exception& e) { ADD_FAILURE() << e.Message(); }, &showing);
    if (count) *count = changes.Count();
    std::string text;
    for (const TShownPart& part : changes.Parts()) {
        if (part.kind == TShownPart::TKind::Heading) text += "@";
        if (part.kind == TShownPart::TKind::Note) text += "!";
        text += part.text;
    }
    return text;
}

AnsiString Lines(int from, int to)
{
    AnsiString text;
    for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

TEST(FileChanges, ShowTheLinesAroundEachChange)
{
    const struct {
        const char* name;
        AnsiString content, search, replace;
        std::string shown;
    } cases[] = {
        // clang-format off
        {"two lines each side", Lines(1, 3) + "an old one\r\n" + Lines(5, 8), "old", "new",
            "@Line 2\nline 2\nline 3\nan [-old-]{+new+} one\nline 5\nline 6\n"},
        {"at the start and end", "old\r\nmid\r\nold", "old", "new",
            "@Line 1\n[-old-]{+new+}\nmid\n[-old-]{+new+}\n"},
        {"meeting changes share lines", "old\r\n" + Lines(2, 5) + "old\r\n", "old", "new",
            "@Line 1\n[-old-]{+new+}\nline 2\nline 3\nline 4\nline 5\n[-old-]{+new+}\n"},
        {"apart, each its own", "old\r\n" + Lines(2, 6) + "old\r\n", "old", "new",
            "@Line 1\n[-old-]{+new+}\nline 2\nline 3\n\n@Line 5\nline 5\nline 6\n[-old-]{+new+}\n"},
        {"two on a line", "a old b old c\r\n", "old", "x",
            "@Line 1\na [-old-]{+x+} b [-old-]{+x+} c\n"},
        {"across a line end", "one\r\ntwo\r\n", "one\r\ntwo", "both",
            "@Line 1\n[-one\ntwo-]{+both+}\n"},
        {"deleted", "keep this\r\n", " this", "",
            "@Line 1\nkeep[- this-]\n"},
        {"lines added, later lines keep their numbers", "old\r\n" + Lines(2, 7) + "old\r\n", "old", "n\r\ne\r\nw",
            "@Line 1\n[-old-]{+n\ne\nw+}\nline 2\nline 3\n\n@Line 6\nline 6\nline 7\n[-old-]{+n\ne\nw+}\n"},
        {"other line ends shown as lines", "one\ntwo old\rthree\n", "old", "new",
            "@Line 1\none\ntwo [-old-]{+new+}\nthree\n"},
        {"what feeds the next pass is one change", "aab\r\n", "ab", "b",
            "@Line 1\n[-aab-]{+b+}\n"},
        // clang-format on
    };
    for (const auto& c : cases) EXPECT_EQ(Shown(c.content, c.search, c.replace), c.shown) << c.name;
}

TEST(FileChanges, ALongLineIsShownByItsEnds)
{
    const AnsiString left(5000, 'l');
    const AnsiString right(5000, 'r');
    const std::string shown = Shown(left + "old" + right + "\r\n", "old", "new");
    const std::string cut = "\xE2\x80\xA6";
    EXPECT_EQ(shown, "@Line 1\n" + left.substr(0, 240) + cut + left.substr(0, 240) + "[-old-]{+new+}" +
                         right.substr(0, 240) + cut + right.substr(0, 240) + "\n");
    // Never inside a character.
    const AnsiString accents = [] {
        AnsiString text;
        for (int i = 0; i < 2000; ++i) text += "\xC3\xA9";
        return text;
    }();
    const std::string around = Shown("x" + accents + "old" + accents + "\r\n", "old", "new");
    EXPECT_NE(around.find("x\xC3\xA9"), std::string::npos);
    EXPECT_EQ(around.find(cut + "\xA9"), std::string::npos);
    EXPECT_EQ(around.find("\xC3" + cut), std::string::npos);
}

TEST(FileChanges, TheFirstTwoHundredAndHowManyMore)
{
    AnsiString content;
    for (int i = 0; i < 205; ++i) content += "old\r\n" + Lines(1, 5);
    std::size_t count = 0;
    // In small pieces too, as a large file is read.
    const TScopedOverride<std::size_t> pieces(SourcePieceSize, 7);
    const std::string shown = Shown(content, "old", "new", &count);
    EXPECT_EQ(count, 205u);
    std::size_t headings = 0;
    for (std::size_t at = 0; (at = shown.find('@', at)) != std::string::npos; ++at) ++headings;
    EXPECT_EQ(headings, 200u);
    // The 200th change, at line 1,195, and two lines after it.
    EXPECT_TRUE(shown.ends_with("@Line 1,193\nline 4\nline 5\n[-old-]{+new+}\nline 1\nline 2\n!\nand 5 more changes\n"))
        << shown.substr(shown.size() - 80);
}

} // namespace
