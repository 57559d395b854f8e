#pragma once

#include "text/AnsiString.h"

#include <functional>

// The moments of saving that tests watch, or act at, in the saving process
// itself rather than by racing it from outside.
enum class TSaveStep {
    // A temporary's bytes have reached the disk.
    DataFlushed,
    // A rewritten file's new bytes are ready; the check that its name still
    // holds the file that was read, and the rename, come next.
    BeforeRename,
    // A rewritten file's new content has been exchanged with the file under
    // its name, which is now hidden; the check of what came out comes next.
    Exchanged,
    // A rename was refused while another program holds the file (on
    // Windows); it is tried again after a wait.
    RenameRefused,
    // New content (a file or its backup) has taken its name.
    Renamed,
    // A directory's entries have reached the disk.
    DirectoryFlushed,
};

// For tests only: called at each step with the file's name as messages show
// it (a directory's path for DirectoryFlushed). Empty in the programs.
extern std::function<void(TSaveStep step, const AnsiString& name)> SaveSeam;

// Calls SaveSeam when one is set.
inline void AtSaveStep(TSaveStep step, const AnsiString& name)
{
    if (SaveSeam) SaveSeam(step, name);
}
