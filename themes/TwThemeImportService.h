// Brings editor colour themes in from a local file (a theme .json, or a
// .vsix/.zip extension package) or from a link (a VS Code for web theme link,
// a marketplace item link, or a direct https link to such a file). Every
// theme found goes to the theme list's imports; the results are the imported
// options (id and palette) in import order.
//
// Both entry points block and may run on a worker thread (the theme list has
// its own lock); a stop token cancels a download. Downloads are https only,
// capped in size and time. Temporary files are created new in the system's
// temporary folder, never reopened, and removed on every path.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "service/HttpClient.h"
#include "themes/TwThemeManager.h"

namespace tw {

class ThemePackage;

class TwThemeImportService {
public:
    using ThemeOption = TwThemeManager::ThemeOption;

    static constexpr std::string_view WebEditorHost = "vscode.dev";
    static constexpr std::string_view MarketplaceHost = "marketplace.visualstudio.com";
    static constexpr std::string_view PackageHostSuffix = "gallery.vsassets.io";

    static constexpr std::chrono::seconds kHeadersTimeout{45};
    static constexpr std::chrono::seconds kTotalTimeout{120};
    static constexpr std::size_t kMaxDownloadBytes = 32u * 1024u * 1024u;

    struct ThemeDownloadRequest {
        std::string DownloadUri;
        std::string Extension;  // ".json" or ".vsix"
        std::optional<std::string> ThemeName;
        bool operator==(const ThemeDownloadRequest&) const = default;
        std::string ToString() const;
    };

    struct PackageTheme {
        std::string Label;
        std::optional<std::string> Id;
        std::string Path;  // full entry name, forward slashes
        bool operator==(const PackageTheme&) const = default;
        std::string ToString() const;
    };

    static std::vector<ThemeOption> ImportFileAsync(const std::filesystem::path& path, std::stop_token token = {});
    static std::vector<ThemeOption> ImportLinkAsync(std::string_view link, std::stop_token token = {});

    static std::optional<ThemeDownloadRequest> ParseThemeLink(std::string_view link);
    static std::string BuildMarketplaceVsixUri(std::string_view publisher, std::string_view extension);
    // The body of a 2xx reply; an Http failure carrying any other status.
    static std::vector<std::uint8_t> DownloadFileAsync(const std::string& uri, std::stop_token token);
    static std::vector<ThemeOption> ImportPackage(const std::filesystem::path& path,
                                                  std::optional<std::string_view> themeName,
                                                  std::stop_token token = {});
    static std::vector<PackageTheme> ReadPackageThemes(const ThemePackage& package);
    static PackageTheme FindBestThemeMatch(std::span<const PackageTheme> themes, std::string_view themeName);
    static std::string NormalizeZipPath(std::string_view folder, std::string_view path);
    static std::string GetDirectory(std::string_view entryName);
    static std::string NormalizeName(std::string_view name);
    static void TryDelete(const std::filesystem::path& path);

    // The shared client's options: the timeouts and cap above, the system's CA store.
    static HttpClientOptions DefaultHttpClientOptions();
    // Test seams: replace the shared client's options (a trusted test CA,
    // shorter limits), or the download step itself. Empty restores the default.
    static void SetHttpClientOptionsForTesting(std::optional<HttpClientOptions> options);
    using Downloader = std::function<std::vector<std::uint8_t>(const std::string& uri, std::stop_token token)>;
    static void SetDownloaderForTesting(Downloader downloader);
};

}  // namespace tw
