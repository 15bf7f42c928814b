/*
 * Wraps three Oodle functions in one object, whether they come from a library opened at run time
 * or from the codec linked into the program. Load finds the functions and hands them, with the
 * library handle, to a codec that then owns the handle; a null handle marks the linked codec.
 * Compress and Decompress check for disposal first, because Dispose may unload the code their
 * pointers lead to. No lock ties a running call to Dispose, so callers must let calls finish
 * before disposing.
 */
#include "core/bundles/OodleCodec.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "codec/Oodle.h"
#include "core/base/RangeChecks.h"
#include "core/base/TwError.h"

namespace VuVereZaz {
namespace {

constexpr int kFuzzSafe = 1;
constexpr int kCheckCrcOff = 0;
constexpr int kVerbosityNone = 0;
constexpr int kThreadPhaseAll = 3;

// True for an empty string as well, since all_of over no characters holds.
bool IsBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

template <typename T>
T LookUp(void* handle, const char* name) {
    // Clears an error left by an earlier dl call, so that it is not mistaken for one from this
    // lookup.
    dlerror();
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        // No codec owns the handle yet, so a failed lookup must close it here or the library would
        // stay loaded.
        dlclose(handle);
        Throw(ErrorKind::EntryPointNotFound,
              std::string("Unable to find an entry point named '") + name + "' in the library.");
    }
    return reinterpret_cast<T>(symbol);
}

}  // namespace

OodleCodec::OodleCodec(std::string libraryPath, void* handle, OodleLzDecompressDelegate decompress,
                       OodleLzCompressDelegate compress,
                       OodleLzGetCompressedBufferSizeNeededDelegate sizeNeeded)
    : libraryPath_(std::move(libraryPath)),
      handle_(handle),
      decompress_(decompress),
      compress_(compress),
      sizeNeeded_(sizeNeeded) {}

// Codecs are handed out as shared pointers, so the last owner to let go unloads the library.
OodleCodec::~OodleCodec() { Dispose(); }

std::shared_ptr<OodleCodec> OodleCodec::Load(const std::string& libraryPath) {
    if (libraryPath.empty() || IsBlank(libraryPath))
        Throw(ErrorKind::Argument, "Value cannot be null or white space.", "libraryPath");
    if (libraryPath == kStaticLibraryPath) return CreateStatic();

    std::error_code ec;
    // With the error_code overload a path that cannot be examined counts as missing instead of
    // raising a filesystem exception.
    if (!std::filesystem::is_regular_file(libraryPath, ec))
        throw TwError(ErrorKind::FileNotFound, "Oodle library was not found.", {},
                      std::make_shared<TwError>(ErrorKind::FileNotFound,
                                                "Could not find file '" + libraryPath + "'."));
    // RTLD_NOW makes unresolved functions fail here rather than in a later call; RTLD_LOCAL keeps
    // the library's symbols from resolving references in libraries loaded afterwards.
    void* handle = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Reading dlerror also clears it, so the text is fetched once and kept; the path stands in
        // when there is none.
        const char* why = dlerror();
        Throw(ErrorKind::IO, std::string("Oodle library could not be loaded: ") +
                                 (why != nullptr ? why : libraryPath));
    }
    auto decompress = LookUp<OodleLzDecompressDelegate>(handle, "OodleLZ_Decompress");
    auto compress = LookUp<OodleLzCompressDelegate>(handle, "OodleLZ_Compress");
    auto sizeNeeded = LookUp<OodleLzGetCompressedBufferSizeNeededDelegate>(
        handle, "OodleLZ_GetCompressedBufferSizeNeeded");
    return std::shared_ptr<OodleCodec>(
        new OodleCodec(libraryPath, handle, decompress, compress, sizeNeeded));
}

std::shared_ptr<OodleCodec> OodleCodec::CreateStatic() {
    // Bindings to the linked codec: one set per process, shared by every static codec.
    static constexpr OodleLzDecompressDelegate decompress = &codec::OodleLZ_Decompress;
    static constexpr OodleLzCompressDelegate compress = &codec::OodleLZ_Compress;
    static constexpr OodleLzGetCompressedBufferSizeNeededDelegate sizeNeeded =
        &codec::OodleLZ_GetCompressedBufferSizeNeeded;
    // The null handle makes Dispose skip dlclose, yet a disposed static codec still refuses
    // further calls.
    return std::shared_ptr<OodleCodec>(
        new OodleCodec(kStaticLibraryPath, nullptr, decompress, compress, sizeNeeded));
}

void OodleCodec::ThrowIfDisposed() const {
    if (disposed_)
        Throw(ErrorKind::ObjectDisposed, "Cannot access a disposed object.", "OodleCodec");
}

// Empty spans go in as null with length zero. The result is passed on without being compared to
// destination.size(), so callers must do that to detect a bad stream.
std::int32_t OodleCodec::Decompress(std::span<const std::uint8_t> compressed,
                                    std::span<std::uint8_t> destination) const {
    ThrowIfDisposed();
    const auto result = decompress_(
        compressed.empty() ? nullptr : compressed.data(), std::intptr_t(compressed.size()),
        destination.empty() ? nullptr : destination.data(), std::intptr_t(destination.size()),
        kFuzzSafe, kCheckCrcOff, kVerbosityNone, nullptr, 0, nullptr, nullptr, nullptr, 0,
        kThreadPhaseAll);
    return CheckedInt32(result);
}

std::int32_t OodleCodec::Compress(std::span<const std::uint8_t> source,
                                  std::span<std::uint8_t> destination) const {
    ThrowIfDisposed();
    const auto needed = GetCompressedBufferSizeNeeded(std::int64_t(source.size()));
    // The library is never told the destination's size, so a short one is refused here.
    if (destination.size() < std::size_t(needed))
        Throw(ErrorKind::Argument,
              "Destination is too small: " + std::to_string(destination.size()) + " bytes, " +
                  std::to_string(needed) + " needed.",
              "destination");
    // Counted before the library runs, so a call that fails inside it counts, while one refused
    // for a short destination does not.
    ++compressCalls_;
    const auto result = compress_(int(OodleCompressor::Mermaid),
                                  source.empty() ? nullptr : source.data(),
                                  std::intptr_t(source.size()),
                                  destination.empty() ? nullptr : destination.data(),
                                  int(OodleCompressionLevel::Normal), nullptr, nullptr, nullptr,
                                  nullptr, 0);
    return CheckedInt32(result);
}

std::int32_t OodleCodec::GetCompressedBufferSizeNeeded(std::int64_t rawLength) const {
    ThrowIfDisposed();
    // Must name the same compressor as Compress, which relies on this bound to protect the
    // destination.
    return CheckedInt32(sizeNeeded_(int(OodleCompressor::Mermaid), std::intptr_t(rawLength)));
}

void OodleCodec::Dispose() {
    // Makes a second call harmless, such as the destructor's after an explicit Dispose; the handle
    // is closed once.
    if (disposed_) return;
    disposed_ = true;
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace VuVereZaz
