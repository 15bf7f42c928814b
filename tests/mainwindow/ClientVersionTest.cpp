/*
 * Checks how the shown client version is made: from the product text, or from the numeric one when
 * the product is blank.
 */
#include "mainwindow/ClientVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(ClientVersion, ProductThenNumericThenNothing) {
    struct Case {
        const char* product;
        const char* numeric;
        const char* expected;
    };
    // A product of only "+4f2a9c1" is not blank, so it gives a bare "v" instead of falling back to
    // 2.50.
    for (const Case& c : {Case{"2.50+4f2a9c1", "2.50.0.0", "v2.50"}, Case{"V3.1", "2.50.0.0", "V3.1"},
                          Case{"v1.2.3", "", "v1.2.3"}, Case{"   ", "2.50.0.0", "v2.50"}, Case{"", "", "v0.0"},
                          Case{"+4f2a9c1", "2.50.0.0", "v"}, Case{" 2.7 +dirty", "", "v2.7"}}) {
        SCOPED_TRACE(std::string(c.product) + " / " + c.numeric);
        EXPECT_EQ(tw::ResolveClientVersion(c.product, c.numeric), c.expected);
    }
}

TEST(ClientVersion, ThisBuildIsVersionTwoFifty) { EXPECT_EQ(tw::ResolveCurrentClientVersion(), "v2.50"); }

}  // namespace
