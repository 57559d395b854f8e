#pragma once

#include "text/AnsiString.h"

#include <exception>

// The base class of our errors: carries a message that a user can act on.
class Exception : public std::exception {
public:
    // Makes an error whose message is exactly the given text.
    explicit Exception(AnsiString message);

    // The message as given.
    const AnsiString& Message() const noexcept;

    const char* what() const noexcept override;

private:
    AnsiString FMessage;
};
