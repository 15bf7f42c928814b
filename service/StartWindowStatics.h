// What the start window knows without a window: its texts in the five
// languages, the network-error text rule, and the start log "twstart.log"
// in the data folder with its sanitizer. Any thread may append to the log;
// appending never fails.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/TwError.h"
#include "service/ServiceSettings.h"

namespace tw {

struct StartTranslations {
    std::string Title;
    std::string LoadingText;
    std::string ChangeLanguage;
    std::string Close;
    std::string ErrorTitle;
    std::string CannotConnectToServer;
    std::string NetworkBlocked;
    std::string UnexpectedError;

    bool operator==(const StartTranslations&) const = default;
    // "StartTranslations { Title = …, LoadingText = …, … }"
    std::string ToString() const;

    // 1 Chinese, 2 Korean, 3 Portuguese, 4 Russian, English otherwise.
    static StartTranslations ForLanguage(int languageStep);
};

struct StartWindowStatics {
    static constexpr const char* StartLogFileName = "twstart.log";
    static std::filesystem::path StartLogPath();

    // A socket failure along the chain that the system refused (EACCES or
    // EPERM, or Windows's 10013): something on the machine blocks the tool.
    static bool IsSocketAccessDenied(const VuVereZaz::TwError& failure);
    static std::string FormatPublicHttpError(const VuVereZaz::TwError& failure, int languageStep);

    // "yyyy-MM-dd HH:mm:ss.fff zzz | message", the message sanitized and its
    // control characters escaped, so outside text can never forge a line.
    static void AppendStartLog(std::string_view message) noexcept;

    // Links to "[url:route]" or "[url]", the service's hosts to their route
    // names, the data and home folders to placeholders, at most 2000
    // characters and "...". The settings are the service client's.
    static std::string SanitizeStartLogMessage(std::string_view message);
    static std::string SanitizeStartLogMessage(std::string_view message, const ServiceSettings& settings);
    static std::string GetRouteDisplayName(std::string_view host);
    static std::string GetRouteDisplayName(std::string_view host, const ServiceSettings& settings);
};

}  // namespace tw
