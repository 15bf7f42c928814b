/*
 * Hosts a borrowed panel in a frameless window that draws its own title bar and handles its own
 * moving and resizing. AttachSkillsControl notes the panel's cell in its home grid and moves it
 * into SkillsHost; ReturnSkillsControl reverses that, from closeEvent or else from the destructor.
 * Mouse presses reach the window through an application-wide event filter, which tries an edge
 * resize first and a title bar drag second. The maximize glyph follows window state changes, not
 * clicks.
 */
#include "skills/ui/SkillsWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "app/ui/ColorConvert.h"
#include "app/ui/PageRegistry.h"
#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "app/ui/SvgPathData.h"

namespace tw {
namespace {

namespace K = ResourceKeys;
constexpr int kResizeBorder = 5;

QColor TextColor() {
    if (auto* shell = ShellStyles::Instance())
        if (auto color = shell->Color(K::Text)) return ToQColor(*color);
    return Qt::white;
}

// Only a caller that will change the glyph later passes glyphOut; the other buttons pass null and
// keep the shape they were given.
QPushButton* TitleButton(QWidget* parent, const QString& name, const QString& tip, const QString& geometry,
                         VectorGlyph** glyphOut, bool close) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setFixedHeight(35);
    SetStyleClasses(button, close ? QStringList{QStringLiteral("window-control"), QStringLiteral("close")}
                                  : QStringList{QStringLiteral("window-control")});
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new VectorGlyph(geometry, button);
    layout->addWidget(glyph, 0, Qt::AlignCenter);
    if (glyphOut) *glyphOut = glyph;
    return button;
}

// Looks at the widget itself and then its parents, ending before stop, so stop is not tested.
bool HasButtonAncestor(QWidget* widget, const QWidget* stop) {
    for (; widget && widget != stop; widget = widget->parentWidget())
        if (qobject_cast<QAbstractButton*>(widget)) return true;
    return false;
}

}  // namespace

VectorGlyph::VectorGlyph(QString geometry, QWidget* parent) : QWidget(parent), geometry_(std::move(geometry)) {
    setFixedSize(10, 10);
    // Presses fall through to the button underneath; otherwise the glyph at its centre would
    // swallow clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The colour is read only while painting, so a theme change needs nothing more than a repaint.
    if (auto* shell = ShellStyles::Instance()) connect(shell, &ShellStyles::ResourcesReplaced, this, qOverload<>(&QWidget::update));
}

void VectorGlyph::SetGeometryData(QString geometry) {
    geometry_ = std::move(geometry);
    update();
}

void VectorGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The glyph shapes stay about one unit inside the 10 by 10 box to leave room for the stroke.
    // The minimize line from x = 1 to 9, with 0.6 added at each end by the square cap, covers 0.4
    // to 9.6.
    painter.setPen(QPen(TextColor(), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ParseSvgPathData(geometry_.toStdString()));
}

SkillsWindow::SkillsWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("SkillsWindow"));
    setWindowTitle(QStringLiteral("Skills and Effects"));
    resize(780, 760);
    // At the minimum width the 1 px border on each side leaves 698 px for the host, enough for the
    // skills panel's 640 px content and a scroll bar.
    setMinimumSize(700, 520);
    QFont font = this->font();
    font.setFamily(QStringLiteral("Verdana"));
    setFont(font);
    setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(this, QStringLiteral("background-color"), K::ControlBackground);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    TopBar = new QWidget(this);
    TopBar->setObjectName(QStringLiteral("TopBar"));
    TopBar->setFixedHeight(35);
    TopBar->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(TopBar, QStringLiteral("background-color"), K::ControlBackground);
    auto* bar = new QHBoxLayout(TopBar);
    bar->setContentsMargins(12, 0, 0, 0);
    bar->setSpacing(0);
    TitleText = new QLabel(QStringLiteral("Skills and Effects"), TopBar);
    TitleText->setObjectName(QStringLiteral("TitleText"));
    QFont titleFont = TitleText->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    TitleText->setFont(titleFont);
    ResourceBinding::BindStyle(TitleText, QStringLiteral("color"), K::Text);
    bar->addWidget(TitleText, 0, Qt::AlignVCenter);
    bar->addStretch(1);
    auto* buttons = new QWidget(TopBar);
    // Split evenly, 138 px gives each of the three buttons 46.
    buttons->setFixedSize(138, 35);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    MinimizeButton = TitleButton(buttons, QStringLiteral("MinimizeButton"), QStringLiteral("Minimize"),
                                 QStringLiteral("M 1,5 L 9,5"), nullptr, false);
    MaxRestoreButton = TitleButton(buttons, QStringLiteral("MaxRestoreButton"), QString(), kMaximizeGlyph,
                                   &MaxRestoreGlyph, false);
    MaxRestoreGlyph->setObjectName(QStringLiteral("MaxRestoreGlyph"));
    CloseButton = TitleButton(buttons, QStringLiteral("CloseButton"), QStringLiteral("Close"),
                              QStringLiteral("M 1,1 L 9,9 M 9,1 L 1,9"), nullptr, true);
    for (QPushButton* b : {MinimizeButton, MaxRestoreButton, CloseButton}) row->addWidget(b);
    bar->addWidget(buttons, 0, Qt::AlignRight | Qt::AlignVCenter);
    root->addWidget(TopBar);

    auto* border = new QFrame(this);
    border->setObjectName(QStringLiteral("SkillsHostBorder"));
    border->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(border, QStringLiteral("background-color"), K::ControlBackground);
    ResourceBinding::SetStyle(border, QStringLiteral("border-width"), QStringLiteral("1px"));
    ResourceBinding::SetStyle(border, QStringLiteral("border-style"), QStringLiteral("solid"));
    ResourceBinding::BindStyle(border, QStringLiteral("border-color"), K::Border);
    auto* hostLayout = new QVBoxLayout(border);
    // Keeps the hosted panel from covering the 1 px border.
    hostLayout->setContentsMargins(1, 1, 1, 1);
    SkillsHost = new QWidget(border);
    SkillsHost->setObjectName(QStringLiteral("SkillsHost"));
    auto* hostGrid = new QGridLayout(SkillsHost);
    hostGrid->setContentsMargins(0, 0, 0, 0);
    hostLayout->addWidget(SkillsHost);
    root->addWidget(border, 1);

    connect(MinimizeButton, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(MaxRestoreButton, &QPushButton::clicked, this, [this] { isMaximized() ? showNormal() : showMaximized(); });
    // Goes through closeEvent, so the button returns the panel just as a close by the system does.
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    // Installed on the application because a press goes to the child under the pointer, often one
    // inside the borrowed panel, and the window must still see those near its edges.
    qApp->installEventFilter(this);
    UpdateMaxRestoreGlyph();
}

SkillsWindow::SkillsWindow(QWidget* skillsControl_, QWidget* returnParent_) : SkillsWindow(nullptr) {
    skillsControl = skillsControl_;
    returnParent = returnParent_;
    AttachSkillsControl();
}

// The parent test skips a panel that closeEvent has already sent home. The return has to happen in
// this body, before the QWidget destructor deletes the remaining children.
SkillsWindow::~SkillsWindow() {
    qApp->removeEventFilter(this);
    // Never take a borrowed panel down with the window.
    if (skillsControl && skillsControl->parentWidget() == SkillsHost) ReturnSkillsControl();
}

// Meant to run once per loan: a second call while the panel is hosted would record the host's cell
// 0,0 as its home.
void SkillsWindow::AttachSkillsControl() {
    if (!skillsControl) return;
    if (QWidget* parent = skillsControl->parentWidget(); parent && parent->layout()) {
        if (auto* grid = qobject_cast<QGridLayout*>(parent->layout())) {
            // The cell must be read before removeWidget, which makes the grid forget it.
            const int index = grid->indexOf(skillsControl.data());
            if (index >= 0) grid->getItemPosition(index, &homeRow_, &homeColumn_, &homeRowSpan_, &homeColumnSpan_);
        }
        parent->layout()->removeWidget(skillsControl);
    }
    skillsControl->setParent(SkillsHost);
    // setParent hides a widget, so the panel has to be shown again.
    skillsControl->setVisible(true);
    static_cast<QGridLayout*>(SkillsHost->layout())->addWidget(skillsControl, 0, 0);
}

// Does nothing once either pointer has become null. A home grid gets the panel back in its
// recorded cell and span, another layout gets it appended at the end, and a home without a layout
// only becomes its parent.
void SkillsWindow::ReturnSkillsControl() {
    if (!skillsControl || !returnParent) return;
    if (QWidget* parent = skillsControl->parentWidget(); parent && parent->layout()) parent->layout()->removeWidget(skillsControl);
    skillsControl->setVisible(false);
    skillsControl->setParent(returnParent);
    if (auto* grid = qobject_cast<QGridLayout*>(returnParent->layout()); grid && homeRow_ >= 0)
        grid->addWidget(skillsControl, homeRow_, homeColumn_, homeRowSpan_, homeColumnSpan_);
    else if (QLayout* layout = returnParent->layout())
        layout->addWidget(skillsControl);
    // Hidden again after the layout insertion, so the panel ends up hidden whatever the layout did
    // with it.
    skillsControl->setVisible(false);
}

void SkillsWindow::UpdateMaxRestoreGlyph() {
    MaxRestoreGlyph->SetGeometryData(isMaximized() ? kRestoreGlyph : kMaximizeGlyph);
}

void SkillsWindow::closeEvent(QCloseEvent* event) {
    // Home now, not after the close: a window deleted on close would
    // otherwise destroy the panel whose states the apply reads.
    ReturnSkillsControl();
    QWidget::closeEvent(event);
    // Sent only for an accepted close, and after the return, so a receiver finds the panel at
    // home.
    if (event->isAccepted()) emit Closed();
}

void SkillsWindow::changeEvent(QEvent* event) {
    // Catches maximizing and restoring by any route, including the window system's own, and not
    // just the title bar button.
    if (event->type() == QEvent::WindowStateChange) UpdateMaxRestoreGlyph();
    QWidget::changeEvent(event);
}

void SkillsWindow::showEvent(QShowEvent* event) {
    // Centres on the first show only; later shows keep the place the user chose. On an available
    // area of 1920 by 1040 at the origin the centre is 959,519, so a 780 by 760 window goes to
    // 569,139.
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::showEvent(event);
}

bool SkillsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* source = qobject_cast<QWidget*>(watched);
    // The filter sees presses for the whole application and passes on those that belong to other
    // windows or to objects that are not widgets.
    if (!source || source->window() != this) return false;
    auto* press = static_cast<QMouseEvent*>(event);
    // Tried before the drag, so the top 5 px of the title bar resize the window instead of moving
    // it.
    if (StartEdgeResize(source, press)) return true;
    // A drag takes the press, so it does not travel on to the bar's parents.
    return IsWithinTopBar(source) && TopBar_PointerPressed(source, press);
}

bool SkillsWindow::StartEdgeResize(QWidget* source, QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || isMaximized() || !windowHandle()) return false;
    // The press position is relative to the child that received it and has to be mapped before it
    // is compared with the window's edges.
    const QPoint at = source->mapTo(this, event->position().toPoint());
    Qt::Edges edges;
    // In a window 780 wide, x from 0 to 4 is the left edge and 775 to 779 the right. A corner sets
    // two edges: a press at 2,3 resizes left and top together.
    if (at.x() < kResizeBorder) edges |= Qt::LeftEdge;
    if (at.x() >= width() - kResizeBorder) edges |= Qt::RightEdge;
    if (at.y() < kResizeBorder) edges |= Qt::TopEdge;
    if (at.y() >= height() - kResizeBorder) edges |= Qt::BottomEdge;
    if (!edges) return false;
    // Returns false when the platform declines the resize, and the press is then handled as if it
    // were not on an edge.
    return windowHandle()->startSystemResize(edges);
}

bool SkillsWindow::IsWithinTopBar(const QWidget* widget) const {
    for (; widget; widget = widget->parentWidget())
        if (widget == TopBar) return true;
    return false;
}

bool SkillsWindow::TopBar_PointerPressed(QWidget* source, QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    // Leaves presses on the title buttons to the buttons, so they still click.
    if (HasButtonAncestor(source, TopBar)) return false;
    // A replacement set through SetWindowMove takes over completely, and its window argument is
    // null until the native window exists.
    if (move_) move_(windowHandle());
    else if (QWindow* handle = windowHandle()) handle->startSystemMove();
    return true;
}

void RegisterSkillsWindowPage() {
    PageRegistry::Register(SkillsWindow::kPage, [] { return new SkillsWindow; });
}

}  // namespace tw
