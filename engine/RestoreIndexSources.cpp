/*
 * Fetches the restore index: FromSources walks the sources, and GetRestoreIndexViaApiOrCacheAsync
 * turns the failures it lists into an empty result. Between the methods an empty vector means that
 * a source gave nothing and the next may be tried, while a TwError of a kind that no handler on
 * its way lists reaches the caller. An accepted service reply supplies the version, size and hash
 * that name the cache folder and check the bytes, whichever source they come from. Storing and
 * pruning both pass IsInsideCache first, and pruning follows a successful store or a cache hit.
 */
#include "engine/RestoreIndexSources.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "common/log/MainLog.h"
#include "common/log/TextFormat.h"
#include "core/base/AtomicFile.h"
#include "core/base/DataFolder.h"
#include "core/base/Digest.h"
#include "core/base/TwError.h"
#include "engine/Stopwatch.h"
#include "service/GatewaySelector.h"
#include "service/PayloadGatewayPrewarm.h"
#include "service/ServiceClient.h"
#include "service/ServiceEndpoints.h"

namespace tw {

namespace fs = std::filesystem;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

namespace {

// A segment of 120 bytes is cut to 64 + 1 + 16 = 81 bytes, which is within the limit, so
// sanitizing the result again leaves it unchanged.
constexpr std::size_t kMaxSegmentBytes = 100;
constexpr std::size_t kKeptSegmentBytes = 64;

// EndOfStream counts as I/O, so data that ends early is handled like the other transfer errors in
// the lists below.
bool IsIoKind(ErrorKind kind) { return kind == ErrorKind::IO || kind == ErrorKind::EndOfStream; }

// The failures that end the metadata lookup with an empty result.
bool IsMetadataFallbackFailure(const TwError& e) {
    // InvalidData is not in the list and passes on to the caller. Cancelled is, so a cancelled
    // lookup ends in the same empty result as a network failure.
    const auto k = e.Kind();
    return k == ErrorKind::Http || IsIoKind(k) || k == ErrorKind::Cancelled || k == ErrorKind::Timeout ||
           k == ErrorKind::UnauthorizedAccess || k == ErrorKind::Json || k == ErrorKind::Format ||
           k == ErrorKind::NotSupported;
}

// InvalidData belongs here because a size or hash mismatch is thrown as that kind and must rule
// out only the one link. UnauthorizedAccess is absent, so it ends the loop over the links.
bool IsLinkFailure(const TwError& e) {
    const auto k = e.Kind();
    return k == ErrorKind::Http || IsIoKind(k) || k == ErrorKind::Timeout || k == ErrorKind::InvalidData ||
           k == ErrorKind::Cancelled;
}

// Decides whether a patch CDN failure becomes an empty result, after which FromSources can still
// go on to the mirror. InvalidData is not included and leaves the download method as an exception.
bool IsTransferFailure(const TwError& e) {
    const auto k = e.Kind();
    return k == ErrorKind::Http || IsIoKind(k) || k == ErrorKind::Cancelled || k == ErrorKind::Timeout ||
           k == ErrorKind::UnauthorizedAccess;
}

std::string Describe(const TwError& e) {
    return std::string(VuVereZaz::KindName(e.Kind())) + ": " + MainWindowLog::LogText(e.Message());
}

std::string Upper(std::string text) {
    // The cast keeps bytes above 127 from reaching toupper as negative values, for which its
    // behaviour is undefined.
    for (auto& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal with three iterators reads as many
    // characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

HttpResponse PostWithoutBody(ServiceClient& service, const std::string& endpoint, std::stop_token token) {
    // The lambda uses the address and the stop token it is handed for the attempt, so the choice
    // of address stays with SendApiWithFallbackAsync.
    return service.SendApiWithFallbackAsync(
        endpoint, [&service](const Uri& uri, std::stop_token attempt) { return SendEmptyPost(service.Http(), uri, attempt); },
        token);
}

}  // namespace

// deps_.Service is a reference, so the ServiceClient must outlive this object. The parameter has
// been moved from when the body runs, which is why only deps_ is read there.
RestoreIndexSources::RestoreIndexSources(RestoreIndexSourcesDependencies dependencies) : deps_(std::move(dependencies)) {
    if (deps_.Probe == nullptr) {
        ownProbe_ = std::make_unique<CurlGatewayProbeHttp>(
            CurlGatewayProbeHttp::Settings{deps_.Service.Settings().TrustedCaFile});
        // ownProbe_ holds the object and deps_.Probe only points at it, so later code uses one
        // pointer in both cases. A probe that was passed in is not owned and must outlive this
        // object.
        deps_.Probe = ownProbe_.get();
    }
}

RestoreIndexSources::~RestoreIndexSources() = default;

void RestoreIndexSources::Log(const std::string& line) const {
    if (deps_.Log)
        deps_.Log(line);
    else
        MainWindowLog::AppendTwCoreLog(line);
}

// ---- checks and cache paths ------------------------------------------------

bool RestoreIndexSources::IsRestoreIndexBytesValid(std::span<const std::uint8_t> bytes, std::int64_t size,
                                                   std::string_view sha256) {
    // Comparing the sizes first avoids hashing a copy that cannot match. A negative size matches
    // nothing.
    if (std::int64_t(bytes.size()) != size) return false;
    return EqualsIgnoringAsciiCase(Upper(VuVereZaz::ToHex(VuVereZaz::Sha256(bytes))), sha256);
}

bool RestoreIndexSources::IsExpectedRestoreVersion(std::string_view version, const std::optional<std::string>& expected) {
    // Without an expected version every version passes, and an empty string counts as no
    // expectation.
    if (!expected || expected->empty()) return true;
    return EqualsIgnoringAsciiCase(version, *expected);
}

std::string RestoreIndexSources::SanitizeRestoreCacheSegment(std::string_view segment) {
    std::string out(segment);
    for (auto& c : out)
        if (c == '/' || c == '\0') c = '_';
    // Used as they are, these names would add no folder level or step up one, and the file would
    // end up at a depth that IsInsideCache rejects.
    if (out.empty() || out == "." || out == "..") return "_";
    if (out.size() > kMaxSegmentBytes) {
        // The digest is taken from the original segment, not from out, so long names that share
        // their first 64 bytes, or differ only in a replaced character, still get different
        // folders.
        const auto digest = VuVereZaz::ToHex(VuVereZaz::Sha256(
            std::span(reinterpret_cast<const std::uint8_t*>(segment.data()), segment.size())));
        out = out.substr(0, kKeptSegmentBytes) + "-" + digest.substr(0, 16);
    }
    return out;
}

fs::path RestoreIndexSources::CacheRoot() const {
    const auto data = deps_.DataFolder.empty() ? VuVereZaz::DataFolderPath() : deps_.DataFolder;
    return data / std::string(CacheFolderName);
}

fs::path RestoreIndexSources::GetRestoreIndexCachePath(std::string_view game, std::string_view platform,
                                                       std::string_view version, std::string_view sha256) const {
    // Without a version the hash names the folder; otherwise all indexes of a platform that lack a
    // version would share the folder "_". Game "g", platform "p", version "" and hash "ab12" give
    // g/p/ab12/_.index.bin below the root.
    return CacheRoot() / SanitizeRestoreCacheSegment(game) / SanitizeRestoreCacheSegment(platform) /
           SanitizeRestoreCacheSegment(version.empty() ? sha256 : version) / std::string(CacheFileName);
}

fs::path RestoreIndexSources::GetRestoreIndexCachePath(const RestoreIndexInfoBody& info) const {
    return GetRestoreIndexCachePath(info.ClientGame, info.Platform, info.Version, info.Sha256);
}

// Exactly game/platform/version/_.index.bin below the cache root, so that a
// write or a prune can never reach beyond one platform's versions.
bool RestoreIndexSources::IsInsideCache(const fs::path& cacheFile) const {
    const auto normal = cacheFile.lexically_normal();
    const auto root = CacheRoot().lexically_normal();
    auto up = normal;
    // Climbs from the file over version, platform and game: root/g/p/1.0/_.index.bin arrives at
    // root after four steps. A path one folder shorter ends above root and one folder longer ends
    // below it, so both fail the comparison after the loop.
    for (int level = 0; level < 4; ++level) {
        if (!up.has_parent_path() || up.parent_path() == up) return false;
        const auto name = up.filename().string();
        // Normalizing has already resolved inner ".." parts, so this catches those left at the
        // start of a relative path, and the empty name that a trailing slash leaves.
        if (name.empty() || name == "." || name == "..") return false;
        up = up.parent_path();
    }
    return up == root && normal.filename() == CacheFileName;
}

std::optional<std::vector<std::uint8_t>> RestoreIndexSources::TryReadCache(const fs::path& cacheFile) const {
    std::error_code error;
    if (!fs::is_regular_file(cacheFile, error)) return std::nullopt;
    const auto size = fs::file_size(cacheFile, error);
    // On an error file_size returns the largest value of its type, so this test must come before
    // the vector is sized from it.
    if (error) return std::nullopt;
    std::ifstream in(cacheFile, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A file that shrank fails the read, and one that grew still has a byte where peek expects the
    // end. An empty file is not a miss here: it comes back as an empty vector, and the caller's
    // size check decides.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())) || in.peek() != EOF)
        return std::nullopt;  // unreadable, or changed while read: a miss
    return bytes;
}

void RestoreIndexSources::StoreInCache(const fs::path& cacheFile, std::span<const std::uint8_t> bytes,
                                       std::string_view sha256, const std::string& key, std::string_view version) {
    // Tested before any folder is created, so a rejected path leaves nothing on disk.
    if (!IsInsideCache(cacheFile)) {
        Log("Restore phase | cache write skipped, path outside the cache: " + MainWindowLog::LogText(cacheFile.string()));
        return;
    }
    try {
        std::error_code error;
        fs::create_directories(cacheFile.parent_path(), error);
        // Turned into a TwError so that the handler below logs it like a failed write. Caching is
        // optional: the callers return their bytes whether or not the store worked.
        if (error) VuVereZaz::Throw(ErrorKind::IO, "Could not create '" + cacheFile.parent_path().string() + "': " + error.message());
        VuVereZaz::WriteFileAtomically(cacheFile, bytes);
        auto shaFile = cacheFile;
        // += appends to the file name without a separator, giving _.index.bin.sha256 beside the
        // index. The cache lookups here compare the index with the hash from the service and do
        // not read this file.
        shaFile += ".sha256";
        VuVereZaz::WriteFileAtomically(shaFile, std::span(reinterpret_cast<const std::uint8_t*>(sha256.data()), sha256.size()));
    } catch (const TwError& e) {
        Log("Restore phase | cache write failed: " + Describe(e));
        return;
    }
    Log("Restore phase | cached restore index platform=" + key + ", version=" + MainWindowLog::LogText(version) +
        ", size=" + FormatBytes(std::int64_t(bytes.size())));
    // Reached only after both writes succeeded, so a failed store does not cost the older
    // versions.
    PruneRestoreIndexCache(cacheFile);
}

void RestoreIndexSources::PruneRestoreIndexCache(const fs::path& cacheFile) {
    if (!IsInsideCache(cacheFile)) return;
    // Normalized because the comparison below is on text: the iterator's paths begin with
    // platformFolder, which comes from this same path.
    const auto versionFolder = cacheFile.lexically_normal().parent_path();
    const auto platformFolder = versionFolder.parent_path();
    std::error_code error;
    if (!fs::is_directory(platformFolder, error)) return;
    int deleted = 0;
    try {
        // The folders are collected first and deleted afterwards, so the directory does not change
        // while it is being iterated.
        std::vector<fs::path> others;
        for (fs::directory_iterator it(platformFolder), end; it != end; ++it) {
            // is_directory follows symbolic links, so a link to a folder needs the second test to
            // be left alone.
            if (!it->is_directory(error) || it->is_symlink(error)) continue;
            // Ignoring case also spares a folder whose name differs only in letter case, which on
            // some file systems is the very folder to keep.
            if (EqualsIgnoringAsciiCase(it->path().string(), versionFolder.string())) continue;
            others.push_back(it->path());
        }
        for (const auto& folder : others) {
            std::error_code removeError;
            // With the error_code overload, a folder that cannot be deleted is logged and the rest
            // are still tried. The handler below is for the iterator, which can throw when opened
            // or advanced.
            fs::remove_all(folder, removeError);
            if (removeError) {
                Log("Restore phase | prune cache skipped " + MainWindowLog::LogText(folder.filename().string()) +
                    ": IO: " + removeError.message());
                continue;
            }
            ++deleted;
        }
    } catch (const fs::filesystem_error& e) {
        Log(std::string("Restore phase | prune cache failed: IO: ") + e.what());
        return;
    }
    if (deleted > 0)
        Log("Restore phase | pruned old restore index cache folders=" + FormatN0(deleted) + ", kept=" +
            MainWindowLog::LogText(versionFolder.filename().string()));
}

// ---- service requests -------------------------------------------------------

std::optional<RestoreIndexDirectBody> RestoreIndexSources::GetRestoreIndexDirectViaApiAsync(const std::string& key,
                                                                                            std::stop_token token) {
    auto response = PostWithoutBody(deps_.Service, RestoreIndexEndpoint(key, "Direct"), token);
    // An error status becomes none and lets FromSources go on to the info request, whereas an
    // exception from the request passes through this method.
    if (!response.IsSuccessStatusCode()) return std::nullopt;
    return DeserializeBody<RestoreIndexDirectBody>(response.Body);
}

std::optional<RestoreIndexInfoBody> RestoreIndexSources::GetRestoreIndexInfoViaApiAsync(const std::string& key,
                                                                                        std::stop_token token) {
    auto response = PostWithoutBody(deps_.Service, RestoreIndexEndpoint(key, "Info"), token);
    if (!response.IsSuccessStatusCode()) return std::nullopt;
    return DeserializeBody<RestoreIndexInfoBody>(response.Body);
}

std::vector<std::uint8_t> RestoreIndexSources::DownloadRestoreIndexViaApiAsync(const std::string& key,
                                                                              std::stop_token token) {
    auto response = PostWithoutBody(deps_.Service, RestoreIndexEndpoint(key), token);
    if (!response.IsSuccessStatusCode()) return {};
    // A member is not moved implicitly on return, so without std::move the whole body would be
    // copied.
    return std::move(response.Body);
}

// ---- direct links -------------------------------------------------------------

std::optional<VuVereZaz::PatchServerEndpoint> RestoreIndexSources::PatchServerEndpointFor(int restorePlatformIndex,
                                                                                         const ServiceSettings& settings) {
    switch (restorePlatformIndex) {
        case 0: return settings.PatchServerPoe1Global;
        case 1: return settings.PatchServerPoe1Taiwan;
        default: return std::nullopt;
    }
}

std::vector<std::string> RestoreIndexSources::GetRestoreIndexDirectUrls(const RestoreIndexDirectBody& direct) {
    return GatewaySelector::DistinctLinks(direct.Urls, direct.Url);
}

std::vector<std::uint8_t> RestoreIndexSources::DownloadRestoreIndexBytesAsync(const std::string& url, std::int64_t maxBytes,
                                                                             std::stop_token token) {
    HttpRequest request;
    request.Url = url;
    request.TotalTimeout = deps_.Service.Settings().DirectLinkTimeout;
    // The expected size is all that is read: a longer body cannot be the index.
    request.MaxReplyBytes = std::size_t(std::max<std::int64_t>(maxBytes, 1));
    auto response = deps_.Service.DirectPayloadHttp().Send(request, token);
    response.EnsureSuccessStatusCode();
    return std::move(response.Body);
}

std::vector<std::uint8_t> RestoreIndexSources::DownloadRestoreIndexViaDirectUrlsAsync(const RestoreIndexDirectBody& direct,
                                                                                      const std::string& key,
                                                                                      std::stop_token token) {
    const auto urls = GetRestoreIndexDirectUrls(direct);
    if (urls.empty()) return {};
    try {
        Log("Restore phase | direct restore index start platform=" + key + ", hosts=" +
            PayloadGatewayPrewarm::SummarizeGatewayHosts(urls) + ", urlExpires=" + direct.UrlExpiresUtc.ToIso8601());
        const auto order = GatewaySelector::ProbeGatewayOrderAsync(
            urls, *deps_.Probe, [this](const std::string& line) { Log("Restore phase | direct restore index " + line); },
            token);
        Log("Restore phase | direct restore index selected gateway order=" + GatewaySelector::JoinKeysForLog(order));
        // Declared outside the loop so that the final failure can be logged once all links have
        // been tried.
        std::optional<TwError> last;
        for (const auto& url : GatewaySelector::OrderUrls(urls, order)) {
            const auto host = GatewaySelector::GetGatewayKey(url);
            auto watch = Stopwatch::StartNew();
            try {
                auto bytes = DownloadRestoreIndexBytesAsync(url, direct.Size, token);
                // Throwing sends a wrong copy down the same path as a failed transfer: it is
                // logged and the next link is tried.
                if (!IsRestoreIndexBytesValid(bytes, direct.Size, direct.Sha256))
                    VuVereZaz::Throw(ErrorKind::InvalidData, "Downloaded restore index hash mismatch.");
                Log("Restore phase | direct restore index downloaded host=" + host + ", bytes=" +
                    FormatN0(std::int64_t(bytes.size())) + ", elapsed=" + FormatLogElapsed(watch.Elapsed()));
                return bytes;
            } catch (const TwError& e) {
                if (!IsLinkFailure(e)) throw;
                last = e;
                Log("Restore phase | direct restore index gateway failed host=" + host + ": " +
                    MainWindowLog::LogText(e.Message()));
            }
        }
        if (last) Log("Restore phase | direct restore index failed: " + Describe(*last));
        return {};
    } catch (const TwError& e) {
        // This handler covers the probing and also what the loop rethrows. UnauthorizedAccess from
        // a link therefore ends here with an empty result, while a Timeout from the probing is not
        // listed and passes on to the caller.
        if (!(e.Kind() == ErrorKind::Http || IsIoKind(e.Kind()) || e.Kind() == ErrorKind::Cancelled ||
              e.Kind() == ErrorKind::UnauthorizedAccess))
            throw;
        Log("Restore phase | direct restore index probe failed: " + Describe(e));
        return {};
    }
}

// ---- the patch CDN ------------------------------------------------------------

std::vector<std::uint8_t> RestoreIndexSources::DownloadRestoreIndexFromPatchCdnAsync(
    const std::string& key, const VuVereZaz::PatchServerEndpoint& endpoint, const RestoreIndexInfoBody* info,
    std::stop_token token) {
    try {
        Log("Restore phase | downloading restore index from official patch CDN platform=" + key);
        auto bytes = VuVereZaz::PatchCdnClient::DownloadOriginalIndexAsync(endpoint, token, deps_.PatchServerLimits);
        // Without info there is no size or hash to check against and no version to name a cache
        // folder, so the copy is returned without being stored.
        if (info == nullptr) return bytes;
        if (!IsRestoreIndexBytesValid(bytes, info->Size, info->Sha256)) {
            Log("Restore phase | official patch CDN restore index failed hash check.");
            return {};
        }
        // The store happens here, so FromSources returns these bytes as they are, while it stores
        // copies from the direct links and the mirror itself.
        StoreInCache(GetRestoreIndexCachePath(*info), bytes, info->Sha256, key, info->Version);
        return bytes;
    } catch (const TwError& e) {
        if (!IsTransferFailure(e)) throw;
        Log("Restore phase | official patch CDN restore index failed: " + Describe(e));
        return {};
    }
}

// ---- the whole order -----------------------------------------------------------

std::vector<std::uint8_t> RestoreIndexSources::GetRestoreIndexViaApiOrCacheAsync(
    const std::string& optionsPlatform, const std::optional<VuVereZaz::PatchServerEndpoint>& patchEndpoint,
    const std::optional<std::string>& expectedVersion, std::stop_token token) {
    // An exception that leaves FromSources ends the whole lookup; only a source that reports
    // failure as empty or none lets it go on. An Http exception from the first service request,
    // for instance, means the info request is not made.
    try {
        return FromSources(optionsPlatform, patchEndpoint, expectedVersion, token);
    } catch (const TwError& e) {
        if (!IsMetadataFallbackFailure(e)) throw;
        Log("Restore phase | API restore index metadata failed, falling back if possible: " + Describe(e));
        return {};
    }
}

std::vector<std::uint8_t> RestoreIndexSources::FromSources(const std::string& p,
                                                           const std::optional<VuVereZaz::PatchServerEndpoint>& patchEndpoint,
                                                           const std::optional<std::string>& expected,
                                                           std::stop_token token) {
    const std::string expectedText = expected.value_or("");
    // A missing reply, a stale version or a failure of all links drops through to the info request
    // below.
    if (const auto direct = GetRestoreIndexDirectViaApiAsync(p, token)) {
        const auto version = MainWindowLog::LogText(direct->Version);
        Log("Restore phase | checking restore index cache platform=" + p + ", version=" + version +
            ", size=" + FormatBytes(direct->Size));
        if (!IsExpectedRestoreVersion(direct->Version, expected)) {
            Log("Restore phase | skipping stale direct restore index version=" + version + ", expected=" +
                MainWindowLog::LogText(expectedText));
        } else {
            const auto cachePath = GetRestoreIndexCachePath(direct->ClientGame, direct->Platform, direct->Version, direct->Sha256);
            // The cached bytes are hashed on each lookup, so a damaged file counts as a miss and
            // is overwritten when a good copy of the same version is stored.
            if (auto cached = TryReadCache(cachePath); cached && IsRestoreIndexBytesValid(*cached, direct->Size, direct->Sha256)) {
                Log("Restore phase | using cached restore index platform=" + p + ", version=" + version +
                    ", size=" + FormatBytes(std::int64_t(cached->size())));
                // A hit prunes as well, which gives folders that an earlier prune could not delete
                // another try.
                PruneRestoreIndexCache(cachePath);
                // *cached is an lvalue, so without std::move the returned vector would be a copy
                // of the whole index.
                return std::move(*cached);
            }
            auto bytes = DownloadRestoreIndexViaDirectUrlsAsync(*direct, p, token);
            if (!bytes.empty()) {
                StoreInCache(cachePath, bytes, direct->Sha256, p, direct->Version);
                return bytes;
            }
        }
    }

    const auto info = GetRestoreIndexInfoViaApiAsync(p, token);
    // Without a description there is nothing to look up in the cache or to check the mirror's copy
    // against, so only the patch CDN remains.
    if (!info) {
        if (!patchEndpoint) return {};
        return DownloadRestoreIndexFromPatchCdnAsync(p, *patchEndpoint, nullptr, token);
    }
    const auto version = MainWindowLog::LogText(info->Version);
    Log("Restore phase | checking restore index cache platform=" + p + ", version=" + version +
        ", size=" + FormatBytes(info->Size));
    if (!IsExpectedRestoreVersion(info->Version, expected)) {
        Log("Restore phase | skipping stale restore index info version=" + version + ", expected=" +
            MainWindowLog::LogText(expectedText));
        if (!patchEndpoint) return {};
        // Passes nullptr although info exists: its size and hash describe a version other than the
        // expected one and would reject the right index.
        return DownloadRestoreIndexFromPatchCdnAsync(p, *patchEndpoint, nullptr, token);
    }
    const auto cachePath = GetRestoreIndexCachePath(*info);
    if (auto cached = TryReadCache(cachePath); cached && IsRestoreIndexBytesValid(*cached, info->Size, info->Sha256)) {
        Log("Restore phase | using cached restore index platform=" + p + ", version=" + version +
            ", size=" + FormatBytes(std::int64_t(cached->size())));
        PruneRestoreIndexCache(cachePath);
        return std::move(*cached);
    }
    if (patchEndpoint) {
        auto bytes = DownloadRestoreIndexFromPatchCdnAsync(p, *patchEndpoint, &*info, token);
        // Empty stands for a failed download as well as a failed hash check, so either one leads
        // on to the mirror.
        if (!bytes.empty()) return bytes;
    }
    Log("Restore phase | downloading restore index from API mirror platform=" + p + ", version=" + version);
    auto bytes = DownloadRestoreIndexViaApiAsync(p, token);
    // Empty means the mirror answered with an error status or an empty body, so it is returned
    // before the check and not logged as a hash failure.
    if (bytes.empty()) return {};
    if (!IsRestoreIndexBytesValid(bytes, info->Size, info->Sha256)) {
        Log("Restore phase | downloaded restore index failed hash check.");
        return {};
    }
    StoreInCache(cachePath, bytes, info->Sha256, p, info->Version);
    return bytes;
}

}  // namespace tw
