/*
 * Moves byte spans along as cursors over memory they do not own. Both cursor functions check the
 * size before changing anything, so after a failure the caller's span still stands where it did.
 */
#include "core/base/SpanReaderExtensions.h"

#include <algorithm>
#include <string>

#include "core/base/TwError.h"

namespace VuVereZaz::TwCoreSpanReaderExtensions {

// The view is valid only until the vector is resized or destroyed.
std::span<const std::uint8_t> AsReadOnlySpan(const std::vector<std::uint8_t>* array) noexcept {
    if (array == nullptr) return {};
    return {array->data(), array->size()};
}

std::span<const std::uint8_t> ReadAndSlice(std::span<const std::uint8_t>& span, std::size_t count) {
    if (count > span.size())
        Throw(ErrorKind::ArgumentOutOfRange,
              "count ('" + std::to_string(count) + "') must be less than or equal to '" +
                  std::to_string(span.size()) + "'.",
              "count");
    // Taken before span moves on. From 5 bytes with count 2, the result is the first two and span
    // keeps the last three; both view the same memory.
    const auto taken = span.first(count);
    span = span.subspan(count);
    return taken;
}

void WriteAndSlice(std::span<std::uint8_t>& destination, std::span<const std::uint8_t> source) {
    if (destination.size() < source.size())
        Throw(ErrorKind::Argument, "Destination is too short.", "destination");
    // The destination must not begin inside source, as std::copy runs forwards. A source of
    // exactly the destination's size leaves it empty.
    std::copy(source.begin(), source.end(), destination.begin());
    destination = destination.subspan(source.size());
}

}  // namespace VuVereZaz::TwCoreSpanReaderExtensions
