#include "text/EncodingScan.h"

#include "text/Unicode.h"

#include <cstring>

TEncodingScan::TEncodingScan(const TLegacyCodec* legacy) : FLegacy(legacy) {}

void TEncodingScan::Feed(std::string_view piece)
{
    while (FState == TState::Start && !piece.empty()) {
        FHead[FHeadSize++] = piece.front();
        piece.remove_prefix(1);
        Decide(false);
    }
    if (FState != TState::Start && !piece.empty()) Scan(piece);
}

// Which byte order mark the first bytes are, once there are enough of them to
// tell (or the bytes end), and the scan of the bytes held meanwhile: a UTF-32
// mark makes the file binary, a UTF-16 one UTF-16 (the UTF-32 LE mark starts
// with the UTF-16 LE one), anything else text. A UTF-32 BE mark starts with a
// NUL, which the text's scan finds.
void TEncodingScan::Decide(bool last)
{
    const auto* const head = reinterpret_cast<const unsigned char*>(FHead);
    const std::size_t size = FHeadSize;
    TState state = TState::Text;
    if (size >= 1 && head[0] == 0xFE) {
        if (size < 2 && !last) return;
        if (size >= 2 && head[1] == 0xFF) state = TState::Utf16Be;
    } else if (size >= 1 && head[0] == 0xFF) {
        if (size < 2 && !last) return;
        if (size >= 2 && head[1] == 0xFE) {
            if (size < 4 && !last && (size < 3 || head[2] == 0)) return;
            state = size >= 4 && head[2] == 0 && head[3] == 0 ? TState::Binary : TState::Utf16Le;
        }
    }
    FState = state;
    switch (state) {
    case TState::Utf16Le:
    case TState::Utf16Be:
        FCarry = TCharacterCarry(state == TState::Utf16Be ? TCharacterCarry::TForm::Utf16Be
                                                          : TCharacterCarry::TForm::Utf16Le);
        Scan(std::string_view(FHead + 2, size - 2));
        break;
    case TState::Text:
        Scan(std::string_view(FHead, size));
        break;
    case TState::Start:
    case TState::Binary:
        break;
    }
}

// Text: a NUL makes it binary; UTF-8 is checked only where a legacy encoding
// would take text that is not. UTF-16: well-formed or binary.
void TEncodingScan::Scan(std::string_view piece)
{
    switch (FState) {
    case TState::Text: {
        if (std::memchr(piece.data(), 0, piece.size())) {
            FState = TState::Binary;
            return;
        }
        if (!FLegacy || !FValidUtf8) return;
        const std::string_view completed = FCarry.Complete(piece);
        FValidUtf8 = IsValidUtf8(completed) && IsValidUtf8(FCarry.Cut(piece));
        return;
    }
    case TState::Utf16Le:
    case TState::Utf16Be: {
        const bool bigEndian = FState == TState::Utf16Be;
        const std::string_view completed = FCarry.Complete(piece);
        if (!Utf16ToUtf8(completed, bigEndian, nullptr) || !Utf16ToUtf8(FCarry.Cut(piece), bigEndian, nullptr))
            FState = TState::Binary;
        return;
    }
    case TState::Start:
    case TState::Binary:
        break;
    }
}

TEncoding TEncodingScan::Finish()
{
    if (FState == TState::Start) Decide(true);
    switch (FState) {
    case TState::Utf16Le:
    case TState::Utf16Be:
        // An odd byte or a high surrogate at the end.
        if (FCarry.Holds()) return {TEncoding::TKind::Binary, nullptr};
        return {FState == TState::Utf16Be ? TEncoding::TKind::Utf16Be : TEncoding::TKind::Utf16Le, nullptr};
    case TState::Text:
        // A sequence that the end cuts short is no UTF-8 either.
        if (FLegacy && (!FValidUtf8 || FCarry.Holds())) return {TEncoding::TKind::Legacy, FLegacy};
        return {};
    case TState::Start:
    case TState::Binary:
        break;
    }
    return {TEncoding::TKind::Binary, nullptr};
}
