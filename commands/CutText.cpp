/*
 * Bytes fill the head first and then go to a tail that drops its oldest, while FSize counts them
 * all; Text compares that count with what is held to choose between joining the two and cutting.
 */
#include "commands/CutText.h"

#include "text/SysUtils.h"

namespace {

const char Ellipsis[] = "\xE2\x80\xA6";

} // namespace

TCutText::TCutText(std::size_t head, std::size_t tail) : FHeadRoom(head), FTailRoom(tail) {}

void TCutText::Add(std::string_view piece)
{
    if (FHead.size() < FHeadRoom) {
        const std::size_t taken = std::min(piece.size(), FHeadRoom - FHead.size());
        FHead.append(piece.substr(0, taken));
        piece.remove_prefix(taken);
        FSize += taken;
    }
    if (piece.empty()) return;
    // Holds once per text, for the first byte past the full head, which Text needs to see whether
    // the head splits a character.
    if (FSize == FHead.size()) FAfterHead = piece[0];
    FSize += piece.size();
    FTail.append(piece);
    // Held up to twice the room, so that the tail moves now and then only.
    if (FTail.size() > 2 * FTailRoom) FTail.erase(0, FTail.size() - FTailRoom);
}

AnsiString TCutText::Text() const
{
    // With rooms of 4 and 4, ten bytes leave 6 in the tail: none dropped yet, but the text is
    // still cut.
    if (FHead.size() + FTail.size() == FSize && FTail.size() <= FTailRoom) return FHead + FTail;
    // The start up to a whole character, the end from one.
    std::size_t head = FHead.size();
    auto trailAt = [&](std::size_t at) {
        return IsTrailByte(static_cast<unsigned char>(at < FHead.size() ? FHead[at] : FAfterHead));
    };
    while (head > 0 && trailAt(head)) --head;
    std::size_t tail = FTail.size() > FTailRoom ? FTail.size() - FTailRoom : 0;
    while (tail < FTail.size() && IsTrailByte(static_cast<unsigned char>(FTail[tail]))) ++tail;
    return FHead.substr(0, head) + Ellipsis + FTail.substr(tail);
}

void TCutText::Clear()
{
    FHead.clear();
    FTail.clear();
    FSize = 0;
    FAfterHead = 0;
}
