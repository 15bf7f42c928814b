// Addresses and time limits of the service client, read from "service.json"
// in the data folder. Every member has a built-in default; the base list is
// empty until a settings file names the service's hosts.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/patchserver/PatchCdnClient.h"

namespace tw {

struct ServiceSettings {
    using Milliseconds = std::chrono::milliseconds;

    // The largest time limit, retry delay or jitter a settings file may name.
    // A time limit of 0 means no limit.
    static constexpr Milliseconds MaxMilliseconds{24LL * 24 * 60 * 60 * 1000};

    // Service bases: absolute https URLs ending in "/".
    std::string PrimaryApiBaseUrl;
    std::string FallbackApiBaseUrl;
    std::vector<std::string> AdditionalApiBaseUrls;

    // The second edition's service and download mirrors; with the first
    // edition's (FastClientDownloadBaseUrls, below) their hosts are named in
    // the start log by their route labels.
    std::string SecondEditionApiBaseUrl;
    std::vector<std::string> SecondEditionDownloadBaseUrls;
    // Where the service and the mirrors (first to fifth) are, as the start log names them.
    std::string ApiRouteLabel = "Singapore";
    std::vector<std::string> DownloadMirrorRouteLabels{"Frankfurt", "Silicon Valley", "Sao Paulo", "Bangkok",
                                                       "Hong Kong"};
    // The community invitation and the tool's web site (opened from the windows).
    std::string CommunityInviteUrl;
    std::string WebsiteUrl;

    // Limit of one attempt of the fallback and retry operations.
    Milliseconds HttpRequestTimeout{180'000};
    // Limit of the shared service client until the response headers arrive
    // (for the JSON form: the whole exchange).
    Milliseconds ServiceClientTimeout{100'000};
    // Overall limit of one request on the direct-download client.
    Milliseconds DirectPayloadTimeout{300'000};
    // Waits after attempt 1, 2, 3 and any later one, plus a random 0 to
    // jitter-1 milliseconds.
    std::vector<Milliseconds> RetryDelays{Milliseconds{700}, Milliseconds{1500}, Milliseconds{3000},
                                          Milliseconds{5000}};
    Milliseconds RetryJitter{400};

    // One download of a direct link (a restore index or an option payload
    // from a gateway), headers and body.
    Milliseconds DirectLinkTimeout{75'000};

    // The publisher's patch servers of the first edition (the restore run's
    // fallback source). An empty host means none is known.
    VuVereZaz::PatchServerEndpoint PatchServerPoe1Global{"patch.pathofexile.com", 12995};
    VuVereZaz::PatchServerEndpoint PatchServerPoe1Taiwan{"", 12999};
    // The patch-server client's settings with these endpoints.
    VuVereZaz::PatchServerSettings PatchServer() const;

    // Largest reply body accepted, after content decoding.
    std::size_t MaxReplyBytes = 512u * 1024u * 1024u;
    // PEM file of certificate authorities trusted instead of the system's
    // store; empty means the system's store.
    std::string TrustedCaFile;

    // Self-update: whether the start asks the service for a newer build, the
    // download mirrors (absolute https URLs ending in "/downloads/", in the
    // order tried before the probe), the limit of the digest request and of
    // one whole download, and the library files refreshed beside the
    // executable after a verified download (plain file names).
    bool EnableSelfUpdate = true;
    std::vector<std::string> FastClientDownloadBaseUrls;
    Milliseconds UpdateHashRequestTimeout{8'000};
    Milliseconds UpdateDownloadTimeout{45'000};
    std::vector<std::string> UpdateSidecars;

    // Settings from a file: a missing file gives the defaults; a file that is
    // not a regular file of at most 1 MiB, not valid JSON, holds a member of
    // the wrong type or out of its range, or a base that is not an absolute
    // https URL fails with InvalidData naming the file.
    static ServiceSettings Load(const std::filesystem::path& path);
    static ServiceSettings Parse(std::string_view json, const std::string& origin);
};

// The settings file's place in the data folder.
std::filesystem::path ServiceSettingsPath();
inline constexpr const char* ServiceSettingsFileName = "service.json";

}  // namespace tw
