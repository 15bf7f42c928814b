// The main window's seam to the themes: the import dialog, the import
// service on the thread pool and the theme manager. The process entry sets
// the real one; the stand-in's dialog offers only Cancel.
#pragma once

#include <QFuture>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "themes/ThemeImportRequest.h"
#include "themes/TwThemeManager.h"

class QWidget;

namespace tw::ui {

class IThemeImport {
public:
    using ThemeOption = TwThemeManager::ThemeOption;
    virtual ~IThemeImport() = default;

    // Modal over owner; none when the user cancelled.
    virtual QFuture<std::optional<ThemeImportRequest>> RunThemeImportDialog(QWidget& owner, int steps) = 0;
    // On the pool; the imported themes in import order.
    virtual QFuture<std::vector<ThemeOption>> ImportLinkAsync(std::string link) = 0;
    virtual QFuture<std::vector<ThemeOption>> ImportFileAsync(std::string path) = 0;
    // Puts the theme in force for the application; false when there is none.
    virtual bool ApplyTheme(std::string_view id, bool save) = 0;
};

// The import service on the pool and the theme manager of the application;
// the dialog is left to the subclass.
class ThemeImportOverServices : public IThemeImport {
public:
    QFuture<std::vector<ThemeOption>> ImportLinkAsync(std::string link) override;
    QFuture<std::vector<ThemeOption>> ImportFileAsync(std::string path) override;
    bool ApplyTheme(std::string_view id, bool save) override;
};

// The above over a Cancel-only dialog.
std::shared_ptr<IThemeImport> StandInThemeImport();

// "Imported theme: {0}{1}" filled in one pass: the name and the suffix
// (" (+N more)" for N further themes) are inserted as written, never read as
// placeholders themselves.
std::string FormatThemeImportedMessage(std::string_view format, std::string_view name, std::size_t count);

}  // namespace tw::ui
