/*
 * Plays a game service, two payload gateways, a patch CDN and a patch server on local addresses,
 * all answering from one model. The constructor first turns the model into payload bytes with
 * their MD5s, then registers the routes. Each handler counts its request, takes the fault set for
 * its route, and returns either a transport failure or a reply built from the model and bent by
 * that fault. Tests change faults and read counts while the servers run, so the faults are kept
 * under a lock and the counts are atomic.
 */
#include "tests/support/service/FakeGameService.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <stdexcept>

#include "core/base/Digest.h"
#include "core/bundles/OodleCodec.h"
#include "service/DateTime.h"
#include "tests/support/service/ServiceReplies.h"
#include "tests/support/service/ServiceTestSettings.h"

namespace twtest {

using Json = nlohmann::json;

namespace {

constexpr std::size_t kProbeBytes = 64 * 1024;
// As long as an MD5 in hex, so a reply that carries it keeps its form and differs only in the
// value.
const std::string kWrongHash(32, '0');

std::string AsText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Flips bits of the middle byte and keeps the length, so a size check still passes while a hash
// check does not. Five bytes have index 2 changed. Empty input has no byte to flip and becomes a
// short text instead.
std::string Corrupted(std::string bytes) {
    if (bytes.empty()) return "corrupt";
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
    return bytes;
}

// Worked out from the system clock at each call, so a link handed out late in a long test still
// has its full 3600 seconds.
std::string InOneHour() {
    return tw::DateTime::FromUnixSeconds(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count() +
                                         3600)
        .ToIso8601();
}

// The ids a payload request asks for; an unreadable body asks for none.
std::vector<std::string> RequestedIds(const RecordedRequest& request) {
    std::vector<std::string> ids;
    // With exceptions turned off, a body that does not parse gives a discarded value, which is no
    // object and so ends in the empty list below.
    const auto body = Json::parse(request.Body, nullptr, false);
    if (!body.is_object()) return ids;
    for (const auto& [name, value] : body.items()) {
        // The name must match exactly, case included. Entries of the array that are not strings
        // are skipped and the rest are kept in order, repeats included.
        if (name != "Options" || !value.is_array()) continue;
        for (const auto& id : value)
            if (id.is_string()) ids.push_back(id.get<std::string>());
    }
    return ids;
}

bool Contains(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

// The lock covers only faults. The payloads and md5s maps are filled before the servers start and
// not changed afterwards, so the handlers read them without it.
struct FakeGameService::Impl {
    std::mutex lock;
    std::map<std::pair<FakeRoute, int>, FakeFault> faults;
    std::array<std::atomic<int>, kFakeRouteCount> counts{};
    std::map<std::string, std::vector<std::uint8_t>> payloads;
    std::map<std::string, std::string> md5s;

    // The fault of a route for this request, used up by Times.
    std::optional<FakeFault> Take(FakeRoute route, int gateway) {
        std::lock_guard guard(lock);
        // A fault set for the gateway itself comes before one set for -1, which stands for either
        // gateway.
        for (const int key : {gateway, -1}) {
            auto it = faults.find({route, key});
            // Times counts down to 0, and a spent entry stays in the map but is passed over, so
            // the -1 entry can take its place. A negative Times never runs out. With Times 2, two
            // requests get the fault and the third does not.
            if (it == faults.end() || it->second.Times == 0) continue;
            if (it->second.Times > 0) --it->second.Times;
            // A copy goes out, so the handler can use it after the lock is released, even if a
            // test replaces or clears the fault meanwhile.
            return it->second;
        }
        return std::nullopt;
    }
};

namespace {

// The transport part of a fault: latency, a reset or a status. Nothing when
// the route should answer (the latency is applied to that answer).
std::optional<ScriptedReply> TransportFault(const std::optional<FakeFault>& fault, bool multiId = false) {
    // A reset wins over a status when both are set. ResetMultiId breaks only requests that name
    // more than one id, so a client that asks again for one id at a time gets through. Latency
    // delays the failures too.
    if (!fault) return std::nullopt;
    if (fault->Reset || (fault->ResetMultiId && multiId)) return ScriptedReply::Reset().Delayed(fault->Latency);
    if (fault->Status != 0)
        return ScriptedReply::Text("fake service status " + std::to_string(fault->Status), fault->Status)
            .Delayed(fault->Latency);
    return std::nullopt;
}

ScriptedReply WithLatency(ScriptedReply reply, const std::optional<FakeFault>& fault) {
    if (fault) reply.Delayed(fault->Latency);
    return reply;
}

}  // namespace

FakeGameService::FakeGameService(FakeGameModel model, std::vector<std::string> addresses)
    : model_(std::move(model)), impl_(std::make_unique<Impl>()) {
    // Position gives the role: address 0 is the service, 1 and 2 are gateways 0 and 1. The
    // handlers below rely on this shift by one.
    if (addresses.size() != 3) throw std::invalid_argument("the fake service needs a service address and two gateways");
    const auto codec = VuVereZaz::OodleCodec::CreateStatic();
    for (auto& [id, payload] : model_.RawPayloads) {
        // The hash must be taken before the next line moves the bytes away.
        impl_->md5s[id] = VuVereZaz::ToHex(VuVereZaz::Md5(payload));
        impl_->payloads[id] = std::move(payload);
    }
    model_.RawPayloads.clear();
    // Each option is packed once, here, so the routes all serve the same bytes and hash. An option
    // with the id of a raw payload replaces it.
    for (const auto& option : model_.Options) {
        OptionPayloadBuilder builder;
        for (const auto& entry : option.Entries) builder.Add(entry);
        auto payload = builder.Build(*codec);
        impl_->md5s[option.Id] = VuVereZaz::ToHex(VuVereZaz::Md5(payload));
        impl_->payloads[option.Id] = std::move(payload);
    }
    service_ = std::make_unique<LoopbackService>(addresses);
    // The handlers hold a reference to the heap object behind impl_, so the servers have to stop
    // before impl_ goes.
    Impl& impl = *impl_;
    auto count = [&impl](FakeRoute route) { ++impl.counts[std::size_t(route)]; };
    const std::string version = model_.Version;

    for (const auto& key : model_.PlatformKeys) {
        service_->Respond(0, "GET", "/Options/" + key + "/Pro", [this, &impl, count, version](const RecordedRequest&) {
            count(FakeRoute::Manifest);
            // Host 0 routes ask with -1, so a fault set for gateway 0 or 1 on such a route has no
            // effect. Counting comes before this, so failed requests are counted as well.
            const auto fault = impl.Take(FakeRoute::Manifest, -1);
            if (auto failure = TransportFault(fault)) return *failure;
            Json options = Json::object();
            for (const auto& [id, md5] : impl.md5s)
                if (!fault || !Contains(fault->MissingItems, id)) options[id] = fault && fault->WrongListingHash ? kWrongHash : md5;
            // These are written after the real ids, so an unknown item that names a real id
            // replaces its hash.
            if (fault)
                for (const auto& id : fault->UnknownItems) options[id] = kWrongHash;
            const auto shown = fault && !fault->StaleVersion.empty() ? fault->StaleVersion : version;
            return WithLatency(ScriptedReply::Json(Json{{"Version", shown}, {"Options", options}}.dump()), fault);
        });

        // Both payload routes list the requested ids the model has, in request order.
        auto listed = [&impl](const std::vector<std::string>& ids, const std::optional<FakeFault>& fault) {
            std::vector<std::string> out;
            for (const auto& id : ids)
                if (impl.payloads.count(id) && !(fault && Contains(fault->MissingItems, id)) && !Contains(out, id))
                    out.push_back(id);
            if (fault)
                for (const auto& id : fault->ExtraItems)
                    if (impl.payloads.count(id) && !Contains(out, id)) out.push_back(id);
            return out;
        };

        service_->Respond(0, "POST", "/Payload/" + key, [&impl, count, listed, version](const RecordedRequest& request) {
            count(FakeRoute::Payload);
            const auto ids = RequestedIds(request);
            const auto fault = impl.Take(FakeRoute::Payload, -1);
            // The count is of ids as requested, before repeats and unknown ids are dropped, so
            // asking twice for the same id is a multi-id request.
            if (auto failure = TransportFault(fault, ids.size() > 1)) return *failure;
            Json items = Json::array();
            for (const auto& id : listed(ids, fault)) {
                auto bytes = AsText(impl.payloads.at(id));
                // Only the data is changed. The hash below is still that of the true bytes, which
                // lets the client notice the damage.
                if (fault && fault->CorruptBytes) bytes = Corrupted(bytes);
                items.push_back({{"Name", id},
                                 {"Hash", fault && fault->WrongListingHash ? kWrongHash : impl.md5s.at(id)},
                                 {"Data", EncodeBase64(bytes)}});
            }
            if (fault)
                for (const auto& id : fault->UnknownItems)
                    items.push_back({{"Name", id}, {"Hash", kWrongHash}, {"Data", EncodeBase64("unknown")}});
            const auto shown = fault && !fault->StaleVersion.empty() ? fault->StaleVersion : version;
            return WithLatency(
                ScriptedReply::Json(Json{{"Version", shown}, {"ExpiresUtc", InOneHour()}, {"Options", items}}.dump()),
                fault);
        });

        // Answers with links in place of data. CorruptBytes is not looked at here: to damage what
        // a link delivers, set the fault on PayloadLink.
        service_->Respond(0, "POST", "/Payload/" + key + "/Direct",
                          [this, &impl, count, listed, version, key](const RecordedRequest& request) {
                              count(FakeRoute::PayloadDirect);
                              const auto ids = RequestedIds(request);
                              const auto fault = impl.Take(FakeRoute::PayloadDirect, -1);
                              if (auto failure = TransportFault(fault, ids.size() > 1)) return *failure;
                              auto names = listed(ids, fault);
                              // Unknown items get links like the others, but the gateway answers
                              // 404 for an id that has no payload.
                              if (fault) names.insert(names.end(), fault->UnknownItems.begin(), fault->UnknownItems.end());
                              Json items = Json::array();
                              for (const auto& id : names) {
                                  // The at() call below throws for an id without a hash, so such
                                  // ids must take the wrong hash first.
                                  const bool known = impl.md5s.count(id) != 0;
                                  const auto hash = !known || (fault && fault->WrongListingHash) ? kWrongHash : impl.md5s.at(id);
                                  // Url repeats the first entry of Urls, the link to gateway 0.
                                  items.push_back({{"Name", id},
                                                   {"Hash", hash},
                                                   {"Url", PayloadLink(0, key, id)},
                                                   {"Urls", {PayloadLink(0, key, id), PayloadLink(1, key, id)}}});
                              }
                              const auto shown = fault && !fault->StaleVersion.empty() ? fault->StaleVersion : version;
                              return WithLatency(ScriptedReply::Json(Json{{"Version", shown},
                                                                          {"ExpiresUtc", InOneHour()},
                                                                          {"UrlExpiresUtc", InOneHour()},
                                                                          {"Options", items}}
                                                                         .dump()),
                                                 fault);
                          });

        service_->Respond(0, "POST", "/Payload/" + key + "/Gateways", [this, &impl, count](const RecordedRequest&) {
            count(FakeRoute::Gateways);
            const auto fault = impl.Take(FakeRoute::Gateways, -1);
            if (auto failure = TransportFault(fault)) return *failure;
            return WithLatency(
                ScriptedReply::Json(Json{{"UrlExpiresUtc", InOneHour()}, {"Urls", {ProbeLink(0), ProbeLink(1)}}}.dump()),
                fault);
        });

        // The restore-index description, with links for the direct form.
        auto description = [this, key, version](const std::optional<FakeFault>& fault, bool withLinks) {
            const auto& index = *model_.RestoreIndex;
            std::string shown = index.Version.empty() ? version : index.Version;
            if (fault && !fault->StaleVersion.empty()) shown = fault->StaleVersion;
            Json body{{"ClientGame", index.ClientGame},
                      {"Platform", key},
                      {"Version", shown},
                      {"Sha256", fault && fault->WrongDigest ? std::string(64, '0') : RestoreIndexSha256()},
                      {"Size", fault && fault->WrongSize ? *fault->WrongSize : std::int64_t(index.Bytes.size())}};
            if (withLinks) {
                body["UrlExpiresUtc"] = InOneHour();
                body["Url"] = RestoreLink(0, key);
                body["Urls"] = {RestoreLink(0, key), RestoreLink(1, key)};
            }
            return body.dump();
        };
        // Each form has its own route value, so the tests can fault and count the two apart.
        for (const auto& [route, suffix, links] :
             {std::tuple{FakeRoute::RestoreIndexInfo, "/Info", false}, std::tuple{FakeRoute::RestoreIndexDirect, "/Direct", true}}) {
            // The loop's names are copied into the handler, which runs long after the loop has
            // ended.
            service_->Respond(0, "POST", "/Payload/" + key + "/RestoreIndex" + suffix,
                              [this, &impl, count, description, route = route, links = links](const RecordedRequest&) {
                                  count(route);
                                  const auto fault = impl.Take(route, -1);
                                  if (auto failure = TransportFault(fault)) return *failure;
                                  if (!model_.RestoreIndex) return WithLatency(ScriptedReply::WithStatus(404), fault);
                                  return WithLatency(ScriptedReply::Json(description(fault, links)), fault);
                              });
        }

        // Raw index bytes: the mirror, the gateways' links and the patch CDN.
        auto indexBytes = [this](const std::optional<FakeFault>& fault) {
            auto bytes = AsText(model_.RestoreIndex->Bytes);
            if (fault && fault->CorruptBytes) bytes = Corrupted(bytes);
            if (fault && fault->WrongSize && std::size_t(*fault->WrongSize) < bytes.size())
                bytes.resize(std::size_t(*fault->WrongSize));
            return bytes;
        };
        service_->Respond(0, "POST", "/Payload/" + key + "/RestoreIndex", [this, &impl, count, indexBytes](const RecordedRequest&) {
            count(FakeRoute::RestoreIndex);
            const auto fault = impl.Take(FakeRoute::RestoreIndex, -1);
            if (auto failure = TransportFault(fault)) return *failure;
            if (!model_.RestoreIndex) return WithLatency(ScriptedReply::WithStatus(404), fault);
            return WithLatency(ScriptedReply::Binary(indexBytes(fault)), fault);
        });

        service_->Respond(0, "POST", "/Payload/" + key + "/StandardColorModsProfile", [this, &impl, count](const RecordedRequest&) {
            count(FakeRoute::StandardProfile);
            const auto fault = impl.Take(FakeRoute::StandardProfile, -1);
            if (auto failure = TransportFault(fault)) return *failure;
            if (!model_.StandardProfile) return WithLatency(ScriptedReply::WithStatus(404), fault);
            // An asterisk is not in the base64 alphabet, so the damage shows when the text is
            // decoded, not as wrong profile bytes.
            const auto data = fault && fault->CorruptBytes ? std::string("not*base64") : EncodeBase64(AsText(*model_.StandardProfile));
            return WithLatency(ScriptedReply::Json(Json{{"Name", model_.StandardProfileName}, {"Data", data}}.dump()), fault);
        });

        // Both gateways serve the same payloads and index and add to the same counts. Only their
        // faults are looked up separately, so one can fail while the other answers.
        for (int gateway = 0; gateway < 2; ++gateway) {
            const int host = gateway + 1;
            const std::string prefix = "/payloads/" + key + "/";
            service_->Respond(host, "GET", prefix + "*", [&impl, count, gateway, prefix](const RecordedRequest& request) {
                count(FakeRoute::PayloadLink);
                const auto fault = impl.Take(FakeRoute::PayloadLink, gateway);
                if (auto failure = TransportFault(fault)) return *failure;
                // What follows the prefix is the id: with key K, the path /payloads/K/abc gives
                // abc. The route pattern begins with the same prefix, so the path is never shorter
                // than it.
                const auto it = impl.payloads.find(request.Path.substr(prefix.size()));
                if (it == impl.payloads.end()) return WithLatency(ScriptedReply::WithStatus(404), fault);
                auto bytes = AsText(it->second);
                if (fault && fault->CorruptBytes) bytes = Corrupted(bytes);
                // Same rule as for the index bytes: a size at or above the real one changes
                // nothing.
                if (fault && fault->WrongSize && std::size_t(*fault->WrongSize) < bytes.size())
                    bytes.resize(std::size_t(*fault->WrongSize));
                return WithLatency(ScriptedReply::Binary(bytes), fault);
            });
            service_->Respond(host, "GET", "/restore/" + key + "/Bundles2/_.index.bin",
                              [this, &impl, count, gateway, indexBytes](const RecordedRequest&) {
                                  count(FakeRoute::RestoreLink);
                                  const auto fault = impl.Take(FakeRoute::RestoreLink, gateway);
                                  if (auto failure = TransportFault(fault)) return *failure;
                                  if (!model_.RestoreIndex) return WithLatency(ScriptedReply::WithStatus(404), fault);
                                  return WithLatency(ScriptedReply::Binary(indexBytes(fault)), fault);
                              });
        }
    }
    // The probe path has no platform key, so it is registered once for each gateway, outside the
    // loop over keys.
    for (int gateway = 0; gateway < 2; ++gateway) {
        service_->Respond(gateway + 1, "GET", "/probe", [&impl, count, gateway](const RecordedRequest&) {
            count(FakeRoute::Probe);
            const auto fault = impl.Take(FakeRoute::Probe, gateway);
            if (auto failure = TransportFault(fault)) return *failure;
            // The body is always 65536 equal bytes, so the two gateways differ only by the faults
            // set for them.
            return WithLatency(ScriptedReply::Binary(std::string(kProbeBytes, '\x5A')), fault);
        });
    }

    // The CDN goes by the restore index's own version when it has one, as the description above
    // does.
    const std::string cdnVersion =
        model_.RestoreIndex && !model_.RestoreIndex->Version.empty() ? model_.RestoreIndex->Version : model_.Version;
    // The handler makes the body at each request, so no fixed bytes are passed. That way a fault
    // set later still changes what the CDN sends.
    cdn_ = std::make_unique<FakePatchCdn>(std::vector<std::uint8_t>{}, cdnVersion, [this, &impl, count](const RecordedRequest&) {
        count(FakeRoute::CdnIndex);
        const auto fault = impl.Take(FakeRoute::CdnIndex, -1);
        if (auto failure = TransportFault(fault)) return *failure;
        if (!model_.RestoreIndex) return WithLatency(ScriptedReply::WithStatus(404), fault);
        auto bytes = AsText(model_.RestoreIndex->Bytes);
        if (fault && fault->CorruptBytes) bytes = Corrupted(bytes);
        if (fault && fault->WrongSize && std::size_t(*fault->WrongSize) < bytes.size()) bytes.resize(std::size_t(*fault->WrongSize));
        return WithLatency(ScriptedReply::Binary(bytes), fault);
    });
    // Needs the CDN's address, so the CDN has to be created first.
    patchServer_ = std::make_unique<FakePatchServer>(cdn_->Address(), addresses[0]);
}

// The servers go first: their threads use the model and the faults.
FakeGameService::~FakeGameService() {
    patchServer_.reset();
    cdn_.reset();
    service_.reset();
}

std::string FakeGameService::ServiceBase() const { return service_->BaseUrl(0); }

std::vector<std::string> FakeGameService::GatewayBases() const { return {service_->BaseUrl(1), service_->BaseUrl(2)}; }

// Lists only the service address. A client learns of the gateways from the links in the replies.
tw::ServiceSettings FakeGameService::Settings() const { return ServiceSettingsFor(std::vector<std::string>{ServiceBase()}); }

// Replaces the whole earlier fault for the same route and gateway, so the Times left on it are
// lost and its other settings are not merged.
void FakeGameService::SetFault(FakeRoute route, FakeFault fault, int gateway) {
    std::lock_guard guard(impl_->lock);
    impl_->faults[{route, gateway}] = std::move(fault);
}

// A request that has already taken its fault finishes with it.
void FakeGameService::ClearFaults() {
    std::lock_guard guard(impl_->lock);
    impl_->faults.clear();
}

int FakeGameService::Requests(FakeRoute route) const { return impl_->counts[std::size_t(route)]; }

// Clears the counts and the service's own request log one after the other, so call it when no
// request is under way if the two are to agree.
void FakeGameService::ClearRequests() {
    for (auto& c : impl_->counts) c = 0;
    service_->ClearRequests();
}

// An unknown id throws std::out_of_range. The reference holds as long as this object, since the
// payloads do not change after construction.
const std::vector<std::uint8_t>& FakeGameService::PayloadOf(const std::string& id) const { return impl_->payloads.at(id); }

std::string FakeGameService::Md5Of(const std::string& id) const { return impl_->md5s.at(id); }

// Gives an empty text when the model has no restore index. The digest is of the true bytes,
// whatever fault is set.
std::string FakeGameService::RestoreIndexSha256() const {
    if (!model_.RestoreIndex) return {};
    return VuVereZaz::ToHex(VuVereZaz::Sha256(model_.RestoreIndex->Bytes));
}

// The path must stay in step with the gateway route in the constructor. Gateway 0 with key K and
// id abc is host 1 and payloads/K/abc.
std::string FakeGameService::PayloadLink(int gateway, const std::string& key, const std::string& id) const {
    return service_->Url(gateway + 1, "payloads/" + key + "/" + id);
}

// The restore route in the constructor spells out this same path, so change both together.
std::string FakeGameService::RestoreLink(int gateway, const std::string& key) const {
    return service_->Url(gateway + 1, "restore/" + key + "/Bundles2/_.index.bin");
}

std::string FakeGameService::ProbeLink(int gateway) const { return service_->Url(gateway + 1, "probe"); }

}  // namespace twtest
