// Running out of memory on one large file: that file is reported and keeps its
// bytes, and the files after it are done.
#include "BatchDriver.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(OutOfMemory, LargeFileIsReportedAndTheRunGoesOn)
{
    TemporaryDirectory dir;
    // LF line ends, so that loading makes a second, CR LF copy.
    AnsiString big;
    big.reserve(96 * 1024 * 1024);
    while (big.size() < 96 * 1024 * 1024) big += "a line with the needle in it\n";

    // From a limit that cannot hold the file once to one that may hold it
    // a few times: wherever the memory runs out, nothing may be lost.
    bool reported = false;
    for (const rlim_t megabytes : {64, 160, 192, 208, 224, 256, 352}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB of address space");
        dir.Write("a.txt", "needle\r\n");
        dir.Write("big.txt", big);
        dir.Write("z.txt", "needle\r\n");
        ::unlink((dir / "big.txt.BAK").c_str());
        TBatchOptions options;
        options.backup = true;
        options.addressSpaceLimit = megabytes * 1024 * 1024;
        const TBatchResult result = RunBatch(dir.Path(), "*.txt", "needle", "pin", options);
        EXPECT_TRUE(Ended(result)) << "exit code " << result.exitCode << "\n" << Joined(result.errors);
        EXPECT_EQ(dir.Read("a.txt"), "pin\r\n");
        EXPECT_EQ(dir.Read("z.txt"), "pin\r\n");
        const AnsiString after = dir.Read("big.txt");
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
        if (dir.Exists("big.txt.BAK")) {
            EXPECT_EQ(dir.Read("big.txt.BAK").size(), big.size() + big.size() / 29);
        }
        EXPECT_EQ(dir.Temporaries(), std::vector<AnsiString>{});
    }
    // The smallest limit cannot hold the file even once.
    EXPECT_TRUE(reported);
}

} // namespace
