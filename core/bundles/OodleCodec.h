// The bridge to the Oodle functions: our linked codec ("static://oo2core") or
// a library file loaded by path. Operations are safe to call from many threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace VuVereZaz {

class OodleCodec {
public:
    enum class OodleCompressor : int { Mermaid = 9 };
    enum class OodleCompressionLevel : int { Normal = 4 };

    using OodleLzDecompressDelegate = std::intptr_t (*)(const void*, std::intptr_t, void*,
                                                        std::intptr_t, int, int, int, void*,
                                                        std::intptr_t, void*, void*, void*,
                                                        std::intptr_t, int);
    using OodleLzCompressDelegate = std::intptr_t (*)(int, const void*, std::intptr_t, void*, int,
                                                      const void*, const void*, const void*,
                                                      void*, std::intptr_t);
    using OodleLzGetCompressedBufferSizeNeededDelegate = std::intptr_t (*)(int, std::intptr_t);

    static constexpr const char* kStaticLibraryPath = "static://oo2core";

    static std::shared_ptr<OodleCodec> Load(const std::string& libraryPath);
    static std::shared_ptr<OodleCodec> CreateStatic();

    ~OodleCodec();
    OodleCodec(const OodleCodec&) = delete;
    OodleCodec& operator=(const OodleCodec&) = delete;

    // Bytes decoded (dst.size() on success); 0 or fewer bytes on an invalid stream.
    std::int32_t Decompress(std::span<const std::uint8_t> compressed,
                            std::span<std::uint8_t> destination) const;
    // destination must hold GetCompressedBufferSizeNeeded(source.size()) bytes.
    std::int32_t Compress(std::span<const std::uint8_t> source,
                          std::span<std::uint8_t> destination) const;
    std::int32_t GetCompressedBufferSizeNeeded(std::int64_t rawLength) const;
    // How many Compress calls this codec has run (tests and diagnostics).
    std::int64_t CompressCount() const noexcept { return compressCalls_; }

    void Dispose();
    bool IsDisposed() const noexcept { return disposed_; }
    const std::string& LibraryPath() const noexcept { return libraryPath_; }

private:
    OodleCodec(std::string libraryPath, void* handle, OodleLzDecompressDelegate decompress,
               OodleLzCompressDelegate compress,
               OodleLzGetCompressedBufferSizeNeededDelegate sizeNeeded);
    void ThrowIfDisposed() const;

    std::string libraryPath_;
    void* handle_;  // owned only when loaded from a file
    OodleLzDecompressDelegate decompress_;
    OodleLzCompressDelegate compress_;
    OodleLzGetCompressedBufferSizeNeededDelegate sizeNeeded_;
    std::atomic<bool> disposed_{false};
    mutable std::atomic<std::int64_t> compressCalls_{0};
};

// Declared beside the codec; nothing implements or uses it.
class ICompressionCodec {
public:
    virtual ~ICompressionCodec() = default;
};

}  // namespace VuVereZaz
