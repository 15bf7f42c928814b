/*
 * Reads and writes bundles as a header, a table of chunk sizes and the chunks' compressed streams.
 * The constructor checks header and table once and turns the sizes into chunkStarts_, which the
 * reading methods then use without checking again. A read checks its range, takes lock_, maps the
 * range to chunk numbers and decodes those chunks: CopyTo, which ReadAll and ReadBytes go through,
 * decodes afresh, while GetRange fills cache_ and notes finished chunks in decoded_. Build goes
 * the other way, compressing chunks or copying equal ones from an earlier container, and fills in
 * the header last.
 */
#include "core/bundles/BundleContainer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "core/base/ByteReader.h"
#include "core/base/RangeChecks.h"
#include "core/base/TwError.h"

namespace VuVereZaz {
namespace {

constexpr std::uint32_t kInt32Max = std::uint32_t(std::numeric_limits<std::int32_t>::max());

// Raw bytes per block of the codec's stream format.
constexpr std::uint64_t kCodecBlockSize = 0x40000;

[[noreturn]] void InvalidChunkMetadata() {
    Throw(ErrorKind::InvalidData, "Bundle header contains invalid chunk metadata.");
}

// Scratch for the at most two boundary chunks of a range, one per thread so
// that parallel readers of different bundles never share it.
std::span<std::uint8_t> Scratch(std::size_t size) {
    // The buffer grows but does not shrink, and it keeps old bytes. The next call on the same
    // thread hands out the same memory, so a caller must be done with one span before it asks for
    // another.
    thread_local std::vector<std::uint8_t> buffer;
    if (buffer.size() < size) buffer.resize(size);
    return {buffer.data(), size};
}

}  // namespace

std::string BundleContainer::Header::ToString() const {
    return "Header { UncompressedSize = " + std::to_string(UncompressedSize) +
           ", CompressedSize = " + std::to_string(CompressedSize) +
           ", HeadSize = " + std::to_string(HeadSize) +
           ", Compressor = " + std::to_string(Compressor) +
           ", ChunkCount = " + std::to_string(ChunkCount) +
           ", ChunkSize = " + std::to_string(ChunkSize) + " }";
}

std::shared_ptr<BundleContainer> BundleContainer::Parse(std::span<const std::uint8_t> bytes) {
    return std::make_shared<BundleContainer>(PrivateTag{}, bytes, nullptr);
}

std::shared_ptr<BundleContainer> BundleContainer::Parse(std::vector<std::uint8_t>&& bytes) {
    // The vector moves to the heap before the view is taken. Moving the shared pointer afterwards
    // leaves the bytes where they are, so the view stays valid for as long as the container holds
    // owned_.
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    const std::span<const std::uint8_t> view(*owned);
    return std::make_shared<BundleContainer>(PrivateTag{}, view, std::move(owned));
}

BundleContainer::BundleContainer(PrivateTag, std::span<const std::uint8_t> bytes,
                                 std::shared_ptr<const std::vector<std::uint8_t>> owned)
    : owned_(std::move(owned)), bytes_(bytes) {
    if (bytes.size() < std::size_t(kHeaderSize))
        Throw(ErrorKind::InvalidData, "Bundle data is too small to contain a header.");

    // Every field is an unsigned 32-bit value on disk; anything that does not
    // fit the signed sizes we decode with is refused here, not mid-read.
    ByteReader reader(bytes, "bundle header");
    const std::uint32_t uncompressed = reader.ReadU32();
    const std::uint32_t compressed = reader.ReadU32();
    const std::uint32_t headSize = reader.ReadU32();
    const std::uint32_t compressor = reader.ReadU32();
    // Skips bytes 16 to 35, which Build fills with the value 1 and 64-bit repeats of the two sizes
    // already read.
    reader.Seek(36);
    const std::uint32_t chunkCount = reader.ReadU32();
    const std::uint32_t chunkSize = reader.ReadU32();
    header_ = Header{std::int32_t(uncompressed), std::int32_t(compressed), std::int32_t(headSize),
                     std::int32_t(compressor), std::int32_t(chunkCount), std::int32_t(chunkSize)};

    // A chunk size of zero has to be refused before the division below.
    if (uncompressed > kInt32Max || chunkCount > kInt32Max || chunkSize == 0 ||
        chunkSize > kInt32Max)
        InvalidChunkMetadata();

    // With 4 bytes per entry, 536870912 entries make a table of 2^31 bytes, one more than a signed
    // 32-bit size can express.
    if (chunkCount >= 536870912u)
        ThrowOverflow();
    const std::uint64_t dataStart = std::uint64_t(kHeaderSize) + 4ull * chunkCount;
    if (bytes.size() < dataStart)
        Throw(ErrorKind::InvalidData, "Bundle data is too small to contain the chunk table.");
    // After the table checks, so that their own texts come first.
    const std::uint64_t expectedChunks = (std::uint64_t(uncompressed) + chunkSize - 1) / chunkSize;
    // The count must be the content size divided by the chunk size, rounded up: 600000 bytes in
    // chunks of 262144 need 3. RawChunkSize relies on this, since any other count would give the
    // last chunk a wrong size. Empty content needs 0 chunks.
    if (expectedChunks != chunkCount) InvalidChunkMetadata();

    reader.Seek(std::size_t(kHeaderSize));
    // One entry more than there are chunks, so that CompressedChunk can take the end of the last
    // chunk like that of any other.
    chunkStarts_.resize(std::size_t(chunkCount) + 1);
    std::uint64_t position = dataStart;
    for (std::uint32_t i = 0; i < chunkCount; ++i) {
        // A running sum of the table's sizes. Two chunks of 100 and 50 bytes start at 68 (60 + 2 *
        // 4) and 168, and the extra entry is 218.
        chunkStarts_[i] = std::int64_t(position);
        const std::uint32_t size = reader.ReadU32();
        if (size > kInt32Max) InvalidChunkMetadata();
        // Every 256 KiB block of a chunk takes at least its 2-byte header, so
        // a chunk cannot decode to more than that: a header that claims more
        // fails here, before a decode buffer of its size is allocated.
        const std::uint64_t raw =
            i + 1 < chunkCount ? chunkSize : std::uint64_t(uncompressed) - std::uint64_t(chunkSize) * i;
        const std::uint64_t blocks = (raw + kCodecBlockSize - 1) / kCodecBlockSize;
        // A chunk of 1 MiB has 4 blocks, so 7 compressed bytes are refused and 8 pass. The second
        // condition lets through tiny chunks that are no smaller than their raw bytes, such as 1
        // byte from 1 byte.
        if (std::uint64_t(size) < 2 * blocks && std::uint64_t(size) < raw)
            Throw(ErrorKind::InvalidData, "Bundle header contains invalid chunk metadata: chunk " + std::to_string(i) +
                                              " claims " + std::to_string(raw) + " bytes from " +
                                              std::to_string(size) + " compressed bytes.");
        position += size;
    }
    chunkStarts_[chunkCount] = std::int64_t(position);
    // The sum cannot wrap: fewer than 2^29 chunks of less than 2^31 bytes stay below 2^60. Bytes
    // left over after the last chunk are accepted.
    if (position > bytes.size())
        Throw(ErrorKind::InvalidData,
              "Bundle data is too small to contain its chunks: they end at " +
                  std::to_string(position) + ", the data at " + std::to_string(bytes.size()) +
                  ".");
    // Last, so that every check above keeps its own text.
    if (uncompressed > std::uint32_t(kMaxUncompressedSize))
        Throw(ErrorKind::InvalidData, "Bundle header asks for " + std::to_string(uncompressed) +
                                          " bytes of content; a bundle may hold at most " +
                                          std::to_string(kMaxUncompressedSize) + " bytes (1 GiB).");
}

void BundleContainer::WriteUInt32(std::vector<std::uint8_t>& out, std::size_t at,
                                  std::uint32_t value) {
    // Copied bytewise because the target need not be aligned: Build puts 64-bit values at offsets
    // 20 and 28. The caller must have sized out already, as nothing here grows it.
    std::memcpy(out.data() + at, &value, sizeof value);
}

void BundleContainer::WriteUInt64(std::vector<std::uint8_t>& out, std::size_t at,
                                  std::uint64_t value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

std::shared_ptr<const BundleContainer::PreviousChunks> BundleContainer::KeepChunks(
    std::shared_ptr<BundleContainer> container, const OodleCodec& codec) {
    if (container == nullptr) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "container");
    // Decodes the whole content, so the result holds a buffer of the full uncompressed size for as
    // long as it lives. This has to come before container is moved into the result.
    RangeView content = container->GetRange(codec, 0, container->UncompressedSize());
    return std::make_shared<const PreviousChunks>(PreviousChunks{std::move(container), std::move(content)});
}

std::vector<std::uint8_t> BundleContainer::Build(std::span<const std::uint8_t> content,
                                                 const OodleCodec& codec,
                                                 std::int32_t chunkSize, std::int32_t parallelism,
                                                 const PreviousChunks* previous, BuildCounts* counts) {
    if (chunkSize <= 0)
        Throw(ErrorKind::ArgumentOutOfRange,
              "chunkSize ('" + std::to_string(chunkSize) + "') must be a positive value.",
              "chunkSize");
    const std::uint64_t n = content.size();
    // Runs ahead of the 1 GiB limit, so at the default chunk size content just over 1 GiB is
    // reported as out of range and content near 2 GiB as an overflow.
    if (n + std::uint64_t(chunkSize) > kInt32Max)
        ThrowOverflow();
    if (n > std::uint64_t(kMaxUncompressedSize))
        Throw(ErrorKind::ArgumentOutOfRange, "Bundle content of " + std::to_string(n) +
                                                 " bytes is more than a bundle may hold (" +
                                                 std::to_string(kMaxUncompressedSize) + " bytes, 1 GiB).",
              "content");
    // Rounds up, so the last chunk may be short. Empty content gives no chunks and a result of
    // just the 60 header bytes.
    const std::uint64_t chunks = n == 0 ? 0 : (n + std::uint64_t(chunkSize) - 1) / chunkSize;

    const BundleContainer* old = previous != nullptr ? previous->Container.get() : nullptr;
    // Chunk i lies at the same offset in both contents only if the chunk sizes agree, and the kept
    // content must be the complete one. Otherwise the previous chunks are ignored and everything
    // is encoded.
    if (old != nullptr && (old->header_.ChunkSize != chunkSize ||
                           previous->Content.Bytes.size() != std::size_t(old->header_.UncompressedSize)))
        old = nullptr;
    // Previous chunk i, only when it decoded to exactly the raw bytes given.
    auto previousChunk = [&](std::uint64_t i, std::span<const std::uint8_t> raw,
                             std::span<const std::uint8_t>& packed) {
        if (old == nullptr || i >= std::uint64_t(old->header_.ChunkCount)) return false;
        const auto chunk = std::int32_t(i);
        // Matters for a short last chunk. If the content grew from 600000 to 700000 bytes at the
        // default chunk size, chunk 2 grew from 75712 to 175712 bytes and must be encoded again
        // even if its beginning is unchanged.
        if (std::size_t(old->RawChunkSize(chunk)) != raw.size()) return false;
        const auto decoded = previous->Content.Bytes.subspan(std::size_t(i * std::uint64_t(chunkSize)), raw.size());
        if (!std::equal(raw.begin(), raw.end(), decoded.begin())) return false;
        // A view into the old container's bytes, not a copy, so previous must stay alive until
        // Build has appended the chunk.
        packed = old->CompressedChunk(chunk);
        return true;
    };
    auto rawChunk = [&](std::uint64_t i) {
        const std::size_t begin = std::size_t(i * std::uint64_t(chunkSize));
        const std::size_t end = std::min<std::size_t>(std::size_t(n), begin + std::size_t(chunkSize));
        return content.subspan(begin, end - begin);
    };

    // Header and table start as zeros: append fills the table slots, and the header waits until
    // the total is known.
    std::vector<std::uint8_t> out(std::size_t(kHeaderSize + 4 * chunks));
    // Half the content size is a guess at the packed size that saves reallocations; a wrong guess
    // costs time, not correctness.
    out.reserve(out.size() + n / 2 + 64);
    std::uint64_t total = 0;
    std::int64_t reused = 0;
    // Must be called in chunk order. The table slot follows from i, but the bytes simply go to the
    // end, and a reader finds a chunk by adding up the sizes before it.
    auto append = [&](std::uint64_t i, std::span<const std::uint8_t> packed) {
        WriteUInt32(out, std::size_t(kHeaderSize + 4 * i), std::uint32_t(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
        total += packed.size();
    };
    if (parallelism > 1 && chunks > 1) {
        // Chunks are independent streams: compress them on workers, then
        // append them in order.
        std::vector<std::vector<std::uint8_t>> encodedChunks{std::size_t(chunks)};
        // Entry i views either encodedChunks[i] or the old container's bytes. Both vectors have
        // their full size before the workers start and each index goes to one worker, so the
        // entries need no lock.
        std::vector<std::span<const std::uint8_t>> packedChunks{std::size_t(chunks)};
        std::atomic<std::uint64_t> next{0};
        std::atomic<std::int64_t> reusedChunks{0};
        std::atomic<bool> failed{false};
        std::mutex failureLock;
        std::exception_ptr failure;
        auto worker = [&] {
            std::vector<std::uint8_t> scratch(std::size_t(codec.GetCompressedBufferSizeNeeded(chunkSize)));
            // The atomic increment hands out each index once. After a failure the other workers
            // finish their current chunk and then stop.
            for (std::uint64_t i = next++; i < chunks && !failed; i = next++) {
                try {
                    const auto raw = rawChunk(i);
                    if (previousChunk(i, raw, packedChunks[std::size_t(i)])) {
                        ++reusedChunks;
                        continue;
                    }
                    const std::int32_t written = codec.Compress(raw, scratch);
                    if (written <= 0) Throw(ErrorKind::InvalidData, "Failed to compress bundle content.");
                    auto& encoded = encodedChunks[std::size_t(i)];
                    // Copied out because the worker's next chunk overwrites scratch.
                    encoded.assign(scratch.begin(), scratch.begin() + written);
                    packedChunks[std::size_t(i)] = encoded;
                } catch (...) {
                    // An exception that leaves a thread's function ends the process, so it is kept
                    // here and rethrown by the calling thread. If several chunks fail, the first
                    // to get the lock is the one reported.
                    std::lock_guard guard(failureLock);
                    if (!failure) failure = std::current_exception();
                    failed = true;
                }
            }
        };
        {
            // The jthreads join when this block ends. After it no worker is running, so failure
            // and packedChunks can be read without a lock.
            std::vector<std::jthread> threads;
            const auto workers = std::min<std::uint64_t>(std::uint64_t(parallelism), chunks);
            // Counting starts at 1 because the calling thread works too: a parallelism of 4 with 3
            // chunks means 3 workers, 2 of them new threads.
            for (std::uint64_t t = 1; t < workers; ++t) threads.emplace_back(worker);
            worker();
        }
        if (failure) std::rethrow_exception(failure);
        std::size_t packedSize = out.size();
        for (const auto& packed : packedChunks) packedSize += packed.size();
        out.reserve(packedSize);
        for (std::uint64_t i = 0; i < chunks; ++i) append(i, packedChunks[std::size_t(i)]);
        reused = reusedChunks;
    } else {
        std::vector<std::uint8_t> scratch(std::size_t(codec.GetCompressedBufferSizeNeeded(chunkSize)));
        for (std::uint64_t i = 0; i < chunks; ++i) {
            const auto raw = rawChunk(i);
            std::span<const std::uint8_t> packed;
            if (previousChunk(i, raw, packed)) {
                ++reused;
                append(i, packed);
                continue;
            }
            const std::int32_t written = codec.Compress(raw, scratch);
            if (written <= 0) Throw(ErrorKind::InvalidData, "Failed to compress bundle content.");
            // append copies the bytes at once, so a single scratch buffer serves all chunks here.
            append(i, std::span<const std::uint8_t>(scratch).first(std::size_t(written)));
        }
    }
    if (counts != nullptr) {
        // Added to the caller's numbers rather than stored over them, so one BuildCounts can sum
        // up several builds.
        counts->ReusedChunks += reused;
        counts->EncodedChunks += std::int64_t(chunks) - reused;
    }
    // The header has a 32-bit field for the packed size at offset 4, besides the 64-bit one at 28.
    if (total > std::numeric_limits<std::uint32_t>::max())
        ThrowOverflow();

    WriteUInt32(out, 0, std::uint32_t(n));
    WriteUInt32(out, 4, std::uint32_t(total));
    // Differs from where the chunks begin: with 3 chunks this field is 60, while the first chunk
    // starts at byte 72.
    WriteUInt32(out, 8, std::uint32_t(4 * chunks + 48));
    WriteUInt32(out, 12, kMermaidCompressor);
    WriteUInt32(out, 16, 1);
    WriteUInt64(out, 20, n);
    WriteUInt64(out, 28, total);
    WriteUInt32(out, 36, std::uint32_t(chunks));
    WriteUInt32(out, 40, std::uint32_t(chunkSize));
    return out;
}

void BundleContainer::CheckRange(std::int64_t offset, std::int64_t length) const {
    CheckReadRange(offset, length, header_.UncompressedSize);
}

// The last chunk holds what remains: 600000 bytes in chunks of 262144 leave 600000 - 2 * 262144 =
// 75712. The product stays below the content size, so it fits 32 bits.
std::int32_t BundleContainer::RawChunkSize(std::int32_t chunk) const {
    if (chunk == header_.ChunkCount - 1)
        return header_.UncompressedSize - chunk * header_.ChunkSize;
    return header_.ChunkSize;
}

// Takes a chunk number from 0 to ChunkCount - 1. The constructor has checked that the last end
// lies within bytes_, so the span does too.
std::span<const std::uint8_t> BundleContainer::CompressedChunk(std::int32_t chunk) const {
    const auto begin = std::size_t(chunkStarts_[std::size_t(chunk)]);
    const auto end = std::size_t(chunkStarts_[std::size_t(chunk) + 1]);
    return bytes_.subspan(begin, end - begin);
}

void BundleContainer::DecodeChunk(const OodleCodec& codec, std::int32_t chunk,
                                  std::span<std::uint8_t> destination) const {
    // A plain counter, so callers must hold lock_. It goes up before decoding and thus counts
    // failed attempts as well.
    ++chunkDecodes_;
    const std::int32_t got = codec.Decompress(CompressedChunk(chunk), destination);
    // The destination must have exactly the chunk's raw size, because any other byte count from
    // the codec is a failure.
    if (got != std::int32_t(destination.size()))
        Throw(ErrorKind::InvalidData, "Failed to decompress bundle chunk " + std::to_string(chunk) +
                                          ". Expected " + std::to_string(destination.size()) +
                                          ", got " + std::to_string(got) + ".");
}

std::vector<std::uint8_t> BundleContainer::ReadAll(const OodleCodec& codec) const {
    return ReadBytes(codec, 0, header_.UncompressedSize);
}

std::vector<std::uint8_t> BundleContainer::ReadBytes(const OodleCodec& codec, std::int64_t offset,
                                                     std::int64_t length) const {
    // CopyTo checks the range again, but here the check must precede the allocation: a negative
    // length would turn into a huge size.
    CheckRange(offset, length);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
    CopyTo(codec, offset, length, out);
    return out;
}

void BundleContainer::CopyTo(const OodleCodec& codec, std::int64_t offset, std::int64_t length,
                             std::span<std::uint8_t> destination) const {
    CheckRange(offset, length);
    if (std::uint64_t(length) > destination.size())
        Throw(ErrorKind::Argument, "Destination is too small: " +
                                       std::to_string(destination.size()) + " bytes, " +
                                       std::to_string(length) + " needed.",
              "destination");
    // Without this return, offset 0 and length 0 would give first = last = 0 and decode chunk 0,
    // which an empty bundle does not have.
    if (length == 0) return;

    std::lock_guard guard(lock_);
    const std::int64_t chunkSize = header_.ChunkSize;
    // With chunks of 262144, offset 262000 and length 1000 touch chunks 0 and 1: 144 bytes from
    // the end of the first and 856 from the start of the second.
    const auto first = std::int32_t(offset / chunkSize);
    const auto last = std::int32_t((offset + length - 1) / chunkSize);
    std::size_t written = 0;
    for (std::int32_t chunk = first; chunk <= last; ++chunk) {
        const std::int64_t raw = RawChunkSize(chunk);
        const std::int64_t start = chunk * chunkSize;
        const std::int64_t from = std::max(start, offset);
        const std::int64_t to = std::min(start + raw, offset + length);
        const auto part = std::size_t(to - from);
        // A chunk is decoded as a whole. One that lies fully inside the range goes straight to its
        // place; a partly wanted one takes the detour through scratch, since it could overrun the
        // destination.
        if (from == start && to == start + raw) {
            DecodeChunk(codec, chunk, destination.subspan(written, part));
        } else {
            auto scratch = Scratch(std::size_t(raw));
            DecodeChunk(codec, chunk, scratch);
            std::memcpy(destination.data() + written, scratch.data() + (from - start), part);
        }
        written += part;
    }
}

BundleContainer::RangeView BundleContainer::GetRange(const OodleCodec& codec, std::int64_t offset,
                                                     std::int64_t length) {
    CheckRange(offset, length);
    std::lock_guard guard(lock_);
    // An empty range allocates nothing, so Buffer is null here if no earlier call made the cache.
    if (length == 0) return {cache_, {}};
    if (!cache_) {
        // Not zero-filled: every byte handed out lies in a chunk decoded first.
        cache_ = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[std::size_t(header_.UncompressedSize)]);
        decoded_.assign(std::size_t(header_.ChunkCount), false);
    }
    const std::int64_t chunkSize = header_.ChunkSize;
    const auto first = std::int32_t(offset / chunkSize);
    const auto last = std::int32_t((offset + length - 1) / chunkSize);
    for (std::int32_t chunk = first; chunk <= last; ++chunk) {
        if (decoded_[std::size_t(chunk)]) continue;
        DecodeChunk(codec, chunk,
                    {cache_.get() + std::size_t(chunk * chunkSize), std::size_t(RawChunkSize(chunk))});
        // Set after the decode succeeded, so a chunk that threw is tried again next time. A marked
        // chunk is not written again, which lets holders of earlier views read without the lock.
        decoded_[std::size_t(chunk)] = true;
    }
    return {cache_, {cache_.get() + offset, std::size_t(length)}};
}

void BundleContainer::ReleaseBuffers() {
    std::lock_guard guard(lock_);
    // Drops the container's own reference. The next GetRange that is not empty allocates a new
    // buffer and decodes its chunks again.
    cache_.reset();
    decoded_.clear();
    decoded_.shrink_to_fit();
}

std::int64_t BundleContainer::ChunkDecodeCount() const {
    std::lock_guard guard(lock_);
    return chunkDecodes_;
}

}  // namespace VuVereZaz
