#pragma once

#include "engine/RunObserver.h"
#include "text/Exception.h"

#include <chrono>

// How long a run works before its progress box shows. Tests set it to zero.
extern std::chrono::milliseconds RunProgressDelay;

// One run as a window shows it: an observer of the run (its progress box and
// Cancel) that also shows each file's error to the user.
class TRunView : public TRunObserver {
public:
    // Shows e in a modal box and returns once the user has closed it; the time
    // spent there does not count as the run's work.
    virtual void ReportError(const Exception& e) = 0;
};
