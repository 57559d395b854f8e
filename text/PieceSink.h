#pragma once

#include <functional>
#include <string_view>

// Takes the pieces of a text in order; a piece is valid during the call only.
// The stages of the text layer never hand on an empty piece.
using TPieceSink = std::function<void(std::string_view piece)>;
