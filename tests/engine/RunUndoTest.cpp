#include "engine/RunUndo.h"

#include "files/EntryVector.h"
#include "support/TemporaryDirectory.h"
#include "undo/UndoWriter.h"

#include <gtest/gtest.h>

#include <ctime>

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

// Once a run has ended, the records older than thirty days by the system's
// clock go, the last over their directory too; the run's own stays.
TEST(RunUndoPrune, ARunPrunesTheRecordsOlderThanThirtyDays)
{
    const TemporaryDirectory dir;
    const TemporaryDirectory state;
    const auto fail = [](const Exception& e) { ADD_FAILURE() << e.Message(); };
    const TEntryVector entries({"a.txt"});
    TStringList workingList;
    {
        // A run of 31 days ago, as its record tells.
        dir.Write("a.txt", "old");
        const TUndoStore store(state.Path());
        const TDirectory directory(dir.Path(), true);
        TUndoWriter writer(store, directory, "old", "new", std::time(nullptr) - 31 * 24 * 60 * 60);
        directory.SetSaveHook(&writer);
        ReplaceInFiles(directory, entries, "old", "new", false, workingList, fail);
        directory.Settle();
        directory.SetSaveHook(nullptr);
        writer.End(true);
        ASSERT_EQ(store.Records().size(), 1u);
    }
    dir.Write("b.txt", "old");
    const TDirectory other(dir.Path(), true);
    const TEntryVector otherEntries({"b.txt"});
    TRunUndo undo(other, TRunUndo::Bytes(other, otherEntries, false), "old", "new", state.Path());
    ASSERT_TRUE(undo.Keeps()) << undo.WhyNot();
    ReplaceInFiles(other, otherEntries, "old", "new", false, workingList, fail);
    undo.End(fail);
    undo.Prune();
    const std::vector<TUndoRecord> records = TUndoStore(state.Path()).Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].entries.at(0).name, "b.txt");
}

} // namespace
