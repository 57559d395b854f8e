// A run short of file descriptors (a low `ulimit -n`, soft and hard alike):
// it keeps fewer files open at once and waits for its own descriptors
// rather than failing a file for want of them, and it never crashes.
#include "BatchDriver.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

constexpr int Files = 200;

AnsiString Name(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.txt", i);
    return name;
}

struct TLimitCase {
    const char* name;
    rlim_t limit;
    bool keepUndo;
    // Whether every file must change: false where even the run's first
    // descriptors are hard to come by, and only the outcome's soundness holds.
    bool allChange;
};

void PrintTo(const TLimitCase& c, std::ostream* out) { *out << c.name; }

class DescriptorTest : public testing::TestWithParam<TLimitCase> {};

TEST_P(DescriptorTest, FilesWaitForDescriptorsAndNoneIsLeftHalfDone)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own checks of memory need file descriptors";
#endif
    const TLimitCase& c = GetParam();
    const TStateHome state;
    const TemporaryDirectory dir;
    for (int i = 0; i < Files; ++i) dir.Write(Name(i), "old " + std::to_string(i) + "\r\n");
    TBatchOptions options;
    options.backup = true;
    options.keepUndo = c.keepUndo;
    options.openFilesLimit = c.limit;
    const TBatchResult result = RunBatch(dir.Path(), "*.txt", "old", "new", options);

    ASSERT_FALSE(result.hung);
    // Ended by itself, never by a signal.
    ASSERT_GE(result.exitCode, 0) << Joined(result.errors);
    if (c.allChange) {
        EXPECT_EQ(result.exitCode, 0) << Joined(result.errors);
        for (const AnsiString& error : result.errors)
            EXPECT_EQ(error.find("Too many open files"), AnsiString::npos) << error;
        EXPECT_EQ(result.account, std::to_string(Files) + " changed, 0 without a match, 0 failed");
    }
    for (int i = 0; i < Files; ++i) {
        const AnsiString old = "old " + std::to_string(i) + "\r\n";
        const AnsiString bytes = dir.Read(Name(i));
        ASSERT_TRUE(bytes == old || bytes == "new " + std::to_string(i) + "\r\n") << Name(i);
        if (bytes != old) {
            EXPECT_EQ(dir.Read(Name(i) + ".BAK"), old) << Name(i);
        }
        if (c.allChange) {
            EXPECT_NE(bytes, old) << Name(i);
        }
    }
    EXPECT_TRUE(dir.Temporaries().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Limits, DescriptorTest, testing::Values(
    TLimitCase{"SixtyFourWithoutUndo", 64, false, true},
    TLimitCase{"FortyWithItsRecord", 40, true, true},
    TLimitCase{"TwentySixWithItsRecord", 26, true, true},
    TLimitCase{"TwelveWithoutUndo", 12, false, true},
    TLimitCase{"TwelveWithItsRecord", 12, true, false},
    TLimitCase{"EightWithItsRecord", 8, true, false}
), [](const testing::TestParamInfo<TLimitCase>& info) { return info.param.name; });
// clang-format on

} // namespace
