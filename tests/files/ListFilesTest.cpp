/*
 * Checks which directory entries the two listing functions return and in what order. Each case
 * fills a temporary directory with wanted and unwanted kinds of entry and compares the complete
 * result, so both an extra and a missing name fail. Cases that need POSIX file types or arbitrary
 * bytes in names are left out on Windows, while the missing-directory cases run everywhere.
 */
#include "files/ListFiles.h"

#include "support/SystemReasons.h"
#include "support/TemporaryDirectory.h"
#include "text/Exception.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

#if !defined(_WIN32)
// FIFOs, sockets, links and names that are not UTF-8: what Windows has of
// them is in Win32FileTest.
TEST(ListFiles, ListsRegularFilesAndLinksToThemSortedWithoutRegardToCase)
{
    TemporaryDirectory dir;
    for (const char* name : {"b.htm", "A.htm", "c.HTM", ".hidden.htm", "note.txt", "C.htm"}) dir.Write(name, "x");
    // Its name matches the mask, so only its type can keep it out of the list.
    ASSERT_EQ(::mkdir((dir / "sub.htm").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.htm").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("b.htm", (dir / "link.htm").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir / "dangling.htm").c_str()), 0);
    ASSERT_EQ(::symlink("sub.htm", (dir / "dirlink.htm").c_str()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const AnsiString socketPath = dir / "sock.htm";
    // Strictly less leaves room for the terminating null, which the zeroed address supplies. With
    // a longer temporary path no socket file is made and the other kinds are still checked.
    if (socketPath.size() < sizeof address.sun_path) {
        socketPath.copy(address.sun_path, socketPath.size());
        ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }

    // Names equal but for case still need a fixed order: C.htm comes before c.HTM, as the byte C
    // is smaller than c.
    EXPECT_EQ(ListFiles(dir.Path(), "*.htm"),
              (std::vector<AnsiString>{"A.htm", "b.htm", "C.htm", "c.HTM", "link.htm"}));
    EXPECT_EQ(ListFiles(dir.Path(), "*.*"),
              (std::vector<AnsiString>{"A.htm", "b.htm", "C.htm", "c.HTM", "link.htm", "note.txt"}));
    EXPECT_TRUE(ListFiles(dir.Path(), "*.doc").empty());
    ::close(sock);
}

TEST(ListFiles, KeepsNamesThatAreNotUtf8ByteForByte)
{
    TemporaryDirectory dir;
    // Invalid as UTF-8 twice over: E9 needs continuation bytes but a space follows, and FF never
    // occurs in UTF-8.
    const AnsiString odd = "caf\xE9 \xFF.txt";
    dir.Write(odd, "x");
    EXPECT_EQ(ListFiles(dir.Path(), "*.txt"), std::vector<AnsiString>{odd});
}
#endif

TEST(ListFiles, MissingDirectoryIsAnErrorNamingIt)
{
    try {
        ListFiles("/nonexistent-swapster-dir", "*.*");
        // Without this the test would pass when nothing is thrown.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), AnsiString("Cannot list directory \"/nonexistent-swapster-dir\": ") + MissingPathReason);
    }
}

#if !defined(_WIN32)
TEST(ListSubdirectories, ListsDirectoriesAndLinksToThemSortedWithoutRegardToCase)
{
    TemporaryDirectory dir;
    const AnsiString odd = "caf\xE9";
    for (const AnsiString& name : {AnsiString("b"), AnsiString("A"), AnsiString("C"), AnsiString(".hidden"), odd})
        ASSERT_EQ(::mkdir((dir / name).c_str(), 0755), 0);
    dir.Write("file", "x");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("b", (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink("file", (dir / "filelink").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir / "dangling").c_str()), 0);
    // Leads to a real directory, so its leading dot alone keeps it out.
    ASSERT_EQ(::symlink("b", (dir / ".hiddenlink").c_str()), 0);

    // The odd name sorts between C and link by its first letter, and its invalid byte comes back
    // unchanged.
    EXPECT_EQ(ListSubdirectories(dir.Path()), (std::vector<AnsiString>{"A", "b", "C", odd, "link"}));
    // An empty directory gives an empty list, without the entries for itself and its parent.
    EXPECT_TRUE(ListSubdirectories(dir / "b").empty());
}
#endif

TEST(ListSubdirectories, MissingDirectoryIsAnErrorNamingIt)
{
    try {
        ListSubdirectories("/nonexistent-swapster-dir");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), AnsiString("Cannot list directory \"/nonexistent-swapster-dir\": ") + MissingPathReason);
    }
}

} // namespace
