// What the theme import dialog asks for: a link to download or a local file
// to read. The main window hands it to the import service.
#pragma once

#include <optional>
#include <string>

namespace tw {

struct ThemeImportRequest {
    std::optional<std::string> Link;
    std::optional<std::string> FilePath;

    static ThemeImportRequest FromLink(std::string link) { return {std::move(link), std::nullopt}; }
    static ThemeImportRequest FromFile(std::string path) { return {std::nullopt, std::move(path)}; }
    bool operator==(const ThemeImportRequest&) const = default;
    // "ThemeImportRequest { Link = …, FilePath =  }"
    std::string ToString() const {
        return "ThemeImportRequest { Link = " + Link.value_or("") + ", FilePath = " + FilePath.value_or("") + " }";
    }
};

}  // namespace tw
