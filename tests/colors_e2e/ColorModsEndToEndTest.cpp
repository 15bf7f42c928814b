// One colour apply end to end: a package with synthetic stat description
// files, the fake game service with a standard profile, the main window on
// the real engine and tool windows, and the colour-mods window its button
// opens, driven as a user would: search, Add, select, the red predefined
// colour, Restore, Load Standard. What lands in the package is read back
// from disk.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <map>

#include "app/tools/ToolWindowsWiring.h"
#include "app/ui/App.h"
#include "colors/ColorModsStores.h"
#include "colors/ui/ColorModsWindow.h"
#include "common/gametext/GameTextEncoding.h"
#include "core/bundles/OodleCodec.h"
#include "core/session/ArchiveSession.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/MainWindowEngineBinding.h"
#include "service/StartWindowClient.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/colors/QtPrinters.h"
#include "tests/support/colors/StatDescriptionBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/QtPump.h"
#include "tests/support/service/FakeGameService.h"

namespace {

using twtest::PumpUntil;
using twtest::SharedCodec;

namespace fs = std::filesystem;
using tw::ColorMods;
using tw::ColorModEntry;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr const char* kMain = "metadata/statdescriptions/stat_descriptions.txt";
constexpr const char* kSkill = "metadata/statdescriptions/skill_stat_descriptions.txt";
const std::vector<std::string> kOthers = {"art/x.dds", "data/z.datc64", "metadata/other/readme.txt"};

// Attack speed in English and two further languages, with blocks around it.
twtest::BundleIndexBuilder Package() {
    twtest::BundleIndexBuilder b;
    b.Add("Folders/a", kMain,
          twtest::StatDescriptionBuilder()
              .Block({{"base_maximum_life"}, {{"#", "+{0} to maximum Life", ""}}, {}})
              .Block({{"attack_speed_+%"},
                      {{"1|#", "{0}% increased Attack Speed", ""}, {"#|-1", "{0}% reduced Attack Speed", " negate 1"}},
                      {{"French", {{"1|#", "{0}% increased Attack Speed", ""}}},
                       {"German", {{"1|#", "{0}% increased Attack Speed", ""}}}}})
              .Block({{"cast_speed_+%"}, {{"#", "{0}% increased Cast Speed", ""}}, {}})
              .Bytes(tw::GameTextEncoding::Utf16LeWithMark));
    b.Add("Folders/a", kSkill,
          twtest::StatDescriptionBuilder()
              .Block({{"skill_attack_speed"}, {{"#", "Skill duration line", ""}}, {}})
              .Bytes(tw::GameTextEncoding::Utf8));
    b.Add("Folders/b", kOthers[0], twtest::Bytes("dds bytes"));
    b.Add("Folders/b", kOthers[1], twtest::Bytes(std::string(5000, 'z')));
    b.Add("Folders/c", kOthers[2], twtest::Bytes("readme"));
    return b;
}

const char* kStandardProfile =
    R"([{"Line":"{0}% increased Cast Speed","Red":10,"Green":200,"Blue":30,"FileName":"stat_descriptions.txt"}])";

twtest::FakeGameModel Model() {
    twtest::FakeGameModel model;
    model.StandardProfile = twtest::Bytes(kStandardProfile);
    return model;
}

// The package as a fresh session reads it from disk.
std::map<std::string, std::vector<std::uint8_t>> ReadBack(const fs::path& package, const std::vector<std::string>& paths) {
    auto session = VuVereZaz::VuZuviRireZorariv::OpenAsync(package.string(), "static://oo2core");
    std::map<std::string, std::vector<std::uint8_t>> out;
    for (const std::string& path : paths) {
        const auto* file = session->Index().FilesByHash().Find(twtest::PathHash(path));
        out[path] = file ? session->ReadBundleFile(*file) : std::vector<std::uint8_t>{};
    }
    return out;
}

// The top-level window of that type, shown, once there is one.
template <typename T>
T* Shown(const char* name = nullptr) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* w = qobject_cast<T*>(top); w && w->isVisible() && (!name || top->objectName() == Q(name))) return w;
    }
    return nullptr;
}

QPushButton* ButtonWithText(QWidget* root, const QString& text) {
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == text) return button;
    return nullptr;
}

class ColorModsEndToEnd : public ::testing::Test {
protected:
    // The main window's service client (the standard profile's download) is the shared one.
    ColorModsEndToEnd() : fake(Model()) { tw::StartWindowClient::Configure(fake.Settings()); }
    ~ColorModsEndToEnd() override { tw::StartWindowClient::Reset(); }

    twtest::FakeGameService fake;
    twtest::TempDir dir;
};

TEST_F(ColorModsEndToEnd, SearchAddColourRestoreAndTheStandardProfile) {
    tw::test::Shell();
    const fs::path folder = dir.Path() / "game";
    fs::create_directories(folder);
    const fs::path package = twtest::WritePackage(Package(), folder, *SharedCodec());
    std::vector<std::string> all = {kMain, kSkill};
    all.insert(all.end(), kOthers.begin(), kOthers.end());
    const auto before = ReadBack(package, all);

    // MainWindow(0) on the archive, over the real engine and tool windows.
    auto services = tw::ui::MainWindowServices::StandIns();
    services.ToolWindows = tw::RealToolWindows();
    services.Arguments = [package] { return std::vector<std::string>{"tarnwick", package.string()}; };
    services.EngineFactory = [](QWidget& w) { return tw::ui::MakeMainWindowEngine(w, {}); };
    auto main = std::make_unique<tw::ui::MainWindow>(0, services);
    main->show();
    ASSERT_TRUE(PumpUntil([&] { return main->Engine()->HasSession() && !main->Engine()->IsRunning(); }));
    ASSERT_TRUE(PumpUntil([&] { return main->workingText->text().startsWith(Q("Loaded in:")); }));
    // The button is open to the user while the standard colour mods are off.
    main->color_mods->setChecked(false);
    EXPECT_TRUE(main->color_mods->isEnabled());

    // The colour-mods button opens the real window over the main window's session.
    QTest::mouseClick(main->button_colormods_editor, Qt::LeftButton);
    ColorMods* window = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (window = Shown<ColorMods>()) != nullptr; }));
    ASSERT_NE(window->Host(), nullptr);
    QSignalSpy applied(window, &ColorMods::CustomColorModsApplied);

    // Search "attack speed" in the search view and add the first result.
    QTest::mouseClick(window->ViewModeToggleButton, Qt::LeftButton);
    QTest::keyClicks(window->SearchBox, "attack speed");
    QTest::keyClick(window->SearchBox, Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return window->Mods->findChild<QPushButton*>("addButton1") != nullptr; }));
    QLabel* first = window->Mods->findChild<QLabel*>("line1");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->text(), Q("{0}% increased Attack Speed"));
    QTest::mouseClick(window->Mods->findChild<QPushButton*>("addButton1"), Qt::LeftButton);
    ASSERT_TRUE(window->IsViewingList());
    const auto list = tw::ColorModsStore([] { return tw::App::DataPath(); }).Load();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].StatId, Q("attack_speed_+%"));

    // The row is selected by the add; the red predefined colour applies it.
    ASSERT_EQ(window->ModsListBox->selectedItems().size(), 1);
    ASSERT_EQ(window->PredefinedColorButtons[0]->property("Tag").toString(), Q("#FF0000"));
    QTest::mouseClick(window->PredefinedColorButtons[0], Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return applied.count() == 1 && !window->IsApplyingColor(); }, std::chrono::seconds(30)));

    const auto coloured = ReadBack(package, all);
    const QString text = tw::DecodeText(coloured.at(kMain));
    EXPECT_EQ(text.count(Q("\"<rgb(255,0,0)>{{{0}% increased Attack Speed}}\"")), 3) << "English, French, German";
    EXPECT_FALSE(text.contains(Q("<rgb(255,0,0)>{{{0}% reduced"))) << text.toStdString();
    EXPECT_FALSE(text.contains(Q("<rgb(255,0,0)>{{+{0} to maximum Life"))) << "other blocks stay";
    for (const std::string& path : kOthers) EXPECT_EQ(coloured.at(path), before.at(path)) << path;
    EXPECT_EQ(coloured.at(kSkill), before.at(kSkill));
    EXPECT_EQ(applied.count(), 1);
    EXPECT_FALSE(main->color_mods->isChecked()) << "the standard colour mods stay off";
    EXPECT_FALSE(main->color_mods->isEnabled()) << "and cannot be switched on again";

    // Restore through the row's button and the real question.
    QWidget* row = window->ModsListBox->itemWidget(window->ModsListBox->item(1));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->findChild<QPushButton*>("RestoreButton"), Qt::LeftButton);
    QDialog* question = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (question = Shown<QDialog>("ContentDialog")) != nullptr; }));
    QPushButton* restore = ButtonWithText(question, Q("Restore"));
    ASSERT_NE(restore, nullptr);
    QTest::mouseClick(restore, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] {
        return window->ProgressStatusText->text() == Q("Color mod restored!") && window->ProgressOverlay->isHidden() &&
               !window->IsApplyingColor();
    }));
    const QString restored = tw::DecodeText(ReadBack(package, {kMain}).at(kMain));
    EXPECT_EQ(restored.count(Q("\"<enchanted>{{{0}% increased Attack Speed}}\"")), 3) << restored.toStdString();
    EXPECT_FALSE(restored.contains(Q("<rgb(")));

    // Load Standard: the service's profile is written and becomes the list.
    tw::ProfilesStore profiles([] { return tw::App::DataPath(); });
    ASSERT_TRUE(profiles.SaveProfile(Q("mine"), list));
    QTest::mouseClick(window->LoadProfileButton, Qt::LeftButton);
    QWidget* picker = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (picker = Shown<QDialog>("LoadProfileWindow")) != nullptr; }));
    QTest::mouseClick(picker->findChild<QPushButton*>("LoadStandardButton"), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return window->LoadProfileButton->isEnabled(); }));
    const auto standard = profiles.LoadProfile(Q("POE1_standard_color_mods"));
    ASSERT_TRUE(standard.has_value());
    ASSERT_EQ(standard->size(), 1u);
    EXPECT_EQ((*standard)[0].Line, Q("{0}% increased Cast Speed"));
    EXPECT_EQ(tw::ColorModsStore([] { return tw::App::DataPath(); }).Load(), *standard);
    EXPECT_GE(fake.Requests(twtest::FakeRoute::StandardProfile), 1);

    // Closing the main window closes this one too.
    EXPECT_TRUE(main->close());
    ASSERT_TRUE(PumpUntil([&] { return Shown<ColorMods>() == nullptr; }));
    main->Engine()->Shutdown();
}

}  // namespace
