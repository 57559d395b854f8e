// More entries than a 16-bit counter can count: each is visited once and the
// run ends.
#include "BatchDriver.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(ManyEntries, SeventyThousandFilesAreEachVisitedOnce)
{
    constexpr int Count = 70000;
    TemporaryDirectory dir;
    auto name = [](int i) {
        char text[32];
        std::snprintf(text, sizeof text, "e%05d.txt", i);
        return AnsiString(text);
    };
    for (int i = 0; i < Count; ++i) dir.Write(name(i), "old\r\n");
    TBatchOptions options;
    options.backup = true;
    const TBatchResult result = RunBatch(dir.Path(), "*.txt", "old", "new", options);
    EXPECT_TRUE(Ended(result)) << (result.hung ? "the run did not end" : "");
    EXPECT_TRUE(result.errors.empty()) << Joined(result.errors);
    // A second visit would have backed up the new text.
    int wrong = 0;
    for (int i = 0; i < Count; ++i) {
        if (dir.Read(name(i)) != "new\r\n" || dir.Read(name(i) + ".BAK") != "old\r\n") {
            if (++wrong <= 5) ADD_FAILURE() << name(i) << " was not visited exactly once";
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(dir.Names().size(), 2u * Count);
}

} // namespace
