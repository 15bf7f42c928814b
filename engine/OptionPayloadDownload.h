// The payloads of one apply run's option ids: from the platform's payload
// cache when a file's MD5 equals the manifest's hash, else from the service
// in chunks of four ids, at most three chunks at once (two for "TTencent").
// A chunk tries the direct route (download links on the payload gateways, in
// measured gateway order) and falls back to the API route (the bytes inside
// the JSON answer); transport failures of a chunk of two or more ids split it
// in halves. Every downloaded payload is checked against the manifest before
// it is used or cached, and nothing is cached unless every chunk succeeded.
// Blocking; chunks run on threads of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/TwError.h"
#include "engine/ApplyRunState.h"
#include "engine/OptionPayloadDecoding.h"
#include "service/HttpClient.h"
#include "service/PayloadGatewayPrewarm.h"
#include "service/ServiceBodies.h"
#include "service/Uri.h"

namespace tw {

class ServiceClient;

// The gateway keys of a run's download links, fastest first.
using PayloadGatewayOrder =
    std::function<std::vector<std::string>(std::string_view platformKey, std::span<const std::string> links,
                                           std::stop_token token)>;

// The engine's prewarmed order (it probes the run's own links when the
// prewarm is not ready in time).
inline PayloadGatewayOrder GatewayOrderOf(PayloadGatewayPrewarm& prewarm) {
    return [&prewarm](std::string_view key, std::span<const std::string> links, std::stop_token token) {
        return prewarm.GetPayloadGatewayOrderAsync(key, links, token);
    };
}

struct OptionPayloadDownloadDependencies {
    ServiceClient& Service;
    // Usually the engine's prewarm (PayloadGatewayPrewarm::GetPayloadGatewayOrderAsync);
    // none: the links are probed on the spot.
    PayloadGatewayOrder GatewayOrder;
    // One main-log line; none: the main log.
    std::function<void(const std::string&)> Log;
};

class OptionPayloadDownloader {
public:
    static constexpr std::size_t ChunkSize = 4;
    static constexpr int MaxParallelChunks = 3;
    static constexpr int MaxParallelChunksTencent = 2;
    static constexpr std::size_t MaxStatusBodyChars = 500;
    // A cache file in the protected form starts so; this system never reads it.
    static constexpr std::string_view ProtectedCacheMarker{"TWCACHE2\0", 9};

    // inputs: the run's optionsPlatform, manifest (options) and cache folder (basePath).
    OptionPayloadDownloader(OptionPayloadDownloadDependencies dependencies, const ApplyRunInputs& inputs);

    // Every requested id's payload, or a failure.
    OptionPayloads DownloadOptionPayloadsAsync(const std::vector<std::string>& optionIds, std::stop_token token = {});
    // The decode step's fetch over this download.
    OptionPayloadFetch Fetch();

    std::optional<std::vector<std::uint8_t>> TryLoadCachedOptionPayload(const std::string& optionId) const;
    void SaveCachedOptionPayload(const std::string& optionId, std::span<const std::uint8_t> bytes) const;
    // Never yields bytes here: fails with NotSupported for the protected form,
    // else false (the bytes are not protected).
    static bool TryUnprotectCachedOptionPayload(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& unprotected);
    // A plain file name in the cache folder: not empty, "." or "..", no '/',
    // '\', NUL or control character, at most 255 bytes.
    static bool IsCacheableOptionId(std::string_view optionId);

    OptionPayloads DownloadOptionPayloadChunkAsync(const std::vector<std::string>& optionIds, std::stop_token token);
    OptionPayloads DownloadOptionPayloadChunkOnceAsync(const std::vector<std::string>& optionIds, std::stop_token token);
    std::optional<OptionPayloads> TryDownloadDirectPayloadChunkAsync(const std::vector<std::string>& optionIds,
                                                                     const std::string& requestBody,
                                                                     std::stop_token token);
    static HttpRequest BuildPayloadRequest(const Uri& address, const std::string& requestBody);
    std::vector<std::uint8_t> DownloadDirectPayloadBytesAsync(const std::string& url, std::stop_token token);
    static std::vector<std::string> GetDirectPayloadUrls(const DirectPayloadResponseItemBody& item);
    // "426 UpgradeRequired: body" as an Http failure carrying the status.
    [[noreturn]] static void ThrowStatusCodeAsync(const HttpResponse& response);

    static bool IsPayloadTransportException(const VuVereZaz::TwError& failure);
    static bool IsDirectPayloadFallbackException(const VuVereZaz::TwError& failure);

private:
    const std::string* ManifestHash(const std::string& optionId) const;
    bool MatchesManifest(const std::string& optionId, std::span<const std::uint8_t> bytes) const;
    std::vector<std::string> GatewayOrderFor(std::span<const std::string> links, std::stop_token token);
    void Log(const std::string& line) const;

    OptionPayloadDownloadDependencies deps_;
    const ApplyRunInputs& inputs_;
};

}  // namespace tw
