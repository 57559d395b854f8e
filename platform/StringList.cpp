#include "platform/StringList.h"

#include "platform/FileIO.h"

#include <cstring>
#include <utility>

namespace {

// text with every line break as CR LF and a CR LF after the last line. Text
// that is already in that form is handed back without a copy.
AnsiString NormaliseLineBreaks(AnsiString text)
{
    if (text.empty()) return text;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    std::size_t loneBreaks = 0;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', end - p))); ++p)
        if (p + 1 == end || p[1] != '\n') ++loneBreaks;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
        if (p == begin || p[-1] != '\r') ++loneBreaks;
    const char last = text.back();
    const bool endsWithBreak = last == '\r' || last == '\n';
    if (loneBreaks == 0 && endsWithBreak) return text;

    AnsiString result;
    result.reserve(text.size() + loneBreaks + (endsWithBreak ? 0 : 2));
    for (const char* p = begin; p != end; ++p) {
        if (*p == '\r') {
            result += "\r\n";
            if (p + 1 != end && p[1] == '\n') ++p;
        } else if (*p == '\n') {
            result += "\r\n";
        } else {
            const char* stop = p;
            while (stop != end && *stop != '\r' && *stop != '\n') ++stop;
            result.append(p, stop);
            p = stop - 1;
        }
    }
    if (!endsWithBreak) result += "\r\n";
    return result;
}

} // namespace

void TStringList::Clear() { AnsiString().swap(FText); }

void TStringList::LoadFromFile(const AnsiString& fileName)
{
    Clear();
    FText = NormaliseLineBreaks(ReadWholeFile(fileName));
}

const AnsiString& TStringList::Text() const { return FText; }

void TStringList::SetText(AnsiString text) { FText = NormaliseLineBreaks(std::move(text)); }

void TStringList::SaveToFile(const AnsiString& fileName) const { WriteWholeFile(fileName, FText); }
