#pragma once

#include "platform/AnsiString.h"

#include <string_view>

// The whole content of the named regular file. Opens without blocking, so a
// FIFO or device is refused rather than waited on. A file that changes while
// it is read (another program writing it) is refused too, rather than chased
// or taken half-written. Throws Exception naming the file and the reason.
AnsiString ReadWholeFile(const AnsiString& fileName);

// Makes data the named file's content. The bytes go to a hidden temporary
// file in the same directory that is then renamed over the target, so the
// target holds its old or its new bytes at every moment and a failure leaves
// no temporary file. The file keeps its permission bits and, where the process
// may set them, its owner and group; a symbolic link stays a link and its
// target is rewritten. An existing file that may not be written is refused,
// whatever its directory allows; where the directory may not be written but
// the file may, it is rewritten in place after its space is reserved. Throws
// Exception naming the file and the reason.
//
// The data reaches the disk before the rename. A file written as a copy of
// another (a backup) names that one in likeFile: it then takes likeFile's
// permission bits, owner and group, so a private file's copy stays private.
void WriteWholeFile(const AnsiString& fileName, std::string_view data, const AnsiString& likeFile = {});
