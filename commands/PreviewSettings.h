#pragma once

#include "text/AnsiString.h"

// What a preview looks at: the shown directory, the boxes' texts and the
// backup switch as they stood when it was opened.
struct TPreviewSettings {
    AnsiString directory;
    AnsiString search;
    AnsiString replace;
    AnsiString mask;
    bool backups = false;
};
