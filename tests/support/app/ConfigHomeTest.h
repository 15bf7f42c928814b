// A window test with the test application and a configuration folder of its
// own (XDG_CONFIG_HOME), so that suites running in parallel never share one.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/support/ScopedEnv.h"
#include "tests/support/app/ShellTestApp.h"

namespace tw::test {

class ConfigHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(home_.isValid());
        env_.Set("XDG_CONFIG_HOME", home_.path().toStdString());
    }

    QTemporaryDir home_;
    twtest::ScopedEnv env_;
};

}  // namespace tw::test
