/*
 * Owns its message, so the pointer from what() lasts as long as the exception.
 */
#include "text/Exception.h"

#include <utility>

Exception::Exception(AnsiString message) : FMessage(std::move(message)) {}

const AnsiString& Exception::Message() const noexcept { return FMessage; }

const char* Exception::what() const noexcept { return FMessage.c_str(); }
