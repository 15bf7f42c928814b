// Where a restore takes the game's unpatched "_.index.bin" from, in a fixed
// order: the service's description with direct links (cache, then the links
// in measured gateway order), the service's information (cache, the patch
// CDN checked against it, the service's mirror), and last the unchecked
// patch CDN. Every checkable copy is verified by size and SHA-256 before it
// is used, and verified copies are cached per game, platform and version in
// "RestoreIndexCache", keeping only the newest version. Nothing here touches
// the archive. Blocking; one restore runs at a time, so the cache is not
// locked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/patchserver/PatchCdnClient.h"
#include "service/GatewayProbeHttp.h"
#include "service/ServiceBodies.h"
#include "service/ServiceSettings.h"

namespace tw {

class ServiceClient;

struct RestoreIndexSourcesDependencies {
    ServiceClient& Service;
    // The gateway probes; none: curl with the service's trusted CA.
    IGatewayProbeHttp* Probe = nullptr;
    // The data folder holding "RestoreIndexCache"; empty: the user's data folder.
    std::filesystem::path DataFolder;
    VuVereZaz::PatchServerLimits PatchServerLimits;
    // One main-log line; none: the main log.
    std::function<void(const std::string&)> Log;
};

class RestoreIndexSources {
public:
    static constexpr std::string_view CacheFolderName = "RestoreIndexCache";
    static constexpr std::string_view CacheFileName = "_.index.bin";

    explicit RestoreIndexSources(RestoreIndexSourcesDependencies dependencies);
    ~RestoreIndexSources();

    // The index bytes, or empty when no source gave a usable copy. patchEndpoint
    // none: the patch server is not asked (the "Tencent" platform).
    std::vector<std::uint8_t> GetRestoreIndexViaApiOrCacheAsync(
        const std::string& optionsPlatform, const std::optional<VuVereZaz::PatchServerEndpoint>& patchEndpoint,
        const std::optional<std::string>& expectedVersion, std::stop_token token = {});

    // None when the service answers with a status outside 200 to 299.
    std::optional<RestoreIndexDirectBody> GetRestoreIndexDirectViaApiAsync(const std::string& key, std::stop_token token = {});
    std::optional<RestoreIndexInfoBody> GetRestoreIndexInfoViaApiAsync(const std::string& key, std::stop_token token = {});
    // Empty on a status outside 200 to 299.
    std::vector<std::uint8_t> DownloadRestoreIndexViaApiAsync(const std::string& key, std::stop_token token = {});
    std::vector<std::uint8_t> DownloadRestoreIndexViaDirectUrlsAsync(const RestoreIndexDirectBody& direct,
                                                                     const std::string& key, std::stop_token token = {});
    // One link within the direct-link time limit, reading at most maxBytes.
    std::vector<std::uint8_t> DownloadRestoreIndexBytesAsync(const std::string& url, std::int64_t maxBytes,
                                                             std::stop_token token = {});
    // info none: the bytes come back unchecked.
    std::vector<std::uint8_t> DownloadRestoreIndexFromPatchCdnAsync(const std::string& key,
                                                                    const VuVereZaz::PatchServerEndpoint& endpoint,
                                                                    const RestoreIndexInfoBody* info,
                                                                    std::stop_token token = {});

    static std::vector<std::string> GetRestoreIndexDirectUrls(const RestoreIndexDirectBody& direct);
    // The patch server of a restore platform index: 0 the international one,
    // 1 the Taiwanese one, none for 2 ("Tencent") or any other index.
    static std::optional<VuVereZaz::PatchServerEndpoint> PatchServerEndpointFor(int restorePlatformIndex,
                                                                                const ServiceSettings& settings);

    std::filesystem::path CacheRoot() const;
    std::filesystem::path GetRestoreIndexCachePath(std::string_view game, std::string_view platform,
                                                   std::string_view version, std::string_view sha256) const;
    std::filesystem::path GetRestoreIndexCachePath(const RestoreIndexInfoBody& info) const;
    // Deletes the other version folders beside the cache file's; never fails.
    void PruneRestoreIndexCache(const std::filesystem::path& cacheFile);
    // One plain folder name: '/' and NUL become '_'; "", "." and ".." become
    // "_"; a segment over 100 bytes becomes its first 64 bytes, "-" and 16
    // hex digits of its SHA-256.
    static std::string SanitizeRestoreCacheSegment(std::string_view segment);

    static bool IsRestoreIndexBytesValid(std::span<const std::uint8_t> bytes, std::int64_t size, std::string_view sha256);
    static bool IsExpectedRestoreVersion(std::string_view version, const std::optional<std::string>& expected);

private:
    std::optional<std::vector<std::uint8_t>> TryReadCache(const std::filesystem::path& cacheFile) const;
    // Writes the bytes and the ".sha256" file, then prunes; a failure is logged.
    void StoreInCache(const std::filesystem::path& cacheFile, std::span<const std::uint8_t> bytes,
                      std::string_view sha256, const std::string& key, std::string_view version);
    bool IsInsideCache(const std::filesystem::path& cacheFile) const;
    std::vector<std::uint8_t> FromSources(const std::string& key,
                                          const std::optional<VuVereZaz::PatchServerEndpoint>& patchEndpoint,
                                          const std::optional<std::string>& expectedVersion, std::stop_token token);
    void Log(const std::string& line) const;

    RestoreIndexSourcesDependencies deps_;
    std::unique_ptr<IGatewayProbeHttp> ownProbe_;
};

}  // namespace tw
