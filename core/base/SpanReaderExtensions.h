// Cursor-style helpers over byte spans: take bytes off the front of a span, or
// write bytes to the front of one, moving it past them. Saved files are built
// with these so that a short buffer fails instead of writing past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace VuVereZaz::TwCoreSpanReaderExtensions {

// A view over the array; empty for none.
std::span<const std::uint8_t> AsReadOnlySpan(const std::vector<std::uint8_t>* array) noexcept;

// The span's first count bytes; the span then starts after them. A count
// beyond the span is an out-of-range failure naming "count".
std::span<const std::uint8_t> ReadAndSlice(std::span<const std::uint8_t>& span, std::size_t count);

// Copies source to the front of destination, which then starts after the
// copied bytes. A destination shorter than source is an argument failure
// naming "destination", and nothing is copied.
void WriteAndSlice(std::span<std::uint8_t>& destination, std::span<const std::uint8_t> source);

}  // namespace VuVereZaz::TwCoreSpanReaderExtensions
