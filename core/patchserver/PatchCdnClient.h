// The publisher's patch server and its CDN: a short TCP handshake names the CDN
// base address, from which the game's unpatched "Bundles2/_.index.bin" is
// downloaded. Restore falls back to this when the service has no index for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace VuVereZaz {

struct PatchServerEndpoint {
    std::string Host;  // empty: no patch server is known for this edition and region
    std::uint16_t Port = 0;
};

// Time and size limits of one handshake and one download. The server and the
// CDN are outside peers: without limits a silent one would hang a restore.
struct PatchServerLimits {
    std::chrono::milliseconds ConnectTimeout{10'000};
    // The whole handshake reply, from the request sent to the last byte needed.
    std::chrono::milliseconds HandshakeTimeout{15'000};
    // The download gives up when no body byte arrives for this long...
    std::chrono::milliseconds DownloadStallTimeout{30'000};
    // ...and in any case after this long.
    std::chrono::milliseconds DownloadTimeout{300'000};
    std::size_t MaxIndexBytes = 256u * 1024u * 1024u;
};

// The endpoints and limits; the defaults are the publisher's. Only the
// international host of the first edition is known; the others stay empty.
struct PatchServerSettings {
    PatchServerEndpoint Poe1GlobalEndpoint{"patch.pathofexile.com", 12995};
    PatchServerEndpoint Poe1TaiwanEndpoint{"", 12999};
    PatchServerEndpoint Poe2GlobalEndpoint{"", 13060};
    PatchServerEndpoint Poe2TaiwanEndpoint{"", 13070};
    PatchServerLimits Limits;
};

class PatchCdnClient {
public:
    static constexpr std::size_t HandshakeBufferSize = 4096;
    static constexpr std::size_t HandshakeHeaderSize = 35;
    static constexpr std::string_view OriginalIndexPath = "Bundles2/_.index.bin";

    // The settings as the process starts with them.
    static const PatchServerSettings& DefaultSettings();

    // Performs the handshake and returns the CDN address the server names
    // (UTF-8). Fails with Socket, Timeout, EndOfStream, InvalidData,
    // InvalidOperation (no host configured) or Cancelled.
    static std::string GetPatchCdnUrlAsync(const PatchServerEndpoint& endpoint, std::stop_token token,
                                           const PatchServerLimits& limits = {});

    // The address of the index under a CDN base: only an absolute http or https
    // base is accepted (UriFormat otherwise); a base without a trailing '/'
    // gets one, so the index lies below it rather than beside it.
    static std::string OriginalIndexUrl(std::string_view cdnAddress);

    // Handshake, then the index bytes from the CDN, unchecked: see
    // CheckOriginalIndexBytes before writing them anywhere. Fails as
    // GetPatchCdnUrlAsync does, or with UriFormat, Http, Timeout, InvalidData
    // (body over the limit) or Cancelled.
    static std::vector<std::uint8_t> DownloadOriginalIndexAsync(const PatchServerEndpoint& endpoint,
                                                                std::stop_token token,
                                                                const PatchServerLimits& limits = {});
};

}  // namespace VuVereZaz
