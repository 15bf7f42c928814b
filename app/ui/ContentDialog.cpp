/*
 * Builds a frameless question dialog, shows it and reports the pressed button through a future.
 * Each show goes through BuildWindow, which lays out heading, content and buttons and tags the
 * buttons with their results; ShowAsync then connects the clicks. A click stores its result before
 * it closes the window, and the finished signal passes the stored value on, so a close without a
 * click answers None. A content widget is lent to the window and handed back at finished, before
 * the window is deleted.
 */
#include "app/ui/ContentDialog.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QScreen>

#include "app/ui/App.h"
#include "app/ui/ColorConvert.h"
#include "themes/TwThemeManager.h"

namespace tw {
namespace {

constexpr int kWidth = 520;
constexpr int kContentMaxHeight = 420;
const char* const kResultProperty = "twDialogResult";
const char* const kCloseRoleProperty = "twDialogClose";

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

// Escape answers None only when the close button has that role.
class DialogWindow final : public QDialog {
public:
    DialogWindow(QWidget* owner, bool escapeCloses)
        : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), escapeCloses_(escapeCloses) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Stopped here because QDialog would reject on Escape. Other keys still reach QDialog,
        // which presses the default button on Enter.
        if (event->key() == Qt::Key_Escape && !escapeCloses_) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    bool escapeCloses_;
};

// Normal, pointer-over and pressed looks, from the palette of this moment.
QString ButtonSheet(const TwThemePalette& p, bool primary) {
    // Only the resting look differs for the primary button: pointer-over and pressed share %5 and
    // %6 for both kinds, so its white text on the accent turns to ControlForeground under the
    // pointer.
    const QString background = ToStyleColor(primary ? p.Accent : p.ControlBackground);
    const QString foreground = primary ? QStringLiteral("rgba(255,255,255,255)") : ToStyleColor(p.ControlForeground);
    return QStringLiteral(
               "QPushButton{background-color:%1;color:%2;border:1px solid %3;border-radius:3px;padding:6px 12px;}"
               "QPushButton:hover{background-color:%4;color:%5;border-color:%6;}"
               "QPushButton:pressed{background-color:%7;color:%5;border-color:%6;}")
        .arg(background, foreground, ToStyleColor(p.Border), ToStyleColor(p.ControlHoverBackground),
             ToStyleColor(p.ControlForeground), ToStyleColor(p.FocusBorder), ToStyleColor(p.ControlPressedBackground));
}

}  // namespace

ContentDialog::~ContentDialog() {
    // Closing comes first: the finished handler takes the content widget out of the window, and
    // the next test then finds it without a parent and deletes it. A widget that still has a
    // parent is left to that parent.
    if (window_) window_->close();
    if (auto* widget = std::get_if<QPointer<QWidget>>(&Content); widget && *widget && !(*widget)->parent()) {
        delete widget->data();
    }
}

QDialog* ContentDialog::BuildWindow(QWidget* owner) {
    const TwThemePalette palette = TwThemeManager::Current();
    auto* window = new DialogWindow(owner, DefaultButton == ContentDialogButton::Close);
    window->setObjectName(QStringLiteral("ContentDialog"));
    window->setWindowTitle(Title ? *Title : QStringLiteral("Tarnwick"));
    window->setAttribute(Qt::WA_StyledBackground);
    window->setStyleSheet(QStringLiteral("#ContentDialog{background-color:%1;border:1px solid %2;}"
                                         "QLabel{color:%3;background:transparent;}")
                              .arg(ToStyleColor(palette.SurfaceBackground), ToStyleColor(palette.Border),
                                   ToStyleColor(palette.Text)));

    auto* grid = new QGridLayout(window);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setVerticalSpacing(14);
    grid->setRowStretch(1, 1);

    auto* heading = new QLabel(Title ? *Title : QString(), window);
    heading->setObjectName(QStringLiteral("Heading"));
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    grid->addWidget(heading, 0, 0);

    auto* holder = new QWidget(window);
    holder->setObjectName(QStringLiteral("ContentHolder"));
    holder->setMaximumHeight(kContentMaxHeight);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    if (const auto* text = std::get_if<QString>(&Content)) {
        auto* label = new QLabel(*text, holder);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        holderLayout->addWidget(label);
    } else if (const auto* widget = std::get_if<QPointer<QWidget>>(&Content); widget && *widget) {
        // The layout makes holder the parent, so the widget would be deleted with the window if
        // the finished handler below did not detach it.
        holderLayout->addWidget(*widget);
        (*widget)->show();
        // The dialog keeps its content for the next show.
        QPointer<QWidget> content = *widget;
        QObject::connect(window, &QDialog::finished, window, [content] {
            if (content) {
                content->hide();
                content->setParent(nullptr);
            }
        });
    }
    grid->addWidget(holder, 1, 0);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    const auto add = [&](const QString& text, ContentDialogResult result, bool closeRole, bool primary) -> QPushButton* {
        // Blank text, spaces included, means no button, hence the null checks before setDefault
        // below.
        if (IsBlank(text)) return nullptr;
        auto* button = new QPushButton(text, window);
        button->setMinimumWidth(90);
        // Otherwise Qt could make a focused button the default, and Enter would press it instead
        // of the one chosen by DefaultButton.
        button->setAutoDefault(false);
        button->setStyleSheet(ButtonSheet(palette, primary));
        button->setProperty(kResultProperty, static_cast<int>(result));
        button->setProperty(kCloseRoleProperty, closeRole);
        row->addWidget(button);
        return button;
    };
    auto* primaryButton = add(PrimaryButtonText, ContentDialogResult::Primary, false, true);
    auto* secondaryButton = add(SecondaryButtonText, ContentDialogResult::Secondary, false, false);
    add(CloseButtonText, ContentDialogResult::None, true, false);
    grid->addLayout(row, 2, 0);
    if (DefaultButton == ContentDialogButton::Primary && primaryButton) primaryButton->setDefault(true);
    if (DefaultButton == ContentDialogButton::Secondary && secondaryButton) secondaryButton->setDefault(true);

    window->setFixedWidth(kWidth);
    // Wrapped text makes the height depend on the width, so the height is asked for at the fixed
    // 520 px.
    const int height = grid->hasHeightForWidth() ? grid->totalHeightForWidth(kWidth) : grid->sizeHint().height();
    window->setFixedSize(kWidth, std::max(height, grid->minimumSize().height()));
    const QRect area = owner ? owner->frameGeometry()
                             : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                 : QRect());
    // An owner at (100,100) of 1000×800 has its centre at (599,499), so a 520×200 window goes to
    // (339,399).
    if (area.isValid()) window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    return window;
}

QPushButton* ContentDialog::Button(QDialog* window, ContentDialogResult result, bool closeButton) {
    for (auto* button : window->findChildren<QPushButton*>()) {
        // None is the close button's result and also what a missing property reads as, so the role
        // flag has to match too.
        if (button->property(kResultProperty).toInt() == static_cast<int>(result) &&
            button->property(kCloseRoleProperty).toBool() == closeButton) {
            return button;
        }
    }
    return nullptr;
}

QFuture<ContentDialogResult> ContentDialog::ShowAsync(QWidget* owner) {
    auto promise = std::make_shared<QPromise<ContentDialogResult>>();
    promise->start();
    QFuture<ContentDialogResult> future = promise->future();
    // One record per show: a window left open by an earlier show keeps writing to its own.
    auto recorded = std::make_shared<ContentDialogResult>(ContentDialogResult::None);
    recorded_ = recorded;

    QDialog* window = BuildWindow(owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window_ = window;
    for (auto* button : window->findChildren<QPushButton*>()) {
        const auto result = static_cast<ContentDialogResult>(button->property(kResultProperty).toInt());
        QObject::connect(button, &QPushButton::clicked, window, [window, recorded, result] {
            *recorded = result;
            window->done(QDialog::Accepted);
        });
    }
    if (owner) {
        window->setWindowModality(Qt::WindowModal);
        // Runs after the handler from BuildWindow, since Qt calls slots in the order of
        // connection, so the content widget is free again when the future completes.
        QObject::connect(window, &QDialog::finished, window, [promise, recorded] {
            promise->addResult(*recorded);
            promise->finish();
        });
        window->show();
    } else {
        window->show();
        promise->addResult(ContentDialogResult::None);
        promise->finish();
    }
    return future;
}

// With no App, or no main window, the owner is null and the future is already complete with None
// on return.
QFuture<ContentDialogResult> ContentDialog::ShowAsync() {
    auto* app = App::Current();
    return ShowAsync(app ? app->MainWindow() : nullptr);
}

void ContentDialog::Hide() {
    // The Rejected code is not read; the future gets the recorded value, None unless a button was
    // clicked.
    if (window_) window_->done(QDialog::Rejected);
}

}  // namespace tw
