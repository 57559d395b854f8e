/*
 * Checks that ListFiles returns a matching file by its bare name, without the directory.
 */
#include "platform/ListFiles.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace {

TEST(Win32Files, ListsFilesUnderTheMask)
{
    TemporaryDirectory dir;
    dir.Write("a.htm", "x");
    EXPECT_EQ(ListFiles(dir.Path(), "*.htm"), std::vector<AnsiString>{"a.htm"});
}

} // namespace
