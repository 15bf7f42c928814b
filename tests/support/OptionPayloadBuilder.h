// Builds option payload containers from hash and path entries: an int32
// decoded size, then the entry stream cut into 4 MiB pieces, each compressed
// with our Mermaid encoder and written as an int32 length and the stream.
//
//   twtest::OptionPayloadBuilder b;
//   b.AddPath("Art/A.dds", twtest::Bytes("a")).AddHash(0x1234, twtest::Bytes("b"));
//   auto payload = b.Build(*codec);
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/bundles/OodleCodec.h"

namespace twtest {

struct OptionPayloadEntry {
    bool byHash = false;
    std::uint64_t hash = 0;
    std::string path;  // UTF-8; 255 bytes or more use the long form
    std::vector<std::uint8_t> data;
    bool longForm = false;  // L = 255 and a uint16 length even for a short path
};

class OptionPayloadBuilder {
public:
    static constexpr std::size_t kBlockSize = 4 * 1024 * 1024;

    OptionPayloadBuilder& AddHash(std::uint64_t hash, std::vector<std::uint8_t> data);
    OptionPayloadBuilder& AddPath(std::string path, std::vector<std::uint8_t> data,
                                  bool longForm = false);
    OptionPayloadBuilder& Add(OptionPayloadEntry entry);

    const std::vector<OptionPayloadEntry>& Entries() const { return entries_; }
    // The uncompressed entry stream.
    std::vector<std::uint8_t> EntryStream() const;
    // The container.
    std::vector<std::uint8_t> Build(const VuVereZaz::OodleCodec& codec) const;

    // A container for any entry stream.
    static std::vector<std::uint8_t> Container(std::span<const std::uint8_t> entryStream,
                                               const VuVereZaz::OodleCodec& codec);
    // One compressed block as the container holds it (length and stream).
    static std::vector<std::uint8_t> Block(std::span<const std::uint8_t> piece,
                                           const VuVereZaz::OodleCodec& codec);

private:
    std::vector<OptionPayloadEntry> entries_;
};

}  // namespace twtest
