#pragma once

#include <functional>
#include <string>

// The user id that RunUnprivileged drops to when the tests run as root.
inline constexpr unsigned UnprivilegedUid = 65534;

// Runs body in a child process that is not root (dropping to UnprivilegedUid
// when the tests run as root, where file permissions would not bind) and
// returns what body returned, or a text starting "child failed" when the child
// died or could not drop its rights.
std::string RunUnprivileged(const std::function<std::string()>& body);
