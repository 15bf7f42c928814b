/*
 * Builds the widget tree the two skills panels share and leaves it for them to find by object
 * name. BuildSkillsPanel binds the style sheet first, then creates a scroll area over two columns
 * and a divider, has AddRow append one label panel and one radio panel per table row, and sets the
 * search box below. Context requests on the scroll viewport pass through a filter to the panel's
 * own handler. Nothing is returned: callers look the controls up with findChild, so the object
 * names set here are part of the contract.
 */
#include "skills/ui/SkillsPanelFrame.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/ColorConvert.h"
#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "skills/ui/EmbeddedImage.h"
#include "skills/ui/SkillColumnLayout.h"
#include "skills/ui/SkillRadioButton.h"
#include "skills/ui/SkillsBase.h"

namespace tw {
namespace {

namespace K = ResourceKeys;

// Routes the scroll area's context requests to the panel.
class ContextRequestFilter final : public QObject {
public:
    // The scroll area is the parent, so the filter lives exactly as long as the viewport's owner.
    // Both references stay valid because the scroll area is itself a child of the panel.
    ContextRequestFilter(SkillsBase& panel, QScrollArea& scroll) : QObject(&scroll), panel_(panel), scroll_(scroll) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu) return false;
        auto* request = static_cast<QContextMenuEvent*>(event);
        auto* source = qobject_cast<QWidget*>(watched);
        // The request arrives in viewport coordinates and is rebuilt in those of the scroll area,
        // because the panel is told that the scroll area is the sender. The global position needs
        // no change.
        QContextMenuEvent onScroll(request->reason(), source ? source->mapTo(&scroll_, request->pos()) : request->pos(),
                                   request->globalPos(), request->modifiers());
        panel_.SkillsPanel_ContextRequested(&scroll_, &onScroll);
        // A new event starts out accepted, so the panel has to ignore it for the original to
        // travel on. Otherwise the filter returns true and delivery ends here.
        request->setAccepted(onScroll.isAccepted());
        return onScroll.isAccepted();
    }

private:
    SkillsBase& panel_;
    QScrollArea& scroll_;
};

// Falls back to "transparent", which is valid in a style sheet, when there is no ShellStyles
// instance or it has no colour for the key.
QString Color(std::string_view key) {
    if (auto* shell = ShellStyles::Instance())
        if (auto color = shell->Color(key)) return ToStyleColor(*color);
    return QStringLiteral("transparent");
}

// Runs again on each theme change, after BuildSkillsPanel has returned, which is why the binding
// holds its own copy of the spec. The five arguments are filled in one pass: %1 and %2 become the
// column names, for example "QWidget#skills_stack_L1", and %3 to %5 the background, text and
// border colours.
QString PanelStyleSheet(const SkillsPanelSpec& spec) {
    const QString background = Color(K::ControlBackground);
    return QStringLiteral(
               "QScrollArea#MainScroll, QWidget#MainScrollViewport, QWidget#ContentPanel, QWidget#%1, QWidget#%2"
               " { background-color: %3; }"
               "QLabel[twSkillName=\"true\"] { color: %4; font-size: 14px; background: transparent; }"
               "QFrame[twSkillDivider=\"true\"] { background-color: %5; border: none; }"
               "QFrame#SearchBoxContainer { background-color: %3; border-radius: 6px; }"
               "QLineEdit#SearchBox { background-color: %3; color: %4; }")
        .arg(spec.LeftName, spec.RightName, background, Color(K::Text), Color(K::Border));
}

QWidget* NewColumn(QWidget* parent, const QString& name, int width) {
    auto* column = new QWidget(parent);
    column->setObjectName(name);
    column->setAttribute(Qt::WA_StyledBackground);
    column->setFixedWidth(width);
    auto* layout = new SkillColumnLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    return column;
}

// The label panel must go in directly before its radio panel, since the base class pairs a row's
// two panels by their order in the column.
void AddRow(QWidget* column, const SkillRowData& row, const SkillsPanelSpec& spec) {
    const QString id = QString::fromUtf8(row.Id.data(), qsizetype(row.Id.size()));
    auto* label = new QWidget(column);
    auto* labelLayout = new QHBoxLayout(label);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(row.LabelSpacing);
    auto* image = new QLabel(label);
    image->setFixedWidth(30);
    EmbeddedImage::SetSource(image, SkillPicturePath(row, spec.Edition));
    auto* name = new QLabel(QString::fromUtf8(row.Name.data(), qsizetype(row.Name.size())), label);
    // The style sheet picks name labels by this property, not by object name.
    name->setProperty("twSkillName", true);
    name->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    labelLayout->addWidget(image, 0, Qt::AlignVCenter);
    labelLayout->addWidget(name, 0, Qt::AlignVCenter);
    labelLayout->addStretch(1);

    auto* radios = new QWidget(column);
    auto* radioLayout = new QHBoxLayout(radios);
    // The three buttons have a parent that no other row uses. Qt's default auto-exclusion works
    // among siblings, so a choice in one row leaves the others alone.
    radioLayout->setContentsMargins(0, 0, 0, 0);
    radioLayout->setSpacing(8);
    static const std::pair<const char*, const char*> kButtons[] = {
        {"_n", "No Action"}, {"_d", "Disable Skill"}, {"_p", "Protect Skill"}};
    for (const auto& [suffix, tip] : kButtons) {
        auto* button = new SkillRadioButton(radios);
        // Id "s109" gives "s109_n", "s109_d" and "s109_p". Lookups by name and the set-all by
        // suffix both depend on this form.
        button->setObjectName(id + QLatin1String(suffix));
        button->setProperty("GroupName", id);
        button->setToolTip(QString::fromLatin1(tip));
        radioLayout->addWidget(button, 0, Qt::AlignVCenter);
    }
    // Item 0 is the "_n" button only because kButtons lists it first; reordering that table would
    // change the state a new row starts in.
    static_cast<QRadioButton*>(radioLayout->itemAt(0)->widget())->setChecked(true);
    SkillColumnLayout::SetSharesLine(radios, 5);
    if (id == spec.NamedRowId) {
        label->setObjectName(spec.NamedRowLabel);
        radios->setObjectName(spec.NamedRowButtons);
    }
    column->layout()->addWidget(label);
    column->layout()->addWidget(radios);
}

}  // namespace

void BuildSkillsPanel(SkillsBase& panel, const SkillsPanelSpec& spec, std::span<const SkillRowData> rows) {
    panel.setProperty("SkillRadioOuterSize", 15.0);
    panel.setProperty("SkillRadioDotSize", 10.0);
    panel.setProperty("SkillRadioStrokeThickness", 1.0);

    // One sheet for every colour of the panel, rebuilt when the theme replaces the brushes;
    // set before the children exist, so they are styled once, when first shown.
    ResourceBinding::Bind(&panel, K::Text, [&panel, spec](const ResourceValue&) { panel.setStyleSheet(PanelStyleSheet(spec)); });

    auto* root = new QVBoxLayout(&panel);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* scroll = new QScrollArea(&panel);
    scroll->setObjectName(QStringLiteral("MainScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setObjectName(QStringLiteral("MainScrollViewport"));
    // Qt runs the filter installed last first, so this one sees a request before the scroll area's
    // own viewport handling does.
    scroll->viewport()->installEventFilter(new ContextRequestFilter(panel, *scroll));
    root->addWidget(scroll, 1);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ContentPanel"));
    content->setAttribute(Qt::WA_StyledBackground);
    // The parts add up to 633: 5 + 305 for the left column, 5 + 3 for the divider and 5 + 310 for
    // the right column. The closing stretch takes the other 7.
    content->setFixedWidth(640);
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    QWidget* left = NewColumn(content, spec.LeftName, 305);
    QWidget* right = NewColumn(content, spec.RightName, 310);
    auto* divider = new QFrame(content);
    divider->setProperty("twSkillDivider", true);
    divider->setFixedWidth(3);
    // Table order is kept within each column, and any column value other than Left lands on the
    // right.
    for (const SkillRowData& row : rows) AddRow(row.Column == SkillColumn::Left ? left : right, row, spec);

    // Margins 5,5,0,5 for the columns and 5,5,0,10 for the divider.
    auto* leftCell = new QVBoxLayout;
    leftCell->setContentsMargins(5, 5, 0, 5);
    leftCell->addWidget(left, 0, Qt::AlignLeft | Qt::AlignTop);
    leftCell->addStretch(1);
    auto* dividerCell = new QVBoxLayout;
    dividerCell->setContentsMargins(5, 5, 0, 10);
    // Added without an alignment, so the line stretches to the height of the taller column, while
    // the columns themselves stay at the top.
    dividerCell->addWidget(divider);
    auto* rightCell = new QVBoxLayout;
    rightCell->setContentsMargins(5, 5, 0, 5);
    rightCell->addWidget(right, 0, spec.RightAlignment | Qt::AlignTop);
    rightCell->addStretch(1);
    columns->addLayout(leftCell);
    columns->addLayout(dividerCell);
    columns->addLayout(rightCell);
    columns->addStretch(1);
    // Takes ownership of content, which was made without a parent. QScrollArea expects the
    // widget's layout to be in place before this call.
    scroll->setWidget(content);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // A child of the panel and not of the scrolled content, so it keeps its place while the rows
    // scroll.
    auto* box = new QFrame(&panel);
    box->setObjectName(QStringLiteral("SearchBoxContainer"));
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(4, 4, 4, 4);
    auto* search = new QLineEdit(box);
    search->setObjectName(QStringLiteral("SearchBox"));
    search->setFixedWidth(300);
    search->setPlaceholderText(QStringLiteral("search..."));
    boxLayout->addWidget(search);
    root->addSpacing(8);
    root->addWidget(box, 0, Qt::AlignHCenter);

}

}  // namespace tw
