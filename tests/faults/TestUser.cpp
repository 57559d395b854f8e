/*
 * Finds or makes the account that fault tests hand their files to. The lookup reads the system's
 * user database, and creation shells out to useradd and then looks again, so an account made by a
 * parallel process serves as well. The resulting ids go to the ownership change, where an empty
 * value means nothing needs to change hands.
 */
#include "TestUser.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr const char* TestUserName = "swapster-faults";

std::optional<TRunAs> Lookup()
{
    const passwd* entry = ::getpwnam(TestUserName);
    if (!entry) return std::nullopt;
    return TRunAs{entry->pw_uid, entry->pw_gid};
}

} // namespace

std::optional<TRunAs> FindOrCreateTestUser(std::string& whyNot)
{
    if (::geteuid() != 0) return std::nullopt;
    // Test processes run in parallel and may race to create the account; a
    // loser finds it made by the winner on the next look.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (auto user = Lookup()) return user;
        const std::string command = std::string("useradd --system --user-group --no-create-home "
                                                "--home-dir /nonexistent --shell /usr/sbin/nologin ") +
                                    TestUserName + " >/dev/null 2>&1";
        // Even a success goes back to the lookup, which supplies the ids. Only a failure waits 200
        // ms, so 20 failures sleep about 4 seconds.
        if (std::system(command.c_str()) == 0) continue;
        ::usleep(200000);
    }
    // Needed when the last attempt made the account, as the loop then ends without another lookup.
    if (auto user = Lookup()) return user;
    whyNot = std::string("cannot create the user ") + TestUserName + " with useradd";
    return std::nullopt;
}

void GiveTo(const std::optional<TRunAs>& runAs, const AnsiString& path)
{
    if (!runAs) return;
    std::error_code ignored;
    (void)!::lchown(path.c_str(), runAs->uid, runAs->gid);
    // The iterator yields only what lies below path, so path itself is changed first. Errors end
    // the walk silently.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         !ignored && it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        (void)!::lchown(it->path().c_str(), runAs->uid, runAs->gid);
}
