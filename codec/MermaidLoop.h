// The Mermaid and Selkie command loop, shared by MermaidDecoder.cpp and
// MermaidWindowed.cpp, which builds it once more for SSSE3 (the delta-literal
// loop that keeps the last 16 output bytes in a register). Everything but the
// table and the entry points has internal linkage, so the two builds of the
// loop never merge.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "codec/LzCommon.h"

#if defined(__x86_64__) || defined(__i386__)
#define TW_MERMAID_WINDOW 1
#include <tmmintrin.h>
#endif

namespace codec::detail {

struct MermaidTable {
    const std::uint8_t* literals;
    std::size_t literalCount;
    const std::uint8_t* commands;
    std::size_t commandCount;
    std::size_t secondHalfCommand;  // index of the first command of the second half
    const std::uint8_t* nearOffsets;  // little-endian u16 values
    std::size_t nearCount;
    const std::uint32_t* far[2];
    std::size_t farCount[2];
};

// Runs a delta-literal sub-chunk's commands with the window loop; only where
// MermaidWindowAvailable() says the processor has SSSE3.
bool RunMermaidDeltaWindowed(const MermaidTable& t, std::span<const std::uint8_t> lengthBytes,
                             std::uint8_t* out, std::size_t offset, std::size_t length);
bool MermaidWindowAvailable();
// The first of `count` 3-byte far offsets at `in` (which has `readable`
// bytes), four from each 16-byte read while the read lies inside: into out
// (which has room for count), `beyond` set if one is above `limit` (below
// 2^31). Returns how many it read; only where MermaidWindowAvailable().
std::size_t ReadFarOffsetsWide(const std::uint8_t* in, std::size_t count, std::size_t readable,
                               std::uint32_t limit, std::uint32_t* out, bool& beyond);

namespace {

constexpr std::size_t kHalfSize = 0x10000;
// A short token writes at most 7 literals and 15 match bytes.
constexpr std::size_t kShortTokenRoom = 7 + 16;

inline std::uint32_t LoadLE16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}


// The length bytes that extend the long tokens.
class LengthBytes {
public:
    explicit LengthBytes(std::span<const std::uint8_t> bytes)
        : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool Read(std::size_t& v) {
        if (p_ == end_) return false;
        v = *p_++;
        if (v > 251) {
            if (end_ - p_ < 2) return false;
            v += 4 * std::size_t(LoadLE16(p_));
            p_ += 2;
        }
        return true;
    }
    bool AtEnd() const { return p_ == end_; }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

struct MermaidState {
    const std::uint8_t* lit;
    const std::uint8_t* litEnd;
    const std::uint8_t* near;
    const std::uint8_t* nearEnd;
    std::size_t recent;  // distance of the last match
};

template <bool kDeltaLiterals>
inline void PutLiterals(std::uint8_t* dst, const std::uint8_t* end, const std::uint8_t* lit,
                        std::size_t len, std::size_t recent) {
    if constexpr (kDeltaLiterals) {
        AddLiterals(dst, end, lit, len, recent);
    } else {
        CopyLiterals(dst, end, lit, len);
    }
}

// A short or far token takes at most 7 literals, one near or far offset and
// 28 output bytes, and its wide copies write at most 32 bytes from where the
// token starts.
constexpr std::size_t kMostLiteralsPerToken = 7;
constexpr std::size_t kMostOutputPerToken = 28;
constexpr std::size_t kMostReachPerToken = 32;
// Below this many tokens of proven room the checked loop takes over.
constexpr std::size_t kLeastFastTokens = 16;
// With few literals left, how many tokens' literals a stretch counts.
constexpr std::size_t kMostCountedTokens = 64;
// How many far tokens ahead a far match's source is fetched (below kLzSlack).
constexpr std::size_t kFarPrefetchAhead = 8;
static_assert(kFarPrefetchAhead < kLzSlack);

// The unchecked copy of a short match at d < 16. Byte by byte: the sources
// were stored a moment ago by wider stores, and a byte load is served from
// such a store where an 8-byte load across two of them waits for both.
inline void CopyShortDistance(std::uint8_t* dst, std::size_t d, std::size_t len) {
    const std::uint8_t* src = dst - d;
    for (std::size_t i = 0; i < len; ++i) dst[i] = src[i];
}

// The fast loop's long matches: xml's are mostly 29 to 127 bytes.
constexpr std::size_t kLongMatchHead = 128;

#ifdef TW_MERMAID_WINDOW
// The delta-literal window: the 16 output bytes before dst in one register, so
// tokens at distances 8 to 16 (vertex and pixel strides) take their sources
// from it instead of loading bytes the last token has only just stored.
struct WindowMasks {
    // pattern[d - 8]: the bytes from d back, repeating every d bytes.
    alignas(16) std::uint8_t pattern[9][16];
    // The window after k more bytes: keep[k] picks from the old window,
    // place[k] from the new bytes (0x80 gives a zero).
    alignas(16) std::uint8_t keep[16][16];
    alignas(16) std::uint8_t place[16][16];
    // after[d - 8][k]: the window after k bytes repeating from d back, taken
    // from the old window in one shuffle (the new bytes through pattern).
    alignas(16) std::uint8_t after[9][16][16];
};

constexpr WindowMasks MakeWindowMasks() {
    WindowMasks m{};
    for (int d = 8; d <= 16; ++d) {
        for (int i = 0; i < 16; ++i) m.pattern[d - 8][i] = std::uint8_t(16 - d + i % d);
    }
    for (int k = 0; k < 16; ++k) {
        for (int j = 0; j < 16; ++j) {
            m.keep[k][j] = j + k < 16 ? std::uint8_t(j + k) : 0x80;
            m.place[k][j] = j + k < 16 ? 0x80 : std::uint8_t(j + k - 16);
            for (int d = 8; d <= 16; ++d) {
                m.after[d - 8][k][j] = j + k < 16 ? std::uint8_t(j + k) : m.pattern[d - 8][j + k - 16];
            }
        }
    }
    return m;
}

inline constexpr WindowMasks kWindowMasks = MakeWindowMasks();

inline __m128i LoadMask(const std::uint8_t* row) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(row));
}

// 16 bytes from d back (8 <= d <= 16); where d < 16 they repeat every d bytes,
// as an overlapping match does.
[[gnu::target("ssse3")]] [[gnu::always_inline]] inline __m128i WindowFrom(__m128i window,
                                                                         std::size_t d) {
    return _mm_shuffle_epi8(window, LoadMask(kWindowMasks.pattern[d - 8]));
}

// The window after k more bytes (k < 16) that repeat the window from d back
// (8 <= d <= 16): one shuffle of the old window, where shuffling the new
// bytes out of it and merging them in would put three more vector steps on
// the window's chain (two cycles each on some processors). Literals add their
// own bytes onto it, placed by PlacedAfter.
[[gnu::target("ssse3")]] [[gnu::always_inline]] inline __m128i WindowAfterRepeat(__m128i window,
                                                                                std::size_t d,
                                                                                std::size_t k) {
    return _mm_shuffle_epi8(window, LoadMask(kWindowMasks.after[d - 8][k]));
}
// `bytes`' first k lanes in the window's last k lanes, the rest zero.
[[gnu::target("ssse3")]] [[gnu::always_inline]] inline __m128i PlacedAfter(__m128i bytes,
                                                                          std::size_t k) {
    return _mm_shuffle_epi8(bytes, LoadMask(kWindowMasks.place[k]));
}

// The window after the first k bytes of `bytes` (k < 16) were written at dst.
[[gnu::target("ssse3")]] [[gnu::always_inline]] inline __m128i WindowAfter(__m128i window,
                                                                          __m128i bytes,
                                                                          std::size_t k) {
    return _mm_or_si128(_mm_shuffle_epi8(window, LoadMask(kWindowMasks.keep[k])),
                        _mm_shuffle_epi8(bytes, LoadMask(kWindowMasks.place[k])));
}
#endif

// Runs the tokens of [cmd, cmdEnd) for as long as a stretch of at least
// kLeastFastTokens of them provably stays inside the literals and the half:
// the stretch's length is the least of the commands, literals and output
// left, each divided by what one token can take (with few literals left, the
// tokens whose literals provably fit), so the tokens in it test
// only their offsets (one predictable test each). A long token is tested in
// full and ends the stretch. Returns false on an invalid distance or long token;
// `cmd` is where the checked loop goes on.
template <bool kDeltaLiterals, bool kWindow>
[[gnu::always_inline]] inline bool RunMermaidFast(MermaidState& st, LengthBytes& lengths,
                                                  const std::uint8_t*& cmdRef,
                                                  const std::uint8_t* cmdEnd,
                                                  const std::uint32_t*& farRef,
                                                  const std::uint32_t* farEnd, std::uint8_t* out,
                                                  std::uint8_t*& dstRef, std::uint8_t* dstHalfEnd,
                                                  const std::uint8_t* halfBegin,
                                                  const std::uint8_t*& litRef,
                                                  const std::uint8_t*& nearRef,
                                                  std::size_t& recentRef) {
    const std::uint8_t* cmd = cmdRef;
    const std::uint32_t* far = farRef;
    std::uint8_t* dst = dstRef;
    const std::uint8_t* lit = litRef;
    const std::uint8_t* near = nearRef;
    std::size_t recent = recentRef;
    const std::uint8_t* const litEnd = st.litEnd;
    const std::uint8_t* const nearEnd = st.nearEnd;
    bool ok = true;

    for (;;) {
        const std::size_t outLeft = std::size_t(dstHalfEnd - dst);
        if (outLeft < kMostReachPerToken) break;
        std::size_t n = std::size_t(cmdEnd - cmd);
        // n tokens consume at most 28n bytes and write at most 28(n - 1) + 32.
        n = std::min(n, (outLeft - (kMostReachPerToken - kMostOutputPerToken)) / kMostOutputPerToken);
        const std::size_t litLeft = std::size_t(litEnd - lit);
        if (litLeft / kMostLiteralsPerToken >= kLeastFastTokens) {
            n = std::min(n, litLeft / kMostLiteralsPerToken);
        } else if (n >= kLeastFastTokens) {
            // Few literals left: count what the next tokens take rather than
            // the most a token may. A short token takes its 0-7 literals, a far
            // token none; a long token ends the stretch and tests its own.
            std::size_t m = 0, used = 0;
            n = std::min(n, kMostCountedTokens);
            for (; m < n; ++m) {
                const std::uint32_t c = cmd[m];
                if (c <= 2) {
                    ++m;
                    break;
                }
                const std::size_t take = c >= 24 ? (c & 7) : 0;
                if (used + take > litLeft) break;
                used += take;
            }
            n = m;
        }
        if (n < kLeastFastTokens) break;
        const std::uint8_t* const stretchEnd = cmd + n;
        // Deep stretches have a near offset for every token and lie over
        // 64 KiB into the stream, so no token tests the near offsets' end and
        // a distance needs only to be nonzero.
        auto stretch = [&]<bool kDeep>() {
            // A short token's offset: the next near one or the last. The next
            // near offset is read whether or not the token takes it: `near` is
            // at most nearEnd, and two readable bytes follow there (the
            // far-offset counts in the source, or scratch slack).
            auto takeOffset = [&](std::uint32_t c) {
                const std::size_t next = LoadLE16(near);
                const std::size_t takes = std::size_t((c >> 7) & 1) - 1;  // all ones: a new offset
                if constexpr (!kDeep) {
                    if ((near == nearEnd) & (takes != 0)) [[unlikely]] return false;
                }
                recent = (recent & ~takes) | (next & takes);
                near += 2 & takes;
                if constexpr (kDeep) {
                    // A near offset is below 65,536, nearer than the stream
                    // start; far and earlier distances were tested when taken.
                    return recent != 0;
                } else {
                    return recent - 1 < std::size_t(dst - out);
                }
            };
#ifdef TW_MERMAID_WINDOW
            // Short delta-literal tokens from c on while the distance stays 8
            // or more. Their sources at distances 8 to 16 are in the window;
            // farther ones are loaded, and the window goes on with what they
            // wrote, so a token coming back to a short distance needs no reload.
            // Each stays inside the stretch's proven room: its 16-byte literal
            // store reaches 16 bytes from where it starts, its 16-byte match
            // store 7 + 16. A load at a distance above 16 reads 16 bytes that
            // all lie before dst (the distance was tested when taken).
            auto windowed = [&](std::uint32_t c) {
                // dst - out >= 16: tested by the caller, or the stretch is deep.
                __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst - 16));
                // At most 7 literals at 8 <= recent: every byte they add is in
                // the window or before dst.
                auto addLiterals = [&](__m128i back) {
                    const std::size_t litLen = c & 7;
                    const __m128i sum =
                        _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lit)), back);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), sum);
                    window = WindowAfter(window, sum, litLen);
                    dst += litLen;
                    lit += litLen;
                };
                auto putMatch = [&](__m128i match) {
                    const std::size_t matchLen = (c >> 3) & 15;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), match);
                    window = WindowAfter(window, match, matchLen);
                    dst += matchLen;
                };
                // At 8 <= recent <= 16 the window's chain runs through one
                // shuffle a copy (and an add for literals); the stored bytes
                // branch off it.
                auto addLiteralsFromWindow = [&] {
                    const std::size_t litLen = c & 7;
                    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lit));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                                     _mm_add_epi8(bytes, WindowFrom(window, recent)));
                    window = _mm_add_epi8(WindowAfterRepeat(window, recent, litLen), PlacedAfter(bytes, litLen));
                    dst += litLen;
                    lit += litLen;
                };
                auto putMatchFromWindow = [&] {
                    const std::size_t matchLen = (c >> 3) & 15;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), WindowFrom(window, recent));
                    window = WindowAfterRepeat(window, recent, matchLen);
                    dst += matchLen;
                };
                auto nextToken = [&] {
                    if (cmd == stretchEnd) return false;
                    c = *cmd;
                    if (c < 24) return false;
                    ++cmd;
                    return true;
                };
                auto loadBack = [&] { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst - recent)); };
                for (;;) {
                    // One loop per side of 16, each testing its distance once a
                    // token: the literals take the distance the loop is on.
                    if (recent <= 16) {
                        for (;;) {
                            addLiteralsFromWindow();
                            if (!takeOffset(c)) [[unlikely]] return false;
                            if (recent - 8 > 8) break;
                            putMatchFromWindow();
                            if (!nextToken()) return true;
                        }
                    } else {
                        for (;;) {
                            addLiterals(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst - recent)));
                            if (!takeOffset(c)) [[unlikely]] return false;
                            if (recent <= 16) break;
                            putMatch(loadBack());
                            if (!nextToken()) return true;
                        }
                    }
                    // The match's distance lies on the other side of 16.
                    if (recent > 16) {
                        putMatch(loadBack());
                    } else if (recent >= 8) {
                        putMatchFromWindow();
                    } else {
                        // Below 8 the literals would add bytes they write: the window ends.
                        const std::size_t matchLen = (c >> 3) & 15;
                        CopyShortDistance(dst, recent, matchLen);
                        dst += matchLen;
                        return true;
                    }
                    if (!nextToken()) return true;
                }
            };
#endif
            do {
                const std::uint32_t c = *cmd++;
                if (c >= 24) [[likely]] {
#ifdef TW_MERMAID_WINDOW
                    if constexpr (kWindow) {
                        if (recent >= 8 && (kDeep || std::size_t(dst - out) >= 16)) {
                            if (!windowed(c)) [[unlikely]] {
                                ok = false;
                                break;
                            }
                            continue;
                        }
                    }
#endif
                    const std::size_t litLen = c & 7;
                    const std::size_t matchLen = (c >> 3) & 15;
                    if constexpr (kDeltaLiterals) {
                        if (recent >= 8) {
                            // At most 7 literals: one 8-byte add.
                            constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
                            constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
                            std::uint64_t a, b;
                            std::memcpy(&a, lit, 8);
                            std::memcpy(&b, dst - recent, 8);
                            const std::uint64_t sum = ((a & kLow) + (b & kLow)) ^ ((a ^ b) & kHigh);
                            std::memcpy(dst, &sum, 8);
                        } else {
                            const std::uint8_t* back = dst - recent;
                            for (std::size_t i = 0; i < litLen; ++i) dst[i] = std::uint8_t(lit[i] + back[i]);
                        }
                    } else {
                        std::memcpy(dst, lit, 16);
                    }
                    dst += litLen;
                    lit += litLen;
                    if (!takeOffset(c)) [[unlikely]] {
                        ok = false;
                        break;
                    }
                    if (recent >= 16) [[likely]] {
                        std::memcpy(dst, dst - recent, 16);
                    } else {
                        CopyShortDistance(dst, recent, matchLen);
                    }
                    dst += matchLen;
                } else if (c > 2) {
                    const std::size_t matchLen = c + 5;
                    if (far == farEnd) [[unlikely]] {
                        ok = false;
                        break;
                    }
                    // The source of the far match 8 far tokens on: far offsets
                    // count back from the half's start, so it is known now. The
                    // far array has kLzSlack readable entries past its end; what
                    // lies there gives a harmless prefetch (an address in an
                    // integer, never a pointer outside the output).
                    __builtin_prefetch(reinterpret_cast<const void*>(
                        reinterpret_cast<std::uintptr_t>(halfBegin) - far[kFarPrefetchAhead]));
                    const std::size_t d = std::size_t(dst - halfBegin) + *far++;
                    if (d == 0) [[unlikely]] {
                        ok = false;
                        break;
                    }
                    if (d >= 16) [[likely]] {
                        const std::uint8_t* src = dst - d;
                        std::memcpy(dst, src, 16);
                        std::memcpy(dst + 16, src + 16, 16);
                    } else {
                        CopyMatch(dst, dstHalfEnd, d, matchLen);
                    }
                    dst += matchLen;
                    recent = d;
                } else {
                    // Long tokens: tested in full, and the stretch ends.
                    std::size_t extra = 0;
                    if (!lengths.Read(extra)) {
                        ok = false;
                        break;
                    }
                    if (c == 0) {
                        const std::size_t litLen = 64 + extra;
                        if (litLen > std::size_t(litEnd - lit) || litLen > std::size_t(dstHalfEnd - dst)) {
                            ok = false;
                            break;
                        }
                        PutLiterals<kDeltaLiterals>(dst, dstHalfEnd, lit, litLen, recent);
                        dst += litLen;
                        lit += litLen;
                        break;
                    }
                    std::size_t d;
                    std::size_t matchLen;
                    if (c == 1) {
                        matchLen = 91 + extra;
                        if (near == nearEnd) {
                            ok = false;
                            break;
                        }
                        d = LoadLE16(near);
                        near += 2;
                        if (d - 1 >= std::size_t(dst - out)) {
                            ok = false;
                            break;
                        }
                    } else {
                        matchLen = 29 + extra;
                        if (far == farEnd) {
                            ok = false;
                            break;
                        }
                        d = std::size_t(dst - halfBegin) + *far++;
                        if (d == 0) {
                            ok = false;
                            break;
                        }
                    }
                    if (matchLen > std::size_t(dstHalfEnd - dst)) {
                        ok = false;
                        break;
                    }
                    // The delta-literal loops keep the plain copy: the head
                    // there cost the mesh stream more than it gained.
                    if constexpr (kDeltaLiterals) {
                        CopyMatch(dst, dstHalfEnd, d, matchLen);
                    } else {
                        CopyLongMatch<kLongMatchHead>(dst, dstHalfEnd, d, matchLen);
                    }
                    dst += matchLen;
                    recent = d;
                    break;
                }
            } while (cmd != stretchEnd);
        };
        if (std::size_t(nearEnd - near) / 2 >= n && std::size_t(dst - out) > 0xFFFF)
            stretch.template operator()<true>();
        else
            stretch.template operator()<false>();
        if (!ok) break;
    }
    cmdRef = cmd;
    farRef = far;
    dstRef = dst;
    litRef = lit;
    nearRef = near;
    recentRef = recent;
    return ok;
}

// Decodes out[pos, halfEnd) with the half's commands and far offsets.
// `chunkEnd` bounds the overshoot of the wide copies.
template <bool kDeltaLiterals, bool kWindow>
bool RunMermaidHalf(MermaidState& st, LengthBytes& lengths, const std::uint8_t* cmd,
                    const std::uint8_t* cmdEnd, const std::uint32_t* far,
                    const std::uint32_t* farEnd, std::uint8_t* out, std::size_t halfStart,
                    std::size_t pos, std::size_t halfEnd, std::size_t chunkEnd) {
    std::uint8_t* dst = out + pos;
    std::uint8_t* const dstHalfEnd = out + halfEnd;
    const std::uint8_t* const dstEnd = out + chunkEnd;
    const std::uint8_t* const halfBegin = out + halfStart;
    const std::uint8_t* lit = st.lit;
    const std::uint8_t* near = st.near;
    std::size_t recent = st.recent;

    if (!RunMermaidFast<kDeltaLiterals, kWindow>(st, lengths, cmd, cmdEnd, far, farEnd, out, dst, dstHalfEnd,
                                        halfBegin, lit, near, recent))
        return false;

    for (; cmd != cmdEnd; ++cmd) {
        const std::uint32_t c = *cmd;
        if (c >= 24) {
            const std::size_t litLen = c & 7;
            const std::size_t matchLen = (c >> 3) & 15;
            if (litLen > std::size_t(st.litEnd - lit) ||
                litLen + matchLen > std::size_t(dstHalfEnd - dst)) {
                return false;
            }
            // With room for 16 literal and 16 match bytes after them, both
            // copies of a short token are one 16-byte step each.
            const bool roomy = std::size_t(dstEnd - dst) >= kShortTokenRoom;
            if (!kDeltaLiterals && roomy) {
                std::memcpy(dst, lit, 16);
            } else {
                PutLiterals<kDeltaLiterals>(dst, dstEnd, lit, litLen, recent);
            }
            dst += litLen;
            lit += litLen;
            if (!(c & 0x80)) {
                if (near == st.nearEnd) return false;
                recent = LoadLE16(near);
                near += 2;
            }
            if (recent - 1 >= std::size_t(dst - out)) return false;
            if (roomy && recent >= 16) {
                std::memcpy(dst, dst - recent, 16);
            } else {
                CopyMatch(dst, dstEnd, recent, matchLen);
            }
            dst += matchLen;
        } else if (c > 2) {
            const std::size_t matchLen = c + 5;
            if (far == farEnd) return false;
            const std::size_t d = std::size_t(dst - halfBegin) + *far++;
            if (d == 0 || matchLen > std::size_t(dstHalfEnd - dst)) return false;
            CopyMatch(dst, dstEnd, d, matchLen);
            dst += matchLen;
            recent = d;
        } else {
            std::size_t extra = 0;
            if (!lengths.Read(extra)) return false;
            if (c == 0) {
                const std::size_t litLen = 64 + extra;
                if (litLen > std::size_t(st.litEnd - lit) || litLen > std::size_t(dstHalfEnd - dst)) {
                    return false;
                }
                PutLiterals<kDeltaLiterals>(dst, dstEnd, lit, litLen, recent);
                dst += litLen;
                lit += litLen;
                continue;
            }
            std::size_t d;
            std::size_t matchLen;
            if (c == 1) {
                matchLen = 91 + extra;
                if (near == st.nearEnd) return false;
                d = LoadLE16(near);
                near += 2;
                if (d - 1 >= std::size_t(dst - out)) return false;
            } else {
                matchLen = 29 + extra;
                if (far == farEnd) return false;
                d = std::size_t(dst - halfBegin) + *far++;
                if (d == 0) return false;
            }
            if (matchLen > std::size_t(dstHalfEnd - dst)) return false;
            CopyMatch(dst, dstEnd, d, matchLen);
            dst += matchLen;
            recent = d;
        }
    }

    const std::size_t finalLen = std::size_t(dstHalfEnd - dst);
    if (finalLen > std::size_t(st.litEnd - lit)) return false;
    PutLiterals<kDeltaLiterals>(dst, dstEnd, lit, finalLen, recent);
    st.lit = lit + finalLen;
    st.near = near;
    st.recent = recent;
    return true;
}

template <bool kDeltaLiterals, bool kWindow>
bool RunMermaidCommands(const MermaidTable& t, LengthBytes& lengths, std::uint8_t* out,
                        std::size_t offset, std::size_t length) {
    MermaidState st{t.literals, t.literals + t.literalCount, t.nearOffsets,
                    t.nearOffsets + 2 * t.nearCount, 8};
    const std::size_t end = offset + length;
    const std::size_t cmdBounds[3] = {0, t.secondHalfCommand, t.commandCount};
    for (int h = 0; h < 2; ++h) {
        const std::size_t halfStart = offset + h * kHalfSize;
        if (halfStart >= end) break;
        const std::size_t halfEnd = std::min(end, halfStart + kHalfSize);
        const std::size_t pos = (offset == 0 && h == 0) ? 8 : halfStart;
        if (!RunMermaidHalf<kDeltaLiterals, kWindow>(st, lengths, t.commands + cmdBounds[h],
                                            t.commands + cmdBounds[h + 1], t.far[h],
                                            t.far[h] + t.farCount[h], out, halfStart, pos,
                                            halfEnd, end)) {
            return false;
        }
    }
    return lengths.AtEnd();
}

}  // namespace
}  // namespace codec::detail
