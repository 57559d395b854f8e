#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// One change that the repeated replacement made to a text: what stood at
// [from, to) of the text it was given now stands at [newFrom, newTo) of its
// result. Replacements that overlap or touch, such as one that completes an
// occurrence for the next pass, make one change. Outside its changes the
// result holds the text as it was.
struct TTextChange {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint64_t newFrom = 0;
    std::uint64_t newTo = 0;
    // The text that stood there: valid during the call that tells the change.
    std::string_view old;
};

// Takes the changes of one text in order, each told before the result's
// pieces reach past its start (see TReplaceStream).
using TChangeSink = std::function<void(const TTextChange& change)>;
