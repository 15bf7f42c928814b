/*
 * Builds a frameless box with a title bar, a selectable message and its buttons, and reports the
 * answer through a future. ShowAsync posts the work to the application's thread, where the box is
 * built, sized by FitToContent and shown; the buttons end in done(), whose finished signal fills
 * the promise. Mouse events of the top bar pass through eventFilter to BarDrag, which moves the
 * box. Since the box opens only once control is back in the event loop, code on the UI thread must
 * not block on the future.
 */
#include "app/ui/MessageBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QWindow>
#include <memory>

#include "app/ui/DialogChrome.h"
#include "app/ui/PageRegistry.h"
#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "app/ui/TtwIcon.h"
#include "core/base/TwError.h"

namespace tw {
namespace {

namespace K = ResourceKeys;

constexpr int kMinWidth = 230;
constexpr int kMaxWidth = 800;
constexpr int kMaxHeight = 600;
constexpr int kTopBarHeight = 35;
constexpr int kButtonRowHeight = 50;
// Space on each side of the text; the document margin and FitToContent have to use the same value.
constexpr int kTextPadding = 30;

}  // namespace

MessageBox::MessageBox() : MessageBox(QStringLiteral("(Sample Message)"), QStringLiteral("Tarnwick1"), true) {}

MessageBox::MessageBox(const QString& content, const QString& title, bool showCancel, QWidget* parent)
    // A box over its owner is a transient dialog; a box on its own is a tool
    // window, so that neither gets a task-bar entry.
    : QDialog(parent, (parent ? Qt::Dialog : Qt::Tool) | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("MessageBox"));
    setFont(QFont(QStringLiteral("Verdana")));
    setWindowTitle(title);

    QWidget* frame = AddDialogFrame(this, QStringLiteral("MessageBoxBorder"), K::PanelBackground);

    auto* grid = new QGridLayout(frame);
    // One pixel per side for the frame's border; FitToContent adds the same 2 px to width and
    // height.
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(0);
    grid->setRowMinimumHeight(0, kTopBarHeight);
    grid->setRowMinimumHeight(2, kButtonRowHeight);
    grid->setColumnMinimumWidth(0, kMinWidth - 2);

    TopBar = new QWidget(frame);
    TopBar->setObjectName(QStringLiteral("TopBar"));
    TopBar->setFixedHeight(kTopBarHeight);
    TopBar->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(TopBar, QStringLiteral("background-color"), K::ControlBackground);
    ResourceBinding::BindStyle(TopBar, QStringLiteral("border-color"), K::Border);
    ResourceBinding::SetStyle(TopBar, QStringLiteral("border-width"), QStringLiteral("1px"));
    ResourceBinding::SetStyle(TopBar, QStringLiteral("border-style"), QStringLiteral("solid"));
    TopBar->installEventFilter(this);
    auto* bar = new QHBoxLayout(TopBar);
    bar->setContentsMargins(12, 0, 0, 0);
    bar->setSpacing(0);
    title_ = new QLabel(title, TopBar);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(14);
    title_->setFont(titleFont);
    // Lets presses on the title fall through to TopBar, whose event filter starts the drag.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    ResourceBinding::BindStyle(title_, QStringLiteral("color"), K::Text);
    connect(this, &QWidget::windowTitleChanged, title_, &QLabel::setText);
    bar->addWidget(title_, 1, Qt::AlignVCenter);

    CloseButton = DialogCloseButton(TopBar);
    CloseButton->setToolTip(QStringLiteral("Close"));
    bar->addWidget(CloseButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(CloseButton, &QPushButton::clicked, this, &MessageBox::CloseButton_Click);
    grid->addWidget(TopBar, 0, 0);

    message = new QPlainTextEdit(frame);
    message->setObjectName(QStringLiteral("message"));
    message->setReadOnly(true);
    // Set after setReadOnly, which resets these flags, so that selecting by keyboard stays
    // possible.
    message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    message->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    message->setFrameShape(QFrame::NoFrame);
    message->document()->setDocumentMargin(kTextPadding);
    ResourceBinding::SetStyle(message, QStringLiteral("background-color"), QStringLiteral("rgba(255,255,255,0)"));
    ResourceBinding::SetStyle(message, QStringLiteral("border"), QStringLiteral("0px"));
    ResourceBinding::SetStyle(message, QStringLiteral("padding"), QStringLiteral("0px"));
    // Plain text only: markup in a message shows as typed.
    message->setPlainText(content);
    QTextOption centred = message->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    // Breaks even inside a long word such as a path; FitToContent measures with a matching rule.
    centred.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    message->document()->setDefaultTextOption(centred);
    grid->addWidget(message, 1, 0);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(15);
    buttons->setContentsMargins(0, 0, 0, 15);
    buttons->addStretch();
    ok_ = new QPushButton(QStringLiteral("OK"), frame);
    cancel = new QPushButton(QStringLiteral("Cancel"), frame);
    cancel->setObjectName(QStringLiteral("cancel"));
    for (auto* button : {ok_, cancel}) {
        button->setFixedWidth(80);
        button->setAutoDefault(false);
        button->setDefault(false);
        ResourceBinding::SetStyle(button, QStringLiteral("padding"), QStringLiteral("3px"));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    // A hidden button takes no room in the layout, so OK alone sits centred between the two
    // stretches.
    cancel->setVisible(showCancel);
    connect(ok_, &QPushButton::clicked, this, &MessageBox::Button_Click);
    connect(cancel, &QPushButton::clicked, this, &MessageBox::Cancel_Click);
    grid->addLayout(buttons, 2, 0, Qt::AlignBottom);

    // Comes last, since it measures the title label and the message made above.
    FitToContent();
}

void MessageBox::FitToContent() {
    // The widest the text may be, then the height its wrapped lines need.
    const QFontMetrics metrics(message->font());
    // Room left for text in the widest box: 800 - 2 - 60 = 738 px.
    const int textMax = kMaxWidth - 2 - 2 * kTextPadding;
    const QString text = message->toPlainText();
    // Empty text is measured as a space, so that the box keeps the height of one line.
    const QRect natural = metrics.boundingRect(QRect(0, 0, textMax, 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                               text.isEmpty() ? QStringLiteral(" ") : text);
    const int titleWidth = QFontMetrics(title_->font()).horizontalAdvance(windowTitle()) + 12 + 46 + 8;
    // Text 100 px wide under a short title gives 100 + 60 + 12 + 2 = 174, raised to 230; text of
    // 738 px gives 812, cut to 800.
    const int width = std::clamp(std::max(natural.width() + 2 * kTextPadding + 12, titleWidth) + 2, kMinWidth, kMaxWidth);
    const int textHeight = natural.height() + 2 * kTextPadding + 8;
    // Text 16 px high gives 35 + 84 + 50 + 2 = 171. Above 445 px of text the cap of 600 holds and
    // the message scrolls.
    const int height = std::min(kTopBarHeight + textHeight + kButtonRowHeight + 2, kMaxHeight);
    setFixedSize(width, height);
    // The box is centred on the owner's screen, not on the owner; with no screen at all it is not
    // moved.
    const QScreen* screen = parentWidget() && parentWidget()->screen() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) move(screen->availableGeometry().center() - QPoint(width / 2, height / 2));
}

QFuture<bool> MessageBox::ShowAsync(QWidget* owner, const QString& content, const QString& title, bool showCancel) {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    QPointer<QWidget> guardedOwner(owner);
    const bool hadOwner = owner != nullptr;
    // Always posted, also from the UI thread: the box opens after the
    // current handler has returned.
    QMetaObject::invokeMethod(
        qApp,
        [promise, guardedOwner, hadOwner, content, title, showCancel] {
            // The owner may be destroyed between the post and this call, which empties the guard;
            // the future then fails just as for a null owner.
            if (!hadOwner || !guardedOwner) {
                promise->setException(std::make_exception_ptr(
                    VuVereZaz::TwError(VuVereZaz::ErrorKind::ArgumentNull, "Value cannot be null.", "owner")));
                promise->finish();
                return;
            }
            // The owner is the parent and the box deletes itself on close, so nobody has to keep
            // the pointer.
            auto* box = new MessageBox(content, title, showCancel, guardedOwner);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            QObject::connect(box, &QDialog::finished, box, [promise](int result) {
                // Only OK ends with Accepted; closing the window in another way rejects it, which
                // gives false.
                promise->addResult(result == QDialog::Accepted);
                promise->finish();
            });
            box->FitToContent();
            box->show();
        },
        Qt::QueuedConnection);
    return future;
}

void MessageBox::keyPressEvent(QKeyEvent* event) {
    // Neither button is a default or cancel button.
    switch (event->key()) {
        // QDialog would press a default button on Enter and reject on Escape, so these keys stop
        // here and the box stays open.
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

bool MessageBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TopBar) {
        // True keeps the event from TopBar; a release comes back false and goes on to it.
        if (barDrag_.Handle(*this, event)) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void MessageBox::Button_Click() { done(QDialog::Accepted); }
void MessageBox::Cancel_Click() { done(QDialog::Rejected); }
void MessageBox::CloseButton_Click() { done(QDialog::Rejected); }

void RegisterMessageBoxPage() {
    // Builds a box with the sample text and no parent, so whoever loads the page has to delete it.
    PageRegistry::Register(MessageBox::kPage, [] { return static_cast<QObject*>(new MessageBox); });
}

}  // namespace tw
