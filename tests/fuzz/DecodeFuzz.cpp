// Decodes arbitrary bytes into an exact-size heap buffer, once per decoder
// type (the block header's type byte is overwritten), so every LZ decoder and
// the entropy layer below it see hostile streams. ASan catches any read past
// the input copy or write past the output.
#include <cstdint>
#include <cstring>
#include <memory>

#include "codec/Oodle.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

constexpr std::uint8_t kDecoderTypes[] = {6, 10, 12};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < twfuzz::kLengthBytes) return 0;
    const std::size_t rawLength = twfuzz::RawLength(data);
    const std::size_t streamSize = size - twfuzz::kLengthBytes;
    for (const std::uint8_t type : kDecoderTypes) {
        auto stream = std::make_unique<std::uint8_t[]>(streamSize ? streamSize : 1);
        std::memcpy(stream.get(), data + twfuzz::kLengthBytes, streamSize);
        if (streamSize >= 2) stream[1] = std::uint8_t((stream[1] & 0x80) | type);
        auto out = std::make_unique<std::uint8_t[]>(rawLength ? rawLength : 1);
        const std::size_t n = codec::Decompress({stream.get(), streamSize}, {out.get(), rawLength});
        if (n != 0 && n != rawLength) __builtin_trap();  // the result is all or nothing
    }
    return 0;
}
