#pragma once

#include <string>
#include <string_view>
#include <vector>

// The ways of cutting a text into pieces that the streaming stages are tested
// with, so that every edge of a case lands on a piece boundary: every cutting
// of a short text; for a longer one every cut at one or two places; and for
// any text pieces of 1, 2 and 3 bytes, and of 1 byte with empty pieces
// between them (views of no text at all). The other pieces are views of text.
std::vector<std::vector<std::string_view>> Cuttings(std::string_view text);

// A cutting as the test output shows it: the pieces' lengths ("2+1+3").
std::string Shown(const std::vector<std::string_view>& pieces);
