/*
 * Shows a frameless dialog that collects one theme source, a pasted link or a picked file, and
 * keeps it as a request; it imports nothing itself. The constructor fills in missing seams, builds
 * the widgets, sets their texts and fixes the size, in that order. The import handlers end in
 * Finish, which stores the request and accepts, while cancelling clears it and rejects. Picking a
 * file, opening the gallery and moving the window go through replaceable functions in seams_. An
 * event filter on the top bar starts the moves, since the window has no system title bar.
 */
#include "themes/ui/ThemeImportWindow.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <array>
#include <filesystem>
#include <system_error>

#include "app/ui/DialogChrome.h"
#include "app/ui/PageRegistry.h"
#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "app/ui/TtwIcon.h"
#include "core/base/DataFolder.h"
#include "service/ui/OpenUrl.h"
#include "themes/TwThemeManager.h"

namespace tw {
namespace {

namespace K = ResourceKeys;

// Passes the length along, so the view need not end in a null character.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Taken from the address that the gallery button opens, so the host shown in the texts cannot
// drift from the one visited.
std::string GalleryHost() {
    const QUrl url(Q(ThemeGalleryAddress));
    return url.host().toStdString();
}

// Per language: the texts around the gallery host, then the rest.
struct LanguageTexts {
    // The order matters: the rows of kTexts are filled by position. The Before and After halves
    // exist because the host stands at a different place in the sentence in each language.
    std::string_view Title, InstructionsBefore, InstructionsAfter, OpenBefore, OpenAfter, FileHint, ImportFile,
        ImportLink, Cancel, Close, ThemeFiles;
};

// The row number is the language number that ForLanguage receives, so rows must not be reordered.
// Either half around the host may be empty: the third row opens its instructions with the host
// itself, the first ends its button text with it.
constexpr std::array<LanguageTexts, 5> kTexts{{
    {"Import Theme", "Open ", ", choose a theme, click VS Code for Web, then copy/paste that link here:", "Open ", "",
     "Also accepts direct .json/.vsix links. Use Import File if you already downloaded a .json, .vsix, or .zip.",
     "Import File", "Import Link", "Cancel", "Close", "Theme files"},
    {"导入主题", "打开 ", "，选择一个主题，点击 VS Code for Web，然后把链接复制/粘贴到这里：", "打开 ", "",
     "也支持直接的 .json/.vsix 链接。如果你已经下载了 .json、.vsix 或 .zip，请使用导入文件。", "导入文件", "导入链接",
     "取消", "关闭", "主题文件"},
    {"테마 가져오기", "", "을 열고 테마를 선택한 뒤 VS Code for Web을 클릭하고, 그 링크를 여기에 복사/붙여넣기 하세요:", "",
     " 열기", "직접 .json/.vsix 링크도 지원합니다. 이미 .json, .vsix 또는 .zip을 다운로드했다면 파일 가져오기를 사용하세요.",
     "파일 가져오기", "링크 가져오기", "취소", "닫기", "테마 파일"},
    {"Importar Tema", "Abra ", ", escolha um tema, clique em VS Code for Web e copie/cole esse link aqui:", "Abrir ", "",
     "Também aceita links diretos .json/.vsix. Use Importar Arquivo se já baixou um .json, .vsix ou .zip.",
     "Importar Arquivo", "Importar Link", "Cancelar", "Fechar", "Arquivos de tema"},
    {"Импорт темы", "Откройте ", ", выберите тему, нажмите VS Code for Web, затем скопируйте/вставьте ссылку сюда:",
     "Открыть ", "",
     "Также поддерживаются прямые ссылки .json/.vsix. Используйте импорт файла, если уже скачали .json, .vsix или .zip.",
     "Импорт файла", "Импорт ссылки", "Отмена", "Закрыть", "Файлы тем"},
}};

// Returns at once and reports through `done` later: with the path when a file is chosen, with no
// value when the dialog closes without one.
void DefaultPickFile(QWidget& window, const ThemeImportWindow::FilePickRequest& request,
                     std::function<void(std::optional<QString>)> done) {
    auto* dialog = new QFileDialog(&window, request.Title, request.StartFolder);
    // Nobody keeps the pointer, so the dialog has to delete itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Qt reads the patterns from the parentheses, separated by spaces, as in "Theme files (*.json
    // *.vsix *.zip)".
    dialog->setNameFilter(request.FilterName + QStringLiteral(" (") + request.Patterns.join(' ') + QStringLiteral(")"));
    // Shared by both handlers and held on the heap, because they run after this function has
    // returned.
    auto reported = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, reported](const QString& path) {
        *reported = true;
        done(path);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, reported](int) {
        // `finished` also comes after a chosen file. Without the flag that case would report
        // twice, the second time as a cancel.
        if (!*reported) done(std::nullopt);
        *reported = true;
    });
    dialog->open();  // window-modal, no nested event loop
}

// The shared opener: https only, never through a shell.
void DefaultOpenUrl(const QString& address) { OpenURL(address.toStdString()); }

// A widget has no window handle before its native window exists; then there is nothing to move.
void DefaultStartMove(QWindow* window) {
    if (window) window->startSystemMove();
}

// Plain text format keeps Qt from reading anything in a label as markup. The colour is bound by
// resource key rather than fixed here.
QLabel* MutedText(QWidget* parent, int pixelSize) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    ResourceBinding::BindStyle(label, QStringLiteral("color"), K::MutedText);
    return label;
}

}  // namespace

// Numbers outside 1 to 4, negative ones included, select row 0, so the index stays inside the
// table. The result is filled by position and must follow the member order of
// ThemeImportTranslations.
ThemeImportTranslations ThemeImportTranslations::ForLanguage(int steps) {
    const LanguageTexts& t = kTexts[steps >= 1 && steps <= 4 ? std::size_t(steps) : 0];
    const std::string host = GalleryHost();
    return {std::string(t.Title),
            std::string(t.InstructionsBefore) + host + std::string(t.InstructionsAfter),
            std::string(t.OpenBefore) + host + std::string(t.OpenAfter),
            std::string(t.FileHint),
            std::string(t.ImportFile),
            std::string(t.ImportLink),
            std::string(t.Cancel),
            std::string(t.Close),
            std::string(t.ThemeFiles)};
}

// Uses language 0, the first row of kTexts.
ThemeImportWindow::ThemeImportWindow() : ThemeImportWindow(0) {}

// Seams may be given in part: each empty function gets its default, so the handlers can call them
// without testing.
ThemeImportWindow::ThemeImportWindow(int steps, QWidget* owner, Seams seams)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), _text(ThemeImportTranslations::ForLanguage(steps)),
      seams_(std::move(seams)) {
    if (!seams_.PickFile) seams_.PickFile = DefaultPickFile;
    if (!seams_.OpenUrl) seams_.OpenUrl = DefaultOpenUrl;
    if (!seams_.StartMove) seams_.StartMove = DefaultStartMove;
    InitializeComponent();
    // Needs the widgets that InitializeComponent creates, since it writes to them through their
    // pointers.
    ApplyTranslations();
    // Comes last because the height is taken from the laid-out texts, whose length differs by
    // language.
    setFixedSize(kWidth, sizeHint().height());
}

// Creates the widgets without their translated texts. Each gets a parent, so Qt deletes them
// together with the window.
void ThemeImportWindow::InitializeComponent() {
    setObjectName(QStringLiteral("ThemeImportWindow"));
    QWidget* frame = AddDialogFrame(this, QStringLiteral("ThemeImportBorder"), K::PanelBackground, K::Border);
    auto* rows = new QVBoxLayout(frame);
    // Keeps the rows one pixel inside the frame, so they do not cover its edge.
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);

    // Row 0: the top bar.
    TopBar = new QWidget(frame);
    TopBar->setObjectName(QStringLiteral("TopBar"));
    TopBar->setFixedHeight(35);
    // Lets this plain widget paint the background colour given by its style.
    TopBar->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(TopBar, QStringLiteral("background-color"), K::ControlBackground);
    auto* bar = new QHBoxLayout(TopBar);
    bar->setContentsMargins(12, 0, 0, 0);
    bar->setSpacing(0);
    TitleText = new QLabel(TopBar);
    TitleText->setObjectName(QStringLiteral("TitleText"));
    TitleText->setTextFormat(Qt::PlainText);
    QFont titleFont = TitleText->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    TitleText->setFont(titleFont);
    ResourceBinding::BindStyle(TitleText, QStringLiteral("color"), K::Text);
    bar->addWidget(TitleText, 1, Qt::AlignVCenter);
    CloseButton = DialogCloseButton(TopBar);
    CloseButton->setFixedSize(46, 35);
    bar->addWidget(CloseButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    rows->addWidget(TopBar);
    // Both need the filter: a press on the title goes to the label first, not to the bar beneath
    // it.
    for (QWidget* part : {static_cast<QWidget*>(TopBar), static_cast<QWidget*>(TitleText)}) part->installEventFilter(this);
    CloseButton->installEventFilter(this);

    // Row 1: instructions, gallery button, link box, hint.
    auto* body = new QVBoxLayout;
    body->setContentsMargins(18, 18, 18, 18);
    body->setSpacing(10);
    InstructionsText = MutedText(frame, 13);
    InstructionsText->setObjectName(QStringLiteral("InstructionsText"));
    // Wrapped: at the window's fixed width one line would cut the sentence off in every language.
    InstructionsText->setWordWrap(true);
    body->addWidget(InstructionsText);
    OpenThemesButton = new QPushButton(frame);
    OpenThemesButton->setObjectName(QStringLiteral("OpenThemesButton"));
    // Push buttons in a QDialog are auto-default, which would let Enter in the link box press one.
    // The three buttons at the bottom get the same setting for this reason.
    OpenThemesButton->setAutoDefault(false);
    ResourceBinding::SetStyle(OpenThemesButton, QStringLiteral("padding"), QStringLiteral("5px 10px"));
    body->addWidget(OpenThemesButton, 0, Qt::AlignLeft);
    ThemeLinkTextBox = new QLineEdit(frame);
    ThemeLinkTextBox->setObjectName(QStringLiteral("ThemeLinkTextBox"));
    ThemeLinkTextBox->setMinimumHeight(34);
    ThemeLinkTextBox->setPlaceholderText(Q(ThemeLinkPlaceholder));
    body->addWidget(ThemeLinkTextBox);
    FileHintText = MutedText(frame, 12);
    FileHintText->setObjectName(QStringLiteral("FileHintText"));
    FileHintText->setWordWrap(true);
    body->addWidget(FileHintText);
    // The stretch gives spare height to this row, so the top bar and the buttons keep theirs.
    rows->addLayout(body, 1);

    // Row 2: the three buttons, right-aligned.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(18, 0, 18, 18);
    buttons->setSpacing(8);
    // The stretch in front takes up the free width and pushes the buttons to the right.
    buttons->addStretch(1);
    ImportFileButton = new QPushButton(frame);
    ImportFileButton->setObjectName(QStringLiteral("ImportFileButton"));
    ImportFileButton->setMinimumWidth(95);
    ImportLinkButton = new QPushButton(frame);
    ImportLinkButton->setObjectName(QStringLiteral("ImportLinkButton"));
    ImportLinkButton->setMinimumWidth(95);
    CancelButton = new QPushButton(frame);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setMinimumWidth(80);
    for (QPushButton* button : {ImportFileButton, ImportLinkButton, CancelButton}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    rows->addLayout(buttons);

    // The close button shares the cancel handler, so both ways out leave no request behind.
    connect(CloseButton, &QPushButton::clicked, this, &ThemeImportWindow::CancelButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &ThemeImportWindow::CancelButton_Click);
    connect(ImportLinkButton, &QPushButton::clicked, this, &ThemeImportWindow::ImportLinkButton_Click);
    connect(ImportFileButton, &QPushButton::clicked, this, &ThemeImportWindow::ImportFileButton_Click);
    connect(OpenThemesButton, &QPushButton::clicked, this, &ThemeImportWindow::OpenVsCodeThemesButton_Click);
}

// Sets the texts only. The size is fixed afterwards by the constructor, so a later call with
// longer texts would not make the window grow.
void ThemeImportWindow::ApplyTranslations() {
    setWindowTitle(Q(_text.Title));
    TitleText->setText(Q(_text.Title));
    InstructionsText->setText(Q(_text.Instructions));
    OpenThemesButton->setText(Q(_text.OpenThemes));
    FileHintText->setText(Q(_text.FileHint));
    ImportFileButton->setText(Q(_text.ImportFile));
    ImportLinkButton->setText(Q(_text.ImportLink));
    CancelButton->setText(Q(_text.Cancel));
    CloseButton->setToolTip(Q(_text.Close));
}

// Stores the request before accept(), which emits signals and ends a running exec(); whoever
// reacts to them already finds the result in place.
void ThemeImportWindow::Finish(ThemeImportRequest request) {
    result_ = std::move(request);
    accept();
}

// Takes the link as typed, apart from blanks at the ends. An empty box does nothing and leaves the
// window open; the form of the link is not examined here.
void ThemeImportWindow::ImportLinkButton_Click() {
    const QString link = ThemeLinkTextBox->text().trimmed();
    if (link.isEmpty()) return;
    Finish(ThemeImportRequest::FromLink(link.toStdString()));
}

void ThemeImportWindow::ImportFileButton_Click() {
    // The picker may be open while clicks still arrive, and a second one could report a second
    // file.
    if (picking_) return;
    const std::filesystem::path folder = TwThemeManager::CustomThemesPath();
    std::error_code error;
    // The error_code form does not throw. Its return value is also false for a folder that already
    // exists, so `error` is what decides below.
    std::filesystem::create_directories(folder, error);
    FilePickRequest request;
    request.Title = Q(_text.ImportFile);
    // A folder that could not be created is not offered; an empty text leaves the starting place
    // to the dialog.
    request.StartFolder = error ? QString() : QString::fromStdString(folder.string());
    request.FilterName = Q(_text.ThemeFiles);
    request.Patterns = {QStringLiteral("*.json"), QStringLiteral("*.vsix"), QStringLiteral("*.zip")};
    request.MediaTypes = {QStringLiteral("application/json"), QStringLiteral("application/zip")};
    // Set before the call because a picker may report before it returns. Set afterwards, the flag
    // would stay on in that case and block further clicks.
    picking_ = true;
    // A guarded pointer: the window may be gone by the time the picker reports, and the callback
    // must then touch nothing.
    QPointer<ThemeImportWindow> self(this);
    seams_.PickFile(*this, request, [self](std::optional<QString> path) {
        if (!self) return;
        // Cleared ahead of the cancel check, so the button works again after a cancelled pick.
        self->picking_ = false;
        if (!path || path->trimmed().isEmpty()) return;  // cancelled: the window stays open
        self->Finish(ThemeImportRequest::FromFile(path->toStdString()));
    });
}

// Leaves the window open, so that the link can be copied in the browser and pasted here.
void ThemeImportWindow::OpenVsCodeThemesButton_Click() { seams_.OpenUrl(Q(ThemeGalleryAddress)); }

void ThemeImportWindow::CancelButton_Click() {
    // Cleared before reject() emits its signals, so a listener finds no request.
    result_.reset();
    reject();
}

// Returning true consumes the press, false passes it on to the widget. A press on the title text
// or the empty bar starts a move; one on the close button reaches the button as usual.
bool ThemeImportWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == TopBar || watched == TitleText || watched == CloseButton)) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton) return false;
        // Presses inside a button or a text box are theirs.
        auto* widget = qobject_cast<QWidget*>(watched);
        // For the bar the position is local to it, as childAt expects. Empty space gives null, the
        // loop below is skipped and the move starts.
        if (watched == TopBar) widget = TopBar->childAt(press->position().toPoint());
        // Climbs to the bar, because the widget hit may be a part inside a button rather than the
        // button itself.
        for (QWidget* w = widget; w && w != TopBar; w = w->parentWidget())
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)) return false;
        seams_.StartMove(windowHandle());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Places the window on every show, so a position from an earlier drag is not kept. A 500 by 300
// window centred on (960, 540) gets its corner at (710, 390).
void ThemeImportWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The parent may be a widget deep inside another window, so its top-level window is the one to
    // centre on.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner) {
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out task bars and docks. Without a screen the position stays
        // as it is.
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
}

void RegisterThemeImportWindowPage() {
    // Registers a function, not a window: each call creates a new ownerless one with language 0
    // and the default seams, and passes it out as a raw pointer.
    PageRegistry::Register(ThemeImportWindow::kPage, [] { return new ThemeImportWindow(0); });
}

}  // namespace tw
