// Directories that other people or archives filled: links planted at backup
// names or by other users, files with ACLs, attributes or foreign groups,
// names with escape sequences. The tests' account (root in CI) prepares each
// directory; the run goes as the test user where the case needs it. Each row
// names the planted thing, what must keep its bytes, mode and attributes, and
// the error expected.
#include "BatchDriver.h"
#include "TestUser.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const AnsiString WithText = "before needle after\r\n";
const AnsiString Rewritten = "before thread after\r\n";
const AnsiString VictimBytes = "someone else's file with a needle\r\n";

// An access ACL in the kernel's format: the owner rw-, user 65534 r--, the
// group r--, mask r--, others ---; its mode is 0640.
AnsiString SampleAcl()
{
    AnsiString acl;
    auto put32 = [&acl](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) acl += static_cast<char>(v >> (8 * i));
    };
    auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        acl += static_cast<char>(tag), acl += static_cast<char>(tag >> 8);
        acl += static_cast<char>(perm), acl += static_cast<char>(perm >> 8);
        put32(id);
    };
    put32(2);
    entry(0x01, 6, 0xFFFFFFFF);
    entry(0x02, 4, 65534);
    entry(0x04, 4, 0xFFFFFFFF);
    entry(0x10, 4, 0xFFFFFFFF);
    entry(0x20, 0, 0xFFFFFFFF);
    return acl;
}

// The value of attribute name of path (not following a link), or "(none)".
AnsiString Attribute(const AnsiString& path, const char* name)
{
    char value[4096];
    const ssize_t n = ::lgetxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? AnsiString("(none)") : AnsiString(value, static_cast<std::size_t>(n));
}

struct TStatOf {
    mode_t mode;
    uid_t uid;
    gid_t gid;
};

TStatOf StatOf(const AnsiString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {st.st_mode, st.st_uid, st.st_gid};
}

// The fixture of one row: the listed directory run/ holding page.htm with the
// search text, and outside/victim, a file beyond it.
struct TScene {
    const TemporaryDirectory& dir;
    std::optional<TRunAs> user;
    AnsiString Run(const char* name) const { return dir / ("run/" + AnsiString(name)); }
    AnsiString Victim() const { return dir / "outside/victim"; }
};

struct THostileCase {
    const char* name;
    bool backup;
    // Run as the test user, who then owns run/; else as the tests' account.
    bool asTestUser;
    // Needs root to plant (another user's link, a foreign owner).
    bool needsRoot;
    std::function<void(const TScene&)> plant;
    // The error line expected, with the run's directory as the names show it.
    const char* error;
    std::function<void(const TScene&)> check;
};

void PrintTo(const THostileCase& c, std::ostream* out) { *out << c.name; }

class HostileDirectory : public testing::TestWithParam<THostileCase> {};

TEST_P(HostileDirectory, NothingOutsideTheListedFilesIsWritten)
{
    const THostileCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "planting this needs root";
    std::string whyNot;
    const std::optional<TRunAs> testUser = FindOrCreateTestUser(whyNot);
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;

    TemporaryDirectory dir;
    dir.OpenToAll();
    ASSERT_EQ(::mkdir((dir / "run").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "outside").c_str(), 0755), 0);
    dir.Write("outside/victim", VictimBytes, 0640);
    ASSERT_EQ(::setxattr((dir / "outside/victim").c_str(), "user.mark", "kept", 4, 0), 0);
    dir.Write("run/page.htm", WithText);
    const TScene scene{dir, c.asTestUser ? testUser : std::nullopt};
    if (c.asTestUser) GiveTo(testUser, dir / "run");
    c.plant(scene);
    const TStatOf victimBefore = StatOf(scene.Victim());

    TBatchOptions options;
    options.backup = c.backup;
    options.runAs = scene.user;
    const TBatchResult result = RunBatch(dir / "run", "*.htm", "needle", "thread", options);

    EXPECT_TRUE(Ended(result)) << "exit code " << result.exitCode << "\n" << Joined(result.errors);
    if (c.error) {
        EXPECT_EQ(result.errors, std::vector<AnsiString>{c.error});
    } else {
        EXPECT_TRUE(result.errors.empty()) << Joined(result.errors);
    }
    const TStatOf victimAfter = StatOf(scene.Victim());
    EXPECT_EQ(victimAfter.mode, victimBefore.mode);
    EXPECT_EQ(victimAfter.uid, victimBefore.uid);
    EXPECT_EQ(dir.Read("outside/victim"), VictimBytes) << "a file outside the listed ones was written";
    EXPECT_EQ(Attribute(scene.Victim(), "user.mark"), "kept");
    if (c.check) c.check(scene);
}

void Symlink(const char* target, const AnsiString& at) { ASSERT_EQ(::symlink(target, at.c_str()), 0) << at; }

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileDirectory,
    testing::Values(
        // An archive can carry a link where the run writes its backup.
        THostileCase{"LinkAtTheBackupNameIsReplacedNotFollowed", true, false, false,
                     [](const TScene& s) { Symlink("../outside/victim", s.Run("page.htm.BAK")); }, nullptr,
                     [](const TScene& s) {
                         EXPECT_TRUE(S_ISREG(StatOf(s.Run("page.htm.BAK")).mode));
                         EXPECT_EQ(s.dir.Read("run/page.htm.BAK"), WithText);
                         EXPECT_EQ(s.dir.Read("run/page.htm"), Rewritten);
                     }},
        THostileCase{"LinkAtTheBackupNameIsReplacedAlsoForTheTestUser", true, true, false,
                     [](const TScene& s) {
                         Symlink("../outside/victim", s.Run("page.htm.BAK"));
                         GiveTo(s.user, s.Run("page.htm.BAK"));
                     },
                     nullptr, [](const TScene& s) { EXPECT_EQ(s.dir.Read("run/page.htm.BAK"), WithText); }},
        // In a sticky shared directory another user plants a link to a file
        // of theirs; root's run must not rewrite what it leads to.
        THostileCase{"StrangersLinkInASharedDirectoryIsRefused", false, false, true,
                     [](const TScene& s) {
                         std::string whyNot;
                         const auto other = FindOrCreateTestUser(whyNot);
                         ASSERT_TRUE(other) << whyNot;
                         ASSERT_EQ(::chmod(s.Run("").c_str(), 01777), 0);
                         Symlink("../outside/victim", s.Run("link.htm"));
                         ASSERT_EQ(::lchown(s.Run("link.htm").c_str(), other->uid, other->gid), 0);
                     },
                     "Cannot open file \"link.htm\": Not following a link owned by another user",
                     [](const TScene& s) { EXPECT_EQ(s.dir.Read("run/page.htm"), Rewritten); }},
        // A link of the directory's owner is the owner's choice: followed.
        THostileCase{"DirectoryOwnersLinkIsFollowed", false, false, true,
                     [](const TScene& s) {
                         std::string whyNot;
                         const auto owner = FindOrCreateTestUser(whyNot);
                         ASSERT_TRUE(owner) << whyNot;
                         s.dir.Write("outside/other", WithText);
                         Symlink("../outside/other", s.Run("link.htm"));
                         GiveTo(owner, s.Run(""));
                     },
                     nullptr,
                     [](const TScene& s) {
                         EXPECT_TRUE(S_ISLNK(StatOf(s.Run("link.htm")).mode));
                         EXPECT_EQ(s.dir.Read("outside/other"), Rewritten);
                     }},
        // ACL entries and user attributes are part of the file.
        THostileCase{"AclAndAttributesAreKept", true, false, false,
                     [](const TScene& s) {
                         const AnsiString acl = SampleAcl();
                         ASSERT_EQ(::setxattr(s.Run("page.htm").c_str(), "system.posix_acl_access", acl.data(),
                                              acl.size(), 0),
                                   0);
                         ASSERT_EQ(::setxattr(s.Run("page.htm").c_str(), "user.origin", "web", 3, 0), 0);
                     },
                     nullptr,
                     [](const TScene& s) {
                         for (const char* name : {"page.htm", "page.htm.BAK"}) {
                             EXPECT_EQ(Attribute(s.Run(name), "system.posix_acl_access"), SampleAcl()) << name;
                             EXPECT_EQ(Attribute(s.Run(name), "user.origin"), "web") << name;
                             EXPECT_EQ(StatOf(s.Run(name)).mode & 07777, 0640u) << name;
                         }
                         EXPECT_EQ(s.dir.Read("run/page.htm"), Rewritten);
                     }},
        // A directory whose default ACL opens new files to another user: a
        // private file must not come back with that ACL.
        THostileCase{"DefaultAclOfTheDirectoryIsNotGivenToAPrivateFile", true, false, false,
                     [](const TScene& s) {
                         const AnsiString acl = SampleAcl();
                         ASSERT_EQ(::setxattr(s.Run("").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0),
                                   0);
                         ASSERT_EQ(::chmod(s.Run("page.htm").c_str(), 0600), 0);
                     },
                     nullptr,
                     [](const TScene& s) {
                         for (const char* name : {"page.htm", "page.htm.BAK"}) {
                             EXPECT_EQ(Attribute(s.Run(name), "system.posix_acl_access"), "(none)") << name;
                             EXPECT_EQ(StatOf(s.Run(name)).mode & 07777, 0600u) << name;
                         }
                     }},
        // Root's file, writable by all, rewritten by the test user: it cannot
        // keep root's group, so the group bits, which would now reach the test
        // user's group, go.
        THostileCase{"ForeignGroupIsNotWidenedTo", false, true, true,
                     [](const TScene& s) {
                         ASSERT_EQ(::chown(s.Run("page.htm").c_str(), 0, 0), 0);
                         ASSERT_EQ(::chmod(s.Run("page.htm").c_str(), 0666), 0);
                     },
                     nullptr,
                     [](const TScene& s) {
                         const TStatOf after = StatOf(s.Run("page.htm"));
                         EXPECT_EQ(after.uid, s.user->uid);
                         EXPECT_EQ(after.mode & 07777, 0606u);
                         EXPECT_EQ(s.dir.Read("run/page.htm"), Rewritten);
                     }},
        // A name that would retitle the terminal or move its cursor.
        THostileCase{"NameWithEscapeSequencesIsShownEscaped", false, true, false,
                     [](const TScene& s) {
                         const AnsiString name = s.Run("\x1b]0;owned\x07\x1b[2J.htm");
                         s.dir.Write("run/\x1b]0;owned\x07\x1b[2J.htm", WithText, 0000);
                         GiveTo(s.user, name);
                     },
                     "Cannot open file \"\\x1b]0;owned\\x07\\x1b[2J.htm\": Permission denied",
                     [](const TScene& s) { EXPECT_EQ(s.dir.Read("run/page.htm"), Rewritten); }}),
    [](const testing::TestParamInfo<THostileCase>& info) { return std::string(info.param.name); });

// Temporaries that killed runs left: a later run removes those of its own
// user whose process is gone, and nothing else.
TEST(StaleTemporaries, ThoseOfGoneRunsOfTheSameUserAreRemoved)
{
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const AnsiString ofGone = ".swapster-" + std::to_string(gone) + "-";
    const AnsiString ofLive = ".swapster-" + std::to_string(::getpid()) + "-";

    TemporaryDirectory dir;
    dir.Write("page.htm", WithText);
    dir.Write(ofGone + "aaaaaa", "left by a killed run");
    dir.Write(ofLive + "bbbbbb", "a live run's");
    dir.Write(".swapster-cccccc", "no process id: not ours to judge");
    dir.Write(".swapster-12x-dddddd", "not a process id");
    ASSERT_EQ(::mkdir((dir / (ofGone + "eeeeee")).c_str(), 0755), 0);
    std::vector<AnsiString> kept = {".swapster-12x-dddddd", ".swapster-cccccc", ofGone + "eeeeee", ofLive + "bbbbbb"};
    if (::geteuid() == 0) {
        std::string whyNot;
        const auto other = FindOrCreateTestUser(whyNot);
        ASSERT_TRUE(other) << whyNot;
        dir.Write(ofGone + "ffffff", "another user's");
        ASSERT_EQ(::chown((dir / (ofGone + "ffffff")).c_str(), other->uid, other->gid), 0);
        kept.push_back(ofGone + "ffffff");
    }
    std::sort(kept.begin(), kept.end());

    const TBatchResult result = RunBatch(dir.Path(), "*.htm", "needle", "thread");
    EXPECT_TRUE(Ended(result)) << Joined(result.errors);
    std::vector<AnsiString> left;
    for (const AnsiString& name : dir.Names())
        if (name.starts_with(".")) left.push_back(name);
    EXPECT_EQ(left, kept);
    EXPECT_EQ(dir.Read("page.htm"), Rewritten);
}

// The exit status tells scripts how the run went.
TEST(BatchStatus, UsageAndDirectoryErrorsGiveTwoAndFailedFilesOne)
{
    TemporaryDirectory dir;
    dir.Write("page.htm", WithText);

    const TBatchResult fine = RunBatch(dir.Path(), "*.htm", "needle", "thread");
    EXPECT_EQ(fine.exitCode, 0) << Joined(fine.errors);

    const TBatchResult missing = RunBatch(dir / "missing", "*.htm", "needle", "thread");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.errors, std::vector<AnsiString>{"Cannot open directory \"" + (dir / "missing") +
                                                      "\": No such file or directory"});

    const TBatchResult notADirectory = RunBatch(dir / "page.htm", "*", "needle", "thread");
    EXPECT_EQ(notADirectory.exitCode, 2);

    const TBatchResult usage = RunBatch(dir.Path(), "*.htm", "needle", "thread", [] {
        TBatchOptions bad;
        bad.extraArgument = "--bogus";
        return bad;
    }());
    EXPECT_EQ(usage.exitCode, 2);
    // What was wrong, then how it goes.
    ASSERT_EQ(usage.errors.size(), 2u) << Joined(usage.errors);
    EXPECT_NE(usage.errors[0].find("--bogus"), AnsiString::npos) << usage.errors[0];
    EXPECT_EQ(usage.errors[1].rfind("usage: swapster-batch", 0), 0u) << usage.errors[1];
    EXPECT_EQ(dir.Read("page.htm"), "before thread after\r\n");
}

} // namespace
