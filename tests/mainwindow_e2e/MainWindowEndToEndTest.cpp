// What a user does: the tool started with an archive path, options ticked,
// Apply pressed, "All done!" in the footer. The window is built on the
// product's wiring (the real engine, the shared service client reading the
// data folder's service.json) against tw_fake_service as a child process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>

#include "app/ui/App.h"
#include "app/ui/MessageBox.h"
#include "app/wiring/MainWindowWiring.h"
#include "core/base/DataFolder.h"
#include "core/session/ArchiveSession.h"
#include "engine/ErrorMessages.h"
#include "mainwindow/ui/MainWindow.h"
#include "tests/mainwindow_e2e/FakeServiceProcess.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/QtPump.h"
#include "tests/support/app/ShellTestApp.h"

namespace {

using twtest::ReadTextIfAny;

using twtest::PumpUntil;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tw::ui::MainWindow;
using tw::ui::MainWindowServices;
using VuVereZaz::VuZuviRireZorariv;

// apply-basic.json's option behind the window's "things" box, and its one file.
constexpr const char* kThingsFile = "art/textures/interface/sample.dds";
// The bytes expected in the things file after the apply, compared with what is read back from the
// archive.
constexpr const char* kThingsBytes = "patched again";
// The one existing file besides the things file that an apply may change here.
constexpr const char* kSafetyRewrittenFile = "metadata/terrain/leagues/affliction/objects/afflictionator.ot";
// Both addresses are on the loopback host and serve as text to compare: the recording opener
// stores them instead of opening them.
constexpr const char* kInvite = "https://127.0.0.1:9/invite";
constexpr const char* kWebsite = "https://127.0.0.1:9/site";

using Contents = std::map<std::string, std::vector<std::uint8_t>>;

// Every file of the package by its path.
Contents ReadAllFiles(const fs::path& package) {
    // Opens its own session and copies the bytes out, so the result stays valid after Dispose. The
    // tests call it before the window is opened and after it is closed.
    auto session = VuZuviRireZorariv::OpenAsync(package.string(), "static://oo2core");
    Contents contents;
    for (VuVereZaz::BundleFile* file : session->Index().Files())
        contents[std::string(file->Path())] = session->Index().ReadFileBytesAsync(*file);
    session->Dispose();
    return contents;
}

// One process: one child service, one application with the archive as its
// command line, the product's window services with a recording opener. Made
// by the first test, ended after the last.
struct Shared {
    // Declared first, and members are initialised in order, so the measured time includes starting
    // the child and the application.
    Clock::time_point started = Clock::now();
    // Declared before the service and the application, so it is destroyed after both and the
    // folder outlasts its users.
    twtest::TempDir temp;
    fs::path dataFolder, fixtureFolder, package;
    std::unique_ptr<twtest::FakeServiceProcess> service;
    std::unique_ptr<tw::App> app;
    std::vector<std::string> opened;

    Shared() {
        dataFolder = VuVereZaz::DataFolderPath();
        // The lines below have settings written into this folder, so a path without "tw-test"
        // stops the run before a real data folder is touched.
        if (dataFolder.string().find("tw-test") == std::string::npos)
            throw std::runtime_error("not a test data folder: " + dataFolder.string());
        fixtureFolder = temp.Path() / "game";
        package = fixtureFolder / "Content.ggpk";
        // The child writes its settings and the fixture archive. Its lifetime of 120 seconds is
        // twice the 60 that the teardown allows the whole run.
        service = std::make_unique<twtest::FakeServiceProcess>(fs::path(TW_FAKE_SERVICE_SCENARIOS) / "apply-basic.json",
                                                               dataFolder, fixtureFolder, 120);
        // Must come before service.json is read, since the child is what writes that file.
        service->WaitUntilReady(std::chrono::seconds(30));
        // The footer's two addresses, as a published service.json has them.
        auto settings = nlohmann::json::parse(ReadTextIfAny(dataFolder / "service.json"));
        settings["CommunityInviteUrl"] = kInvite;
        settings["WebsiteUrl"] = kWebsite;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the application starts.
        std::ofstream(dataFolder / "service.json") << settings.dump(2);

        // Qt keeps using argc and argv after the constructor, so they and the strings behind them
        // are static. The archive is assigned before data() is taken, because assignment can move
        // the buffer.
        static int argc = 2;
        static std::string program = "tarnwick", archive;
        archive = package.string();
        static char* argv[] = {program.data(), archive.data(), nullptr};
        app = std::make_unique<tw::App>(argc, argv);
        app->Initialize({});
        auto& services = MainWindowServices::Default();
        // The product's wiring goes in first and the opener is replaced afterwards; in the other
        // order the wiring could overwrite the recorder.
        tw::ConfigureMainWindowServices(services);
        // The lambda holds this, and the services object outlives the constructor, so links may be
        // opened only while Shared exists.
        services.OpenUrl = [this](std::string_view link) {
            opened.emplace_back(link);
            return true;
        };
    }
};

// Holds the one instance. It stays empty until the first SetUp fills it, so a run whose filter
// selects none of these tests starts no child.
std::unique_ptr<Shared>& TheShared() {
    static std::unique_ptr<Shared> shared;
    return shared;
}

// Ends the shared state after the last test, while the process is still running normally, rather
// than during static destruction.
class StopTheChild : public ::testing::Environment {
public:
    void TearDown() override {
        auto& shared = TheShared();
        if (!shared) return;
        // Stop is called here, not left to the destructor, because its exit status must be
        // checked. The destructor's later call finds no child and does nothing.
        EXPECT_EQ(shared->service->Stop(), 0) << "the child stops cleanly";
        EXPECT_LT(Clock::now() - shared->started, std::chrono::seconds(60)) << "the child included";
        shared.reset();
    }
};
// Initialising this variable registers the environment before the tests run. GoogleTest takes
// ownership of the object, so it must not be deleted here.
[[maybe_unused]] auto* const kStopTheChild = ::testing::AddGlobalTestEnvironment(new StopTheChild);

// Gives each test its own window over the shared child, application and archive. Changes to the
// archive, the options file and the request counts carry over, so a test compares with a state it
// recorded itself.
class MainWindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TheShared()) TheShared() = std::make_unique<Shared>();
        s_ = TheShared().get();
        package_ = s_->package;
        dataFolder_ = s_->dataFolder;
        service_ = s_->service.get();
        // The recorder is shared, so links from an earlier test are dropped here.
        s_->opened.clear();
    }
    // Also destroys the window when an assertion left the test early.
    void TearDown() override { window_.reset(); }

    // MainWindow(0) shown, the command-line archive loaded.
    void OpenWindow() {
        window_ = std::make_unique<MainWindow>(0);
        window_->show();
        // Either outcome ends the wait, so a load error is reported at once instead of after 30
        // seconds.
        ASSERT_TRUE(PumpUntil(
            [&] { return window_->workingText->text().startsWith(QStringLiteral("Loaded in:")) || tw::test::VisibleMessageBox(); },
            std::chrono::seconds(30)))
            << window_->workingText->text().toStdString();
        // The streamed text is evaluated only when the assertion fails, so a null box is not
        // dereferenced.
        ASSERT_EQ(tw::test::VisibleMessageBox(), nullptr) << tw::test::VisibleMessageBox()->message->toPlainText().toStdString();
        ASSERT_TRUE(PumpUntil([&] { return window_->button_apply->isEnabled(); }, std::chrono::seconds(10)));
        EXPECT_TRUE(window_->options_grid->isVisible());
        EXPECT_EQ(window_->Platform(), "Official");
    }

    void CloseWindow() {
        // The engine must be idle first, so that the window is not closed in the middle of an
        // apply.
        ASSERT_TRUE(PumpUntil([&] { return !window_->Engine()->IsRunning(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(window_->close());
        window_.reset();
        QApplication::processEvents();
    }

    std::vector<QCheckBox*> Ticked() const {
        std::vector<QCheckBox*> ticked;
        for (const auto& [id, box] : window_->OptionCheckBoxes())
            if (box->isChecked()) ticked.push_back(box);
        return ticked;
    }

    Shared* s_ = nullptr;
    fs::path dataFolder_, package_;
    twtest::FakeServiceProcess* service_ = nullptr;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowEndToEnd, AppliesTheTickedOptionToTheCommandLineArchive) {
    // Recorded before the window opens the archive, as the baseline for the comparison at the end.
    const Contents before = ReadAllFiles(package_);
    ASSERT_EQ(before.size(), 5u) << "tw_fake_service's fixture archive";
    OpenWindow();
    // Clears whatever the window ticked at its start, so that the apply and the saved options
    // depend on the things box alone.
    for (QCheckBox* box : Ticked()) box->setChecked(false);
    window_->things->click();
    ASSERT_EQ(Ticked(), std::vector<QCheckBox*>{window_->things});

    window_->button_apply->click();
    // Matches for example "All done! (3 files replaced in 0:07)". The single free digit means that
    // ten seconds or more does not match. The captured number is checked against the archive
    // below.
    const std::regex done(R"(All done! \((\d+) files replaced in 0:0\d\))");
    std::smatch match;
    // The match keeps iterators into this string, so it must live outside the lambda and stay
    // unchanged until the captured count has been read.
    std::string status;
    ASSERT_TRUE(PumpUntil(
        [&] {
            status = window_->workingText->text().toStdString();
            return std::regex_match(status, match, done) || tw::test::VisibleMessageBox();
        },
        std::chrono::seconds(30)))
        << status;
    ASSERT_EQ(tw::test::VisibleMessageBox(), nullptr) << tw::test::VisibleMessageBox()->message->toPlainText().toStdString();

    // The footer's links, each once with its address.
    QPushButton* community = nullptr;
    QPushButton* web = nullptr;
    // The buttons are told apart by tool tip: a fixed word for the community link, the address
    // itself for the web link.
    for (auto* button : window_->footer->findChildren<QPushButton*>()) {
        if (button->toolTip() == QStringLiteral("Discord")) community = button;
        if (button->toolTip() == QLatin1String(kWebsite)) web = button;
    }
    ASSERT_NE(community, nullptr);
    ASSERT_NE(web, nullptr) << "the web button's tool tip is its address";
    community->click();
    web->click();
    // Comparing the whole vector checks the addresses, their order, and that one click opens one
    // link.
    EXPECT_EQ(s_->opened, (std::vector<std::string>{kInvite, kWebsite}));

    CloseWindow();
    // The payload's file holds its bytes. The tool's own local steps run on
    // every apply: the beasts' safety rewrite of the affliction object and the
    // files they add (new paths). Every other file is unchanged, and the
    // footer counts exactly the files written.
    const Contents after = ReadAllFiles(package_);
    // Counts new paths and existing files whose bytes differ. One new path and two changed files
    // give 3, and the footer must then say 3.
    int written = 0;
    for (const auto& [path, bytes] : after) {
        const auto old = before.find(path);
        if (old == before.end()) {
            ++written;
            continue;
        }
        if (old->second == bytes) continue;
        ++written;
        if (path == kThingsFile) continue;
        EXPECT_EQ(path, kSafetyRewrittenFile) << "changed";
    }
    // The loop above sees only what is there now, so a deleted file needs this pass over the old
    // paths.
    for (const auto& [path, bytes] : before) EXPECT_TRUE(after.count(path)) << path << " is gone";
    ASSERT_TRUE(after.count(kThingsFile));
    EXPECT_EQ(std::string(after.at(kThingsFile).begin(), after.at(kThingsFile).end()), kThingsBytes);
    EXPECT_EQ(match[1].str(), std::to_string(written)) << status;
    // The whole file is compared, so an extra saved option would fail here.
    EXPECT_EQ(ReadTextIfAny(dataFolder_ / "options"), "ImportantThings\n0\n");

    // The next start comes back with the same ticks.
    window_ = std::make_unique<MainWindow>(0);
    // This window is never shown and nothing is clicked, so its ticks must come from the saved
    // options.
    EXPECT_EQ(Ticked(), std::vector<QCheckBox*>{window_->things});
    EXPECT_EQ(window_->zoom->value(), 0);
}

// One ticked option is in the manifest and one is not. The apply must stop as a whole, without
// fetching or writing the part that was available.
TEST_F(MainWindowEndToEnd, AnOptionTheManifestLacksStopsBeforeAnyPayload) {
    // Raw bytes are stricter than ReadAllFiles: even a rewrite that left every packed file equal
    // would show.
    const std::vector<std::uint8_t> packageBefore = twtest::ReadFile(package_);
    OpenWindow();
    window_->things->setChecked(true);
    window_->shadows->setChecked(true);  // "RemoveShadows": not in apply-basic.json's manifest
    // The counts run on from the earlier test because the child is shared, so only the difference
    // between two readings says anything.
    const auto requestsBefore = service_->Requests();
    window_->button_apply->click();
    ASSERT_TRUE(PumpUntil([&] { return tw::test::VisibleMessageBox() != nullptr; }, std::chrono::seconds(30)))
        << window_->workingText->text().toStdString();
    EXPECT_EQ(tw::test::VisibleMessageBox()->message->toPlainText().toStdString(), tw::MainWindowErrors::OptionNotReadyMessage(0));
    tw::test::VisibleMessageBox()->close();
    EXPECT_TRUE(PumpUntil([&] { return window_->workingText->text() == QStringLiteral("Error!"); },
                          std::chrono::seconds(10)))
        << window_->workingText->text().toStdString();
    // Waits for the engine to finish before the second reading, so a late request would still be
    // counted.
    ASSERT_TRUE(PumpUntil([&] { return !window_->Engine()->IsRunning(); }, std::chrono::seconds(10)));

    const auto requestsAfter = service_->Requests();
    // The manifest may be asked more than once, so this is a lower bound, while the payload routes
    // below must not move at all. at() throws on an absent name, so the child has to report routes
    // with zero requests too.
    EXPECT_GE(requestsAfter.at("Manifest"), requestsBefore.at("Manifest") + 1) << "the manifest was asked";
    for (const char* route : {"PayloadDirect", "Payload", "Gateways", "PayloadLink"})
        EXPECT_EQ(requestsAfter.at(route), requestsBefore.at(route)) << route;
    CloseWindow();
    EXPECT_TRUE(twtest::ReadFile(package_) == packageBefore) << "byte for byte unchanged";
}

}  // namespace
