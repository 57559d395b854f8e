/*
 * Defaults that let an observer override only what it needs, and let UndoRun use a plain
 * TRunObserver where it is given none.
 */
#include "engine/RunObserver.h"

bool TRunObserver::StopRequested(std::size_t) { return false; }

void TRunObserver::FileStarting(std::size_t, std::size_t) {}

void TRunObserver::EntryRead(std::size_t, const AnsiString&) {}

void TRunObserver::FileProgress(std::size_t, std::uint64_t, std::uint64_t) {}

void TRunObserver::WritingToDisk() {}

void TRunObserver::FileDone(std::size_t, const TFileResult&) {}

TTextWatch* TRunObserver::WatchText(std::size_t) { return nullptr; }
