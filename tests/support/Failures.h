// Runs a callable that must (or may) fail and hands back its TwError for inspection.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "core/base/TwError.h"

namespace twtest {

// The failure the call throws; nothing when it returns.
template <typename F>
std::optional<VuVereZaz::TwError> OptionalFailureOf(F&& f) {
    try {
        f();
    } catch (const VuVereZaz::TwError& e) {
        return e;
    }
    return std::nullopt;
}

// The failure the call throws; a test failure when it returns.
template <typename F>
VuVereZaz::TwError FailureOf(F&& f) {
    if (auto failure = OptionalFailureOf(std::forward<F>(f))) return *failure;
    ADD_FAILURE() << "expected a failure";
    return VuVereZaz::TwError(VuVereZaz::ErrorKind::Generic, "(no failure)");
}

// Whether the failure or one of its causes has that kind.
inline bool ChainHas(const VuVereZaz::TwError& error, VuVereZaz::ErrorKind kind) {
    for (const auto* e = &error; e != nullptr; e = e->Inner())
        if (e->Kind() == kind) return true;
    return false;
}

}  // namespace twtest
