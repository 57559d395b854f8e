#pragma once

#include "text/AnsiString.h"

#include <string>
#include <string_view>

// Which name of its directory a handle is open by, as the volume keeps it:
// NTFS also finds a file by its 8.3 short name, so a name the run writes
// could be another file's alias ("REPO~YYG.BAK" for "Report for
// customers.bak"), and the name must be told from what was opened.
namespace EntryName {

// Whether a and b are one name to Windows: equal ignoring case as the
// system folds it, in a whole, not by locale.
bool Same(std::wstring_view a, std::wstring_view b);

// The same for names of the run (UTF-8); a name that is not UTF-8 equals
// only itself.
bool Same(const AnsiString& a, const AnsiString& b);

// The last part of the name the file open as handle has in its directory
// (its long name); false where the system cannot tell it.
bool Of(void* handle, std::wstring& name);

// Whether the handle opened by path is the entry of path's own last part,
// not another file whose short name it is (told by that file's own short
// name). A name the system cannot tell, or another that is not such an
// alias (under wine, a link of the host), counts as that entry for the
// caller's own checks. Where it is an alias, sets other to the long name.
bool IsEntryOf(void* handle, const std::wstring& path, std::wstring& other);

// The reason for refusing name, the short name of the file long.
AnsiString ShortNameReason(const std::wstring& longName);

} // namespace EntryName
