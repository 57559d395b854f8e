#pragma once

#include <utility>

// Puts a value in place of a seam (a hook or setting that tests replace, such
// as SaveSeam or RunProgressDelay) for a scope, and the value it had back
// however the scope is left.
template <typename T>
class TScopedOverride {
public:
    // Holds value in variable until destroyed.
    TScopedOverride(T& variable, T value) : FVariable(variable), FSaved(std::exchange(variable, std::move(value))) {}
    ~TScopedOverride() { FVariable = std::move(FSaved); }
    TScopedOverride(const TScopedOverride&) = delete;
    TScopedOverride& operator=(const TScopedOverride&) = delete;

private:
    T& FVariable;
    T FSaved;
};
