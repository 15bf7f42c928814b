// Runs a callable that must fail and hands back its TwError for inspection.
#pragma once

#include <gtest/gtest.h>

#include "core/base/TwError.h"

namespace twtest {

template <typename F>
VuVereZaz::TwError FailureOf(F&& f) {
    try {
        f();
    } catch (const VuVereZaz::TwError& e) {
        return e;
    }
    ADD_FAILURE() << "expected a failure";
    return VuVereZaz::TwError(VuVereZaz::ErrorKind::Generic, "(no failure)");
}

}  // namespace twtest
