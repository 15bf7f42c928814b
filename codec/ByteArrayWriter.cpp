/*
 * Appends a byte array as a header and a payload, Huffman-coded or stored, whichever the sizes
 * favour. Arrays of 32 bytes or more are first offered to the encoder with a size limit; an empty
 * result, like a shorter array, leads to the stored form. The header's length depends on the sizes
 * it must hold.
 */
#include "codec/ByteArrayWriter.h"

#include <algorithm>

#include "codec/HuffmanEncoder.h"

namespace codec::detail {
namespace {

// Below this many bytes a code-length header never pays.
constexpr std::size_t kMinHuffmanArray = 32;

void AppendCodedHeader(std::uint32_t type, std::size_t compressed, std::size_t decoded,
                       std::vector<std::uint8_t>& out) {
    const std::size_t extra = decoded - compressed - 1;
    if (compressed <= 0x3FF && extra <= 0x3FF) {
        // Needs compressed < decoded, or the difference would wrap. Type 2 with 100 bytes for 150
        // has extra 49 and gives A0 C4 64.
        const std::uint32_t v = 0x800000u | (type << 20) | std::uint32_t(extra << 10) | std::uint32_t(compressed);
        out.insert(out.end(), {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
        return;
    }
    // Storing decoded - 1 lets 256 KiB fit in 18 bits: the low 14 go into low, the top four into
    // the first byte, whose clear high bit marks this form.
    const std::uint32_t d = std::uint32_t(decoded - 1);
    const std::uint32_t low = (d << 18) | std::uint32_t(compressed);
    out.insert(out.end(), {std::uint8_t((type << 4) | (d >> 14)), std::uint8_t(low >> 24),
                           std::uint8_t(low >> 16), std::uint8_t(low >> 8), std::uint8_t(low)});
}

}  // namespace

void AppendStoredArray(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    const std::size_t n = data.size();
    if (n <= 0xFFF) {
        // The set high bit marks the two-byte header: 300 bytes give 81 2C.
        out.push_back(std::uint8_t(0x80 | (n >> 8)));
        out.push_back(std::uint8_t(n));
    } else {
        out.insert(out.end(), {std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    }
    out.insert(out.end(), data.begin(), data.end());
}

void AppendByteArray(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    const std::size_t n = data.size();
    if (n >= kMinHuffmanArray) {
        // Pays only when payload and its (at most 5-byte) header beat the stored form.
        const std::size_t stored = StoredArraySize(n);
        const auto payload = EncodeHuffmanPayload(data, std::min(n, stored - 5));
        if (!payload.bytes.empty()) {
            AppendCodedHeader(payload.type, payload.bytes.size(), n, out);
            out.insert(out.end(), payload.bytes.begin(), payload.bytes.end());
            return;
        }
    }
    AppendStoredArray(data, out);
}

}  // namespace codec::detail
