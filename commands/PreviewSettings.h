#pragma once

#include "text/AnsiString.h"

// What a preview looks at: the shown directory, the boxes' texts and the
// backup switch as they stood when it was opened, and the window's own
// "Include subfolders".
struct TPreviewSettings {
    AnsiString directory;
    AnsiString search;
    AnsiString replace;
    AnsiString mask;
    bool backups = false;
    // Whether the files of every directory below are looked at too.
    bool subfolders = false;
};
