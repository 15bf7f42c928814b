#include "app/ui/ColorConvert.h"
#include "minimapicons/MinimapIconSettingsStore.h"
#include "minimapicons/MinimapIconsEditor.h"
#include "minimapicons/ui/MinimapIconsConfigWindow.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/app/ConfigHomeTest.h"
#include "tests/support/app/ShellTestApp.h"
#include "themes/TwThemeManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace tw {
namespace {

MinimapIconsEditor Editor(std::vector<MinimapIconCustomMarker> markers, std::vector<QString> paths = {},
                          int language = 0) {
    return MinimapIconsEditor(MinimapIconSettings::Default().WithCustomMarkers(std::move(markers)), std::move(paths),
                              language, MinimapIconGame::Poe1, 6);
}

std::vector<QString> Headers(MinimapIconsEditor& editor) {
    std::vector<QString> headers;
    for (const auto& line : editor.CustomListLines()) {
        if (line.IsHeader) headers.push_back(line.HeaderText);
    }
    return headers;
}

std::vector<QString> RowNames(MinimapIconsEditor& editor, const QString& group) {
    std::vector<QString> names;
    for (const auto& line : editor.CustomListLines()) {
        if (line.IsHeader || line.Group != group) continue;
        names.push_back(MinimapIconSettingsStore::GetBuiltInCustomMarkerName(
            *editor.CustomMarkers()[static_cast<std::size_t>(line.Marker)].Path));
    }
    return names;
}

const std::vector<MinimapIconCustomMarker>& BuiltIns() { return MinimapIconSettingsStore::Poe1DefaultCustomMarkers(); }

TEST(MinimapMarkerList, GroupsOfTheBuiltInMarkers) {
    MinimapIconsEditor editor = Editor(BuiltIns());
    EXPECT_EQ(Headers(editor), (std::vector<QString>{"v Allflame (12)", "v Breach (1)", "v Delve (20)"}));
    const std::vector<QString> delve = RowNames(editor, "Delve");
    ASSERT_GE(delve.size(), 4u);
    EXPECT_EQ(std::vector<QString>(delve.begin(), delve.begin() + 4),
              (std::vector<QString>{"Bloodstained Fossil", "Corroded Fossil", "Delve Chests", "Dense Fossil"}));
    for (std::size_t i = 1; i < delve.size(); ++i) EXPECT_LE(delve[i - 1].compare(delve[i], Qt::CaseInsensitive), 0);
}

TEST(MinimapMarkerList, GroupRules) {
    struct Case {
        const char* Path;
        const char* Group;
    };
    const Case cases[] = {
        {"Metadata/Chests/DelveChests/Foo", "Delve"},
        {"metadata/terrain/leagues/delve/x", "Delve"},
        {"metadata/chests/leaguedeepwater/x", "Allflame"},
        {"\\metadata\\terrain\\leagues\\deepwater\\y/", "Allflame"},
        {"metadata/chests/breach/hive", "Breach"},
        {"metadata/monsters/brequel/a", "Breach"},
        {"metadata/monsters/AllFlameThing", "Allflame"},
        {"metadata/monsters/voll/voll", "Other"},
        {"", "Other"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MinimapIconsEditor::GetCustomMarkerGroupName(QString::fromUtf8(c.Path)), c.Group) << c.Path;
    }
    MinimapIconsEditor editor = Editor({{QStringLiteral("metadata/monsters/voll/voll"), 7, true}}, {}, 4);
    EXPECT_EQ(Headers(editor), (std::vector<QString>{QString::fromUtf8("v Другое (1)")}));
    EXPECT_EQ(RowNames(editor, "Other"), (std::vector<QString>{"voll"}));
    EXPECT_FALSE(MinimapIconSettingsStore::IsBuiltInDefaultCustomMarker("metadata/monsters/voll/voll"));
}

TEST(MinimapMarkerList, FoldTickDeleteAndLoadDefaults) {
    MinimapIconsEditor editor = Editor(BuiltIns());
    editor.ToggleGroup("delve");
    EXPECT_EQ(Headers(editor).back(), "> Delve (20)");
    EXPECT_TRUE(RowNames(editor, "Delve").empty());
    const MinimapIconSettings folded = editor.BuildSettings();
    ASSERT_TRUE(folded.CustomMarkerGroupExpanded);
    EXPECT_EQ(*folded.CustomMarkerGroupExpanded, (MinimapIconGroupExpanded{{"delve", false}}));
    editor.ToggleGroup("Delve");
    EXPECT_EQ(Headers(editor).back(), "v Delve (20)");

    const QString first = *BuiltIns().front().Path;
    editor.SetMarkerEnabled(first.toUpper(), false);
    const auto disabled = editor.BuildSettings().CustomMarkers.value();
    EXPECT_EQ(std::count_if(disabled.begin(), disabled.end(), [](const auto& m) { return !m.Enabled; }), 1);
    editor.SetMarkerEnabled("metadata/not/there", true);  // ignored

    editor.DeleteMarker(first);
    EXPECT_EQ(editor.CustomMarkers().size(), BuiltIns().size() - 1);
    editor.LoadDefaultCustomObjects();
    EXPECT_EQ(editor.HoverText(), "Default custom objects loaded.");
    EXPECT_EQ(editor.CustomMarkers().size(), BuiltIns().size());
    editor.LoadDefaultCustomObjects();
    EXPECT_EQ(editor.HoverText(), "Default custom objects are already loaded.");

    // Editing a switched-off marker and updating it switches it on.
    editor.SetMarkerEnabled(first, false);
    const auto it = std::find_if(editor.CustomMarkers().begin(), editor.CustomMarkers().end(),
                                 [&](const auto& m) { return m.Path == first; });
    editor.PressMarkerRow(*it);
    EXPECT_EQ(editor.AddButtonText(), "Update");
    EXPECT_EQ(editor.HoverText(), "Editing custom marker. Click atlas icon.");
    EXPECT_EQ(editor.SelectedPath(), first);
    editor.AtlasPressed(QPointF(10 * 0.68, 10 * 0.68));
    EXPECT_EQ(editor.CustomIconText(), "1");
    EXPECT_EQ(editor.HoverText(), "custom marker icon = 1");
    EXPECT_TRUE(editor.AddCustomMarker());
    EXPECT_EQ(editor.AddButtonText(), "Add");
    const auto updated = std::find_if(editor.CustomMarkers().begin(), editor.CustomMarkers().end(),
                                      [&](const auto& m) { return m.Path == first; });
    EXPECT_EQ(*updated, (MinimapIconCustomMarker{first, 1, true}));
}

TEST(MinimapMarkerList, SearchAndAdd) {
    std::vector<QString> paths;
    for (int i = 0; i < 200; ++i) paths.push_back(QStringLiteral("metadata/monsters/m%1/thing%1.ot").arg(i));
    paths.push_back(QStringLiteral("metadata/monsters/voll/voll.ot"));
    paths.push_back(QStringLiteral("Metadata/Monsters/VOLL/vollboss.ot"));
    paths.push_back(QStringLiteral("metadata/chests/voll.ot"));
    MinimapIconsEditor editor = Editor({}, paths);

    editor.UpdateSearch(" m ");
    EXPECT_TRUE(editor.SearchResults().empty());
    editor.UpdateSearch("metadata/monsters/voll");
    EXPECT_EQ(editor.SearchResults(), (std::vector<QString>{paths[200], paths[201]}));
    editor.UpdateSearch("//");
    EXPECT_EQ(editor.SearchResults(), std::vector<QString>(paths.begin(), paths.begin() + 80));
    editor.UpdateSearch("thing1");
    EXPECT_EQ(editor.SearchResults().size(), 80u);  // 111 match; the first 80 in list order
    EXPECT_EQ(editor.SearchResults()[11], paths[100]);

    // Add without a number, then with one; the same path again replaces it.
    editor.SelectSearchResult(" \\metadata\\monsters\\voll\\voll.ot/ ");
    EXPECT_EQ(editor.HoverText(), "Click an atlas icon for the custom marker.");
    EXPECT_FALSE(editor.AddCustomMarker());
    EXPECT_EQ(editor.HoverText(), "Pick an object path and icon first.");
    // Icon 79 is row 5, column 9.
    editor.AtlasPressed(QPointF((9 * 64 + 5) * 0.68, (5 * 64 + 5) * 0.68));
    ASSERT_TRUE(editor.AddCustomMarker());
    EXPECT_EQ(editor.CustomMarkers(),
              (std::vector<MinimapIconCustomMarker>{{QStringLiteral("metadata/monsters/voll/voll.ot"), 79, true}}));
    EXPECT_EQ(editor.SelectedPathText(), "metadata/monsters/voll/voll.ot");
    editor.SelectSearchResult("METADATA/monsters/voll/voll.ot");
    editor.AtlasPressed(QPointF(5, 5));
    ASSERT_TRUE(editor.AddCustomMarker());
    EXPECT_EQ(editor.CustomMarkers(),
              (std::vector<MinimapIconCustomMarker>{{QStringLiteral("METADATA/monsters/voll/voll.ot"), 1, true}}));
}

// ---- The widgets ----

class MinimapMarkerListUi : public test::ConfigHomeTest {};

std::vector<QString> HeaderTexts(QWidget& window) {
    std::vector<QString> texts;
    for (auto* button : window.findChildren<QPushButton*>()) {
        if (button->property("twGroupHeader").toBool() && button->isVisibleTo(&window)) texts.push_back(button->text());
    }
    return texts;
}

QWidget* RowOf(QWidget& window, const QString& path) {
    for (auto* row : window.findChildren<QWidget*>(QStringLiteral("MarkerRow"))) {
        if (row->isVisibleTo(&window) && row->property("twMarkerPath").toString() == path) return row;
    }
    return nullptr;
}

TEST_F(MinimapMarkerListUi, RowsHeadersAndTheirActions) {
    MinimapIconsConfigWindow window(MinimapIconSettings::Default(), {}, {}, 0, MinimapIconGame::Poe1);
    window.show();
    EXPECT_EQ(HeaderTexts(window), (std::vector<QString>{"v Allflame (12)", "v Breach (1)", "v Delve (20)"}));
    const QString first = *BuiltIns().front().Path;
    QWidget* row = RowOf(window, first);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("MarkerDefault"))->text(), "default");
    EXPECT_EQ(row->findChild<QCheckBox*>()->toolTip(), "Enable/disable this custom object.");

    // Fifty ticks: every refresh replaces the row whose box sent the change.
    for (int i = 0; i < 50; ++i) {
        RowOf(window, first)->findChild<QCheckBox*>()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    EXPECT_FALSE(RowOf(window, first)->graphicsEffect());
    RowOf(window, first)->findChild<QCheckBox*>()->click();
    QApplication::processEvents();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(RowOf(window, first)->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.55);
    const TwColor muted = TwThemeManager::Current().MutedText;
    EXPECT_TRUE(RowOf(window, first)->findChild<QLabel*>(QStringLiteral("MarkerName"))->styleSheet().contains(
        ToStyleColor(muted)));

    // Pressing the row edits it; Update switches it back on.
    QTest::mouseClick(RowOf(window, first)->findChild<QLabel*>(QStringLiteral("MarkerName")), Qt::LeftButton);
    auto* add = window.findChild<QPushButton*>(QStringLiteral("_addCustomButton"));
    EXPECT_EQ(add->text(), "Update");
    add->click();
    QApplication::processEvents();
    EXPECT_FALSE(RowOf(window, first)->graphicsEffect());

    // Delete, then Load defaults twice.
    RowOf(window, first)->findChild<QPushButton*>(QStringLiteral("MarkerDelete"))->click();
    QApplication::processEvents();
    EXPECT_EQ(RowOf(window, first), nullptr);
    auto* load = window.findChild<QPushButton*>(QStringLiteral("LoadDefaultsButton"));
    load->click();
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("_hoverText"))->text(), "Default custom objects loaded.");
    load->click();
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("_hoverText"))->text(),
              "Default custom objects are already loaded.");

    // Folding Delve (new rows show once the queued show has run).
    QApplication::processEvents();
    int clicks = 0;
    for (auto* button : window.findChildren<QPushButton*>(QStringLiteral("GroupHeaderDelve"))) {
        if (button->isVisibleTo(&window)) {
            button->click();
            ++clicks;
        }
    }
    EXPECT_EQ(clicks, 1);
    QApplication::processEvents();
    EXPECT_EQ(HeaderTexts(window).back(), "> Delve (20)");
    window.findChild<QPushButton*>(QStringLiteral("SaveButton"))->click();
    ASSERT_TRUE(window.Result());
    EXPECT_EQ(window.Result()->CustomMarkerGroupExpanded, (MinimapIconGroupExpanded{{"Delve", false}}));
}

TEST_F(MinimapMarkerListUi, SearchPanelAndTheEmptyList) {
    std::vector<QString> paths = {QStringLiteral("metadata/monsters/voll/voll.ot"), QStringLiteral("metadata/a/b.ot")};
    MinimapIconsConfigWindow window(MinimapIconSettings::Default().WithCustomMarkers(std::vector<MinimapIconCustomMarker>{}),
                                    paths, {}, 0, MinimapIconGame::Poe1);
    window.show();
    EXPECT_NE(window.findChild<QLabel*>(QStringLiteral("NoCustomObjects")), nullptr);
    auto* box = window.findChild<QLineEdit*>(QStringLiteral("SearchBox"));
    auto* list = window.findChild<QListWidget*>(QStringLiteral("_searchResults"));
    EXPECT_EQ(box->placeholderText(), "Search object .ot path, example: metadata/monsters/voll");
    box->setText(" v ");
    EXPECT_FALSE(list->isVisibleTo(&window));
    box->setText("voll");
    EXPECT_TRUE(list->isVisibleTo(&window));
    ASSERT_EQ(list->count(), 1);
    list->setCurrentRow(0);
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("_selectedPathText"))->text(), paths[0]);
    window.findChild<QPushButton*>(QStringLiteral("_addCustomButton"))->click();
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("_hoverText"))->text(), "Pick an object path and icon first.");
}

}  // namespace
}  // namespace tw
