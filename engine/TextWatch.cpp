/*
 * Passive defaults, so that a watch overrides only what it follows.
 */
#include "engine/TextWatch.h"

void TTextWatch::Bytes(std::string_view) {}

void TTextWatch::OldText(std::string_view) {}

bool TTextWatch::WantsChanges() const { return false; }

void TTextWatch::Change(const TTextChange&) {}

void TTextWatch::Result(std::string_view) {}

void TTextWatch::NewText(std::string_view) {}

// Returning without a throw accepts the result.
void TTextWatch::Verify(const TFileResult&) {}
