/*
 * Turns the JSON settings file into a ServiceSettings. Load reads the text and Parse starts from
 * the defaults, overwriting a member only where the JSON holds a value; absent and null members
 * keep the default and unknown ones are ignored. The Read helpers check type and range as they go,
 * and the address and file name checks follow once their values are read. The first problem throws
 * InvalidData with the origin and the member's name, so a caller never gets half-read settings.
 */
#include "service/ServiceSettings.h"

#include <nlohmann/json.hpp>

#include "common/files/SettingsFile.h"
#include "core/base/DataFolder.h"
#include "core/base/TwError.h"
#include "service/Uri.h"

namespace tw {
namespace {

using VuVereZaz::ErrorKind;
using Json = nlohmann::json;

// `origin` serves the message alone. The noreturn mark matters: the readers use the value right
// after their check and rely on never coming back from here.
[[noreturn]] void Fail(const std::string& origin, const std::string& reason) {
    VuVereZaz::Throw(ErrorKind::InvalidData, "The service settings '" + origin + "' are not usable: " + reason);
}

void ReadText(const Json& root, const char* name, std::string& into, const std::string& origin) {
    const auto it = root.find(name);
    if (it == root.end() || it->is_null()) return;
    if (!it->is_string()) Fail(origin, std::string(name) + " must be a string.");
    into = it->get<std::string>();
}

// JSON numbers written as 1.5 or 1e3 parse as floating point and are refused. An unsigned value
// above the signed 64-bit range turns negative in the first comparison and fails there, so a later
// get<std::int64_t>() yields the number as written.
bool IsMilliseconds(const Json& value) {
    return value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
           (value.is_number_unsigned() ? value.get<std::uint64_t>() : std::uint64_t(value.get<std::int64_t>())) <=
               std::uint64_t(ServiceSettings::MaxMilliseconds.count());
}

std::string MillisecondsRule(const char* name) {
    return std::string(name) + " must be a whole number of milliseconds from 0 to " +
           std::to_string(ServiceSettings::MaxMilliseconds.count()) + " (24 days).";
}

void ReadMilliseconds(const Json& root, const char* name, std::chrono::milliseconds& into,
                      const std::string& origin) {
    const auto it = root.find(name);
    if (it == root.end() || it->is_null()) return;
    if (!IsMilliseconds(*it)) Fail(origin, MillisecondsRule(name));
    into = std::chrono::milliseconds(it->get<std::int64_t>());
}

void ReadTextList(const Json& root, const char* name, std::vector<std::string>& into, const std::string& origin) {
    const auto it = root.find(name);
    if (it == root.end() || it->is_null()) return;
    if (!it->is_array()) Fail(origin, std::string(name) + " must be a list of strings.");
    // A given list replaces the defaults instead of adding to them, so an empty list is the way to
    // clear them.
    into.clear();
    for (const auto& entry : *it) {
        if (!entry.is_string()) Fail(origin, std::string(name) + " must be a list of strings.");
        into.push_back(entry.get<std::string>());
    }
}

// A library file beside the executable: a name, never a path out of its folder.
void CheckFileName(const std::string& name, const std::string& origin) {
    // Both separators are refused on every platform, and a NUL is refused because a C file call
    // would end the name there.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
        name.find('\0') != std::string::npos)
        Fail(origin, "UpdateSidecars entry '" + name + "' is not a plain file name.");
}

void CheckBase(const std::string& text, const char* name, const std::string& origin) {
    // Blank text means "not set" and passes; ServiceClient leaves blank bases out in the same way.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
    const auto uri = Uri::TryParseAbsolute(text);
    if (!uri || uri->Scheme() != "https")
        Fail(origin, std::string(name) + " '" + text + "' is not an absolute https URL.");
}

void ReadPatchServerHost(const Json& root, const char* name, std::string& into, const std::string& origin) {
    ReadText(root, name, into, origin);
    bool plain = into.find("://") == std::string::npos;
    // The bytes must be unsigned: with a signed char, bytes from 0x80 up would be negative and
    // count as control characters. As it is they pass, as does an empty text.
    for (unsigned char c : into)
        if (c == '/' || c == ' ' || c < 0x20 || c == 0x7F) plain = false;
    if (!plain) Fail(origin, std::string(name) + " '" + into + "' must be a host name alone.");
}

void ReadPatchServerPort(const Json& root, const char* name, std::uint16_t& into, const std::string& origin) {
    const auto it = root.find(name);
    if (it == root.end() || it->is_null()) return;
    // The range is checked on the 64-bit value before narrowing; 65537 cast straight to 16 bits
    // would become port 1.
    if (!it->is_number_integer() || it->get<std::int64_t>() < 1 || it->get<std::int64_t>() > 65535)
        Fail(origin, std::string(name) + " must be a port from 1 to 65535.");
    into = static_cast<std::uint16_t>(it->get<std::int64_t>());
}

}  // namespace

// Starts from the patch client's own defaults and replaces the two Poe1 endpoints; whatever else
// those defaults hold stays as it is.
VuVereZaz::PatchServerSettings ServiceSettings::PatchServer() const {
    auto settings = VuVereZaz::PatchCdnClient::DefaultSettings();
    settings.Poe1GlobalEndpoint = PatchServerPoe1Global;
    settings.Poe1TaiwanEndpoint = PatchServerPoe1Taiwan;
    return settings;
}

std::filesystem::path ServiceSettingsPath() { return VuVereZaz::DataFolderPath() / ServiceSettingsFileName; }

ServiceSettings ServiceSettings::Load(const std::filesystem::path& path) {
    // A regular file of at most 1 MiB: a FIFO or a device never stalls the start.
    const auto text = ReadSettingsFile(path);
    // No text from the file gives plain defaults, while text that is present but malformed throws
    // in Parse. An empty file therefore fails as invalid JSON unless the reader returns no text
    // for it.
    if (!text) return ServiceSettings{};
    return Parse(*text, path.string());
}

ServiceSettings ServiceSettings::Parse(std::string_view json, const std::string& origin) {
    Json root;
    try {
        root = Json::parse(json);
    } catch (const Json::exception& e) {
        Fail(origin, std::string("not valid JSON (") + e.what() + ").");
    }
    // Needed because find() on a JSON array or number simply returns end(): without this check a
    // file holding [] would pass as all defaults.
    if (!root.is_object()) Fail(origin, "the top level must be a JSON object.");

    ServiceSettings s;
    ReadText(root, "PrimaryApiBaseUrl", s.PrimaryApiBaseUrl, origin);
    ReadText(root, "FallbackApiBaseUrl", s.FallbackApiBaseUrl, origin);
    if (const auto it = root.find("AdditionalApiBaseUrls"); it != root.end() && !it->is_null()) {
        if (!it->is_array()) Fail(origin, "AdditionalApiBaseUrls must be a list of strings.");
        for (const auto& entry : *it) {
            if (!entry.is_string()) Fail(origin, "AdditionalApiBaseUrls must be a list of strings.");
            s.AdditionalApiBaseUrls.push_back(entry.get<std::string>());
        }
    }
    ReadMilliseconds(root, "HttpRequestTimeoutMilliseconds", s.HttpRequestTimeout, origin);
    ReadMilliseconds(root, "ServiceClientTimeoutMilliseconds", s.ServiceClientTimeout, origin);
    ReadMilliseconds(root, "DirectPayloadTimeoutMilliseconds", s.DirectPayloadTimeout, origin);
    ReadMilliseconds(root, "DirectLinkTimeoutMilliseconds", s.DirectLinkTimeout, origin);
    ReadPatchServerHost(root, "PatchServerPoe1GlobalHost", s.PatchServerPoe1Global.Host, origin);
    ReadPatchServerPort(root, "PatchServerPoe1GlobalPort", s.PatchServerPoe1Global.Port, origin);
    ReadPatchServerHost(root, "PatchServerPoe1TaiwanHost", s.PatchServerPoe1Taiwan.Host, origin);
    ReadPatchServerPort(root, "PatchServerPoe1TaiwanPort", s.PatchServerPoe1Taiwan.Port, origin);
    if (const auto it = root.find("RetryDelaysMilliseconds"); it != root.end() && !it->is_null()) {
        // An empty list is refused rather than read as "no delay"; a list holding 0 says that.
        if (!it->is_array() || it->empty()) Fail(origin, "RetryDelaysMilliseconds must be a non-empty list of numbers.");
        s.RetryDelays.clear();
        for (const auto& entry : *it) {
            if (!IsMilliseconds(entry)) Fail(origin, MillisecondsRule("Each of RetryDelaysMilliseconds"));
            s.RetryDelays.emplace_back(entry.get<std::int64_t>());
        }
    }
    ReadMilliseconds(root, "RetryJitterMilliseconds", s.RetryJitter, origin);
    if (const auto it = root.find("MaxReplyBytes"); it != root.end() && !it->is_null()) {
        // The parser stores whole numbers from 0 up as unsigned, so this test rejects negatives
        // and fractions, and zero is ruled out separately.
        if (!it->is_number_unsigned() || it->get<std::uint64_t>() == 0)
            Fail(origin, "MaxReplyBytes must be a positive whole number.");
        s.MaxReplyBytes = static_cast<std::size_t>(it->get<std::uint64_t>());
    }
    ReadText(root, "TrustedCaFile", s.TrustedCaFile, origin);
    if (const auto it = root.find("EnableSelfUpdate"); it != root.end() && !it->is_null()) {
        if (!it->is_boolean()) Fail(origin, "EnableSelfUpdate must be true or false.");
        s.EnableSelfUpdate = it->get<bool>();
    }
    ReadTextList(root, "FastClientDownloadBaseUrls", s.FastClientDownloadBaseUrls, origin);
    ReadMilliseconds(root, "UpdateHashRequestTimeoutMilliseconds", s.UpdateHashRequestTimeout, origin);
    ReadMilliseconds(root, "UpdateDownloadTimeoutMilliseconds", s.UpdateDownloadTimeout, origin);
    ReadTextList(root, "UpdateSidecars", s.UpdateSidecars, origin);
    // Runs on the final list, so default entries are checked as well when the member is absent.
    for (const auto& name : s.UpdateSidecars) CheckFileName(name, origin);
    for (const auto& base : s.FastClientDownloadBaseUrls) CheckBase(base, "FastClientDownloadBaseUrls", origin);
    ReadText(root, "SecondEditionApiBaseUrl", s.SecondEditionApiBaseUrl, origin);
    ReadTextList(root, "SecondEditionDownloadBaseUrls", s.SecondEditionDownloadBaseUrls, origin);
    ReadText(root, "ApiRouteLabel", s.ApiRouteLabel, origin);
    ReadTextList(root, "DownloadMirrorRouteLabels", s.DownloadMirrorRouteLabels, origin);
    ReadText(root, "CommunityInviteUrl", s.CommunityInviteUrl, origin);
    ReadText(root, "WebsiteUrl", s.WebsiteUrl, origin);

    // The addresses are checked after all members are read, whether they come from the file or
    // from the defaults. A bad base is thus reported with its setting name here, before a
    // ServiceClient is built from it.
    CheckBase(s.PrimaryApiBaseUrl, "PrimaryApiBaseUrl", origin);
    CheckBase(s.FallbackApiBaseUrl, "FallbackApiBaseUrl", origin);
    for (const auto& base : s.AdditionalApiBaseUrls) CheckBase(base, "AdditionalApiBaseUrls", origin);
    CheckBase(s.SecondEditionApiBaseUrl, "SecondEditionApiBaseUrl", origin);
    for (const auto& base : s.SecondEditionDownloadBaseUrls) CheckBase(base, "SecondEditionDownloadBaseUrls", origin);
    return s;
}

}  // namespace tw
