/*
 * Starts empty, so AtSaveStep does nothing until a function is assigned.
 */
#include "files/SaveSeam.h"

std::function<void(TSaveStep step, const AnsiString& name)> SaveSeam;
