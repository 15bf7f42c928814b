// The Mermaid delta-literal command loop built for SSSE3, whose byte shuffle
// keeps the window of the last 16 output bytes in a register, and the far
// offsets read four at a time with the same shuffle. Chosen at run time;
// without SSSE3 the plain code in MermaidDecoder.cpp runs.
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

std::size_t ReadFarOffsetsWide(const std::uint8_t* in, std::size_t count, std::size_t readable,
                               std::uint32_t limit, std::uint32_t* out, bool& beyond) {
    // Bytes 3k to 3k + 2 of the read into lane k, its top byte zero.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    // Offsets are below 2^24, so the signed compare orders them.
    const __m128i most = _mm_set1_epi32(int(limit));
    __m128i over = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 4 <= count && 3 * i + 16 <= readable; i += 4) {
        const __m128i v =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i)), spread);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
        over = _mm_or_si128(over, _mm_cmpgt_epi32(v, most));
    }
    beyond = _mm_movemask_epi8(over) != 0;
    return i;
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

std::size_t ReadFarOffsetsWide(const std::uint8_t*, std::size_t, std::size_t, std::uint32_t, std::uint32_t*,
                               bool& beyond) {
    beyond = false;
    return 0;
}

bool MermaidWindowAvailable() { return false; }

void SetMermaidWindowEnabled(bool) {}

}  // namespace codec::detail

#endif
