/*
 * Turns a local file or a pasted https link into imported themes. A link is first parsed into a
 * download request, its bytes go into a temporary file, and from there a JSON theme is handed
 * straight to TwThemeManager while a package goes through ImportPackage; a local package joins at
 * that same step. ImportPackage reads the manifest, narrows the list to one theme if a name was
 * asked for, and extracts each theme to its own temporary file, because the manager imports from a
 * path. The HTTP client and the test overrides are shared by the whole process under one mutex,
 * and failures travel as exceptions.
 */
#include "themes/TwThemeImportService.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>

#include "core/base/AsciiCase.h"
#include "core/base/AsciiSpace.h"
#include "core/base/InvariantText.h"
#include "core/base/TwError.h"
#include "service/Uri.h"
#include "themes/ThemeJson.h"
#include "themes/ThemePackage.h"

namespace tw {
namespace {

using VuVereZaz::IsAsciiBlank;
using VuVereZaz::TrimAscii;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

constexpr std::string_view kWrongFileMessage = "Please choose a VS Code theme .json, .vsix, or .zip file.";
constexpr std::string_view kWrongLinkMessage =
    "Paste a VS Code for web theme link, direct .json link, or direct .vsix link.";

// ---- temporary files -----------------------------------------------------------

std::string RandomHex128() {
    // The random device is shared by all threads and the standard library does not promise that
    // concurrent calls to it are safe, so each name is drawn under the lock.
    static std::mutex lock;
    static std::random_device device;
    std::lock_guard guard(lock);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (int word = 0; word < 4; ++word) {
        const std::uint32_t bits = device();
        // Takes four bits at a time from the top, so a word of 0x1A2B3C4D becomes "1a2b3c4d"; four
        // words of eight digits give the 32.
        for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(bits >> shift) & 15];
    }
    return hex;
}

// "tw-theme-" + 32 hex digits + extension in the system's temporary folder,
// created new (never an existing file or a link) with owner-only rights, and
// removed again when the object goes.
class TempThemeFile {
public:
    explicit TempThemeFile(std::string_view extension) {
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
            path_ = folder / ("tw-theme-" + RandomHex128() + std::string(extension));
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            // Only a name that is already taken is worth another draw. Any other error, such as a
            // missing folder or no rights, would repeat, so it ends the loop and leaves errno for
            // the message below.
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0)
            VuVereZaz::Throw(ErrorKind::IO, "Cannot create a temporary theme file: " + std::string(std::strerror(errno)));
    }
    // Runs on the exception paths too, so a failed download, write or import leaves no file
    // behind. If the constructor throws, this does not run, but then no file was created either.
    ~TempThemeFile() {
        Close();
        TwThemeImportService::TryDelete(path_);
    }
    TempThemeFile(const TempThemeFile&) = delete;
    TempThemeFile& operator=(const TempThemeFile&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Works once per object, because the descriptor is gone afterwards. Call it before handing
    // Path() to a reader, so that the reader finds the whole content.
    void WriteAndClose(std::span<const std::uint8_t> bytes) {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
            // A signal may interrupt the call before anything was written; the same range is
            // simply tried again.
            if (n < 0 && errno == EINTR) continue;
            // Zero counts as a failure as well, since a write that makes no progress would keep
            // this loop running for ever.
            if (n <= 0)
                VuVereZaz::Throw(ErrorKind::IO, "Cannot write the temporary theme file: " + std::string(std::strerror(errno)));
            // The system may accept fewer bytes than offered, so the next round starts after those
            // already taken.
            written += static_cast<std::size_t>(n);
        }
        // Some file systems report a failed write only on close, so the result is checked here,
        // while the destructor ignores it.
        if (Close() != 0) VuVereZaz::Throw(ErrorKind::IO, "Cannot write the temporary theme file.");
    }

private:
    int Close() {
        if (fd_ < 0) return 0;
        const int result = ::close(fd_);
        // Marks the file as closed even after an error, so the destructor cannot close a
        // descriptor number that another thread may have been given since.
        fd_ = -1;
        return result;
    }

    std::filesystem::path path_;
    int fd_ = -1;
};

// ---- the shared client ------------------------------------------------------------

struct Transport {
    // Guards the three members below; hold it for every read or change of them.
    std::mutex Lock;
    // Null until the first download needs it, and again after the test options change.
    std::shared_ptr<HttpClient> Client;
    std::optional<HttpClientOptions> TestOptions;
    TwThemeImportService::Downloader TestDownloader;
};

Transport& Shared() {
    static Transport transport;
    return transport;
}

// Builds the client on first use and hands out shared ownership. The lock covers only the lookup,
// so downloads do not wait for each other here, and a reset of the shared pointer cannot destroy a
// client that is still sending.
std::shared_ptr<HttpClient> Client() {
    Transport& t = Shared();
    std::lock_guard guard(t.Lock);
    if (!t.Client)
        t.Client = std::make_shared<HttpClient>(t.TestOptions ? *t.TestOptions
                                                              : TwThemeImportService::DefaultHttpClientOptions());
    return t.Client;
}

// Returns a copy, so the caller runs the function after the lock is released and a concurrent
// change cannot pull it away.
TwThemeImportService::Downloader TestDownloader() {
    Transport& t = Shared();
    std::lock_guard guard(t.Lock);
    return t.TestDownloader;
}

// ---- texts --------------------------------------------------------------------------

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" as that byte (malformed escapes stay as written); "+" as a blank when asked.
std::string PercentDecode(std::string_view text, bool plusIsBlank) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so "50%" and "%4" at the end are copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // "%2E" gives 2 * 16 + 14 = 46, the byte for a full stop.
            out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else if (plusIsBlank && text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Empty pieces are dropped, so "/editor//theme/" gives "editor" and "theme". The pieces are views
// into the text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // The end of the text counts as a separator, otherwise the last piece would be lost.
        if (i == text.size() || text[i] == separator) {
            if (i > start) parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Marketplace names only: they become a host name and a path, so nothing else
// may pass ("evil.com/x" as a publisher would pick the host).
bool IsPublisherName(std::string_view name) {
    if (name.empty() || !IsAsciiAlnum(name[0])) return false;
    for (char c : name)
        if (!IsAsciiAlnum(c) && c != '-') return false;
    return true;
}

bool IsExtensionName(std::string_view name) {
    if (name.empty() || !IsAsciiAlnum(name[0])) return false;
    for (char c : name)
        if (!IsAsciiAlnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

std::optional<TwThemeImportService::ThemeDownloadRequest> PackageRequest(std::string_view publisherDotExtension,
                                                                         std::optional<std::string> themeName) {
    // Cuts at the first dot: a publisher name cannot hold one, but an extension name can, so
    // "pub.my.theme" means publisher "pub" and extension "my.theme".
    const std::size_t dot = publisherDotExtension.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view publisher = publisherDotExtension.substr(0, dot);
    const std::string_view extension = publisherDotExtension.substr(dot + 1);
    // Checked on the decoded text, so an escaped slash or dot cannot get past the name rules.
    if (!IsPublisherName(publisher) || !IsExtensionName(extension)) return std::nullopt;
    return TwThemeImportService::ThemeDownloadRequest{TwThemeImportService::BuildMarketplaceVsixUri(publisher, extension),
                                                      ".vsix", std::move(themeName)};
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && VuVereZaz::AsciiEqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string Fold(std::string_view text) { return VuVereZaz::FoldCase(text); }

std::string FileStemOf(std::string_view path) {
    // On POSIX a backslash is an ordinary character of a file name, so it is changed to a slash
    // first; ".\themes\dark.json" then gives "dark".
    std::string normal(path);
    for (char& c : normal)
        if (c == '\\') c = '/';
    return std::filesystem::path(normal).stem().string();
}

// Adds no quotation marks; an absent text prints the same as an empty one.
std::string Quote(const std::optional<std::string>& text) { return text ? *text : std::string(); }

}  // namespace

std::string TwThemeImportService::ThemeDownloadRequest::ToString() const {
    return "ThemeDownloadRequest { DownloadUri = " + DownloadUri + ", Extension = " + Extension +
           ", ThemeName = " + Quote(ThemeName) + " }";
}

std::string TwThemeImportService::PackageTheme::ToString() const {
    return "PackageTheme { Label = " + Label + ", Id = " + Quote(Id) + ", Path = " + Path + " }";
}

HttpClientOptions TwThemeImportService::DefaultHttpClientOptions() {
    HttpClientOptions options;
    options.UserAgent = DefaultUserAgent();
    options.HeadersTimeout = kHeadersTimeout;
    options.TotalTimeout = kTotalTimeout;
    // The reply body is held in memory as a whole before it reaches the temporary file, so this
    // limit also bounds the memory a download takes.
    options.MaxReplyBytes = kMaxDownloadBytes;
    return options;
}

void TwThemeImportService::SetHttpClientOptionsForTesting(std::optional<HttpClientOptions> options) {
    Transport& t = Shared();
    std::lock_guard guard(t.Lock);
    t.TestOptions = std::move(options);
    // Drops the existing client, because options are read only when one is built; the next
    // download then picks up the new ones.
    t.Client.reset();
}

void TwThemeImportService::SetDownloaderForTesting(Downloader downloader) {
    Transport& t = Shared();
    std::lock_guard guard(t.Lock);
    t.TestDownloader = std::move(downloader);
}

// Inserts both names as they stand, without escaping, so they must have passed IsPublisherName and
// IsExtensionName, as PackageRequest makes sure.
std::string TwThemeImportService::BuildMarketplaceVsixUri(std::string_view publisher, std::string_view extension) {
    return "https://" + std::string(publisher) + "." + std::string(PackageHostSuffix) +
           "/_apis/public/gallery/publisher/" + std::string(publisher) + "/extension/" + std::string(extension) +
           "/latest/assetbyname/Microsoft.VisualStudio.Services.VSIXPackage";
}

std::optional<TwThemeImportService::ThemeDownloadRequest> TwThemeImportService::ParseThemeLink(std::string_view link) {
    const std::optional<Uri> uri = Uri::TryParseAbsolute(TrimAscii(link));
    // Only https is ever downloaded.
    if (!uri || uri->Scheme() != "https" || !uri->HasAuthority() || uri->Host().empty()) return std::nullopt;

    if (VuVereZaz::AsciiEqualsIgnoreCase(uri->Host(), WebEditorHost)) {
        // The expected path is /editor/theme/publisher.extension/name, with the last part
        // optional. A shorter or different path falls through to the suffix checks at the end.
        const auto segments = Split(uri->Path(), '/');
        if (segments.size() >= 3 && VuVereZaz::AsciiEqualsIgnoreCase(segments[0], "editor") &&
            VuVereZaz::AsciiEqualsIgnoreCase(segments[1], "theme")) {
            std::optional<std::string> themeName;
            if (segments.size() >= 4) themeName = PercentDecode(segments[3], false);
            return PackageRequest(PercentDecode(segments[2], false), std::move(themeName));
        }
    } else if (VuVereZaz::AsciiEqualsIgnoreCase(uri->Host(), MarketplaceHost)) {
        // Kept in a named variable because the parts below are views into it.
        const std::string query = PercentDecode(uri->Query(), true);
        for (std::string_view part : Split(query, '&')) {
            while (!part.empty() && part.front() == '?') part.remove_prefix(1);
            if (!VuVereZaz::AsciiStartsWithIgnoreCase(part, "itemName=")) continue;
            // The first itemName decides: if its value is no valid publisher.extension pair, the
            // link is refused without trying the suffix checks.
            return PackageRequest(part.substr(part.find('=') + 1), std::nullopt);
        }
    }

    // Looks at the path alone, so "/a.json?raw=1" still counts as JSON.
    if (EndsWithIgnoringCase(uri->Path(), ".json")) return ThemeDownloadRequest{uri->ToString(), ".json", std::nullopt};
    // A .zip link is stored as .vsix too, since both are read by the same package code.
    if (EndsWithIgnoringCase(uri->Path(), ".vsix") || EndsWithIgnoringCase(uri->Path(), ".zip"))
        return ThemeDownloadRequest{uri->ToString(), ".vsix", std::nullopt};
    return std::nullopt;
}

std::vector<std::uint8_t> TwThemeImportService::DownloadFileAsync(const std::string& uri, std::stop_token token) {
    // A test downloader replaces the whole exchange, including the shared client and the status
    // check. Despite the method's name, the bytes are returned directly and the caller waits for
    // them.
    if (const Downloader fake = TestDownloader()) return fake(uri, token);
    HttpRequest request;
    request.Url = uri;
    HttpResponse response = Client()->Send(request, token);
    response.EnsureSuccessStatusCode();
    return std::move(response.Body);
}

std::vector<TwThemeImportService::ThemeOption> TwThemeImportService::ImportFileAsync(const std::filesystem::path& path,
                                                                                   std::stop_token token) {
    const std::string name = path.filename().string();
    // Searched by hand rather than with path.extension(), which would find no extension in a file
    // named just ".json". A name without a dot gives an empty extension and ends in the error
    // below.
    const std::size_t dot = name.rfind('.');
    const std::string_view extension = dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot);
    // A local JSON file goes through ImportThemeFile, whereas JSON from a link or a package is
    // always imported as a VS Code theme.
    if (VuVereZaz::AsciiEqualsIgnoreCase(extension, ".json")) return {TwThemeManager::ImportThemeFile(path)};
    if (VuVereZaz::AsciiEqualsIgnoreCase(extension, ".vsix") || VuVereZaz::AsciiEqualsIgnoreCase(extension, ".zip"))
        return ImportPackage(path, std::nullopt, token);
    VuVereZaz::Throw(ErrorKind::InvalidData, std::string(kWrongFileMessage));
}

std::vector<TwThemeImportService::ThemeOption> TwThemeImportService::ImportLinkAsync(std::string_view link,
                                                                                   std::stop_token token) {
    const std::optional<ThemeDownloadRequest> request = ParseThemeLink(link);
    if (!request) VuVereZaz::Throw(ErrorKind::InvalidData, std::string(kWrongLinkMessage));
    // Must stay alive until the import returns, because its destructor deletes the file being
    // read.
    TempThemeFile temp(request->Extension);
    temp.WriteAndClose(DownloadFileAsync(request->DownloadUri, token));
    // Catches a cancellation that came too late to stop the download, before anything is imported.
    VuVereZaz::ThrowIfCancelled(token);
    if (VuVereZaz::AsciiEqualsIgnoreCase(request->Extension, ".json"))
        return {TwThemeManager::ImportVsCodeTheme(temp.Path())};
    return ImportPackage(temp.Path(), request->ThemeName, token);
}

std::vector<TwThemeImportService::ThemeOption> TwThemeImportService::ImportPackage(
    const std::filesystem::path& path, std::optional<std::string_view> themeName, std::stop_token token) {
    const ThemePackage package(path);
    std::vector<PackageTheme> themes = ReadPackageThemes(package);
    if (themes.empty()) VuVereZaz::Throw(ErrorKind::InvalidData, "No VS Code themes were found in this package.");
    // Without a usable name every theme of the package is imported. The match is returned by
    // value, so replacing the list it came from is fine.
    if (themeName && !IsAsciiBlank(*themeName)) themes = {FindBestThemeMatch(themes, *themeName)};

    std::vector<ThemeOption> imported;
    for (const PackageTheme& theme : themes) {
        // Checked before each theme, so a cancellation takes effect between two imports and not in
        // the middle of one.
        VuVereZaz::ThrowIfCancelled(token);
        const std::optional<std::size_t> entry = package.FindEntry(theme.Path);
        if (!entry) VuVereZaz::Throw(ErrorKind::InvalidData, "Theme file not found in package: " + theme.Path);
        // One temporary file per theme, deleted at the end of each round.
        TempThemeFile temp(".json");
        temp.WriteAndClose(package.ReadEntry(*entry));
        imported.push_back(TwThemeManager::ImportVsCodeTheme(temp.Path()));
    }
    return imported;
}

std::vector<TwThemeImportService::PackageTheme> TwThemeImportService::ReadPackageThemes(const ThemePackage& package) {
    std::optional<std::size_t> manifest = package.FindEntry("extension/package.json");
    if (!manifest) {
        // Falls back to the first entry in a subfolder that is named package.json, in the
        // package's own order and ignoring case.
        const auto& names = package.EntryNames();
        for (std::size_t i = 0; i < names.size() && !manifest; ++i)
            if (EndsWithIgnoringCase(names[i], "/package.json")) manifest = i;
    }
    if (!manifest) VuVereZaz::Throw(ErrorKind::InvalidData, "The package does not contain extension/package.json.");

    const std::string& manifestName = package.EntryNames()[*manifest];
    const nlohmann::json root = ParseThemeJson(package.ReadEntry(*manifest));
    if (!root.is_object()) VuVereZaz::Throw(ErrorKind::Json, "The package manifest is not a JSON object.");
    const auto contributes = root.find("contributes");
    // A package that contributes no themes is valid here and gives an empty list; ImportPackage
    // turns that into its error. Members of the wrong JSON type mostly throw instead.
    if (contributes == root.end()) return {};
    if (!contributes->is_object()) VuVereZaz::Throw(ErrorKind::Json, "The manifest's \"contributes\" is not an object.");
    const auto list = contributes->find("themes");
    if (list == contributes->end() || !list->is_array()) return {};

    // Theme paths in the manifest are relative to the manifest's own folder, "extension" in the
    // usual case.
    const std::string folder = GetDirectory(manifestName);
    std::vector<PackageTheme> themes;
    for (const auto& element : *list) {
        if (!element.is_object()) VuVereZaz::Throw(ErrorKind::Json, "A theme of the package manifest is not an object.");
        const auto path = element.find("path");
        // An entry without a usable path is skipped, so it does not spoil the other themes.
        if (path == element.end() || !path->is_string() || IsAsciiBlank(path->get_ref<const std::string&>())) continue;
        const std::string& relative = path->get_ref<const std::string&>();
        const auto label = element.find("label");
        const auto id = element.find("id");
        // A missing label is replaced by the file's stem, so that FindBestThemeMatch still has a
        // name to compare.
        themes.push_back({label != element.end() && label->is_string() ? label->get<std::string>() : FileStemOf(relative),
                          id != element.end() && id->is_string() ? std::optional(id->get<std::string>()) : std::nullopt,
                          NormalizeZipPath(folder, relative)});
    }
    return themes;
}

TwThemeImportService::PackageTheme TwThemeImportService::FindBestThemeMatch(std::span<const PackageTheme> themes,
                                                                            std::string_view themeName) {
    // Both sides are normalized and folded, so "One-Dark_Pro" and "one dark pro" compare equal.
    const std::string target = Fold(NormalizeName(themeName));
    const auto label = [](const PackageTheme& t) { return Fold(NormalizeName(t.Label)); };
    // The passes run from strict to loose over the whole list. For "one dark", a label "One-Dark"
    // wins here even if "One Dark Pro", which merely contains the target, comes first. Within a
    // pass the earliest theme wins.
    for (const auto& theme : themes)
        if (label(theme) == target) return theme;
    // Ids are compared only after every label has failed, and only for equality.
    for (const auto& theme : themes)
        if (theme.Id && Fold(NormalizeName(*theme.Id)) == target) return theme;
    // From here a partial match is enough: first a label that contains the target, then a target
    // that contains a label.
    for (const auto& theme : themes)
        if (label(theme).find(target) != std::string::npos) return theme;
    for (const auto& theme : themes)
        if (target.find(label(theme)) != std::string::npos) return theme;
    VuVereZaz::Throw(ErrorKind::InvalidData,
                     "Could not find theme \"" + std::string(themeName) + "\" in the downloaded package.");
}

// With the folder "extension", ".\themes\dark.json" becomes "extension/themes/dark.json", the form
// FindEntry is asked for.
std::string TwThemeImportService::NormalizeZipPath(std::string_view folder, std::string_view path) {
    std::string normal(path);
    for (char& c : normal)
        if (c == '\\') c = '/';
    // Strips every leading dot and slash, whatever their mix; a path made only of these becomes
    // empty.
    const std::size_t start = normal.find_first_not_of("./");
    normal = start == std::string::npos ? std::string() : normal.substr(start);
    return folder.empty() ? normal : std::string(folder) + "/" + normal;
}

std::string TwThemeImportService::GetDirectory(std::string_view entryName) {
    // "extension/package.json" gives "extension"; an entry at the top level gives an empty text,
    // which NormalizeZipPath takes as no folder.
    const std::size_t slash = entryName.rfind('/');
    return slash == std::string_view::npos || slash == 0 ? std::string() : std::string(entryName.substr(0, slash));
}

// Runs of blanks, hyphens, underscores and percent signs become a single blank, and none stays at
// the ends, so "One--Dark_Pro" gives "One Dark Pro". Case is left to the caller.
std::string TwThemeImportService::NormalizeName(std::string_view name) {
    std::string joined;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == ' ' || name[i] == '-' || name[i] == '_' || name[i] == '%') {
            if (i > start) {
                if (!joined.empty()) joined += ' ';
                joined += name.substr(start, i - start);
            }
            start = i + 1;
        }
    }
    return std::string(TrimAscii(joined));
}

void TwThemeImportService::TryDelete(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone is still found, and
    // remove takes the link itself. Errors go into the local code and are dropped, which lets a
    // destructor call this during another failure.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) std::filesystem::remove(path, error);
}

}  // namespace tw
