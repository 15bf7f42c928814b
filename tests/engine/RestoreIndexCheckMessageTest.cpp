#include <gtest/gtest.h>

#include "core/patchserver/OriginalIndexCheck.h"
#include "engine/ErrorMessages.h"
#include "tests/support/Failures.h"

using namespace VuVereZaz;

namespace {

// A short download fails the bundle-container checks whose phrases mean
// "damaged game files"; refused downloads must read as a download problem.
TEST(RestoreIndexCheckMessage, AGarbageDownloadReadsAsADownloadProblem) {
    const std::vector<std::uint8_t> tooSmall = {1, 2, 3};
    const auto e = twtest::FailureOf([&] { CheckOriginalIndexBytes(tooSmall, OodleCodec::CreateStatic()); });
    EXPECT_NE(e.FullText().find("Bundle data is too small"), std::string::npos) << e.FullText();
    EXPECT_EQ(tw::MainWindowErrors::FormatOperationError(e, 0), tw::MainWindowErrors::DownloadDataProblemMessage(0));
}

}  // namespace
