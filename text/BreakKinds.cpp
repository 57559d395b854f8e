#include "text/BreakKinds.h"

#include <cassert>

void TBreakKinds::Replace(std::size_t index, std::size_t count, std::size_t brought)
{
    assert(index + count <= Held());
    FKinds.replace(FFront + index, count, brought, Brought);
}

void TBreakKinds::Drop(std::size_t count)
{
    assert(count <= Held());
    FFront += count;
    FDropped += count;
    // The kinds dropped go once they are as many as those held, and at least
    // a few thousand: a move of each kind now and then, not one per drop.
    if (FFront >= 4096 && FFront >= FKinds.size() / 2) {
        FKinds.erase(0, FFront);
        FFront = 0;
    }
}
