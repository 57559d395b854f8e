/*
 * Runs the directory list over a real tree that the fixture makes anew for every test. A directory
 * is chosen through SetDirectory, a key or a double click, and the tests then compare the rows,
 * the linked file list, the text passed to the change callback and the process's working
 * directory. These are expected to move together, even when the request fails: the list first
 * settles on a parent and then throws. CheckDirectory is held to the same rule for a directory
 * removed after it was chosen. The permission tests do their work inside RunUnprivileged and bring
 * the outcome back as a string to compare.
 */
#include "widgets/DirectoryListBox.h"

#include "support/TemporaryDirectory.h"
#include "support/Unprivileged.h"
#include "support/WorkingDirectory.h"
#include "text/Exception.h"
#include "widgets/FileListBox.h"

#include <gtest/gtest.h>

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each row as its indent depth and text.
std::vector<std::pair<int, AnsiString>> Rows(const TDirectoryListBox& list)
{
    // The depth comes from the item's UserRole data, not from the text. A row with no such data
    // reads as 0, the same as the root's.
    std::vector<std::pair<int, AnsiString>> rows;
    for (int i = 0; i < list.count(); ++i)
        rows.emplace_back(list.item(i)->data(Qt::UserRole).toInt(), list.item(i)->text().toStdString());
    return rows;
}

// Gives the first row whose whole text matches, or -1. Depth is not looked at, so a subdirectory
// named like one of its ancestors would find the ancestor, which stands higher up.
int RowOf(const TDirectoryListBox& list, const char* text)
{
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->text() == QString::fromUtf8(text)) return i;
    return -1;
}

class DirectoryListBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdir makes one level at a time, so "top" has to come before "top/inner". The mixed case
        // of "A" and "b" tells a sort that ignores case from one by bytes, which would give the
        // same order here only by chance of the names chosen.
        for (const char* name : {"b", "A", "c", ".hidden", "top", "top/inner"})
            ASSERT_EQ(::mkdir((dir / name).c_str(), 0755), 0);
        dir.Write("file.htm", "x");
        dir.Write("top/inner/deep.htm", "x");
        // A link to a directory counts as a subdirectory, while a link to a file belongs in the
        // file list.
        ASSERT_EQ(::symlink("b", (dir / "to-b").c_str()), 0);
        ASSERT_EQ(::symlink("file.htm", (dir / "to-file").c_str()), 0);
    }

    TWorkingDirectoryGuard workingDirectory;
    TemporaryDirectory dir;
};

TEST_F(DirectoryListBoxTest, ShowsTheAncestorsThenTheVisibleSubdirectoriesIndentedByDepth)
{
    TDirectoryListBox list;
    // The path doubles back twice: "top/.." cancels out, then "inner/.." does, which leaves
    // dir/top.
    list.SetDirectory(dir / "top/../top/inner/..");
    EXPECT_EQ(list.Directory(), dir / "top");

    // Builds the ancestor rows from the path itself, as the temporary directory's depth is not
    // known beforehand. For "/tmp/x/top" the loop adds {1, "tmp"}, {2, "x"} and {3, "top"}, and
    // "inner" follows at 4. Starting at 1 skips the leading slash.
    std::vector<std::pair<int, AnsiString>> expected{{0, "/"}};
    int depth = 0;
    std::size_t start = 1;
    const AnsiString path = dir / "top";
    while (start <= path.size()) {
        // The last part has no slash after it: find gives npos, which min cuts to the path's size.
        // start then becomes size + 1 and ends the loop.
        const std::size_t end = std::min(path.find('/', start), path.size());
        expected.emplace_back(++depth, path.substr(start, end - start));
        start = end + 1;
    }
    expected.emplace_back(depth + 1, "inner");
    EXPECT_EQ(Rows(list), expected);
    // One row per level from the root down makes an ancestor's row number equal to its depth, so
    // the chosen directory stands at row depth.
    EXPECT_EQ(list.currentRow(), depth);

    list.SetDirectory(dir.Path());
    const auto rows = Rows(list);
    // dir lies one level above top, so its subdirectories have the depth that top had as an
    // ancestor. If to-file were listed it would sort between to-b and top and push "A" out of
    // these last five rows.
    const std::vector<std::pair<int, AnsiString>> children(rows.end() - 5, rows.end());
    EXPECT_EQ(children, (std::vector<std::pair<int, AnsiString>>{
                            {depth, "A"}, {depth, "b"}, {depth, "c"}, {depth, "to-b"}, {depth, "top"}}));
}

TEST_F(DirectoryListBoxTest, RowsTakeTheItemHeight)
{
    TDirectoryListBox list;
    // setProperty gives true just for a property declared in the class; an undeclared name would
    // be stored as a dynamic property and give false.
    ASSERT_TRUE(list.setProperty("itemHeight", 21));
    EXPECT_EQ(list.ItemHeight(), 21);
    list.SetDirectory(dir.Path());
    EXPECT_EQ(list.sizeHintForRow(0), 21);
    EXPECT_EQ(list.sizeHintForRow(list.count() - 1), 21);
}

TEST_F(DirectoryListBoxTest, TheRootHasOneRowAboveItsSubdirectories)
{
    TDirectoryListBox list;
    list.SetDirectory("/");
    // Guards the index 1 used below. The root has no path parts, so the row right after it must
    // already be a subdirectory, at depth 1.
    ASSERT_GT(list.count(), 1);
    EXPECT_EQ(Rows(list)[0], (std::pair<int, AnsiString>{0, "/"}));
    EXPECT_EQ(Rows(list)[1].first, 1);
    EXPECT_NE(RowOf(list, "tmp"), -1);
}

TEST_F(DirectoryListBoxTest, EnterOrDoubleClickOpensARowAndMovesTheFileListAndTheWorkingDirectory)
{
    TFileListBox files;
    TDirectoryListBox list;
    list.SetFileList(&files);
    AnsiString changedTo;
    list.SetOnChange([&](const AnsiString& directory) { changedTo = directory; });
    list.SetDirectory(dir.Path());
    EXPECT_EQ(files.Directory(), dir.Path());
    // These are file.htm and to-file, so the file list has been filled through the directory list
    // alone.
    EXPECT_EQ(files.Items().Count(), 2u);
    EXPECT_EQ(changedTo, dir.Path());

    // Moving the current row opens nothing by itself; the Return key does.
    list.setCurrentRow(RowOf(list, "top"));
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.Directory(), dir / "top");
    EXPECT_EQ(changedTo, dir / "top");

    // Opening top filled the list anew, so row numbers from before no longer hold and inner has to
    // be looked up now.
    const int inner = RowOf(list, "inner");
    ASSERT_NE(inner, -1);
    list.resize(300, 400);
    list.show();
    // The row's rectangle is used as a mouse position, so the list must be laid out on a shown
    // window first. Scrolling then brings the row into view, however many ancestors stand above
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.scrollToItem(list.item(inner));
    const QPoint point = list.visualItemRect(list.item(inner)).center();
    // A double click reaches a widget as press, release and then the double click event. The
    // events go to the viewport, because visualItemRect gives viewport coordinates.
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(list.Directory(), dir / "top/inner");
    EXPECT_EQ(files.Directory(), dir / "top/inner");
    EXPECT_EQ(WorkingDirectory(), dir / "top/inner");
    ASSERT_EQ(files.Items().Count(), 1u);
    EXPECT_EQ(files.Items().Strings(0), "deep.htm");

    // Back up through an ancestor's row.
    list.setCurrentRow(RowOf(list, "top"));
    // Key_Enter is the keypad's key, a different code from the Key_Return sent above.
    QTest::keyClick(&list, Qt::Key_Enter);
    EXPECT_EQ(list.Directory(), dir / "top");
}

TEST_F(DirectoryListBoxTest, ADirectoryThatCannotBeEnteredLeavesTheListOnItsNearestParentAndThrows)
{
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    // An empty parent stands for dir itself. "gone/deeper/still" has to climb three levels to
    // reach it. "dangling" exists as a link, but following it finds nothing, hence the same reason
    // as for a missing name.
    const struct {
        const char* name;
        const char* parent;
        const char* reason;
    } cases[] = {
        {"gone", "", "No such file or directory"},        {"gone/deeper/still", "", "No such file or directory"},
        {"top/gone", "top", "No such file or directory"}, {"file.htm", "", "Not a directory"},
        {"file.htm/below", "", "Not a directory"},        {"dangling", "", "No such file or directory"},
    };
    for (const auto& c : cases) {
        // New lists for every case, with changedTo empty again, so that a callback that did not
        // come cannot pass on the value of the case before.
        TFileListBox files;
        TDirectoryListBox list;
        list.SetFileList(&files);
        AnsiString changedTo;
        list.SetOnChange([&](const AnsiString& directory) { changedTo = directory; });
        const AnsiString parent = *c.parent ? dir / c.parent : dir.Path();
        try {
            list.SetDirectory(dir / c.name);
            ADD_FAILURE() << c.name << " was chosen";
        } catch (const Exception& e) {
            // The message names the directory asked for, not the parent the list ended on.
            EXPECT_EQ(e.Message(), "Cannot open directory \"" + dir / c.name + "\": " + c.reason);
        }
        // Checked after the catch: by the time the exception arrives, list, callback, file list
        // and working directory must all stand on the parent.
        EXPECT_EQ(list.Directory(), parent) << c.name;
        EXPECT_EQ(changedTo, parent) << c.name;
        EXPECT_EQ(files.Directory(), parent) << c.name;
        EXPECT_EQ(WorkingDirectory(), parent) << c.name;
        EXPECT_EQ(list.currentItem()->text().toStdString(), parent.substr(parent.rfind('/') + 1)) << c.name;
    }
}

TEST_F(DirectoryListBoxTest, CheckDirectoryMovesOffADirectoryThatHasGoneAndOtherwiseChangesNothing)
{
    TFileListBox files;
    TDirectoryListBox list;
    list.SetFileList(&files);
    list.SetDirectory(dir / "top/inner");
    // Row 0 serves as a marker. Filling the list selects the row of the current directory, so a
    // selection still on the root shows that no filling took place.
    list.setCurrentRow(0);
    list.CheckDirectory();
    EXPECT_EQ(list.Directory(), dir / "top/inner");
    EXPECT_EQ(list.currentRow(), 0) << "the list was not filled again";
    EXPECT_EQ(files.Items().Count(), 1u);

    // Removed from the inside out, since rmdir refuses a directory that is not empty. With top
    // gone as well, the nearest parent left is dir, two levels up.
    ASSERT_EQ(::unlink((dir / "top/inner/deep.htm").c_str()), 0);
    ASSERT_EQ(::rmdir((dir / "top/inner").c_str()), 0);
    ASSERT_EQ(::rmdir((dir / "top").c_str()), 0);
    EXPECT_THROW(
        {
            try {
                list.CheckDirectory();
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(),
                          "Cannot open directory \"" + dir / "top/inner" + "\": No such file or directory");
                // Thrown again because EXPECT_THROW has to see the exception itself; the inner
                // catch is there to check its message.
                throw;
            }
        },
        Exception);
    EXPECT_EQ(list.Directory(), dir.Path());
    EXPECT_EQ(RowOf(list, "top"), -1);
    EXPECT_EQ(Names(files.Items()), (std::vector<AnsiString>{"file.htm", "to-file"}));
    EXPECT_EQ(WorkingDirectory(), dir.Path());
    // Once moved, nothing more to say.
    EXPECT_NO_THROW(list.CheckDirectory());
}

TEST_F(DirectoryListBoxTest, ADirectoryWithoutSearchPermissionIsNotEntered)
{
    dir.OpenToAll();
    // The mode given to mkdir is reduced by the umask, so chmod sets the exact bits. top must stay
    // open for the search to stop there.
    ASSERT_EQ(::chmod((dir / "top").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "top/inner").c_str(), 0644), 0);
    // Permission bits do not hold back root, so the attempt has to run without privileges. Had no
    // exception come, the result would be "entered".
    const std::string result = RunUnprivileged([&]() -> std::string {
        TDirectoryListBox list;
        try {
            list.SetDirectory(dir / "top/inner");
        } catch (const Exception& e) {
            return e.Message() + "|" + list.Directory();
        }
        return "entered";
    });
    ::chmod((dir / "top/inner").c_str(), 0755);
    EXPECT_EQ(result, "Cannot open directory \"" + dir / "top/inner" + "\": Permission denied|" + dir / "top");
}

TEST_F(DirectoryListBoxTest, AnUnreadableDirectoryShowsNoSubdirectories)
{
    // Gives inner a subdirectory that would become the last row if inner could be read.
    ASSERT_EQ(::mkdir((dir / "top/inner/below").c_str(), 0755), 0);
    dir.OpenToAll();
    ASSERT_EQ(::chmod((dir / "top").c_str(), 0755), 0);
    // 0311 leaves the search bit for everyone and the read bit for no one: the directory can be
    // entered but not listed. Its own row is then the last one.
    ASSERT_EQ(::chmod((dir / "top/inner").c_str(), 0311), 0);
    const std::string result = RunUnprivileged([&] {
        TDirectoryListBox list;
        list.SetDirectory(dir / "top/inner");
        return list.item(list.count() - 1)->text().toStdString();
    });
    ::chmod((dir / "top/inner").c_str(), 0755);
    EXPECT_EQ(result, "inner");
}

} // namespace
