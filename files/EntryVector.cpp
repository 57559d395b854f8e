/*
 * Keeps its own vector of names; Strings returns copies and throws std::out_of_range for an index
 * past the end.
 */
#include "files/EntryVector.h"

#include <utility>

TEntryVector::TEntryVector(std::vector<AnsiString> names) : FNames(std::move(names)) {}

std::size_t TEntryVector::Count() const { return FNames.size(); }

AnsiString TEntryVector::Strings(std::size_t index) const { return FNames.at(index); }

std::vector<AnsiString>& TEntryVector::Names() { return FNames; }
