#include "files/posix/TemporaryFile.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A temporary given its hidden name is removed when it goes, even once the
// descriptor it was made in is closed (a link's target directory, whose save
// has gone while a thread frees the temporary).
TEST(TemporaryFile, GoesWithItsNameAfterItsDirectorysDescriptorIsClosed)
{
    const TemporaryDirectory dir;
    int dirFd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    auto temporary = std::make_unique<TTemporaryFile>(dirFd, 0600);
    ASSERT_EQ(temporary->Error(), 0);
    ASSERT_EQ(temporary->Hide(), 0);
    ASSERT_EQ(dir.Temporaries().size(), 1u);
    ::close(dirFd);
    temporary.reset();
    EXPECT_EQ(dir.Temporaries(), std::vector<AnsiString>{});
}

// Only the temporaries of this host's processes that are gone are removed:
// a process number means nothing on another host that shares the directory.
TEST(TemporaryFile, StaleOnesOfThisHostGoAndAnotherHostsStay)
{
    const TemporaryDirectory dir;
    // A process number no live process has (beyond the kernel's limit).
    const AnsiString gone = std::to_string(4194304 + 7);
    const AnsiString otherHost = ".swapster-" + gone + "-0badc0de0badc0de-AbCdEf";
    const AnsiString earlierVersion = ".swapster-" + gone + "-GhIjKl";
    dir.Write(otherHost, "theirs");
    dir.Write(earlierVersion, "stale");
    const int dirFd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    TTemporaryFile::RemoveStale(dirFd);
    ::close(dirFd);
    EXPECT_EQ(dir.Temporaries(), std::vector<AnsiString>{otherHost});
}

} // namespace
