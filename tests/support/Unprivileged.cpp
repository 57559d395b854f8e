/*
 * Gives up root inside the forked child, so the test process keeps its own rights.
 */
#include "Unprivileged.h"

#include "ChildProcess.h"

#include <grp.h>
#include <unistd.h>

std::string RunUnprivileged(const std::function<std::string()>& body)
{
    return RunInChild([&body] {
        // The groups go first, since setuid takes away the right to change them.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(UnprivilegedUid) != 0 || ::setuid(UnprivilegedUid) != 0))
            ::_exit(3);
        return body();
    });
}
