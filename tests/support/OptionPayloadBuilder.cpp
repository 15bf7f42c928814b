/*
 * Collects entries in call order and turns them into a container in two stages: EntryStream lays
 * them out as plain bytes, then Container cuts those bytes into pieces and has Block compress them
 * one by one. The codec is needed just for the second stage, so a test can hand Container a stream
 * that EntryStream would not write.
 */
#include "tests/support/OptionPayloadBuilder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace twtest {

namespace {

// Copies the value's bytes in host order, which makes the integers little-endian on a
// little-endian machine.
template <typename T>
void Put(std::vector<std::uint8_t>& out, T value) {
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

}  // namespace

OptionPayloadBuilder& OptionPayloadBuilder::AddHash(std::uint64_t hash, std::vector<std::uint8_t> data) {
    return Add(OptionPayloadEntry{true, hash, {}, std::move(data), false});
}

OptionPayloadBuilder& OptionPayloadBuilder::AddPath(std::string path, std::vector<std::uint8_t> data,
                                                    bool longForm) {
    return Add(OptionPayloadEntry{false, 0, std::move(path), std::move(data), longForm});
}

OptionPayloadBuilder& OptionPayloadBuilder::Add(OptionPayloadEntry entry) {
    entries_.push_back(std::move(entry));
    return *this;
}

std::vector<std::uint8_t> OptionPayloadBuilder::EntryStream() const {
    std::size_t total = 0;
    // 16 covers the largest fixed part, a hash entry's 1 + 8 + 4 = 13 bytes; a long path needs 1 +
    // 2 + 4 = 7.
    for (const auto& e : entries_) total += 16 + e.path.size() + e.data.size();
    std::vector<std::uint8_t> out;
    out.reserve(total);
    for (const auto& e : entries_) {
        // The first byte selects the form: 0 for a hash, 1 to 254 for the path length itself, 255
        // for a uint16 length that follows.
        if (e.byHash) {
            out.push_back(0);
            Put<std::uint64_t>(out, e.hash);
        } else if (e.path.size() >= 255 || e.longForm) {
            if (e.path.size() > 0xFFFF) throw std::length_error("option payload path too long");
            out.push_back(255);
            Put<std::uint16_t>(out, std::uint16_t(e.path.size()));
            out.insert(out.end(), e.path.begin(), e.path.end());
        } else {
            // A short form length of 0 would read as the hash marker.
            if (e.path.empty()) throw std::length_error("a path entry needs a path");
            out.push_back(std::uint8_t(e.path.size()));
            out.insert(out.end(), e.path.begin(), e.path.end());
        }
        Put<std::int32_t>(out, std::int32_t(e.data.size()));
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    return out;
}

std::vector<std::uint8_t> OptionPayloadBuilder::Build(const VuVereZaz::OodleCodec& codec) const {
    return Container(EntryStream(), codec);
}

std::vector<std::uint8_t> OptionPayloadBuilder::Block(std::span<const std::uint8_t> piece,
                                                      const VuVereZaz::OodleCodec& codec) {
    std::vector<std::uint8_t> compressed(
        std::size_t(codec.GetCompressedBufferSizeNeeded(std::int64_t(piece.size()))));
    // The buffer has worst-case size, so just the first length bytes are stored.
    const auto length = codec.Compress(piece, compressed);
    if (length <= 0) throw std::runtime_error("option payload block did not compress");
    std::vector<std::uint8_t> out;
    out.reserve(4 + std::size_t(length));
    Put<std::int32_t>(out, length);
    out.insert(out.end(), compressed.begin(), compressed.begin() + length);
    return out;
}

std::vector<std::uint8_t> OptionPayloadBuilder::Container(std::span<const std::uint8_t> entryStream,
                                                          const VuVereZaz::OodleCodec& codec) {
    std::vector<std::uint8_t> out;
    Put<std::int32_t>(out, std::int32_t(entryStream.size()));
    // 9 MiB gives pieces of 4, 4 and 1 MiB; an empty stream gives the size field alone.
    for (std::size_t at = 0; at < entryStream.size(); at += kBlockSize) {
        const auto block = Block(entryStream.subspan(at, std::min(kBlockSize, entryStream.size() - at)), codec);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

}  // namespace twtest
