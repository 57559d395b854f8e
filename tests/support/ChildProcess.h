#pragma once

#include <functional>
#include <string>

// The one way tests run code in a child process (for a crash, a limit or a
// change of user that must not reach the test's own process): runs body in a
// forked child and returns the text it returned. "hung" when the child has not
// ended within hangSeconds (0: no limit), a text starting "child failed" when
// it could not be started, died, or ended with a status other than 0 (a body
// may _exit with its own status to say it failed).
std::string RunInChild(const std::function<std::string()>& body, unsigned hangSeconds = 0);
