/*
 * Reads a list of file names and matches it against a directory's listing. ReadNames takes the
 * whole input into memory before splitting it; Restricted then divides the names into those listed
 * and those missing.
 */
#include "FilesFrom.h"

#include "text/Exception.h"
#include "text/FileError.h"

#include <cerrno>
#include <cstdio>
#include <set>
#if defined(_WIN32)
#include "text/win32/Utf16.h"

#include <fcntl.h>
#include <io.h>
#endif

namespace {

// The whole of stream; errno tells why where it returns false.
bool ReadAll(std::FILE* stream, AnsiString& text)
{
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) text.append(buffer, n);
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    return !std::ferror(stream);
}

} // namespace

std::vector<AnsiString> ReadNames(const AnsiString& file, bool nul)
{
    AnsiString text;
    // Cleared so that a failed read cannot be blamed on an older error.
    errno = 0;
    if (file == "-") {
#if defined(_WIN32)
        ::_setmode(::_fileno(stdin), _O_BINARY);
#endif
        if (!ReadAll(stdin, text)) throw Exception(FileError("Cannot read", "(standard input)", errno));
    } else {
#if defined(_WIN32)
        std::wstring wide;
        std::FILE* stream = ToUtf16(file, wide) ? ::_wfopen(wide.c_str(), L"rb") : nullptr;
#else
        std::FILE* stream = std::fopen(file.c_str(), "rb");
#endif
        if (!stream) throw Exception(FileError("Cannot open", file, errno));
        const bool read = ReadAll(stream, text);
        // Saved first, because fclose may change errno.
        const int error = errno;
        std::fclose(stream);
        if (!read) throw Exception(FileError("Cannot read", file, error));
    }
    std::vector<AnsiString> names;
    const char separator = nul ? '\0' : '\n';
    // The last piece needs no separator after it: "a\n\nb" gives a and b, and an empty text gives
    // no names.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(separator, start);
        if (end == AnsiString::npos) end = text.size();
        AnsiString name = text.substr(start, end - start);
        // Taken off before the check for empty names, so that a line holding only a CR is dropped
        // as well. With nul a CR belongs to the name.
        if (!nul && !name.empty() && name.back() == '\r') name.pop_back();
        if (!name.empty()) names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

std::vector<AnsiString> Restricted(const std::vector<AnsiString>& listed, const std::vector<AnsiString>& names,
                                   std::vector<AnsiString>& missing)
{
    // The sets serve only for lookups; the loops run over the vectors and so keep their order.
    // Listed a, b, c with names c, x, a, x keeps a, c and reports x once.
    const std::set<AnsiString> wanted(names.begin(), names.end());
    const std::set<AnsiString> there(listed.begin(), listed.end());
    std::set<AnsiString> told;
    for (const AnsiString& name : names)
        if (!there.count(name) && told.insert(name).second) missing.push_back(name);
    std::vector<AnsiString> kept;
    for (const AnsiString& name : listed)
        if (wanted.count(name)) kept.push_back(name);
    return kept;
}
