// The Mermaid delta-literal command loop built for SSSE3, whose byte shuffle
// keeps the window of the last 16 output bytes in a register. Chosen at run
// time; without SSSE3 the plain loop in MermaidDecoder.cpp runs.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "codec/LzCommon.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>

// Only the loop below is built for SSSE3: the headers above keep their plain
// code, so nothing of this file's instruction set leaks into shared inline
// functions.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif

#include "codec/MermaidLoop.h"

namespace codec::detail {

bool RunMermaidDeltaWindowed(const MermaidTable& t, std::span<const std::uint8_t> lengthBytes,
                             std::uint8_t* out, std::size_t offset, std::size_t length) {
    LengthBytes lengths(lengthBytes);
    return RunMermaidCommands<true, true>(t, lengths, out, offset, length);
}

}  // namespace codec::detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace codec::detail {
namespace {

std::atomic<bool> windowEnabled{true};

}  // namespace

bool MermaidWindowAvailable() {
    static const bool available = __builtin_cpu_supports("ssse3");
    return available && windowEnabled.load(std::memory_order_relaxed);
}

void SetMermaidWindowEnabled(bool enabled) { windowEnabled.store(enabled, std::memory_order_relaxed); }

}  // namespace codec::detail

#else

#include "codec/MermaidLoop.h"

namespace codec::detail {

bool RunMermaidDeltaWindowed(const MermaidTable&, std::span<const std::uint8_t>, std::uint8_t*,
                             std::size_t, std::size_t) {
    return false;
}

bool MermaidWindowAvailable() { return false; }

void SetMermaidWindowEnabled(bool) {}

}  // namespace codec::detail

#endif
