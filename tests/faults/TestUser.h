#pragma once

#include "BatchDriver.h"

#include <string>

// The account that the permission cases run under. As root, where file
// permissions would not bind, it is the system user "swapster-faults",
// created with useradd when missing. Returns nothing when the tests' own
// account is to be used (it is not root, so permissions bind already) and also
// when the user cannot be made, which whyNot then tells.
std::optional<TRunAs> FindOrCreateTestUser(std::string& whyNot);

// Makes the account the owner of path and everything under it, so that its
// permission bits are what counts.
void GiveTo(const std::optional<TRunAs>& runAs, const AnsiString& path);
