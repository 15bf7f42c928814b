// One compressed bundle: content cut into fixed-size chunks, each an
// independent Oodle stream, behind a 60-byte header and a chunk-size table.
// Decodes all of it, a range straight into a caller's buffer, or a range into
// a cached full-size buffer that many reads of one bundle share.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/bundles/OodleCodec.h"

namespace VuVereZaz {

class BundleContainer {
public:
    static constexpr std::int32_t kHeaderSize = 60;
    static constexpr std::int32_t kDefaultChunkSize = 262144;
    static constexpr std::uint32_t kMermaidCompressor = 9;
    // The most content one bundle may hold (1 GiB), below the format's 2 GiB:
    // a header asking for more is refused before any decode buffer exists,
    // and Build refuses to write such a bundle.
    static constexpr std::int32_t kMaxUncompressedSize = 1 << 30;

    struct Header {
        std::int32_t UncompressedSize = 0;
        std::int32_t CompressedSize = 0;
        std::int32_t HeadSize = 0;
        std::int32_t Compressor = 0;
        std::int32_t ChunkCount = 0;
        std::int32_t ChunkSize = 0;

        bool operator==(const Header&) const = default;
        // "Header { UncompressedSize = 1, CompressedSize = 2, ... }"
        std::string ToString() const;
    };

    // A view into the cached decompressed buffer; it keeps that buffer alive,
    // so it stays valid after ReleaseBuffers.
    struct RangeView {
        std::shared_ptr<const std::uint8_t[]> Buffer;
        std::span<const std::uint8_t> Bytes;
    };

    // Parses a container over bytes the caller keeps alive for the container's life.
    static std::shared_ptr<BundleContainer> Parse(std::span<const std::uint8_t> bytes);
    // Parses a container that owns its bytes.
    static std::shared_ptr<BundleContainer> Parse(std::vector<std::uint8_t>&& bytes);

    // An existing container's chunks together with its whole content as
    // decoded from those very chunks, so Build can copy a chunk instead of
    // encoding it again wherever the new content's chunk is the same.
    struct PreviousChunks {
        std::shared_ptr<const BundleContainer> Container;
        RangeView Content;
    };
    // Decodes what of container is not decoded yet; keeps the bytes alive.
    static std::shared_ptr<const PreviousChunks> KeepChunks(std::shared_ptr<BundleContainer> container,
                                                            const OodleCodec& codec);

    struct BuildCounts {
        std::int64_t EncodedChunks = 0;
        std::int64_t ReusedChunks = 0;
    };

    // Builds a new container's bytes from content (Mermaid, level Normal).
    // With a parallelism of 2 or more, up to that many chunks are compressed
    // at once; the bytes are the same either way. With previous chunks, chunk
    // i is copied from them when they have the same chunk size and their
    // decoded chunk i equals the content's chunk i byte for byte. The encoder
    // is deterministic, so chunks it wrote before are the ones it would write now.
    static std::vector<std::uint8_t> Build(std::span<const std::uint8_t> content,
                                           const OodleCodec& codec,
                                           std::int32_t chunkSize = kDefaultChunkSize,
                                           std::int32_t parallelism = 1,
                                           const PreviousChunks* previous = nullptr,
                                           BuildCounts* counts = nullptr);

    static void WriteUInt32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value);
    static void WriteUInt64(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value);

    BundleContainer(const BundleContainer&) = delete;
    BundleContainer& operator=(const BundleContainer&) = delete;

    const Header& GetHeader() const noexcept { return header_; }
    std::int32_t UncompressedSize() const noexcept { return header_.UncompressedSize; }

    std::vector<std::uint8_t> ReadAll(const OodleCodec& codec) const;
    std::vector<std::uint8_t> ReadBytes(const OodleCodec& codec, std::int64_t offset,
                                        std::int64_t length) const;
    // Decodes the range into destination (of at least length bytes), bypassing the cache.
    void CopyTo(const OodleCodec& codec, std::int64_t offset, std::int64_t length,
                std::span<std::uint8_t> destination) const;
    // The range inside the cached buffer, decoding only chunks not decoded yet.
    RangeView GetRange(const OodleCodec& codec, std::int64_t offset, std::int64_t length);
    void ReleaseBuffers();

    // How many chunk decodes this container has run (tests and diagnostics).
    std::int64_t ChunkDecodeCount() const;

private:
    struct PrivateTag {};

public:
    BundleContainer(PrivateTag, std::span<const std::uint8_t> bytes,
                    std::shared_ptr<const std::vector<std::uint8_t>> owned);

private:
    void CheckRange(std::int64_t offset, std::int64_t length) const;
    std::int32_t RawChunkSize(std::int32_t chunk) const;
    std::span<const std::uint8_t> CompressedChunk(std::int32_t chunk) const;
    void DecodeChunk(const OodleCodec& codec, std::int32_t chunk,
                     std::span<std::uint8_t> destination) const;

    std::shared_ptr<const std::vector<std::uint8_t>> owned_;
    std::span<const std::uint8_t> bytes_;
    Header header_;
    // Start of each chunk's compressed bytes, plus one entry for the end.
    std::vector<std::int64_t> chunkStarts_;

    mutable std::mutex lock_;
    std::shared_ptr<std::uint8_t[]> cache_;
    std::vector<bool> decoded_;
    mutable std::int64_t chunkDecodes_ = 0;
};

}  // namespace VuVereZaz
