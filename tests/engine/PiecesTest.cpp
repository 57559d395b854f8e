// A file flows through a run in pieces: these cases make the pieces tiny, so
// that every edge of the text lands on a boundary somewhere, and stop or
// change a file between its pieces.
#include "engine/ReplaceInFiles.h"

#include "files/EntryVector.h"
#include "files/SaveSeam.h"
#include "files/SourceFile.h"
#include "support/ScopedOverride.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace std::string_literals;

namespace {

const AnsiString LeMark = "\xff\xfe";

// UTF-16 LE of ASCII text.
AnsiString Le(std::string_view ascii)
{
    AnsiString bytes;
    for (const char c : ascii) bytes += {c, '\0'};
    return bytes;
}

// What a run tells of its files and errors, and when it is asked to stop.
class TRecorder : public TRunObserver {
public:
    std::vector<TFileResult::TOutcome> outcomes;
    std::vector<AnsiString> errors;
    // Asked between a file's pieces; true stops the run there.
    std::function<bool(std::size_t index, std::uint64_t done)> stopAt;
    // Called as a file's read goes on.
    std::function<void(std::size_t index, std::uint64_t done)> onProgress;

    bool StopRequested(std::size_t index) override { return stopAt && stopAt(index, FDone); }
    void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t) override
    {
        FDone = done;
        if (onProgress) onProgress(index, done);
    }
    void FileDone(std::size_t, const TFileResult& result) override { outcomes.push_back(result.outcome); }

private:
    std::uint64_t FDone = 0;
};

void RunOver(const TemporaryDirectory& dir, std::vector<AnsiString> names, const AnsiString& search,
             const AnsiString& replace, TRecorder& recorder, TLineEnds lineEnds = SystemLineEnds)
{
    const TDirectory directory(dir.Path());
    TStringList workingList;
    TReadRules rules;
    rules.lineEnds = lineEnds;
    ReplaceInFiles(
        directory, TEntryVector(std::move(names)), search, replace, true, workingList,
        [&](const Exception& e) { recorder.errors.push_back(e.Message()); }, &recorder, rules);
}

// With CR LF line ends; the kept ones have a table of their own (LineEndsTest).
TEST(Pieces, FilesReadInTinyPiecesGiveWhatTheyGiveWhole)
{
    const struct {
        const char* name;
        AnsiString content, search, replace;
        // The file and its backup afterwards; "" for a file left as it was.
        AnsiString expected, backup;
    } cases[] = {
        // clang-format off
        {"cr lf split", "ab\r\ncd\n", "cd", "X", "ab\r\nX\r\n", "ab\r\ncd\r\n"},
        {"search text across pieces", "xx needle xx", "needle", "pin", "xx pin xx\r\n", "xx needle xx\r\n"},
        {"cascade reaching back", "aaaab\r\n", "ab", "b", "b\r\n", "aaaab\r\n"},
        {"cap reached mid-text", "a-a", "a", "ab", "a" + AnsiString(1000, 'b') + "-a\r\n", "a-a\r\n"},
        {"text ending in cr", "one\rtwo needle\r", "needle", "pin", "one\r\ntwo pin\r\n", "one\r\ntwo needle\r\n"},
        {"no final break", "needle", "needle", "pin", "pin\r\n", "needle\r\n"},
        {"search across an lf", "end of\nline", "of\r\nline", "joined", "end joined\r\n", "end of\r\nline\r\n"},
        {"replacement with a lone lf", "a-b\r\n", "-", "\n", "a\r\nb\r\n", "a-b\r\n"},
        {"search ending in the cr of a cr lf", "a\r\nb", "a\r", "x", "x\r\nb\r\n", "a\r\nb\r\n"},
        {"utf-16 surrogate pair split", LeMark + Le("hi ") + "\x3d\xd8\x00\xde"s + Le("\r\n"), "\xf0\x9f\x98\x80",
         "\xf0\x9f\x99\x82", LeMark + Le("hi ") + "\x3d\xd8\x42\xde"s + Le("\r\n"),
         LeMark + Le("hi ") + "\x3d\xd8\x00\xde"s + Le("\r\n")},
        {"utf-16 with lf", LeMark + Le("a Table\nb"), "Table", "Chair", LeMark + Le("a Chair\r\nb\r\n"),
         LeMark + Le("a Table\r\nb\r\n")},
        {"utf-16 ill-formed at its end", LeMark + Le("Table") + "\x00\xd8"s, "Table", "Chair", "", ""},
        {"nul at the end", "needle here\n\0"s, "needle", "pin", "", ""},
        {"without the text", "nothing\n", "needle", "pin", "", ""},
        // clang-format on
    };
    for (const std::size_t size : {1, 2, 3, 5, 8, 4096}) {
        const TScopedOverride<std::size_t> pieces(SourcePieceSize, size);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(size));
            TemporaryDirectory dir;
            // A first file, so that the case's file may be read ahead.
            dir.Write("0.txt", "first\r\n");
            dir.Write("file.txt", c.content);
            TRecorder recorder;
            RunOver(dir, {"0.txt", "file.txt"}, c.search, c.replace, recorder, TLineEnds::CrLf);
            EXPECT_TRUE(recorder.errors.empty()) << recorder.errors[0];
            EXPECT_EQ(dir.Read("file.txt"), c.expected.empty() ? c.content : c.expected);
            EXPECT_EQ(dir.Exists("file.txt.BAK"), !c.backup.empty());
            if (!c.backup.empty()) {
                EXPECT_EQ(dir.Read("file.txt.BAK"), c.backup);
            }
        }
    }
}

// A file whose first read goes all the way: its only occurrence is at its end.
AnsiString BigText()
{
    AnsiString text;
    for (int line = 0; line < 4000; ++line) text += "line " + std::to_string(line) + " of a long file\r\n";
    return text + "the needle\r\n";
}

// Cancel in the middle of a long file, in its first read or while it is
// written: what it began is dropped, it and its backup's name stay as they
// were, the file before it, renamed by then, keeps what it got and the one
// after is not begun.
TEST(Pieces, StopInsideAFileDropsWhatItBegan)
{
    const TScopedOverride<std::size_t> pieces(SourcePieceSize, 4096);
    const AnsiString big = BigText();
    for (const std::uint64_t stopAfter : {std::uint64_t{20000}, std::uint64_t{big.size()} + 20000}) {
        SCOPED_TRACE(stopAfter);
        TemporaryDirectory dir;
        dir.Write("a.txt", "a needle\r\n");
        dir.Write("big.txt", big);
        dir.Write("c.txt", "c needle\r\n");
        TRecorder recorder;
        // The second read starts again from its first piece.
        std::uint64_t read = 0, last = 0;
        recorder.onProgress = [&](std::size_t, std::uint64_t done) {
            read += done > last ? done - last : done;
            last = done;
        };
        std::mutex lock;
        std::condition_variable renamed;
        bool aRenamed = false;
        const TScopedOverride seam(SaveSeam, decltype(SaveSeam)([&](TSaveStep step, const AnsiString& name) {
                                       if (step != TSaveStep::Renamed || !name.ends_with("a.txt")) return;
                                       const std::lock_guard hold(lock);
                                       aRenamed = true;
                                       renamed.notify_all();
                                   }));
        recorder.stopAt = [&](std::size_t index, std::uint64_t) {
            if (index != 1 || read < stopAfter) return false;
            std::unique_lock hold(lock);
            renamed.wait(hold, [&] { return aRenamed; });
            return true;
        };
        RunOver(dir, {"a.txt", "big.txt", "c.txt"}, "needle", "pin", recorder);
        EXPECT_TRUE(recorder.errors.empty());
        using TOutcome = TFileResult::TOutcome;
        EXPECT_EQ(recorder.outcomes, (std::vector<TOutcome>{TOutcome::Changed, TOutcome::Stopped}));
        EXPECT_EQ(dir.Read("a.txt"), "a pin\r\n");
        EXPECT_TRUE(dir.Read("big.txt") == big);
        EXPECT_EQ(dir.Read("c.txt"), "c needle\r\n");
        EXPECT_EQ(dir.Names(), (std::vector<AnsiString>{"a.txt", "a.txt.BAK", "big.txt", "c.txt"}));
    }
}

#if !defined(_WIN32)
// Another program that cuts, lengthens or rewrites a file while it streams:
// the file is refused, as it is left, and nothing takes its name. (On
// Windows nobody may write a file the run is reading.)
TEST(Pieces, FileChangedWhileItStreamsIsRefused)
{
    const TScopedOverride<std::size_t> pieces(SourcePieceSize, 4096);
    const AnsiString big = BigText();
    const struct {
        const char* what;
        std::function<void(const AnsiString& path)> change;
    } changes[] = {
        {"cut short", [](const AnsiString& path) { ASSERT_EQ(::truncate(path.c_str(), 50000), 0); }},
        {"lengthened",
         [](const AnsiString& path) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
             ASSERT_EQ(::write(fd, "more\r\n", 6), 6);
             ::close(fd);
         }},
        {"rewritten at the same size",
         [](const AnsiString& path) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_EQ(::pwrite(fd, "LINE", 4, 60000), 4);
             const struct timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 100, 0}};
             ASSERT_EQ(::futimens(fd, later), 0);
             ::close(fd);
         }},
    };
    for (const auto& c : changes) {
        for (const bool secondRead : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (secondRead ? ", while written" : ", while first read"));
            TemporaryDirectory dir;
            dir.Write("big.txt", big);
            TRecorder recorder;
            int reads = 0;
            bool changed = false;
            recorder.onProgress = [&](std::size_t, std::uint64_t done) {
                if (done == 4096) ++reads;
                if (!changed && reads == (secondRead ? 2 : 1) && done >= 40000) {
                    changed = true;
                    c.change(dir / "big.txt");
                }
            };
            RunOver(dir, {"big.txt"}, "needle", "pin", recorder);
            ASSERT_TRUE(changed);
            EXPECT_EQ(recorder.errors,
                      std::vector<AnsiString>{"Cannot read file \"big.txt\": The file changed while it was read"});
            EXPECT_EQ(dir.Names(), std::vector<AnsiString>{"big.txt"});
            EXPECT_EQ(dir.Read("big.txt").find("pin"), AnsiString::npos) << "rewritten";
        }
    }
}
#endif

} // namespace
