// The small helpers beside the tree: span cursors, path expansion and failure factories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/SpanReaderExtensions.h"
#include "core/base/ThrowHelper.h"
#include "core/base/Utils.h"
#include "tests/support/Failures.h"
#include "tests/support/ScopedEnv.h"

using namespace VuVereZaz;
using twtest::FailureOf;
namespace span = VuVereZaz::TwCoreSpanReaderExtensions;

namespace {

TEST(ArchiveTreeHelpersTest, ReadAndSliceTakesBytesOffTheFront) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
    // The cursor is passed by reference and shrinks with each read; the slices and the cursor view
    // the vector without owning it, so the vector must stay alive and unchanged in size.
    std::span<const std::uint8_t> cursor = span::AsReadOnlySpan(&bytes);
    const auto first = span::ReadAndSlice(cursor, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(first.begin(), first.end()), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(cursor.size(), 3u);
    // Reading zero bytes is allowed and leaves the cursor where it is.
    EXPECT_TRUE(span::ReadAndSlice(cursor, 0).empty());
    // Four bytes are asked for with three left. The count is checked before the cursor moves, so
    // the three can still be read afterwards.
    const auto e = FailureOf([&] { span::ReadAndSlice(cursor, 4); });
    EXPECT_EQ(e.Kind(), ErrorKind::ArgumentOutOfRange);
    EXPECT_EQ(e.ParamName(), "count");
    EXPECT_EQ(cursor.size(), 3u);
    const auto last = span::ReadAndSlice(cursor, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(last.begin(), last.end()), (std::vector<std::uint8_t>{3, 4, 5}));
    EXPECT_TRUE(cursor.empty());
    EXPECT_TRUE(span::AsReadOnlySpan(nullptr).empty());
}

TEST(ArchiveTreeHelpersTest, WriteAndSliceRefusesAShortDestinationUntouched) {
    std::vector<std::uint8_t> buffer(5, 0);
    // A view into buffer, so what is written through the cursor can be checked in the vector
    // itself.
    std::span<std::uint8_t> cursor(buffer);
    const std::vector<std::uint8_t> head = {7, 8};
    span::WriteAndSlice(cursor, head);
    EXPECT_EQ(cursor.size(), 3u);
    const std::vector<std::uint8_t> tooLong = {1, 2, 3, 4};
    // Four bytes do not fit into the remaining three. The size is checked before copying, so
    // neither a partial write nor a moved cursor is left behind.
    const auto e = FailureOf([&] { span::WriteAndSlice(cursor, tooLong); });
    EXPECT_EQ(e.Kind(), ErrorKind::Argument);
    EXPECT_EQ(e.ParamName(), "destination");
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{7, 8, 0, 0, 0}));
    EXPECT_EQ(cursor.size(), 3u);
    // Exactly fills the rest, 2 + 3 = 5 bytes, which shows that an exact fit is accepted.
    span::WriteAndSlice(cursor, std::vector<std::uint8_t>{9, 9, 9});
    EXPECT_TRUE(cursor.empty());
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{7, 8, 9, 9, 9}));
}

TEST(ArchiveTreeHelpersTest, ExpandPathUnquotesAndExpandsKnownVariables) {
    twtest::ScopedEnv env;
    // The second name is removed so that a value from the surrounding environment cannot change
    // the expected results.
    env.Set("TW_TEST_GAME", "/games/poe").Unset("TW_TEST_UNSET");
    // Quotes are stripped at both ends, however many and even when unpaired, but kept inside the
    // text. An unknown name stays as written, and its closing percent sign may open the next one:
    // in %TW_TEST_UNSET%TW_TEST_GAME% the first name is left as %TW_TEST_UNSET and %TW_TEST_GAME%
    // then becomes /games/poe. A lone or doubled percent sign names nothing and stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/games/poe/Content.ggpk", "/games/poe/Content.ggpk"},
        {"\"/games/poe/Content.ggpk\"", "/games/poe/Content.ggpk"},
        {"\"\"/a b/c\"\"", "/a b/c"},
        {"/a/b\"", "/a/b"},
        {"\"", ""},
        {"", ""},
        {"a\"b", "a\"b"},
        {"%TW_TEST_GAME%/Content.ggpk", "/games/poe/Content.ggpk"},
        {"\"%TW_TEST_GAME%\"", "/games/poe"},
        {"%TW_TEST_UNSET%/x", "%TW_TEST_UNSET%/x"},
        {"%TW_TEST_UNSET%TW_TEST_GAME%", "%TW_TEST_UNSET/games/poe"},
        {"100%", "100%"},
        {"%%", "%%"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Utils::ExpandPath(in), out) << in;
}

TEST(ArchiveTreeHelpersTest, ThrowHelperUsesTheStandardTextsOfEachKind) {
    // Pairs each thrower with the kind and the text it must use when it is called with an empty
    // message.
    const std::vector<std::pair<void (*)(std::string), std::pair<ErrorKind, std::string>>> cases = {
        {ThrowHelper::ThrowInvalidOperation,
         {ErrorKind::InvalidOperation, "Operation is not valid due to the current state of the object."}},
        {ThrowHelper::ThrowNotSupported, {ErrorKind::NotSupported, "Specified method is not supported."}},
        {ThrowHelper::ThrowPlatformNotSupported,
         {ErrorKind::NotSupported, "Operation is not supported on this platform."}},
        {ThrowHelper::ThrowInvalidData, {ErrorKind::InvalidData, "Found invalid data while decoding."}},
        {ThrowHelper::ThrowUnauthorizedAccess,
         {ErrorKind::UnauthorizedAccess, "Attempted to perform an unauthorized operation."}},
        {ThrowHelper::ThrowDirectoryNotFound,
         {ErrorKind::DirectoryNotFound, "Attempted to access a path that is not on the disk."}},
    };
    for (const auto& [throwerBinding, expected] : cases) {
        const auto thrower = throwerBinding;  // a binding cannot be captured in C++20
        // The braces make an empty string, which selects the standard text; a text of the caller's
        // own replaces it entirely, as the last check in the loop shows.
        const auto standard = FailureOf([&] { thrower({}); });
        EXPECT_EQ(standard.Kind(), expected.first);
        EXPECT_EQ(standard.Message(), expected.second);
        EXPECT_EQ(FailureOf([&] { thrower("own text"); }).Message(), "own text");
    }
    EXPECT_EQ(ThrowHelper::Create(ErrorKind::IO).Message(), "Exception of type 'IOException' was thrown.");
    const auto range = ThrowHelper::CreateArgumentOutOfRange("count", -3);
    EXPECT_EQ(range.Kind(), ErrorKind::ArgumentOutOfRange);
    EXPECT_EQ(range.ParamName(), "count");
    // The offending value is appended to the standard text, so -3 can be read from the message
    // alone.
    EXPECT_EQ(range.Message(), "Specified argument was out of the range of valid values. Actual value was -3.");

    // A rethrow hands on the very failure object that was caught.
    const TwError* first = nullptr;
    try {
        try {
            ThrowHelper::ThrowInvalidData("bad tag");
        } catch (const TwError& e) {
            // Only the address is kept, to be compared later and never read through.
            first = &e;
            // Must run inside the handler, because std::current_exception returns null when no
            // exception is being handled.
            ThrowHelper::Rethrow(std::current_exception());
        }
    } catch (const TwError& again) {
        // Equal addresses mean that no copy was made on the way, so whatever the failure carried
        // is still there.
        EXPECT_EQ(&again, first);
        EXPECT_EQ(again.Message(), "bad tag");
    }
}

}  // namespace
