#include "undo/UndoStore.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#if defined(_WIN32)
#include "files/win32/LongPath.h"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

#if defined(_WIN32)
const char* const Separator = "\\";
#else
const char* const Separator = "/";
#endif

constexpr std::int64_t Day = 24 * 60 * 60;
// The clock the store is pruned by: no test waits for a record to age.
constexpr std::int64_t Now = 1900000000;

// Makes the file at path look last written at time (seconds since 1970).
void SetModified(const AnsiString& path, std::int64_t time)
{
#if defined(_WIN32)
    std::wstring whole;
    ASSERT_TRUE(LongPath(path, whole)) << path;
    const HANDLE file = ::CreateFileW(whole.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    const std::uint64_t ticks = static_cast<std::uint64_t>(time) * 10000000 + 116444736000000000ULL;
    FILETIME when{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const bool set = ::SetFileTime(file, nullptr, nullptr, &when);
    ::CloseHandle(file);
    ASSERT_TRUE(set) << path;
#else
    const struct timespec times[2] = {{static_cast<time_t>(time), 0}, {static_cast<time_t>(time), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
#endif
}

// What a record's file holds, as far as pruning looks at it.
enum class TState { Whole, Stopped, Running, Damaged, NoFile };

// A record of the store in dir made by hand: its time stamp, how it ended,
// when its file last changed, and the record it undoes. Its folder's name.
AnsiString MakeRecord(const TemporaryDirectory& dir, const TUndoStore& store, std::int64_t time, TState state,
                      std::int64_t modified, const AnsiString& undoes = AnsiString())
{
    const AnsiString folder = store.NewFolder();
    if (state == TState::NoFile) return folder;
    TUndoRecord record;
    record.directory = "site";
    record.time = time;
    record.search = "old";
    record.replace = "new";
    record.undoes = undoes;
    AnsiString text = record.Header();
    if (state == TState::Whole || state == TState::Stopped) text += TUndoRecord::EndLine(state == TState::Whole);
    if (state == TState::Damaged) text = "not a record\n";
    const AnsiString name = folder + Separator + "record";
    dir.Write(name, text);
    SetModified(dir / name, modified);
    return folder;
}

// The folder names of the records the store keeps.
std::set<AnsiString> Kept(const TUndoStore& store)
{
    std::set<AnsiString> folders;
    for (const TUndoRecord& record : store.Records()) folders.insert(record.folder);
    return folders;
}

struct TAgeCase {
    const char* name;
    // Seconds before Now: of the record's time stamp and of its file's last change.
    std::int64_t stampAge;
    TState state;
    std::int64_t fileAge;
    bool pruned;
};

// A record is past its days by its own time stamp; a run that has not
// ended (a kill, or a run still writing) by the later of that and its
// file's last change, and a damaged record by that change alone; one that
// nothing dates, a stamp the clock has not reached, and a record of exactly
// thirty days stay.
TEST(UndoStorePrune, RecordsOlderThanThirtyDaysGoByTheirOwnDate)
{
    const TAgeCase cases[] = {
        {"whole, 31 days", 31 * Day, TState::Whole, 0, true},
        {"stopped, 31 days", 31 * Day, TState::Stopped, 0, true},
        {"whole, 30 days and a second", 30 * Day + 1, TState::Whole, 0, true},
        {"whole, 30 days", 30 * Day, TState::Whole, 40 * Day, false},
        {"whole, 29 days, its file older", 29 * Day, TState::Whole, 40 * Day, false},
        {"stamp ahead of the clock", -Day, TState::Whole, 40 * Day, false},
        {"still written, begun 40 days ago", 40 * Day, TState::Running, 60, false},
        {"killed 31 days ago", 40 * Day, TState::Running, 31 * Day, true},
        {"damaged, 31 days", 0, TState::Damaged, 31 * Day, true},
        {"damaged, one day", 0, TState::Damaged, Day, false},
        {"no record file", 0, TState::NoFile, 0, false},
    };
    for (const TAgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory dir;
        const TUndoStore store(dir.Path());
        const AnsiString folder = MakeRecord(dir, store, Now - c.stampAge, c.state, Now - c.fileAge);
        store.Prune({}, Now);
        EXPECT_EQ(dir.Exists(folder), !c.pruned);
    }
}

// Age goes before count: old records leave first, wherever their folders
// sort, and the young ones beyond MostRuns after them; a record that the
// caller keeps stays however old.
TEST(UndoStorePrune, OldRecordsGoBeforeTheCountAndKeptOnesStay)
{
    const TemporaryDirectory dir;
    const TUndoStore store(dir.Path());
    const AnsiString needed = MakeRecord(dir, store, Now - 90 * Day, TState::Whole, Now);
    const AnsiString firstYoung = MakeRecord(dir, store, Now - 2 * Day, TState::Whole, Now);
    std::set<AnsiString> young;
    for (std::size_t run = 1; run < TUndoStore::MostRuns; ++run)
        young.insert(MakeRecord(dir, store, Now - Day, TState::Whole, Now));
    // Made last (a clock set back, say), and old all the same.
    const AnsiString old = MakeRecord(dir, store, Now - 45 * Day, TState::Whole, Now);
    // The old one goes by its age; the needed one counts, so the oldest
    // young one goes by the count.
    store.Prune({needed}, Now);
    std::set<AnsiString> expected = young;
    expected.insert(needed);
    EXPECT_EQ(Kept(store), expected);
    EXPECT_FALSE(dir.Exists(firstYoung));
    EXPECT_FALSE(dir.Exists(old));
    // Without the caller's need, the needed one goes by its age, and the
    // young stay.
    store.Prune({}, Now);
    EXPECT_EQ(Kept(store), young);
}

// An undo cut short is finished from the record it undoes: that record
// stays as long as the undo is young; an undo that did all it was to do,
// or one old itself, leaves it to its age.
TEST(UndoStorePrune, ARecordAYoungUndoCutShortNeedsStays)
{
    struct TUndoCase {
        const char* name;
        TState undo;
        std::int64_t undoAge;
        bool pruned;
    } cases[] = {
        {"stopped yesterday", TState::Stopped, Day, false},
        {"killed an hour ago", TState::Running, 3600, false},
        {"whole yesterday", TState::Whole, Day, true},
        {"stopped 31 days ago", TState::Stopped, 31 * Day, true},
    };
    for (const TUndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory dir;
        const TUndoStore store(dir.Path());
        const AnsiString run = MakeRecord(dir, store, Now - 60 * Day, TState::Whole, Now - 60 * Day);
        const AnsiString undo = MakeRecord(dir, store, Now - c.undoAge, c.undo, Now - c.undoAge, run);
        store.Prune({}, Now);
        EXPECT_EQ(dir.Exists(run), !c.pruned);
        EXPECT_EQ(dir.Exists(undo), c.undoAge <= 30 * Day);
    }
}

} // namespace
