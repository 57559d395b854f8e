#include "undo/UndoSeam.h"

#include "files/KeepSeam.h"

std::function<int(TUndoStep step, const AnsiString& name)> UndoSeam;

namespace {

// A kept copy is written by the file layer, whose seam hands the step on here.
[[maybe_unused]] const bool copyHandedOn =
    (KeepCopySeam = [](const AnsiString& shown) { return AtUndoStep(TUndoStep::Copy, shown); }, true);

} // namespace
