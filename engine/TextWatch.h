#pragma once

#include "engine/FileResult.h"
#include "engine/TextChange.h"

#include <string_view>

// What follows one file's rewrite as a run makes it (a preview, a diff):
// told, in order, the file's bytes as the rewrite reads them, its text before
// and after, and each change; asked, once the file is read whole and its new
// content made, whether the file may be handed on to be saved. Calls come
// from the run's thread while the file is in hand; the defaults do nothing.
class TTextWatch {
public:
    virtual ~TTextWatch() = default;

    // The next piece of the file's bytes, all of them read once.
    virtual void Bytes(std::string_view piece);

    // The next piece of the file's text as read (decoded, for UTF-16 and
    // legacy text, to UTF-8), its line ends as the file has them.
    virtual void OldText(std::string_view text);

    // Whether it is to be told the changes (Change): keeping them costs the
    // passes a copy of the text they are fed. False by default.
    virtual bool WantsChanges() const;

    // A change the passes made (see TTextChange), positions in the text the
    // passes search (its lines joined with CR LF, or its breaks as the file
    // has them, or folded to LF, where line ends are kept) and in their
    // result; told before Result reaches past its start.
    virtual void Change(const TTextChange& change);

    // The next piece of the passes' result: the text they search with its
    // changes.
    virtual void Result(std::string_view text);

    // The next piece of the new text as it goes to be encoded into the file.
    virtual void NewText(std::string_view text);

    // The file is read whole and its new content made as result says:
    // throws Exception to refuse it, which leaves the file and its backup's
    // name as they are and fails the file with that message.
    virtual void Verify(const TFileResult& result);
};
