/*
 * Checks a list box that shows the files of one directory under a mask, and the model behind its
 * rows. Setting a directory makes it the process's current one and starts a reading whose sorted
 * batches are merged into the rows as the event loop runs. Asking for Items() gives the complete
 * list without the loop, so the tests compare Items() before the rows, or wait for Listed() first.
 * The last test drives the model alone, with batches made by hand.
 */
#include "widgets/FileListBox.h"

#include "widgets/FileNameModel.h"

#include "files/ListFiles.h"

#include "support/TemporaryDirectory.h"
#include "support/Unprivileged.h"
#include "support/WorkingDirectory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QItemSelectionModel>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The rows' texts as a view shows them.
std::vector<AnsiString> Rows(const QAbstractItemModel& model)
{
    // Reads the display text back as UTF-8, so a name that is not valid UTF-8 does not come back
    // with its own bytes; Names() on the items does that.
    std::vector<AnsiString> rows;
    for (int i = 0; i < model.rowCount(); ++i) rows.push_back(model.index(i, 0).data().toString().toStdString());
    return rows;
}

std::vector<AnsiString> Rows(const TFileListBox& list) { return Rows(*list.model()); }

int RowCount(const TFileListBox& list) { return list.model()->rowCount(); }

QString RowText(const TFileListBox& list, int row) { return list.model()->index(row, 0).data().toString(); }

// A batch for Merge, which is handed sorted names throughout these tests.
TNameList NameList(std::initializer_list<const char*> names)
{
    TNameList list;
    for (const char* name : names) list.Add(name);
    list.Sort();
    return list;
}

class FileListBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The names differ in case, in having a dot at all and in .htm against .html, so that each
        // mask picks its own set; the hidden one matches *.htm and is still expected in no
        // listing.
        for (const char* name : {"a.htm", "B.HTM", "readme", "notes.txt", ".hidden.htm", "page.html"})
            dir.Write(name, "x");
        // These four also end in .htm, but only link.htm, which leads to a regular file, is
        // expected in a listing; the directory, the pipe and the link to nothing are left out.
        ASSERT_EQ(::mkdir((dir / "sub.htm").c_str(), 0755), 0);
        ASSERT_EQ(::mkfifo((dir / "pipe.htm").c_str(), 0644), 0);
        ASSERT_EQ(::symlink("a.htm", (dir / "link.htm").c_str()), 0);
        ASSERT_EQ(::symlink("missing.htm", (dir / "dangling.htm").c_str()), 0);
    }

    // SetDirectory moves the whole process, not just the list, so the working directory has to be
    // looked after from one test to the next.
    TWorkingDirectoryGuard workingDirectory;
    TemporaryDirectory dir;
};

TEST_F(FileListBoxTest, StartsWithTheMaskStarDotStarAndMakesItsDirectoryCurrent)
{
    TFileListBox list;
    EXPECT_EQ(list.Mask(), "*.*");
    EXPECT_EQ(list.Items().Count(), 0u);
    list.SetDirectory(dir.Path());
    EXPECT_EQ(WorkingDirectory(), dir.Path());
    EXPECT_EQ(Names(list.Items()),
              (std::vector<AnsiString>{"a.htm", "B.HTM", "link.htm", "notes.txt", "page.html", "readme"}));
    EXPECT_EQ(Rows(list), Names(list.Items()));
}

TEST_F(FileListBoxTest, TheMaskAsATextPropertyKeepsItsBytesAndListsNothingBeforeADirectoryIsSet)
{
    TFileListBox list;
    // Starts from a known place, so that a mask that listed or entered a directory too early would
    // show in the two checks before SetDirectory.
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_TRUE(list.setProperty("mask", QString::fromUtf8("\xC3\xA9*.htm;*.txt")));
    EXPECT_EQ(list.Mask(), "\xC3\xA9*.htm;*.txt");
    EXPECT_EQ(list.property("mask").toString(), QString::fromUtf8("\xC3\xA9*.htm;*.txt"));
    EXPECT_EQ(list.Items().Count(), 0u);
    EXPECT_EQ(WorkingDirectory(), "/");
    dir.Write("\xC3\xA9t\xC3\xA9.htm", "x");
    list.SetDirectory(dir.Path());
    EXPECT_EQ(Names(list.Items()), (std::vector<AnsiString>{"notes.txt", "\xC3\xA9t\xC3\xA9.htm"}));
}

TEST_F(FileListBoxTest, RowsTakeTheItemHeight)
{
    TFileListBox list;
    ASSERT_TRUE(list.setProperty("itemHeight", 21));
    EXPECT_EQ(list.ItemHeight(), 21);
    list.SetDirectory(dir.Path());
    // Asking for the items also brings in the rows; without a row 0 there would be no size hint to
    // compare.
    ASSERT_GT(list.Items().Count(), 0u);
    EXPECT_EQ(list.sizeHintForRow(0), 21);
    // Each row spans the list, its name cut short where it is longer.
    list.resize(169, 313);
    list.show();
    list.doItemsLayout();
    EXPECT_EQ(list.visualRect(list.model()->index(0, 0)).width(), list.viewport()->width());
}

TEST_F(FileListBoxTest, ListsUnderEachMask)
{
    // An empty mask lists nothing, "readme.*" finds a name without a dot, and "?" stands for
    // exactly one character, so "?.htm" leaves out link.htm.
    const struct {
        const char* mask;
        std::vector<AnsiString> names;
    } cases[] = {
        {"*.htm", {"a.htm", "B.HTM", "link.htm"}},
        {"*.HTM", {"a.htm", "B.HTM", "link.htm"}},
        {"*.htm;*.txt", {"a.htm", "B.HTM", "link.htm", "notes.txt"}},
        {"*.htm*", {"a.htm", "B.HTM", "link.htm", "page.html"}},
        {"readme.*", {"readme"}},
        {"?.htm", {"a.htm", "B.HTM"}},
        {"*.doc", {}},
        {"", {}},
    };
    TFileListBox list;
    list.SetDirectory(dir.Path());
    for (const auto& c : cases) {
        list.SetMask(c.mask);
        EXPECT_EQ(list.Mask(), c.mask);
        EXPECT_EQ(Names(list.Items()), c.names) << c.mask;
        EXPECT_EQ(Rows(list), c.names) << c.mask;
    }
}

// An unchanged mask must still read the directory again: later.txt is written between two
// identical calls.
TEST_F(FileListBoxTest, SettingTheSameMaskAgainSeesNewFiles)
{
    TFileListBox list;
    list.SetDirectory(dir.Path());
    list.SetMask("*.txt");
    dir.Write("later.txt", "x");
    list.SetMask("*.txt");
    EXPECT_EQ(Names(list.Items()), (std::vector<AnsiString>{"later.txt", "notes.txt"}));
}

TEST_F(FileListBoxTest, KeepsTheBytesOfANameThatIsNotUtf8AndShowsItDecoded)
{
    TemporaryDirectory other;
    // The byte E9 alone is not valid UTF-8: the item keeps it, while the row shows the replacement
    // character U+FFFD (EF BF BD) in its place.
    const AnsiString odd = "caf\xE9.txt";
    other.Write(odd, "x");
    other.Write("\xC3\xA9t\xC3\xA9.txt", "x");
    TFileListBox list;
    list.SetDirectory(other.Path());
    EXPECT_EQ(Names(list.Items()), (std::vector<AnsiString>{odd, "\xC3\xA9t\xC3\xA9.txt"}));
    EXPECT_EQ(RowText(list, 0), QString::fromUtf8("caf\xEF\xBF\xBD.txt"));
    EXPECT_EQ(RowText(list, 1), QString::fromUtf8("\xC3\xA9t\xC3\xA9.txt"));
}

TEST_F(FileListBoxTest, ADirectoryThatCannotBeListedShowsNoFiles)
{
    TFileListBox list;
    // Fills the list first, so that an empty result shows the old names were dropped.
    list.SetDirectory(dir.Path());
    list.SetDirectory(dir / "missing");
    EXPECT_EQ(list.Items().Count(), 0u);
    EXPECT_EQ(RowCount(list), 0);
    list.SetDirectory(dir / "a.htm");
    EXPECT_EQ(list.Items().Count(), 0u);
}

TEST_F(FileListBoxTest, ADirectoryThatCannotBeEnteredOffersNoNamesOfTheDirectoryBefore)
{
    // Both directories hold an a.htm: a name left in the list would open the wrong file, since the
    // process stays in dir.
    TemporaryDirectory locked;
    locked.Write("a.htm", "x");
    locked.OpenToAll();
    dir.OpenToAll();
    // Readable but not searchable: listing would work, entering does not.
    ASSERT_EQ(::chmod(locked.Path().c_str(), 0444), 0);
    // Permission bits do not hold root back, so the list is used without privileges.
    const std::string result = RunUnprivileged([&] {
        TFileListBox list;
        list.SetDirectory(dir.Path());
        list.SetDirectory(locked.Path());
        return std::to_string(list.Items().Count()) + " " + WorkingDirectory();
    });
    ::chmod(locked.Path().c_str(), 0755);
    EXPECT_EQ(result, "0 " + dir.Path());
}

TEST_F(FileListBoxTest, AnUnreadableDirectoryShowsNoFiles)
{
    TemporaryDirectory locked;
    locked.Write("a.htm", "x");
    // The reverse case, searchable but not readable: entering works and reading the names fails.
    ASSERT_EQ(::chmod(locked.Path().c_str(), 0111), 0);
    const std::string result = RunUnprivileged([&] {
        TFileListBox list;
        list.SetDirectory(locked.Path());
        return std::to_string(list.Items().Count());
    });
    ::chmod(locked.Path().c_str(), 0755);
    EXPECT_EQ(result, "0");
}

TEST_F(FileListBoxTest, TheRowsComeFromTheEventLoopWhileTheDirectoryIsRead)
{
    TemporaryDirectory many;
    // Odd numbers get "Page-" and even ones "page-", so the merged order must agree with ListFiles
    // on names that differ in case too.
    for (int i = 0; i < 3000; ++i) many.Write((i % 2 ? "Page-" : "page-") + std::to_string(i) + ".htm", "");
    TFileListBox list;
    list.SetDirectory(many.Path());
    // Nothing asks for the items: the rows are merged as the reading wakes the loop.
    const QDeadlineTimer deadline(60000);
    while (!list.Listed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_TRUE(list.Listed());
    EXPECT_EQ(Rows(list), ListFiles(many.Path(), "*.*"));
    EXPECT_EQ(Names(list.Items()), ListFiles(many.Path(), "*.*"));
}

TEST_F(FileListBoxTest, ANewListingStopsTheOneUnderWay)
{
    TemporaryDirectory many;
    for (int i = 0; i < 3000; ++i) many.Write("f" + std::to_string(i), "");
    TFileListBox list;
    list.SetDirectory(many.Path());
    list.SetDirectory(dir.Path());
    // Gives anything still queued by the first reading its chance to arrive; no "f" name may turn
    // up among dir's files.
    QCoreApplication::processEvents();
    EXPECT_EQ(Names(list.Items()),
              (std::vector<AnsiString>{"a.htm", "B.HTM", "link.htm", "notes.txt", "page.html", "readme"}));
    EXPECT_EQ(Rows(list), Names(list.Items()));
}

// Batches merged into rows a view shows: each row in its place, and the
// current and selected row staying on their names wherever those move.
TEST(FileNameModelTest, MergedBatchesKeepTheRowsSortedAndTheSelectionOnItsName)
{
    TNameList names;
    TFileNameModel model(names);
    QItemSelectionModel selection(&model);
    model.Merge(NameList({"m", "c", "x"}));
    EXPECT_EQ(Rows(model), (std::vector<AnsiString>{"c", "m", "x"}));
    // Row 1 of c, m, x is "m", made both current and selected.
    selection.setCurrentIndex(model.index(1, 0), QItemSelectionModel::ClearAndSelect);

    // Four of these sort before "m" or "x" in places that shift rows: a, B and d land ahead of
    // "m", which moves from row 1 to row 4.
    model.Merge(NameList({"B", "a", "n", "Z", "d"}));
    EXPECT_EQ(Rows(model), (std::vector<AnsiString>{"a", "B", "c", "d", "m", "n", "x", "Z"}));
    EXPECT_EQ(selection.currentIndex().data().toString(), "m");
    ASSERT_EQ(selection.selectedIndexes().size(), 1);
    EXPECT_EQ(selection.selectedIndexes()[0].data().toString(), "m");

    model.Merge(NameList({}));
    // "M" and "m" differ only in case and both stay, the capital first; the accented name sorts
    // after "Z". With "ab" and "M" ahead of it, "m" moves on to row 6.
    model.Merge(NameList({"M", "\xC3\x89t\xC3\xA9", "ab"}));
    EXPECT_EQ(Rows(model),
              (std::vector<AnsiString>{"a", "ab", "B", "c", "d", "M", "m", "n", "x", "Z", "\xC3\x89t\xC3\xA9"}));
    EXPECT_EQ(selection.currentIndex().data().toString(), "m");

    // Clearing must also invalidate the current index, which would otherwise point at a row that
    // is gone.
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(names.Count(), 0u);
    EXPECT_FALSE(selection.currentIndex().isValid());
}

} // namespace
