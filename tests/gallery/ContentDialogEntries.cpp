// "content-dialog": a heading, two lines of text and all three buttons with
// the primary as default. "content-dialog-input": a small panel with a line edit.
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/ui/ContentDialog.h"
#include "tests/gallery/Gallery.h"

namespace tw::gallery {
namespace {

// Fills a ContentDialog with fixed English texts and returns the window it builds, without running
// the dialog. Each entry keeps a static dialog of its own, so it outlives its window and no text
// passes from one entry to the other. The language is ignored.
std::unique_ptr<QWidget> Build(ContentDialog& dialog) { return std::unique_ptr<QWidget>(dialog.BuildWindow(nullptr)); }

std::unique_ptr<QWidget> BuildQuestion(int) {
    static ContentDialog dialog;
    dialog.Title = QStringLiteral("Overwrite the profile?");
    // The content is plain text here; the line break gives the two lines, and the quotes show as
    // typed.
    dialog.Content = QStringLiteral("A profile named \"Maps\" already exists.\nIts colours will be replaced by the current ones.");
    dialog.PrimaryButtonText = QStringLiteral("Overwrite");
    dialog.SecondaryButtonText = QStringLiteral("Keep both");
    dialog.CloseButtonText = QStringLiteral("Cancel");
    dialog.DefaultButton = ContentDialogButton::Primary;
    return Build(dialog);
}

std::unique_ptr<QWidget> BuildInput(int) {
    static ContentDialog dialog;
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Profile name")));
    auto* edit = new QLineEdit(QStringLiteral("Beasts of the Harvest"));
    layout->addWidget(edit);
    dialog.Title = QStringLiteral("Save the profile");
    // The dialog takes a widget as content too. The QPointer turns null once the panel is
    // destroyed, which matters because the static dialog lives on.
    dialog.Content = QPointer<QWidget>(panel);
    // No secondary text is set, so this dialog names only two buttons.
    dialog.PrimaryButtonText = QStringLiteral("Save");
    dialog.CloseButtonText = QStringLiteral("Cancel");
    dialog.DefaultButton = ContentDialogButton::Primary;
    return Build(dialog);
}

TW_GALLERY_ENTRY("content-dialog", BuildQuestion);
TW_GALLERY_ENTRY("content-dialog-input", BuildInput);

}  // namespace
}  // namespace tw::gallery
