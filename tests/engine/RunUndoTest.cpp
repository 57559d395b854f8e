#include "engine/RunUndo.h"

#include "files/EntryVector.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace {

// The room a run may take: each listed file in whole blocks (one for an
// empty file), and with backups each one's backup that the run would
// overwrite, the file's name with .BAK as the system compares names;
// neither a directory under that name nor another name ending in .BAK.
TEST(RunUndoBytes, EachFileAndTheBackupsItsRunOverwritesInWholeBlocks)
{
    const TemporaryDirectory dir;
    dir.Write("a.txt", "old");
    dir.Write("a.txt.BAK", AnsiString(5000, 'b'));
    dir.Write("b.txt", AnsiString(4097, 'o'));
    dir.Write("c.txt", "");
    dir.Write("c.txt.bak", "another case");
    dir.Write("d.txt", "old");
    dir.MakeDirectory("d.txt.BAK");
    dir.Write("e.txt.BAK", AnsiString(9000, 'x'));
    const TDirectory directory(dir.Path(), true);
    const TEntryVector entries({"a.txt", "b.txt", "c.txt", "d.txt"});
    EXPECT_EQ(TRunUndo::Bytes(directory, entries, false), 4096u + 8192u + 4096u + 4096u);
#if defined(_WIN32)
    const std::uint64_t otherCase = 4096;
#else
    const std::uint64_t otherCase = 0;
#endif
    EXPECT_EQ(TRunUndo::Bytes(directory, entries, true), 4096u + 8192u + 8192u + 4096u + otherCase + 4096u);
}

} // namespace
