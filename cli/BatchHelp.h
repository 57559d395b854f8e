#pragma once

// The driver's one-line usage, for its errors, and its --help.
extern const char Usage[];
extern const char Help[];
