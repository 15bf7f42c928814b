#include "mainwindow/ui/ToolWindows.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>

#include "mainwindow/SkillTable.h"

namespace tw::ui {
namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

class StandIns final : public IToolWindows {
public:
    QWidget* CreateSkillsPoE1() override {
        auto* panel = new QWidget;
        auto* rows = new QVBoxLayout(panel);
        rows->setContentsMargins(0, 0, 0, 0);
        for (const SkillRow& skill : SkillTable()) {
            auto* row = new QWidget(panel);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(new QLabel(Q(skill.Key), row), 1);
            auto* group = new QButtonGroup(row);
            for (const char* suffix : {"_n", "_d", "_p"}) {
                auto* radio = new QRadioButton(row);
                radio->setObjectName(Q(skill.Id) + QLatin1String(suffix));
                group->addButton(radio);
                line->addWidget(radio);
            }
            row->findChild<QRadioButton*>(Q(skill.Id) + QStringLiteral("_n"))->setChecked(true);
            rows->addWidget(row);
        }
        return panel;
    }
    QWidget* CreateSkillsPoE2() override { return new QWidget; }
};

}  // namespace

std::shared_ptr<IToolWindows> StandInToolWindows() { return std::make_shared<StandIns>(); }

}  // namespace tw::ui
