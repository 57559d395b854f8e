// Running out of memory on one large file: that file is reported and keeps its
// bytes, and the files after it are done. A file streams through a run in
// bounded memory, except where its directory refuses new files: rewritten in
// place, its new content is held whole first.
#include "BatchDriver.h"
#include "TestUser.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

TEST(OutOfMemory, LargeFileIsReportedAndTheRunGoesOn)
{
    std::string whyNot;
    const std::optional<TRunAs> user = FindOrCreateTestUser(whyNot);
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    TemporaryDirectory dir;
    dir.OpenToAll();
    ASSERT_EQ(::mkdir((dir / "run").c_str(), 0755), 0);
    // LF line ends made CR LF, so that the new content is larger than the
    // file.
    AnsiString big;
    big.reserve(96 * 1024 * 1024);
    while (big.size() < 96 * 1024 * 1024) big += "a line with the needle in it\n";

    // From a limit that cannot hold the file once to one that may hold it
    // a few times: wherever the memory runs out, nothing may be lost.
    bool reported = false;
    for (const rlim_t megabytes : {64, 160, 192, 208, 224, 256, 352}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB of address space");
        ::chmod((dir / "run").c_str(), 0755);
        dir.Write("run/a.txt", "needle\r\n", 0666);
        dir.Write("run/big.txt", big, 0666);
        dir.Write("run/z.txt", "needle\r\n", 0666);
        GiveTo(user, dir / "run");
        ASSERT_EQ(::chmod((dir / "run").c_str(), 0555), 0);
        TBatchOptions options;
        options.runAs = user;
        options.addressSpaceLimit = megabytes * 1024 * 1024;
        options.leading = {"--line-ends=crlf"};
        const TBatchResult result = RunBatch(dir / "run", "*.txt", "needle", "pin", options);
        ::chmod((dir / "run").c_str(), 0755);
        EXPECT_TRUE(Ended(result)) << "exit code " << result.exitCode << "\n" << Joined(result.errors);
        EXPECT_EQ(dir.Read("run/a.txt"), "pin\r\n");
        EXPECT_EQ(dir.Read("run/z.txt"), "pin\r\n");
        const AnsiString after = dir.Read("run/big.txt");
        std::printf("%u MB: %s\n", static_cast<unsigned>(megabytes),
                    result.errors.empty() ? "done" : result.errors[0].c_str());
        if (result.errors.empty()) {
            // Enough memory after all: then the file must be whole and new.
            EXPECT_EQ(after.size(), big.size() + big.size() / 29 - 3 * 1000);
            EXPECT_TRUE(after.starts_with("a line with the pin in it\r\n"));
            continue;
        }
        reported = true;
        EXPECT_TRUE(OneErrorNaming(result, "big.txt")) << Joined(result.errors);
        EXPECT_TRUE(after == big) << "big.txt lost its old bytes";
        EXPECT_EQ(dir.Temporaries(), std::vector<AnsiString>{});
    }
    // The smallest limit cannot hold the file's new content.
    EXPECT_TRUE(reported);
}

} // namespace
