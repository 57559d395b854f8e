/*
 * Checks the two directory listings against directories filled with entries of many kinds: which
 * entries are taken, in which order, and what a missing directory gives. Names are sorted by their
 * case-folded form and, where that is equal, by their bytes. Links count as what they lead to,
 * names beginning with a dot are left out, and a directory that cannot be found ends in an
 * Exception with its path in the message.
 */
#include "files/ListFiles.h"

#include "support/SystemReasons.h"
#include "support/TemporaryDirectory.h"
#include "text/Exception.h"
#include "text/FileMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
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
    // C.htm and c.HTM are equal once folded, so their bytes decide: C (0x43) comes before c
    // (0x63).
    for (const char* name : {"b.htm", "A.htm", "c.HTM", ".hidden.htm", "note.txt", "C.htm"}) dir.Write(name, "x");
    ASSERT_EQ(::mkdir((dir / "sub.htm").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.htm").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("b.htm", (dir / "link.htm").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir / "dangling.htm").c_str()), 0);
    ASSERT_EQ(::symlink("sub.htm", (dir / "dirlink.htm").c_str()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const AnsiString socketPath = dir / "sock.htm";
    // A temporary path too long for sun_path leaves the socket out of the test. The strict
    // comparison keeps room for the final zero, which the zeroed address already holds.
    if (socketPath.size() < sizeof address.sun_path) {
        socketPath.copy(address.sun_path, socketPath.size());
        ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }

    EXPECT_EQ(ListFiles(dir.Path(), "*.htm"),
              (std::vector<AnsiString>{"A.htm", "b.htm", "C.htm", "c.HTM", "link.htm"}));
    EXPECT_EQ(ListFiles(dir.Path(), "*.*"),
              (std::vector<AnsiString>{"A.htm", "b.htm", "C.htm", "c.HTM", "link.htm", "note.txt"}));
    EXPECT_TRUE(ListFiles(dir.Path(), "*.doc").empty());
    ::close(sock);
}

// A long list is sorted in shares on several threads and merged: the names
// come out once each, in the order of their folded characters, whatever
// share they fell into (the directory gives them in no order of its own).
TEST(ListFiles, LongListComesOutOnceEachInOrder)
{
    TemporaryDirectory dir;
    const char* const stems[] = {"a", "B", "\xC3\xA9", "\xC3\x89t", "Z", "_", "\xFF"};
    std::vector<AnsiString> names;
    for (int i = 0; i < 40000; ++i) {
        // The last number alone makes each name unique; the stem and i % 977 scatter neighbours
        // over the order. For i = 978 the name is _1-978.txt.
        names.push_back(AnsiString(stems[i % 7]) + std::to_string(i % 977) + "-" + std::to_string(i) + ".txt");
        const int fd = ::open((dir / names.back()).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << names.back();
        ::close(fd);
    }
    dir.Write("other.doc", "x");
    std::sort(names.begin(), names.end(), [](const AnsiString& a, const AnsiString& b) {
        const int folded = FoldCase(a).compare(FoldCase(b));
        return folded != 0 ? folded < 0 : a < b;
    });
    EXPECT_TRUE(ListFiles(dir.Path(), "*.txt") == names);
}

TEST(ListFiles, KeepsNamesThatAreNotUtf8ByteForByte)
{
    TemporaryDirectory dir;
    // 0xE9 opens a three-byte UTF-8 sequence that the space breaks off, and 0xFF occurs in no
    // UTF-8 text, so a round trip through decoding would lose the name.
    const AnsiString odd = "caf\xE9 \xFF.txt";
    dir.Write(odd, "x");
    EXPECT_EQ(ListFiles(dir.Path(), "*.txt"), std::vector<AnsiString>{odd});
}
#endif

TEST(ListFiles, MissingDirectoryIsAnErrorNamingIt)
{
    try {
        ListFiles("/nonexistent-swapster-dir", "*.*");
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
    // Hidden by its own name, though b, where it leads, is listed.
    ASSERT_EQ(::symlink("b", (dir / ".hiddenlink").c_str()), 0);

    // The folded c is a prefix of the name in odd, so C comes before it and link after both.
    EXPECT_EQ(ListSubdirectories(dir.Path()), (std::vector<AnsiString>{"A", "b", "C", odd, "link"}));
    // An empty directory gives an empty list, not an error.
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
