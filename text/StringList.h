#pragma once

#include "text/AnsiString.h"

#include <memory>
#include <string_view>

// A list of lines, held as its text: every line followed by CR LF. Any byte
// other than CR and LF is kept as it is, NUL and invalid UTF-8 included.
class TStringList {
public:
    // Empties the list and releases its memory.
    void Clear();

    // Makes the lines of bytes (a whole file's content, as read or mapped)
    // the list's content, as SetText would. Bytes already in the form Text()
    // gives are not copied: the list then refers to them and keeps owner,
    // which must hold them unchanged, until the list is cleared or refilled.
    // Without an owner they are copied.
    void LoadFromBytes(std::string_view bytes, std::shared_ptr<const void> owner);

    // The lines joined, each followed by CR LF (the last one too); empty for an
    // empty list. A list that refers to bytes makes its string of them here.
    const AnsiString& Text() const;

    // The same bytes as Text(), without making a string of bytes the list
    // refers to. Valid until the list changes.
    std::string_view View() const;

    // The joined text as Text() gives it, moved out of the list, which is left
    // empty: spares a copy where the list is refilled afterwards anyway.
    AnsiString TakeText();

    // Replaces the content by the lines of text, split at each CR LF, each lone
    // LF and each lone CR; a final line break adds no empty line.
    void SetText(AnsiString text);

    // SetText for a text in which every CR is followed by an LF and every LF
    // follows a CR, such as what a replacement that keeps line breaks
    // (KeepsLineBreaks) makes of Text(): only a missing final line break is
    // added, without a pass over the text.
    void SetCrLfText(AnsiString text);

    // True when every CR in text is followed by an LF and every LF follows a
    // CR: each line break is CR LF, though the text may lack the final one.
    static bool BreaksAreCrLf(std::string_view text);

    // True when text is in the form that Text() gives, so that loading it
    // keeps it as it is: every break CR LF, and one after the last line.
    static bool IsJoinedText(std::string_view text);

private:
    // Text() is made from the referred bytes only when it is asked for.
    mutable AnsiString FText;
    mutable std::string_view FBorrowed;
    mutable std::shared_ptr<const void> FOwner;
};
