// The tool's service, its payload gateways, the publisher's patch server and
// its CDN, answering from a model the way the real peers do: 127.0.0.1 is the
// service base, 127.0.0.2 and 127.0.0.3 are the gateways (ephemeral ports,
// the test CA's certificate). Faults are set per route, and for the gateway
// routes per gateway; requests are counted per route. Thread-safe.
//
//   twtest::FakeGameModel model;
//   model.Options.push_back({"Opt", {{false, 0, "art/a.dds", twtest::Bytes("a")}}});
//   twtest::FakeGameService fake(model);
//   auto settings = fake.Settings();           // bases and the CA
//   fake.SetFault(twtest::FakeRoute::Payload, {.Status = 503});
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/patchserver/PatchCdnClient.h"
#include "service/ServiceSettings.h"
#include "tests/support/OptionPayloadBuilder.h"
#include "tests/support/service/FakePatchServer.h"
#include "tests/support/service/LoopbackService.h"

namespace twtest {

struct FakeOption {
    std::string Id;
    std::vector<OptionPayloadEntry> Entries;
};

struct FakeRestoreIndex {
    std::vector<std::uint8_t> Bytes;
    std::string Version;  // empty: the model's version
    std::string ClientGame = "PoE1";
};

struct FakeGameModel {
    std::vector<std::string> PlatformKeys{"TOfficial", "THotcool", "TTencent", "Test"};
    std::string Version = "1.0.0";
    std::vector<FakeOption> Options;
    // Further options whose payload bytes are served as they are (benchmarks).
    std::map<std::string, std::vector<std::uint8_t>> RawPayloads;
    std::optional<FakeRestoreIndex> RestoreIndex;
    std::optional<std::vector<std::uint8_t>> StandardProfile;  // the profile file's bytes
    std::string StandardProfileName = "Standard";
};

enum class FakeRoute {
    Manifest,            // GET Options/<key>/Pro
    PayloadDirect,       // POST Payload/<key>/Direct
    Payload,             // POST Payload/<key>
    Gateways,            // POST Payload/<key>/Gateways
    RestoreIndexInfo,    // POST Payload/<key>/RestoreIndex/Info
    RestoreIndexDirect,  // POST Payload/<key>/RestoreIndex/Direct
    RestoreIndex,        // POST Payload/<key>/RestoreIndex (the mirror)
    StandardProfile,     // POST Payload/<key>/StandardColorModsProfile
    PayloadLink,         // GET of a payload link on a gateway
    RestoreLink,         // GET of a restore-index link on a gateway
    Probe,               // GET of a gateway's probe link
    CdnIndex,            // GET of the index on the patch CDN
};
inline constexpr int kFakeRouteCount = 12;

// What a route does wrong; several may be combined. Not every member means
// something on every route (see FakeGameService.cpp).
struct FakeFault {
    int Status = 0;                           // answer this status instead
    bool Reset = false;                       // drop the connection
    bool ResetMultiId = false;                // drop requests asking for more than one id
    std::chrono::milliseconds Latency{0};     // before the answer
    std::vector<std::string> UnknownItems;    // items (or manifest entries) the model lacks
    std::vector<std::string> MissingItems;    // ids left out of the answer
    std::vector<std::string> ExtraItems;      // known ids added though not asked for
    bool WrongListingHash = false;            // a listed MD5 that is not the payload's
    bool CorruptBytes = false;                // bytes changed (payload data, index, profile Base64)
    std::string StaleVersion;                 // this version instead of the model's
    std::optional<std::int64_t> WrongSize;    // this size listed, or the body cut to it
    bool WrongDigest = false;                 // a SHA-256 listed that is not the index's
    int Times = -1;                           // requests it applies to; -1 all
};

// A fault built in place: MakeFault([](FakeFault& f) { f.Status = 503; f.Times = 1; }).
template <class Set>
FakeFault MakeFault(Set set) {
    FakeFault fault;
    set(fault);
    return fault;
}

class FakeGameService {
public:
    // addresses: the service host, then the two gateways (loopback addresses).
    explicit FakeGameService(FakeGameModel model,
                             std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.2", "127.0.0.3"});
    ~FakeGameService();
    FakeGameService(const FakeGameService&) = delete;
    FakeGameService& operator=(const FakeGameService&) = delete;

    std::string ServiceBase() const;               // "https://127.0.0.1:port/"
    std::vector<std::string> GatewayBases() const;  // .2 and .3
    // Client settings: the service base as the only base, the test CA, short retry waits.
    tw::ServiceSettings Settings() const;
    static const std::filesystem::path& CaFile() { return LoopbackService::CaFile(); }

    VuVereZaz::PatchServerEndpoint PatchServer() const { return patchServer_->Endpoint(); }
    std::string CdnAddress() const { return cdn_->Address(); }
    int PatchServerConnections() const { return patchServer_->Connections(); }

    // gateway: 0 or 1 for the gateway routes' hosts; -1 every host.
    void SetFault(FakeRoute route, FakeFault fault, int gateway = -1);
    void ClearFaults();
    int Requests(FakeRoute route) const;
    void ClearRequests();

    const FakeGameModel& Model() const { return model_; }
    // The container the service holds for an option, and its MD5 (lower-case hex).
    const std::vector<std::uint8_t>& PayloadOf(const std::string& id) const;
    std::string Md5Of(const std::string& id) const;
    std::string RestoreIndexSha256() const;
    // A payload link of one gateway ("https://127.0.0.2:port/payloads/<key>/<id>").
    std::string PayloadLink(int gateway, const std::string& key, const std::string& id) const;
    std::string RestoreLink(int gateway, const std::string& key) const;
    std::string ProbeLink(int gateway) const;

    LoopbackService& Http() { return *service_; }

private:
    struct Impl;
    FakeGameModel model_;
    std::unique_ptr<LoopbackService> service_;
    std::unique_ptr<FakePatchCdn> cdn_;
    std::unique_ptr<FakePatchServer> patchServer_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace twtest
