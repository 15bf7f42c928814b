// tw_fake_service: the fake game service as a program. Reads a scenario (the
// model as JSON, see README.md), serves it on loopback addresses, optionally
// writes a service.json pointing at it and a small game archive whose
// unpatched index the restore routes serve, prints one "ready" line and runs
// until SIGINT, SIGTERM or the end of its lifetime. A bad scenario exits 2
// before anything listens.
#include <arpa/inet.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "core/base/AtomicFile.h"
#include "core/base/TwError.h"
#include "core/bundles/OodleCodec.h"
#include "service/ServiceBodies.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/service/FakeGameService.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Names the faulty member by its path in the scenario, such as Options[0].Entries[1].Hash. The
// message is worded to follow that name in one sentence. It does not derive from std::exception,
// so main catches it by its own type.
struct ScenarioError {
    std::string member;
    std::string message;
};

// An empty folder means that output was not asked for. An empty scenario is rejected after the
// arguments are read. The default lifetime is one hour.
struct Options {
    std::string scenario;
    std::string settingsFolder;
    std::string fixtureFolder;
    int lifetimeSeconds = 3600;
};

// The routes by their scenario names, in the order of the request report.
const std::vector<std::pair<std::string, twtest::FakeRoute>> kRoutes = {
    {"Manifest", twtest::FakeRoute::Manifest},
    {"PayloadDirect", twtest::FakeRoute::PayloadDirect},
    {"Payload", twtest::FakeRoute::Payload},
    {"Gateways", twtest::FakeRoute::Gateways},
    {"RestoreIndexInfo", twtest::FakeRoute::RestoreIndexInfo},
    {"RestoreIndexDirect", twtest::FakeRoute::RestoreIndexDirect},
    {"RestoreIndex", twtest::FakeRoute::RestoreIndex},
    {"StandardProfile", twtest::FakeRoute::StandardProfile},
    {"PayloadLink", twtest::FakeRoute::PayloadLink},
    {"RestoreLink", twtest::FakeRoute::RestoreLink},
    {"Probe", twtest::FakeRoute::Probe},
    {"CdnIndex", twtest::FakeRoute::CdnIndex},
};

// The fixture archive: the files the sample scenarios patch, unpatched.
twtest::BundleIndexBuilder FixtureArchive() {
    // Both the index served by the restore routes and the archive written to disk are built from
    // this one list, so a client that restores gets an index that fits the files it has. A change
    // here affects both.
    twtest::BundleIndexBuilder b;
    b.Add("Folders/art", "art/textures/interface/sample.dds", twtest::Bytes("original texture"));
    b.Add("Folders/art", "art/textures/effects/glow.dds", twtest::Bytes("original glow"));
    b.Add("Folders/metadata", "metadata/effects/spells/sample.ao", twtest::Bytes("original effect"));
    // This script has an ObjectMagicProperties block of its own, which gives a patch that rewrites
    // such a block something to replace.
    b.Add("Folders/metadata", "metadata/terrain/leagues/affliction/objects/afflictionator.ot",
          twtest::Bytes("version 2\nObjectMagicProperties\n{\n\tstat_description_list = \"Metadata/x.txt\"\n}\n"));
    b.Add("Folders/data", "data/sample.datc64", twtest::Bytes("original table"));
    return b;
}

// Turns the parsed JSON into the model, the addresses and the faults, and throws ScenarioError at
// the first member that does not fit. The member path is passed down through the helpers and grows
// on the way, so an error deep inside an entry can still name its exact place.
class ScenarioReader {
public:
    // The JSON document is held by reference and must outlive the reader. The file path is kept
    // because relative File members are resolved against its folder.
    ScenarioReader(fs::path file, const Json& root) : file_(std::move(file)), root_(root) {}

    // The caller passes three addresses already filled with defaults: the service first, then the
    // two gateways. Only those named in the scenario are overwritten. Faults are appended in file
    // order. When this throws, both lists may be partly changed and should be dropped.
    twtest::FakeGameModel Model(std::vector<std::string>& addresses, std::vector<std::pair<twtest::FakeRoute, std::pair<twtest::FakeFault, int>>>& faults) {
        // Has to come first: looking up a name in a JSON value that is not an object simply finds
        // nothing, so an array at the root would otherwise be reported as a missing Options
        // member.
        Expect(root_, "", Json::value_t::object);
        twtest::FakeGameModel model;
        // An absent optional member leaves the model's own default in place.
        if (auto* keys = Find(root_, "PlatformKeys")) model.PlatformKeys = Strings(*keys, "PlatformKeys");
        if (auto* version = Find(root_, "Version")) model.Version = String(*version, "Version");
        const auto* options = Find(root_, "Options");
        // The member itself must be present, but an empty array is accepted.
        if (options == nullptr) throw ScenarioError{"Options", "is required"};
        Expect(*options, "Options", Json::value_t::array);
        for (std::size_t i = 0; i < options->size(); ++i) model.Options.push_back(Option((*options)[i], "Options[" + std::to_string(i) + "]"));
        if (auto* restore = Find(root_, "RestoreIndex")) {
            Expect(*restore, "RestoreIndex", Json::value_t::object);
            twtest::FakeRestoreIndex index;
            if (auto* v = Find(*restore, "Version")) index.Version = String(*v, "RestoreIndex.Version");
            if (auto* c = Find(*restore, "ClientGame")) index.ClientGame = String(*c, "RestoreIndex.ClientGame");
            // With FixtureIndex true the index bytes are built from the fixture archive, and Text,
            // Base64 and File are not looked at. When it is false or absent, exactly one of those
            // three must supply the bytes.
            if (auto* f = Find(*restore, "FixtureIndex"); f && Bool(*f, "RestoreIndex.FixtureIndex"))
                index.Bytes = FixtureArchive().IndexFile(*VuVereZaz::OodleCodec::CreateStatic());
            else
                index.Bytes = Contents(*restore, "RestoreIndex");
            model.RestoreIndex = std::move(index);
        }
        if (auto* profile = Find(root_, "StandardProfile")) {
            Expect(*profile, "StandardProfile", Json::value_t::object);
            if (auto* n = Find(*profile, "Name")) model.StandardProfileName = String(*n, "StandardProfile.Name");
            model.StandardProfile = Contents(*profile, "StandardProfile");
        }
        if (auto* a = Find(root_, "Addresses")) {
            Expect(*a, "Addresses", Json::value_t::object);
            if (auto* s = Find(*a, "Service")) addresses[0] = Loopback(*s, "Addresses.Service");
            if (auto* g = Find(*a, "Gateways")) {
                const auto gateways = Strings(*g, "Addresses.Gateways");
                // The count is checked before the loop below indexes the array. Strings has
                // already made sure that it is an array of strings.
                if (gateways.size() != 2) throw ScenarioError{"Addresses.Gateways", "must name two addresses"};
                for (std::size_t i = 0; i < 2; ++i)
                    addresses[i + 1] = Loopback((*g)[i], "Addresses.Gateways[" + std::to_string(i) + "]");
            }
        }
        if (auto* list = Find(root_, "Faults")) {
            Expect(*list, "Faults", Json::value_t::array);
            for (std::size_t i = 0; i < list->size(); ++i) faults.push_back(Fault((*list)[i], "Faults[" + std::to_string(i) + "]"));
        }
        return model;
    }

private:
    // Returns a pointer into the document, or nullptr when the name is absent. A member written as
    // null does count as present and then fails the type check of whichever helper reads it.
    static const Json* Find(const Json& object, const char* name) {
        const auto it = object.find(name);
        return it == object.end() ? nullptr : &*it;
    }
    static void Expect(const Json& value, const std::string& member, Json::value_t type) {
        // The parser stores 200 as an unsigned number and -1 as a signed one, so comparing types
        // alone would reject ordinary positive integers. is_number_integer accepts both kinds but
        // not 200.0, which is a floating-point value.
        const bool ok = value.type() == type || (type == Json::value_t::number_integer && value.is_number_integer());
        if (!ok) throw ScenarioError{member.empty() ? "(root)" : member, std::string("must be ") + TypeName(type)};
    }
    static const char* TypeName(Json::value_t type) {
        switch (type) {
            case Json::value_t::object: return "an object";
            case Json::value_t::array: return "an array";
            case Json::value_t::string: return "a string";
            case Json::value_t::boolean: return "true or false";
            // Integers are the one remaining type that the callers ask for.
            default: return "an integer";
        }
    }
    static std::string String(const Json& v, const std::string& member) {
        Expect(v, member, Json::value_t::string);
        return v.get<std::string>();
    }
    static bool Bool(const Json& v, const std::string& member) {
        Expect(v, member, Json::value_t::boolean);
        return v.get<bool>();
    }
    static std::int64_t Integer(const Json& v, const std::string& member) {
        Expect(v, member, Json::value_t::number_integer);
        return v.get<std::int64_t>();
    }
    static std::vector<std::string> Strings(const Json& v, const std::string& member) {
        Expect(v, member, Json::value_t::array);
        std::vector<std::string> out;
        // Elements are checked one by one, so a wrong one is reported with its position, such as
        // PlatformKeys[1].
        for (std::size_t i = 0; i < v.size(); ++i) out.push_back(String(v[i], member + "[" + std::to_string(i) + "]"));
        return out;
    }
    static std::string Loopback(const Json& v, const std::string& member) {
        const auto text = String(v, member);
        in_addr addr{};
        if (inet_pton(AF_INET, text.c_str(), &addr) != 1 || (ntohl(addr.s_addr) >> 24) != 127)
            throw ScenarioError{member, "'" + text + "' is not a loopback address"};
        return text;
    }

    // Contents given inline ("Text"), as Base64 ("Base64") or as a file
    // relative to the scenario ("File"); exactly one of them.
    std::vector<std::uint8_t> Contents(const Json& object, const std::string& member) const {
        const auto* text = Find(object, "Text");
        const auto* base64 = Find(object, "Base64");
        const auto* file = Find(object, "File");
        // Adds up how many of the three are present: none gives 0, Text with File gives 2, and
        // both are refused. No source has to take precedence over another below.
        if (int(text != nullptr) + int(base64 != nullptr) + int(file != nullptr) != 1)
            throw ScenarioError{member, "needs exactly one of Text, Base64 and File"};
        if (text) return twtest::Bytes(String(*text, member + ".Text"));
        if (base64) {
            // The decoder's own exception knows nothing of the scenario, so it is replaced by one
            // that names the member.
            try {
                return tw::DecodeBase64(String(*base64, member + ".Base64"));
            } catch (const VuVereZaz::TwError&) {
                throw ScenarioError{member + ".Base64", "is not valid Base64"};
            }
        }
        fs::path path = String(*file, member + ".File");
        // Relative to the scenario's folder, not to the working directory: File "a.bin" in
        // scenarios/x.json means scenarios/a.bin. An absolute path is used as given.
        if (path.is_relative()) path = file_.parent_path() / path;
        std::error_code error;
        // With the error_code overload a missing file or folder gives false instead of throwing,
        // so it is reported like any other bad member. A directory is refused as well.
        if (!fs::is_regular_file(path, error)) throw ScenarioError{member + ".File", "'" + path.string() + "' is not a readable file"};
        return twtest::ReadFile(path);
    }

    twtest::FakeOption Option(const Json& v, const std::string& member) const {
        Expect(v, member, Json::value_t::object);
        twtest::FakeOption option;
        const auto* id = Find(v, "Id");
        if (!id) throw ScenarioError{member + ".Id", "is required"};
        option.Id = String(*id, member + ".Id");
        const auto* entries = Find(v, "Entries");
        if (!entries) throw ScenarioError{member + ".Entries", "is required"};
        Expect(*entries, member + ".Entries", Json::value_t::array);
        // Unlike the list of options, the entries of an option may not be empty.
        if (entries->empty()) throw ScenarioError{member + ".Entries", "must hold at least one entry"};
        for (std::size_t i = 0; i < entries->size(); ++i) {
            const auto name = member + ".Entries[" + std::to_string(i) + "]";
            const auto& e = (*entries)[i];
            Expect(e, name, Json::value_t::object);
            twtest::OptionPayloadEntry entry;
            const auto* path = Find(e, "Path");
            const auto* hash = Find(e, "Hash");
            // The two tests are equal when both members are present and when both are absent, so
            // this one comparison refuses either mistake.
            if ((path != nullptr) == (hash != nullptr)) throw ScenarioError{name, "needs exactly one of Path and Hash"};
            if (path) {
                entry.path = String(*path, name + ".Path");
            } else {
                // Marks that the entry is addressed by its path hash, so path stays empty.
                entry.byHash = true;
                const auto text = String(*hash, name + ".Hash");
                try {
                    std::size_t used = 0;
                    entry.hash = std::stoull(text, &used, 16);
                    // stoull stops quietly at the first character it cannot use: for "12zz" it
                    // returns 0x12 with used at 2 while the text has 4 characters. The throw goes
                    // to the handler just below, which also takes texts without digits and values
                    // beyond 64 bits.
                    if (used != text.size()) throw std::invalid_argument(text);
                } catch (const std::exception&) {
                    throw ScenarioError{name + ".Hash", "must be a hexadecimal path hash"};
                }
            }
            // The contents sit beside Path or Hash in the same object, so a fault in them is
            // reported under the entry's name, such as Options[0].Entries[1].Base64.
            entry.data = Contents(e, name);
            option.Entries.push_back(std::move(entry));
        }
        return option;
    }

    // Returns the route together with the fault and the gateway it applies to, in the shape that
    // main later takes apart for SetFault.
    std::pair<twtest::FakeRoute, std::pair<twtest::FakeFault, int>> Fault(const Json& v, const std::string& member) const {
        Expect(v, member, Json::value_t::object);
        const auto* route = Find(v, "Route");
        if (!route) throw ScenarioError{member + ".Route", "is required"};
        const auto routeName = String(*route, member + ".Route");
        // The name must match the table exactly, including case.
        const auto found = std::find_if(kRoutes.begin(), kRoutes.end(), [&](const auto& r) { return r.first == routeName; });
        if (found == kRoutes.end()) throw ScenarioError{member + ".Route", "'" + routeName + "' is not a route"};
        twtest::FakeFault fault;
        // Stays -1 when the scenario names no gateway, and is handed to SetFault like that.
        int gateway = -1;
        // Walks the members that are present instead of looking up the known ones, so that a
        // misspelt name ends in an error and not in a fault that silently does nothing.
        for (const auto& [name, value] : v.items()) {
            const auto m = member + "." + name;
            // Already read above, but it must be passed over here or it would be refused as an
            // unknown member.
            if (name == "Route") continue;
            else if (name == "Gateway") gateway = int(Integer(value, m));
            else if (name == "Status") fault.Status = int(Integer(value, m));
            else if (name == "Reset") fault.Reset = Bool(value, m);
            else if (name == "ResetMultiId") fault.ResetMultiId = Bool(value, m);
            else if (name == "LatencyMs") fault.Latency = std::chrono::milliseconds(Integer(value, m));
            else if (name == "UnknownItems") fault.UnknownItems = Strings(value, m);
            else if (name == "MissingItems") fault.MissingItems = Strings(value, m);
            else if (name == "ExtraItems") fault.ExtraItems = Strings(value, m);
            else if (name == "WrongListingHash") fault.WrongListingHash = Bool(value, m);
            else if (name == "CorruptBytes") fault.CorruptBytes = Bool(value, m);
            else if (name == "StaleVersion") fault.StaleVersion = String(value, m);
            else if (name == "WrongSize") fault.WrongSize = Integer(value, m);
            else if (name == "WrongDigest") fault.WrongDigest = Bool(value, m);
            else if (name == "Times") fault.Times = int(Integer(value, m));
            else throw ScenarioError{m, "is not a fault member"};
        }
        return {found->second, {fault, gateway}};
    }

    fs::path file_;
    // A reference to the caller's document, not a copy.
    const Json& root_;
};

// Returns the exit code 2, so main can print the problem and leave in one statement.
int Usage(const std::string& problem) {
    std::cerr << "tw_fake_service: " << problem << "\n"
              << "usage: tw_fake_service --scenario FILE [--write-settings FOLDER]\n"
              << "                       [--write-fixture-archive FOLDER] [--lifetime SECONDS]\n";
    return 2;
}

// Needs the running service, because the base address and the patch server's port are asked from
// it. The global and the Taiwan entries both lead to the same fake patch server.
void WriteSettings(const fs::path& folder, const twtest::FakeGameService& fake) {
    fs::create_directories(folder);
    const Json settings{{"PrimaryApiBaseUrl", fake.ServiceBase()},
                        {"TrustedCaFile", twtest::FakeGameService::CaFile().string()},
                        {"PatchServerPoe1GlobalHost", fake.PatchServer().Host},
                        {"PatchServerPoe1GlobalPort", fake.PatchServer().Port},
                        {"PatchServerPoe1TaiwanHost", fake.PatchServer().Host},
                        {"PatchServerPoe1TaiwanPort", fake.PatchServer().Port}};
    const auto text = settings.dump(2) + "\n";
    VuVereZaz::WriteFileAtomically(folder / "service.json",
                                   std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Writes the same fixture files in two forms, as a package and as loose files, side by side in one
// folder.
void WriteFixtureArchive(const fs::path& folder) {
    fs::create_directories(folder);
    const auto codec = VuVereZaz::OodleCodec::CreateStatic();
    const auto archive = FixtureArchive();
    twtest::WritePackage(archive, folder, *codec);
    archive.WriteLoose(folder, *codec);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Arguments come in pairs, an option and its value. If an option is repeated, the last value
    // counts.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Checked before the name is looked at, so a last argument without a value is reported as
        // such even when the option is unknown. It also keeps the next read within argv.
        if (i + 1 >= argc) return Usage("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--scenario") options.scenario = value;
        else if (arg == "--write-settings") options.settingsFolder = value;
        else if (arg == "--write-fixture-archive") options.fixtureFolder = value;
        else if (arg == "--lifetime") {
            try {
                options.lifetimeSeconds = std::stoi(value);
            } catch (const std::exception&) {
                return Usage("--lifetime needs a number of seconds");
            }
            if (options.lifetimeSeconds <= 0) return Usage("--lifetime needs a positive number of seconds");
        } else return Usage("unknown argument " + arg);
    }
    if (options.scenario.empty()) return Usage("--scenario is required");

    // Everything is read and checked before anything listens.
    twtest::FakeGameModel model;
    // Used when the scenario gives no addresses. The order is the service, then the two gateways,
    // and the reader relies on there being three.
    std::vector<std::string> addresses{"127.0.0.1", "127.0.0.2", "127.0.0.3"};
    std::vector<std::pair<twtest::FakeRoute, std::pair<twtest::FakeFault, int>>> faults;
    {
        std::ifstream in(options.scenario, std::ios::binary);
        std::error_code error;
        // A directory can be opened as a stream on Linux, so an open stream is not enough to show
        // that there is a file to read.
        if (!in || !fs::is_regular_file(options.scenario, error)) {
            std::cerr << "tw_fake_service: " << options.scenario << ": cannot read the scenario file\n";
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        // With exceptions turned off, a syntax error yields a discarded value, which is tested
        // next.
        const auto root = Json::parse(text.str(), nullptr, false);
        if (root.is_discarded()) {
            std::cerr << "tw_fake_service: " << options.scenario << ": is not JSON\n";
            return 2;
        }
        try {
            // The reader is a temporary that refers to root, and root lives to the end of this
            // block. The model owns what it took, so it can be used after the JSON is gone.
            model = ScenarioReader(options.scenario, root).Model(addresses, faults);
        } catch (const ScenarioError& e) {
            // Reads, for example, as member 'Options[0].Id' is required.
            std::cerr << "tw_fake_service: " << options.scenario << ": member '" << e.member << "' " << e.message << "\n";
            return 2;
        }
    }

    // These signals are blocked before the service starts its threads and are collected by
    // sigtimedwait further down. Left unblocked, their default action would end the process at
    // once, SIGUSR1 included, without the orderly stop.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // the server threads inherit the mask

    try {
        // The model is moved into the service and must not be used after this.
        twtest::FakeGameService fake(std::move(model), addresses);
        // Faults are in place before the ready line is printed, so a client that waits for that
        // line meets them from its first request.
        for (const auto& [route, fault] : faults) fake.SetFault(route, fault.first, fault.second);
        if (!options.fixtureFolder.empty()) WriteFixtureArchive(options.fixtureFolder);
        if (!options.settingsFolder.empty()) WriteSettings(options.settingsFolder, fake);
        const auto gateways = fake.GatewayBases();
        // Printed only after the archive and the settings are written, so whoever waits for this
        // line can open them right away.
        std::printf("ready service=%s gateways=%s,%s patchServer=%s:%u cdn=%s ca=%s\n", fake.ServiceBase().c_str(),
                    gateways[0].c_str(), gateways[1].c_str(), fake.PatchServer().Host.c_str(),
                    unsigned(fake.PatchServer().Port), fake.CdnAddress().c_str(),
                    twtest::FakeGameService::CaFile().c_str());
        // Output to a pipe is buffered in blocks, so without the flush a waiting script would not
        // see the line while the service runs.
        std::fflush(stdout);
        // SIGUSR1 asks for the request counts so far, one line, and goes on serving.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options.lifetimeSeconds);
        int signal = -1;
        while (true) {
            // Worked out anew on each pass, so answering SIGUSR1 does not extend the lifetime. The
            // steady clock keeps it independent of changes to the system time.
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - std::chrono::steady_clock::now());
            // Also keeps a negative time away from sigtimedwait, which would reject it.
            if (left.count() <= 0) {
                signal = -1;
                break;
            }
            // Splits the nanoseconds into whole seconds and a rest: 2.5 s becomes 2 and 500000000.
            const timespec wait{static_cast<time_t>(left.count() / 1'000'000'000), static_cast<long>(left.count() % 1'000'000'000)};
            signal = sigtimedwait(&stopSignals, nullptr, &wait);
            // SIGINT and SIGTERM leave the loop, and so does the -1 returned when the time runs
            // out. Only SIGUSR1 goes on to the report.
            if (signal != SIGUSR1) break;
            std::string report = "requests";
            // Gives one line such as "requests Manifest=1 PayloadDirect=0", with all routes in
            // table order, including those not asked for yet.
            for (const auto& [name, route] : kRoutes) report += " " + name + "=" + std::to_string(fake.Requests(route));
            std::printf("%s\n", report.c_str());
            std::fflush(stdout);
        }
        // Goes to stderr, so stdout carries nothing but the ready line and the reports.
        std::fprintf(stderr, "tw_fake_service: stopping (%s)\n", signal > 0 ? "signal" : "lifetime over");
    } catch (const std::exception& e) {
        std::cerr << "tw_fake_service: " << e.what() << "\n";
        // A failure while starting or serving exits with 1, which sets it apart from the 2 used
        // for bad arguments and bad scenarios.
        return 1;
    }
    // Reached after a signal as well as at the end of the lifetime, so both count as success. The
    // service has been destroyed by then, since it lives inside the try block.
    return 0;
}
