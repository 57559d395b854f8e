#pragma once

#include <functional>
#include <utility>

// Puts a value in place of a seam (a hook or setting that tests replace, such
// as SaveSeam, RunProgressDelay or the message box hook) for a scope, and the
// value it had back however the scope is left.
template <typename T>
class TScopedOverride {
public:
    // Holds value in variable until destroyed.
    TScopedOverride(T& variable, T value)
        : FRestore(
              [&variable, saved = std::exchange(variable, std::move(value))]() mutable { variable = std::move(saved); })
    {
    }
    // The same for a seam set through setter, which returns the value it replaces.
    TScopedOverride(T (*setter)(T), T value)
        : FRestore([setter, saved = setter(std::move(value))]() mutable { setter(std::move(saved)); })
    {
    }
    ~TScopedOverride() { FRestore(); }
    TScopedOverride(const TScopedOverride&) = delete;
    TScopedOverride& operator=(const TScopedOverride&) = delete;

private:
    std::function<void()> FRestore;
};
