/*
 * Truncates and rewrites files while mappings of them are in use, and checks what readers and
 * writers then see. The first two tests work on small files measured in pages: one reads a mapping
 * past its file's new end, the other faults in a plain mmap made next to a TMappedFile. The last
 * goes through TSourceFile and TDirectory: it loads a file into a list, changes the file on disk,
 * writes the list out, commits, and compares the directory with what should be left.
 */
#include "platform/MappedFile.h"

#include "support/TemporaryDirectory.h"
#include "platform/Descriptor.h"
#include "platform/Exception.h"
#include "platform/SourceFile.h"
#include "platform/StringList.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Access past a file's end faults by whole pages, so the small files are sized in multiples of
// this and a cut at Page leaves no partly filled page.
const std::size_t Page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

TEST(MappedFile, BytesCutOffTheFileReadAsZerosAndTheCutIsTold)
{
    TemporaryDirectory dir;
    dir.Write("cut", AnsiString(3 * Page, 'c'));
    dir.Write("kept", AnsiString(3 * Page, 'k'));
    const TDescriptor cut(::open((dir / "cut").c_str(), O_RDONLY | O_CLOEXEC));
    const TDescriptor kept(::open((dir / "kept").c_str(), O_RDONLY | O_CLOEXEC));
    const TMappedFile cutMap(cut.Get(), 3 * Page);
    const TMappedFile keptMap(kept.Get(), 3 * Page);
    ASSERT_EQ(cutMap.Bytes().size(), 3 * Page);

    // The cut comes after both mappings exist, so cutMap still spans three pages while only the
    // first has file bytes behind it.
    ASSERT_EQ(::truncate((dir / "cut").c_str(), static_cast<off_t>(Page)), 0);
    // Another program's cut would end the process at this look.
    EXPECT_EQ(cutMap.Bytes()[2 * Page + 5], '\0');
    EXPECT_EQ(cutMap.Bytes()[Page + 1], '\0');
    // The last byte still inside the file, so zeros must not spread into the page before the cut.
    EXPECT_EQ(cutMap.Bytes()[Page - 1], 'c');
    EXPECT_TRUE(cutMap.Cut());
    EXPECT_EQ(keptMap.Bytes()[2 * Page + 5], 'k');
    EXPECT_FALSE(keptMap.Cut());
}

TEST(MappedFileDeathTest, AFaultOutsideItsMappingsStillEndsTheProcess)
{
    TemporaryDirectory dir;
    dir.Write("ours", AnsiString(2 * Page, 'o'));
    dir.Write("other", AnsiString(2 * Page, 'x'));
    // The statement runs in a child process, since the fault is meant to end it. The volatile read
    // cannot be optimised away, and reaching _exit(0) makes the predicate false, so surviving the
    // read fails the test.
    EXPECT_EXIT(
        {
            const TDescriptor ours(::open((dir / "ours").c_str(), O_RDONLY | O_CLOEXEC));
            const TMappedFile mapped(ours.Get(), 2 * Page);
            const int other = ::open((dir / "other").c_str(), O_RDONLY | O_CLOEXEC);
            auto* bytes = static_cast<volatile char*>(::mmap(nullptr, 2 * Page, PROT_READ, MAP_PRIVATE, other, 0));
            if (::truncate((dir / "other").c_str(), 0) != 0) ::_exit(1);
            (void)bytes[Page];
            ::_exit(0);
        },
        // Killed by it, or ended by the handler that was there before (a sanitizer's).
        [](int status) { return WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS : WEXITSTATUS(status) != 0; }, "");
}

// A large file is mapped, so its bytes are read as its replacement and its
// copy are written. Another program that changes it meanwhile gets it refused
// as a file that changed while it was read, and nothing takes its name.
TEST(MappedFile, LargeFileChangedWhileItsBytesAreWrittenIsRefused)
{
    const std::size_t size = std::size_t{8} << 20;
    struct Case {
        const char* what;
        std::function<void(const AnsiString& path)> change;
        bool refused;
        // What the file holds after the change.
        std::function<AnsiString(AnsiString)> left;
    };
    const Case cases[] = {
        {"cut short", [](const AnsiString& path) { ASSERT_EQ(::truncate(path.c_str(), 4096), 0); }, true,
         [](AnsiString content) { return content.substr(0, 4096); }},
        {"rewritten, same size",
         [](const AnsiString& path) {
             // The size stays the same here, so the modification time is moved 100 seconds ahead
             // to differ from the loaded one however coarse the file system's clock is.
             const TDescriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
             ASSERT_EQ(::pwrite(fd.Get(), "other", 5, 1 << 20), 5);
             const struct timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 100, 0}};
             ASSERT_EQ(::futimens(fd.Get(), later), 0);
         },
         true, [](AnsiString content) { return content.replace(1 << 20, 5, "other"); }},
        {"left alone", [](const AnsiString&) {}, false, [](AnsiString content) { return content; }},
    };
    for (const Case& c : cases) {
        for (const bool copy : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (copy ? ", its copy" : ", its replacement"));
            TemporaryDirectory dir;
            AnsiString content(size, 'a');
            // Breaks fall at 78, 158 and so on, giving 80-byte lines; the last line is 48 bytes
            // and gets its own break below. With CR LF everywhere and at the end, the list's text
            // has the file's exact size.
            for (std::size_t at = 78; at < size; at += 80) content.replace(at, 2, "\r\n");
            content.replace(size - 2, 2, "\r\n");
            dir.Write("big.htm", content);
            {
                const TDirectory directory(dir.Path());
                TStringList list;
                const TSourceFile file(directory, "big.htm");
                file.LoadInto(list);
                ASSERT_EQ(list.View().size(), size);
                // Either way the change falls after the load and before the list's bytes are
                // written; for a replacement it also falls after BeginReplace has succeeded.
                auto save = [&] {
                    if (copy) {
                        c.change(dir / "big.htm");
                        file.SaveCopy("big.htm.BAK", list.View());
                        return;
                    }
                    ASSERT_TRUE(file.BeginReplace("big.htm"));
                    c.change(dir / "big.htm");
                    file.AppendReplacement(list.View());
                    file.EndReplace();
                };
                AnsiString message;
                try {
                    save();
                } catch (const Exception& e) {
                    message = e.Message();
                }
                // Commit runs after a refused save too, so a half-written result that it put in
                // place would show in the checks below.
                EXPECT_TRUE(directory.Commit().empty());
                directory.Flush();
                if (c.refused)
                    EXPECT_EQ(message, "Cannot read file \"" + directory.Shown("big.htm") +
                                           "\": The file changed while it was read");
                else
                    EXPECT_EQ(message, "");
            }
            // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of text.
            EXPECT_TRUE(dir.Read("big.htm") == c.left(content));
            if (c.refused) {
                EXPECT_EQ(dir.Names(), std::vector<AnsiString>{"big.htm"});
            } else if (copy) {
                EXPECT_TRUE(dir.Read("big.htm.BAK") == content);
            }
        }
    }
}

} // namespace
