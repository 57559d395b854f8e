/*
 * Drives WriteWholeFile and ReadWholeFile against real files in a temporary directory of each
 * test's own, then looks at the bytes, modes, links and inode numbers left behind. ErrorOf turns a
 * failure into a string, so a refusal is compared with its whole message and success is the empty
 * string. Cases that need a resource limit or fewer rights run through helpers that hand their
 * answer back as text.
 */
#include "files/FileIO.h"

#include "support/ChildProcess.h"
#include "support/SystemReasons.h"
#include "support/TemporaryDirectory.h"
#include "support/Unprivileged.h"
#include "text/Exception.h"
#include "files/SourceFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The message of the Exception that body throws, or "" when it throws none.
template <class Body>
AnsiString ErrorOf(Body body)
{
    try {
        body();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

// Uses lstat, so a symbolic link is reported as a link and not as its target. The file type bits
// stay in the result: callers mask with 07777 or test it with S_ISLNK.
mode_t ModeOf(const AnsiString& path)
{
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

TEST(WriteWholeFile, WriteThatFailsMidwayKeepsTheOldBytesAndLeavesNoTemporaryFile)
{
    TemporaryDirectory dir;
    dir.Write("target.htm", "old content\r\n");
    // In a child, whose file size limit does not bind the test.
    const std::string message = RunInChild([&] {
        // By default SIGXFSZ ends the process at the limit; ignored, the write fails with EFBIG
        // instead and its text, File too large, reaches the message.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(1);
        return ErrorOf([&] { WriteWholeFile(dir / "target.htm", AnsiString(100000, 'n')); });
    });
    EXPECT_EQ(message, "Cannot write file \"" + (dir / "target.htm") + "\": File too large");
    EXPECT_EQ(dir.Read("target.htm"), "old content\r\n");
    EXPECT_EQ(dir.Names(), std::vector<AnsiString>{"target.htm"});
}

TEST(WriteWholeFile, KeepsPermissionBitsAndGivesNewFilesTheUmaskMode)
{
    TemporaryDirectory dir;
    dir.Write("kept", "old", 0640);
    WriteWholeFile(dir / "kept", "new");
    EXPECT_EQ(ModeOf(dir / "kept") & 07777, 0640u);
    EXPECT_EQ(dir.Read("kept"), "new");

    // The umask belongs to the whole process, so it is put back right after the write. 0666
    // without the bits of 027 is 0640, the mode expected of the new file.
    const mode_t oldMask = ::umask(027);
    WriteWholeFile(dir / "fresh", "x");
    ::umask(oldMask);
    EXPECT_EQ(ModeOf(dir / "fresh") & 07777, 0640u);
}

TEST(WriteWholeFile, CopyOfAnotherFileTakesThatFilesPermissions)
{
    TemporaryDirectory dir;
    dir.Write("private", "secret", 0600);
    // Starts out readable by all: a copy that kept the mode of the file it replaces would end at
    // 0644 instead of 0600.
    dir.Write("old.copy", "stale", 0644);
    const TDirectory directory(dir.Path());
    const TSourceFile original(directory, "private");
    original.SaveCopy("new.copy", "secret");
    original.SaveCopy("old.copy", "secret");
    EXPECT_TRUE(directory.Commit().empty());
    EXPECT_EQ(ModeOf(dir / "new.copy") & 07777, 0600u);
    EXPECT_EQ(ModeOf(dir / "old.copy") & 07777, 0600u);
    EXPECT_EQ(dir.Read("old.copy"), "secret");
}

TEST(WriteWholeFile, SymbolicLinkStaysALinkAndItsTargetIsRewritten)
{
    TemporaryDirectory dir;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
    dir.Write("real/file.txt", "old");
    ASSERT_EQ(::symlink("real/file.txt", (dir / "link.txt").c_str()), 0);
    WriteWholeFile(dir / "link.txt", "new");
    EXPECT_TRUE(S_ISLNK(ModeOf(dir / "link.txt")));
    EXPECT_EQ(dir.Read("real/file.txt"), "new");
    EXPECT_EQ(dir.Names(), (std::vector<AnsiString>{"link.txt", "real"}));
}

TEST(WriteWholeFile, HardLinkedNameGetsTheNewContentAndTheOtherKeepsTheOld)
{
    TemporaryDirectory dir;
    dir.Write("a", "old");
    ASSERT_EQ(::link((dir / "a").c_str(), (dir / "b").c_str()), 0);
    // Writing into the shared inode would change b as well, so a must come to name a new file.
    WriteWholeFile(dir / "a", "new");
    EXPECT_EQ(dir.Read("a"), "new");
    EXPECT_EQ(dir.Read("b"), "old");
}

TEST(WriteWholeFile, ReadOnlyFileIsRefusedAndReadOnlyDirectoryIsWrittenInPlace)
{
    TemporaryDirectory dir;
    dir.OpenToAll();
    ASSERT_EQ(::mkdir((dir / "closed").c_str(), 0777), 0);
    dir.Write("readonly.htm", "old", 0444);
    dir.Write("closed/open.htm", "old old old", 0666);
    ASSERT_EQ(::chmod((dir / "closed").c_str(), 0555), 0);
    struct stat before;
    ASSERT_EQ(::stat((dir / "closed/open.htm").c_str(), &before), 0);

    // Root passes over permission bits, so the three writes run without privileges. Their results
    // are joined by bars: the empty one in the middle is the write that succeeded, in a directory
    // that takes no new names.
    const std::string outcome = RunUnprivileged([&] {
        return ErrorOf([&] { WriteWholeFile(dir / "readonly.htm", "new"); }) + "|" +
               ErrorOf([&] { WriteWholeFile(dir / "closed/open.htm", "new"); }) + "|" +
               ErrorOf([&] { WriteWholeFile(dir / "closed/other.htm", "new"); });
    });

    EXPECT_EQ(outcome, "Cannot create file \"" + (dir / "readonly.htm") + "\": the file is read-only||" +
                           "Cannot create file \"" + (dir / "closed/other.htm") + "\": Permission denied");
    EXPECT_EQ(dir.Read("readonly.htm"), "old");
    EXPECT_EQ(dir.Read("closed/open.htm"), "new");
    struct stat after;
    ASSERT_EQ(::stat((dir / "closed/open.htm").c_str(), &after), 0);
    // The same inode shows that the file was rewritten in place, not replaced by another under its
    // name.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(FileIO, MissingFileAndFifoAreRefusedWithoutWaiting)
{
    TemporaryDirectory dir;
    EXPECT_EQ(ErrorOf([&] { ReadWholeFile(dir / "missing"); }),
              "Cannot open file \"" + (dir / "missing") + "\": " + MissingFileReason);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0666), 0);
    // A plain open of a FIFO for reading waits until a writer comes, which would hang the test
    // here.
    EXPECT_EQ(ErrorOf([&] { ReadWholeFile(dir / "pipe"); }),
              "Cannot open file \"" + (dir / "pipe") + "\": Not a regular file");
    EXPECT_EQ(ErrorOf([&] { WriteWholeFile(dir / "pipe", "x"); }),
              "Cannot create file \"" + (dir / "pipe") + "\": Not a regular file");
}

} // namespace
