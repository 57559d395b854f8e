// A run under a mask that lists backups: the backups this run writes are
// never taken up again, while older ones are files like any other.
#include "engine/ReplaceInFiles.h"

#include "files/EntryVector.h"
#include "files/ListFiles.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <utility>
#include <vector>

namespace {

using TFiles = std::map<AnsiString, AnsiString>;

// What the observer heard of each entry: its outcome, and for a backup of
// this run the entry it backs up.
class TOutcomes : public TRunObserver {
public:
    void FileDone(std::size_t index, const TFileResult& result) override
    {
        if (heard.size() <= index) heard.resize(index + 1);
        heard[index] = {result.outcome, result.backupOf};
    }
    std::vector<std::pair<TFileResult::TOutcome, AnsiString>> heard;
};

using O = TFileResult::TOutcome;

struct TOwnBackupCase {
    const char* name;
    TFiles before;
    bool backups;
    // Every name of the directory after the run, with its bytes.
    TFiles after;
    // What each listed name (in the listing's order) came to.
    std::vector<std::pair<TFileResult::TOutcome, AnsiString>> outcomes;
};

const AnsiString One = "one\r\n";
const AnsiString Two = "two\r\n";
const AnsiString Zero = "zero\r\n";

// clang-format off
const TOwnBackupCase Cases[] = {
    {"BackupOverAnOlderOneIsLeftAsWritten", {{"a.txt", One}, {"a.txt.BAK", Zero}}, true,
     {{"a.txt", Two}, {"a.txt.BAK", One}}, {{O::Changed, ""}, {O::OwnBackup, "a.txt"}}},
    {"OlderBackupWithTheTextOverwrittenIsLeftToo", {{"a.txt", One}, {"a.txt.BAK", One}}, true,
     {{"a.txt", Two}, {"a.txt.BAK", One}}, {{O::Changed, ""}, {O::OwnBackup, "a.txt"}}},
    {"OlderBackupNotOverwrittenIsAFile", {{"a.txt", Zero}, {"a.txt.BAK", One}}, true,
     {{"a.txt", Zero}, {"a.txt.BAK", Two}, {"a.txt.BAK.BAK", One}}, {{O::NoMatch, ""}, {O::Changed, ""}}},
    {"BackupOfABackupFurtherOnIsAFile", {{"a.txt", One}, {"a.txt.BAK", Zero}, {"a.txt.BAK.BAK", One}}, true,
     {{"a.txt", Two}, {"a.txt.BAK", One}, {"a.txt.BAK.BAK", Two}, {"a.txt.BAK.BAK.BAK", One}},
     {{O::Changed, ""}, {O::OwnBackup, "a.txt"}, {O::Changed, ""}}},
    {"WithoutBackupsEveryFileIsRewritten", {{"a.txt", One}, {"a.txt.BAK", One}}, false,
     {{"a.txt", Two}, {"a.txt.BAK", Two}}, {{O::Changed, ""}, {O::Changed, ""}}},
#if defined(_WIN32)
    // The backup's name is the listed one without regard to case.
    {"BackupOverALowerCaseName", {{"a.txt", One}, {"a.txt.bak", Zero}}, true,
     {{"a.txt", Two}, {"a.txt.bak", One}}, {{O::Changed, ""}, {O::OwnBackup, "a.txt"}}},
#else
    {"AnotherCaseIsAnotherFile", {{"a.txt", One}, {"a.txt.bak", One}}, true,
     {{"a.txt", Two}, {"a.txt.BAK", One}, {"a.txt.bak", Two}, {"a.txt.bak.BAK", One}},
     {{O::Changed, ""}, {O::Changed, ""}}},
#endif
};
// clang-format on

class OwnBackupTest : public testing::TestWithParam<TOwnBackupCase> {};

// Names as the system compares them: on Windows a replaced name may keep
// either case.
TFiles Compared(const TFiles& files)
{
#if defined(_WIN32)
    TFiles folded;
    for (const auto& [name, bytes] : files) {
        AnsiString lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        folded[lower] = bytes;
    }
    return folded;
#else
    return files;
#endif
}

TFiles Contents(const TemporaryDirectory& dir)
{
    TFiles files;
    for (const AnsiString& name : dir.Names()) files[name] = dir.Read(name);
    return Compared(files);
}

// The dry run hears what the run then does, and leaves every byte alone.
TEST_P(OwnBackupTest, RunAndDryRunLeaveTheRunsOwnBackupsAsWritten)
{
    const TOwnBackupCase& c = GetParam();
    TemporaryDirectory dir;
    for (const auto& [name, bytes] : c.before) dir.Write(name, bytes);
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        const TDirectory directory(dir.Path(), false, dryRun);
        const TEntryVector entries(ListFiles(directory, "*.*"));
        std::vector<AnsiString> errors;
        TStringList workingList;
        TOutcomes outcomes;
        ReplaceInFiles(
            directory, entries, "one", "two", c.backups, workingList,
            [&](const Exception& e) { errors.push_back(e.Message()); }, &outcomes);
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(outcomes.heard, c.outcomes);
        EXPECT_EQ(Contents(dir), Compared(dryRun ? c.before : c.after));
    }
    EXPECT_TRUE(dir.Temporaries().empty());
}

INSTANTIATE_TEST_SUITE_P(StarDotStar, OwnBackupTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TOwnBackupCase>& info) { return info.param.name; });

} // namespace
