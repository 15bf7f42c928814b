/*
 * Builds two modal dialogs on one shared base, which lays out the title bar, name list and bottom
 * row and handles dragging, keys and the right-click menu. The derived constructors add their own
 * buttons and replace the base's Cancel handler. List selection drives the main button through the
 * virtual SelectionChanged. A button's handler first stores its choice in result_ and then calls
 * done(), whose finished signal makes ShowModal copy result_ into the future. That order must
 * hold, because nothing reads result_ later.
 */
#include "colors/ui/ProfilePickerWindows.h"

#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <memory>

#include "app/ui/DialogChrome.h"
#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "app/ui/ToolWindowFrame.h"
#include "app/ui/TtwIcon.h"
#include "themes/ThemeResources.h"

namespace tw {
namespace {

namespace K = ResourceKeys;

// Used both to fix the window's size and to centre it in PlaceOverOwner, so the two stay in step.
constexpr int kWidth = 520;
constexpr int kHeight = 330;

// Shows the window without blocking and completes the future from *result when the dialog
// finishes. The pointer must refer to something that lives as long as the window; both callers
// pass their own result_ member. The promise is shared because QPromise can only be moved, while
// the connected lambda keeps it alive after this function returns. If the window is destroyed
// before it finishes, the lambda goes with it and QPromise cancels the future, which then holds no
// result.
template <typename Result>
QFuture<std::optional<Result>> ShowModal(QDialog* window, std::optional<Result>* result) {
    auto promise = std::make_shared<QPromise<std::optional<Result>>>();
    promise->start();
    QFuture<std::optional<Result>> future = promise->future();
    QObject::connect(window, &QDialog::finished, window, [promise, result] {
        promise->addResult(*result);
        promise->finish();
    });
    // Modality has to be set before show() to take effect. With no parent there is no single
    // window to block, so the whole application is blocked instead.
    window->setWindowModality(window->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    window->show();
    return future;
}

// A width of 0 leaves the width to the caller and the layout. Push buttons in a QDialog are
// auto-default unless told otherwise, which would let Enter press one of them.
void StyleButton(QPushButton* button, int width, int height) {
    if (width > 0) button->setFixedWidth(width);
    button->setFixedHeight(height);
    button->setAutoDefault(false);
}

}  // namespace

// Both values go into one arg() call, so a profile name that itself contains "%1" is printed as it
// is and not substituted again. A missing name prints as nothing after "ProfileName = ".
QString LoadProfileWindowResult::ToString() const {
    return QStringLiteral("LoadProfileWindowResult { Action = %1, ProfileName = %2 }")
        .arg(Action == LoadProfileWindowAction::LoadProfile ? QStringLiteral("LoadProfile")
                                                            : QStringLiteral("LoadStandard"),
             ProfileName.value_or(QString()));
}

// Leaves the main button to the derived class, so SelectionChanged must not run before that
// constructor has created it. Nothing here selects a name or calls it directly.
ProfilePickerWindow::ProfilePickerWindow(const QStringList& profileNames, const QString& title,
                                         const QString& cancelText, OpenProfileLocationFunction openProfileLocation,
                                         DeleteProfileFunction deleteProfile, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      openProfileLocation_(std::move(openProfileLocation)),
      deleteProfile_(std::move(deleteProfile)) {
    setFont(QFont(QStringLiteral("Verdana")));
    setFixedSize(kWidth, kHeight);
    setWindowTitle(title);

    QWidget* frame = AddDialogFrame(this, QStringLiteral("PickerBorder"), K::PanelBackground);
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);

    // Row 1: the top bar with the title and the close button.
    TopBar = new QWidget(frame);
    TopBar->setObjectName(QStringLiteral("TopBar"));
    ToolWindowFrame::StyleTitleBar(TopBar);
    TopBar->installEventFilter(this);
    auto* bar = new QHBoxLayout(TopBar);
    bar->setContentsMargins(12, 0, 0, 0);
    bar->setSpacing(0);
    TitleText = new QLabel(title, TopBar);
    TitleText->setObjectName(QStringLiteral("TitleText"));
    QFont titleFont = TitleText->font();
    titleFont.setPixelSize(14);
    TitleText->setFont(titleFont);
    TitleText->setTextFormat(Qt::PlainText);
    // Presses on the title pass through the label to TopBar, where the event filter can start a
    // drag.
    TitleText->setAttribute(Qt::WA_TransparentForMouseEvents);
    ResourceBinding::BindStyle(TitleText, QStringLiteral("color"), K::Text);
    bar->addWidget(TitleText, 1, Qt::AlignVCenter);
    CloseButton = DialogCloseButton(TopBar);
    CloseButton->setToolTip(QStringLiteral("Close"));
    bar->addWidget(CloseButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    // Leaves result_ alone: it is still empty here, because the handlers that fill it close the
    // window at once.
    connect(CloseButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    rows->addWidget(TopBar);

    // Row 2: the names and, below them, the main button (added by the window).
    auto* middle = new QWidget(frame);
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(14, 12, 14, 0);
    middleLayout->setSpacing(0);
    ProfileListBox = new QListWidget(middle);
    ProfileListBox->setObjectName(QStringLiteral("ProfileListBox"));
    QFont listFont = ProfileListBox->font();
    listFont.setPixelSize(12);
    ProfileListBox->setFont(listFont);
    ResourceBinding::BindStyle(ProfileListBox, QStringLiteral("background-color"), K::PanelBackground);
    ResourceBinding::BindStyle(ProfileListBox, QStringLiteral("border-color"), K::Border);
    ResourceBinding::BindStyle(ProfileListBox, QStringLiteral("color"), K::Text);
    ResourceBinding::SetStyle(ProfileListBox, QStringLiteral("border-width"), QStringLiteral("1px"));
    ResourceBinding::SetStyle(ProfileListBox, QStringLiteral("border-style"), QStringLiteral("solid"));
    // Makes the list emit customContextMenuRequested instead of handling the request itself.
    ProfileListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    for (const QString& name : profileNames) ProfileListBox->addItem(name);
    connect(ProfileListBox, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    connect(ProfileListBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { ProfileListBox_ContextRequested(position); });
    middleLayout->addWidget(ProfileListBox, 1);
    rows->addWidget(middle, 1);

    // Row 3: the window's own buttons, Cancel at the right.
    bottomRow_ = new QWidget(frame);
    bottomRow_->setFixedHeight(58);
    auto* bottom = new QHBoxLayout(bottomRow_);
    bottom->setContentsMargins(14, 10, 14, 14);
    bottom->addStretch(1);
    CancelButton = new QPushButton(cancelText, bottomRow_);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    StyleButton(CancelButton, 90, 30);
    bottom->addWidget(CancelButton, 0, Qt::AlignRight);
    // A default only: both derived constructors disconnect it and connect their own Cancel
    // handler.
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    rows->addWidget(bottomRow_);
}

// Adds the button under the list, in the vertical layout the constructor gave the list's parent.
// It starts disabled because no name is selected yet; the derived SelectionChanged enables it.
QPushButton* ProfilePickerWindow::AddMainButton(const QString& name, const QString& text) {
    auto* middle = ProfileListBox->parentWidget();
    auto* button = new QPushButton(text, middle);
    button->setObjectName(name);
    // 72 wide, wider only where a translation would not fit ("Загрузить").
    StyleButton(button, 0, 30);
    // A size hint of 60 gives a minimum of 72, and a hint of 95 gives 95.
    button->setMinimumWidth(std::max(72, button->sizeHint().width()));
    button->setEnabled(false);
    auto* layout = static_cast<QVBoxLayout*>(middle->layout());
    layout->addSpacing(6);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}

// Subtracts half the fixed size from the owner's centre: a centre at (900, 500) puts the top left
// corner at (640, 335). Without an owner the position is left to the window system.
void ProfilePickerWindow::PlaceOverOwner() {
    if (QWidget* owner = parentWidget()) {
        move(owner->frameGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
    }
}

// Reads the selection and not the current item, since the list can keep a current item after
// clearSelection().
std::optional<QString> ProfilePickerWindow::SelectedName() const {
    const QList<QListWidgetItem*> selected = ProfileListBox->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    return selected.front()->text();
}

void ProfilePickerWindow::ProfileListBox_ContextRequested(std::optional<QPoint> position) {
    if (position) {
        // A request over blank space leaves the selection as it was, so the menu then acts on the
        // name already selected.
        if (QListWidgetItem* item = ProfileListBox->itemAt(*position)) ProfileListBox->setCurrentItem(item);
    }
    const std::optional<QString> name = SelectedName();
    if (!name) return;
    // The menu deletes itself on closing, which clears the QPointer, so this only meets a menu
    // that still exists.
    if (contextMenu_) contextMenu_->close();
    auto* menu = new QMenu(ProfileListBox);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Fixed English texts in every language.
    QAction* open = menu->addAction(QStringLiteral("Open Location"));
    QAction* remove = menu->addAction(QStringLiteral("Delete"));
    // The name is copied into the action, so a later change of selection cannot redirect an open
    // menu to another profile.
    connect(open, &QAction::triggered, this, [this, name = *name] {
        if (openProfileLocation_) openProfileLocation_(name);
    });
    connect(remove, &QAction::triggered, this, [this, name = *name] { DeleteFromMenu(name); });
    contextMenu_ = menu;
    // popup() returns at once, unlike exec(), so no nested event loop runs. Without a position the
    // menu opens at the list's top left corner.
    menu->popup(ProfileListBox->viewport()->mapToGlobal(position.value_or(QPoint(0, 0))));
}

// Starts the deletion and removes the name from the list only once the future reports true. The
// watcher is a child of the window, so if the window goes first, the handler never runs on a dead
// list.
void ProfilePickerWindow::DeleteFromMenu(const QString& name) {
    if (!deleteProfile_) return;
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, name] {
        watcher->deleteLater();
        // A cancelled future can finish without a result, so the count is checked before result()
        // is read.
        if (!watcher->future().isValid() || watcher->future().resultCount() == 0 || !watcher->future().result()) {
            return;
        }
        // Read before the removal, because taking out the selected item can move the selection to
        // a neighbour.
        const std::optional<QString> selected = SelectedName();
        // Runs backwards so that a removal does not shift the rows still to be checked. With A, B,
        // B and the name B, rows 2 and 1 go and row 0 stays. takeItem() hands over ownership,
        // hence the delete.
        for (int i = ProfileListBox->count() - 1; i >= 0; --i) {
            if (ProfileListBox->item(i)->text() == name) delete ProfileListBox->takeItem(i);
        }
        // Drops a selection that moved to a neighbour, so the main button cannot act on a name the
        // user did not pick.
        if (selected == name) ProfileListBox->clearSelection();
        SelectionChanged();
    });
    // Set after connecting, so that the finish of an already completed future is not missed.
    watcher->setFuture(deleteProfile_(name));
}

bool ProfilePickerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TopBar) {
        // Returning true keeps a handled event from reaching the bar itself.
        if (barDrag_.Handle(*this, event)) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ProfilePickerWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes without a result, like Cancel; Enter picks nothing by itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Escape ends in QDialog's reject(), which also emits finished, so the future completes with
    // the empty result_.
    QDialog::keyPressEvent(event);
}

ApplyProfileWindow::ApplyProfileWindow(const QStringList& profileNames, const QString& title,
                                       const QString& applyText, const QString& cancelText,
                                       OpenProfileLocationFunction openProfileLocation,
                                       DeleteProfileFunction deleteProfile, QWidget* owner)
    : ProfilePickerWindow(profileNames, title, cancelText, std::move(openProfileLocation), std::move(deleteProfile),
                          owner) {
    setObjectName(QStringLiteral("ApplyProfileWindow"));
    ApplyButton = AddMainButton(QStringLiteral("ApplyButton"), applyText);
    connect(ApplyButton, &QPushButton::clicked, this, &ApplyProfileWindow::ApplyButton_Click);
    // Removes the base's handler, which would otherwise run first and finish the dialog before
    // CancelButton_Click had cleared result_.
    disconnect(CancelButton, &QPushButton::clicked, nullptr, nullptr);
    connect(CancelButton, &QPushButton::clicked, this, &ApplyProfileWindow::CancelButton_Click);
    PlaceOverOwner();
}

void ApplyProfileWindow::SelectionChanged() { ApplyButton->setEnabled(SelectedName().has_value()); }

// Reads the selection again at the click; with none, the window stays open.
void ApplyProfileWindow::ApplyButton_Click() {
    if (const std::optional<QString> name = SelectedName()) {
        result_ = name;
        done(QDialog::Accepted);
    }
}

void ApplyProfileWindow::CancelButton_Click() {
    result_.reset();
    done(QDialog::Rejected);
}

QFuture<std::optional<QString>> ApplyProfileWindow::ShowAsync() { return ShowModal(this, &result_); }

LoadProfileWindow::LoadProfileWindow(const QStringList& profileNames, const QString& title, const QString& loadText,
                                     const QString& loadStandardText, const QString& cancelText,
                                     OpenProfileLocationFunction openProfileLocation,
                                     DeleteProfileFunction deleteProfile, QWidget* owner)
    : ProfilePickerWindow(profileNames, title, cancelText, std::move(openProfileLocation), std::move(deleteProfile),
                          owner) {
    setObjectName(QStringLiteral("LoadProfileWindow"));
    LoadButton = AddMainButton(QStringLiteral("LoadButton"), loadText);
    connect(LoadButton, &QPushButton::clicked, this, &LoadProfileWindow::LoadButton_Click);
    LoadStandardButton = new QPushButton(loadStandardText, bottomRow_);
    LoadStandardButton->setObjectName(QStringLiteral("LoadStandardButton"));
    StyleButton(LoadStandardButton, 0, 30);
    LoadStandardButton->setMinimumWidth(115);
    auto* bottom = static_cast<QHBoxLayout*>(bottomRow_->layout());
    // The row held a stretch and then Cancel. It now holds 6 pixels, this button, the stretch and
    // Cancel, so the button starts 20 pixels from the left edge, counting the row's margin of 14.
    bottom->insertSpacing(0, 6);
    bottom->insertWidget(1, LoadStandardButton, 0, Qt::AlignLeft);
    connect(LoadStandardButton, &QPushButton::clicked, this, &LoadProfileWindow::LoadStandardButton_Click);
    disconnect(CancelButton, &QPushButton::clicked, nullptr, nullptr);
    connect(CancelButton, &QPushButton::clicked, this, &LoadProfileWindow::CancelButton_Click);
    PlaceOverOwner();
}

// Only LoadButton depends on a selection; LoadStandardButton stays enabled even with an empty
// list.
void LoadProfileWindow::SelectionChanged() { LoadButton->setEnabled(SelectedName().has_value()); }

void LoadProfileWindow::LoadButton_Click() {
    if (const std::optional<QString> name = SelectedName()) {
        result_ = LoadProfileWindowResult{LoadProfileWindowAction::LoadProfile, name};
        done(QDialog::Accepted);
    }
}

// Ignores any selected name: the result carries the action alone.
void LoadProfileWindow::LoadStandardButton_Click() {
    result_ = LoadProfileWindowResult{LoadProfileWindowAction::LoadStandard, std::nullopt};
    done(QDialog::Accepted);
}

void LoadProfileWindow::CancelButton_Click() {
    result_.reset();
    done(QDialog::Rejected);
}

QFuture<std::optional<LoadProfileWindowResult>> LoadProfileWindow::ShowAsync() { return ShowModal(this, &result_); }

}  // namespace tw
