#pragma once

#include "platform/AnsiString.h"

// A list of lines, held as its text: every line followed by CR LF. Any byte
// other than CR and LF is kept as it is, NUL and invalid UTF-8 included.
class TStringList {
public:
    // Empties the list and releases its memory.
    void Clear();

    // Makes the lines of the named file the list's content. Throws Exception
    // naming the file when it cannot be opened or read; the list is then empty.
    void LoadFromFile(const AnsiString& fileName);

    // The lines joined, each followed by CR LF (the last one too); empty for an
    // empty list.
    const AnsiString& Text() const;

    // The joined text as Text() gives it, moved out of the list, which is left
    // empty: spares a copy where the list is refilled afterwards anyway.
    AnsiString TakeText();

    // Replaces the content by the lines of text, split at each CR LF, each lone
    // LF and each lone CR; a final line break adds no empty line.
    void SetText(AnsiString text);

    // Writes Text() to the named file, which afterwards holds exactly that, or,
    // after an Exception naming the file, still holds its old bytes (see
    // WriteWholeFile).
    void SaveToFile(const AnsiString& fileName) const;

private:
    AnsiString FText;
};
