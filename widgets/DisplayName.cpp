/*
 * Goes through char32_t characters, so QString makes the surrogate pairs where needed.
 */
#include "widgets/DisplayName.h"

#include "text/Printable.h"

QString DisplayName(const AnsiString& bytes)
{
    const std::u32string shown = ShownCharacters(bytes);
    return QString::fromUcs4(shown.data(), static_cast<qsizetype>(shown.size()));
}
