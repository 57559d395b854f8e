#pragma once

#include "text/AnsiString.h"

#include <functional>
#include <string>
#include <vector>

class TTemporaryFile;

// What a rewrite keeps of a file beyond its bytes, attributes and access
// list, which a move of new content over its name would drop: its named
// streams (the mark of where it came from, any user's stream), its NTFS
// compression, its EFS encryption (the temporary is made encrypted where the
// file is; see TTemporaryFile) and its owner. What cannot be kept refuses
// the save, with the reason.
namespace FileTraits {

// The system's calls that keeping goes through: tests give their results
// where wine has none of these (it keeps no streams, compression,
// encryption or owners of files).
struct TCalls {
    // The names of the named streams of the file open as handle (":name:$DATA").
    std::function<bool(void* handle, std::vector<std::wstring>& names)> streams;
    // Copies the stream at from to the path to; the Win32 error, 0 on success.
    std::function<unsigned long(const std::wstring& from, const std::wstring& to)> copyStream;
    // Compresses the file open as handle; the Win32 error, 0 on success.
    std::function<unsigned long(void* handle)> compress;
    // Whether the file open as handle is encrypted.
    std::function<bool(void* handle)> encrypted;
    // Gives to the owner of from, where it is another; the Win32 error, 0
    // on success.
    std::function<unsigned long(void* from, void* to)> owner;
};

// The system's own calls.
TCalls SystemCalls();

// The calls in use; the system's unless a test replaced them.
extern TCalls Calls;

// Gives temporary what the file open as from (with attributes as read) has
// besides its bytes; throws an Exception naming shown with what could not
// be kept.
void Keep(void* from, unsigned long attributes, TTemporaryFile& temporary, const AnsiString& shown);

} // namespace FileTraits
