#include "mainwindow/ui/ThemeImport.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include "mainwindow/PoolFuture.h"
#include "mainwindow/ui/ModalDialog.h"
#include "themes/ThemeResources.h"
#include "themes/TwThemeImportService.h"

namespace tw::ui {
namespace {

class StandIn final : public ThemeImportOverServices {
public:
    QFuture<std::optional<ThemeImportRequest>> RunThemeImportDialog(QWidget& owner, int) override {
        auto* dialog = new QDialog(&owner);
        dialog->setObjectName(QStringLiteral("ThemeImportWindow"));
        dialog->setWindowTitle(QStringLiteral("Import theme"));
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
        cancel->setObjectName(QStringLiteral("CancelButton"));
        // Rejecting emits finished, on which RunModal delivers the result and deletes the dialog.
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        (new QVBoxLayout(dialog))->addWidget(cancel);
        // The result does not look at the dialog, so closing it in any way yields an empty
        // request.
        return RunModal<std::optional<ThemeImportRequest>>(dialog,
                                                           [](QDialog&) { return std::optional<ThemeImportRequest>(); });
    }
};

}  // namespace

QFuture<std::vector<IThemeImport::ThemeOption>> ThemeImportOverServices::ImportLinkAsync(std::string link) {
    // The closure owns the link because the work may run after this call has returned.
    return RunOnPool<std::vector<ThemeOption>>(
        [link = std::move(link)] { return TwThemeImportService::ImportLinkAsync(link); });
}

QFuture<std::vector<IThemeImport::ThemeOption>> ThemeImportOverServices::ImportFileAsync(std::string path) {
    return RunOnPool<std::vector<ThemeOption>>(
        [path = std::move(path)] { return TwThemeImportService::ImportFileAsync(path); });
}

bool ThemeImportOverServices::ApplyTheme(std::string_view id, bool save) {
    IThemeApplication* application = IThemeApplication::Current();
    // Without a current application nothing is applied, and false tells the caller so.
    if (!application) return false;
    TwThemeManager::ApplyTheme(*application, id, save);
    return true;
}

std::shared_ptr<IThemeImport> StandInThemeImport() { return std::make_shared<StandIn>(); }

std::string FormatThemeImportedMessage(std::string_view format, std::string_view name, std::size_t count) {
    // The count includes the named theme: 3 gives " (+2 more)", while 1 and 0 give nothing. The
    // test also keeps 0 - 1 from wrapping round.
    const std::string suffix = count > 1 ? " (+" + std::to_string(count - 1) + " more)" : std::string();
    std::string text;
    text.reserve(format.size() + name.size() + suffix.size());
    // One pass over the format, so a "{1}" inside the theme's name is not replaced in turn.
    // "Imported {0}{1}" with "Dusk" and 3 becomes "Imported Dusk (+2 more)". Near the end compare
    // sees fewer than three characters and simply does not match.
    for (std::size_t at = 0; at < format.size();) {
        if (format.compare(at, 3, "{0}") == 0) {
            text += name;
            at += 3;
        } else if (format.compare(at, 3, "{1}") == 0) {
            text += suffix;
            at += 3;
        } else {
            text += format[at++];
        }
    }
    return text;
}

}  // namespace tw::ui
