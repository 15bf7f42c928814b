/*
 * Drives the colouring and restoring of stat description lines against a fake archive, and checks
 * three results together: the text on disk, the stored list of entries and the sequence of view
 * events. Each test takes its archive, stores and controller parts from an ApplyWorld, runs a
 * controller, then reads the flushes and the decoded files back from the fake host. A few tests
 * replace one piece, such as the tree or the file lookup, to force a failure. The tree and block
 * lookups are also tested directly, without a controller.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colors/ColorModsApplyController.h"
#include "colors/ColorModsGgpkService.h"
#include "colors/ColorModsRestoreController.h"
#include "common/gametext/GameTextEncoding.h"
#include "colors/ColorModsSearchHelpers.h"
#include "core/base/TwError.h"
#include "tests/support/colors/FakeColorModsHost.h"
#include "tests/support/colors/FakeTreeNodes.h"
#include "tests/support/colors/QtPrinters.h"
#include "tests/support/colors/StatDescriptionBuilder.h"

namespace {

using tw::ColorModEntry;
using twtest::StatDescriptionBuilder;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// kMain and kElsewhere end in the same file name, so a lookup by name alone could pick the wrong
// one. kSkill sits one folder deeper, so a search below metadata/statdescriptions has to descend
// to reach it.
constexpr const char* kMain = "metadata/statdescriptions/stat_descriptions.txt";
constexpr const char* kSkill = "metadata/statdescriptions/sub/skill_stat_descriptions.txt";
constexpr const char* kElsewhere = "metadata/other/stat_descriptions.txt";

// The second block has an increased and a reduced variant in English, and the increased one again
// in French. Colouring the variant with key "1|" must therefore change two lines, one for each
// language, and leave the reduced line as it is.
QString MainText() {
    return StatDescriptionBuilder()
        .Block({{"base_maximum_life"}, {{"#", "{0} to maximum Life", ""}}, {}})
        .Block({{"base_attack_speed_+%"},
                {{"1|#", "{0}% increased Attack Speed", ""}, {"#|-1", "{0}% reduced Attack Speed", " negate 1"}},
                {{"French", {{"1|#", "{0}% increased Attack Speed", ""}}}}})
        .Text();
}

QString SkillText() {
    return StatDescriptionBuilder().Block({{"skill_stat"}, {{"#", "Skill line", ""}}, {}}).Text();
}

// With the folder, the main file is UTF-16 with a mark and the skill file is UTF-8, so both
// encodings pass through the write path. The file in metadata/other then holds "Skill line" too,
// as bait for a search that leaves the folder. Without the folder, that file carries the main text
// and is the sole place where it can be found.
twtest::BundleIndexBuilder Package(bool withFolder = true) {
    twtest::BundleIndexBuilder b;
    if (withFolder) {
        b.Add("Folders/a", kMain, tw::EncodeText(MainText(), tw::GameTextEncoding::Utf16LeWithMark));
        b.Add("Folders/a", kSkill, tw::EncodeText(SkillText(), tw::GameTextEncoding::Utf8));
    }
    b.Add("Folders/b", kElsewhere, tw::EncodeText(withFolder ? QStringLiteral("description\n1 other\n1\n# \"Skill line\"\n")
                                                             : MainText(),
                                                  tw::GameTextEncoding::Utf16LeWithMark));
    b.Add("Folders/b", "data/pad.txt", twtest::Bytes(std::string(3000, 'p')));
    return b;
}

// Turns each view call into one string, in call order, so a test can compare a whole run at once.
// A status keeps its font size: text "Color applied!" at size 14 becomes "status 14: Color
// applied!".
struct RecordingView : tw::IColorModsApplyView {
    std::vector<std::string> events;
    void SetStatusText(const QString& text, int fontSize) override {
        events.push_back("status " + std::to_string(fontSize) + ": " + text.toStdString());
    }
    void SetOverlayVisible(bool visible) override { events.push_back(visible ? "overlay on" : "overlay off"); }
    void SetSearchViewVisible(bool visible) override { events.push_back(visible ? "search on" : "search off"); }
    void SwitchToListView() override { events.push_back("list view"); }
    void ReloadModsRows() override { events.push_back("rows"); }
    // Matches a whole event, font size included, not a part of its text.
    bool Saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

const tw::ColorModsSelectedTexts kSelectedTexts{[] { return Q("Color applied!"); },
                                                [] { return Q("GGPK/Index not loaded!"); }};
// The third text is a prefix: the reason is appended to it, as in "Error: Profile is empty: p".
const tw::ColorModsProfileTexts kProfileTexts{[] { return Q("Applying profile..."); },
                                              [] { return Q("Profile applied!"); }, [] { return Q("Error: "); },
                                              [] { return Q("GGPK/Index not loaded!"); }};

// One complete, separate environment. The order of the members matters: the temporary folder and
// the function returning its path must exist before the two stores that are built from that
// function. Because dataFolder captures this, an ApplyWorld must stay where it was constructed.
struct ApplyWorld {
    explicit ApplyWorld(bool withFolder = true) : host(Package(withFolder)) {}

    twtest::TempDir data;
    tw::DataFolderFunction dataFolder = [this] { return data.Path(); };
    tw::ColorModsStore store{dataFolder};
    tw::ProfilesStore profiles{dataFolder};
    twtest::FakeColorModsHost host;
    tw::ColorModsGgpkService ggpk;
    int pauses = 0;

    // Uses the standard parts but replaces the pause, so no test really waits; the replacement
    // checks the requested 2200 ms and counts the call. The lambdas point back into this object,
    // which must outlive any controller built from the parts.
    tw::ColorModsControllerParts Parts() {
        tw::ColorModsControllerParts parts = tw::ColorModsControllerParts::Standard(store, ggpk, [this] { return &host; });
        parts.Pause = [this](std::chrono::milliseconds duration, std::stop_token) {
            EXPECT_EQ(duration.count(), 2200);
            ++pauses;
        };
        return parts;
    }
    // Reads what has reached the fake disk, so a change that was queued but not flushed doesn't
    // count as written.
    QString Disk(const char* path) { return tw::DecodeText(host.ReadFromDisk(path)); }
};

// Entries start out white, so any component other than 255 found later was set by the test or by
// the controller.
ColorModEntry Entry(const char* line, const char* file, const char* statId = "", const char* key = "") {
    return ColorModEntry(Q(line), 255, 255, 255, Q(file), false, Q(statId), Q(key));
}

// Inheriting ApplyWorld gives each test a fresh world whose members it can use by plain name.
struct ColorApply : ::testing::Test, ApplyWorld {};

// The two entries name the same file in different case and must be grouped into a single write.
// That is why the progress text reads 0/1 although two entries are selected.
TEST_F(ColorApply, SelectedEntriesOfOneFileAreWrittenOnceWithOneFlush) {
    const std::vector<ColorModEntry> selected = {Entry("{0} to maximum Life", "stat_descriptions.txt"),
                                                 Entry("{0}% increased Attack Speed", "STAT_DESCRIPTIONS.TXT",
                                                       "base_attack_speed_+%", "1|")};
    // Saved first because the loop over the stored entries near the end would pass without
    // checking anything if the list were empty.
    store.Save(selected);
    RecordingView view;
    tw::ColorModsApplyController controller(Parts());
    EXPECT_TRUE(controller.ApplyColorToSelectedAsync(selected, 200, 10, 10, Q("metadata/statdescriptions"), view,
                                                     kSelectedTexts));
    const auto flushes = host.Flushes();
    ASSERT_EQ(flushes.size(), 1u);
    ASSERT_EQ(flushes[0].writes.size(), 1u);
    EXPECT_EQ(flushes[0].writes[0].first, kMain);
    EXPECT_EQ(host.Invalidations(), 1);
    const QString text = Disk(kMain);
    // The colour wrapper adds two braces on each side, and the line itself begins with {0}, hence
    // the three opening braces in a row.
    EXPECT_TRUE(text.contains(Q("# \"<rgb(200,10,10)>{{{0} to maximum Life}}\"")));
    EXPECT_EQ(text.count(Q("<rgb(200,10,10)>{{{0}% increased Attack Speed}}")), 2) << "both languages";
    // The key "1|" selects the variant "1|#" only, so the one with "#|-1" in the same block keeps
    // its plain text.
    EXPECT_FALSE(text.contains(Q("<rgb(200,10,10)>{{{0}% reduced")));
    // The file must go back in the encoding it came in, here UTF-16 with its mark.
    EXPECT_EQ(tw::DetectTextEncoding(host.ReadFromDisk(kMain)), tw::GameTextEncoding::Utf16LeWithMark);

    // Comparing the full list fixes the order: progress first, then the reloaded rows, then the
    // final message, with the overlay shown and hidden last.
    EXPECT_EQ(view.events, (std::vector<std::string>{"status 0: Applying... (0/1) stat_descriptions.txt", "rows",
                                                     "status 14: Color applied!", "overlay on", "overlay off"}));
    EXPECT_EQ(pauses, 1);
    for (const ColorModEntry& entry : store.Load()) EXPECT_EQ(entry.Red, 200);

    // The next lookup builds a new tree: the version moved on.
    const int builds = host.TreeBuilds();
    ggpk.GetOrBuildGgpkTree(&host);
    EXPECT_EQ(host.TreeBuilds(), builds + 1);
}

// Every case builds its own ApplyWorld, so writes and invalidations from one case can't be counted
// in the next. The fixture's own world is not used here.
TEST_F(ColorApply, SelectedCases) {
    struct Case {
        const char* name;
        std::vector<ColorModEntry> selected;
        // Lists the files in the order they are written; it also decides the expected result,
        // which is true when the list isn't empty.
        std::vector<std::string> writtenPaths;
        // Only the start of the event list is compared, so a case can leave out the events that
        // follow.
        std::vector<std::string> firstEvents;
    };
    // Progress counts the files already dealt with, so two files read 0/2 and then 1/2. A file
    // that can't be found counts as well: missing.txt moves the counter on to 1/2. A single entry
    // shows no progress at all.
    const std::vector<Case> cases = {
        {"one entry shows no progress", {Entry("Skill line", "skill_stat_descriptions.txt")}, {kSkill},
         {"rows", "status 14: Color applied!"}},
        {"two files, progress from 0",
         {Entry("Skill line", "skill_stat_descriptions.txt"), Entry("{0} to maximum Life", "stat_descriptions.txt")},
         {kSkill, kMain},
         {"status 0: Applying... (0/2) skill_stat_descriptions.txt",
          "status 0: Applying... (1/2) stat_descriptions.txt", "rows"}},
        {"a missing file still advances and says nothing",
         {Entry("x", "missing.txt"), Entry("Skill line", "skill_stat_descriptions.txt")}, {kSkill},
         {"status 0: Applying... (0/2) missing.txt", "status 0: Applying... (1/2) skill_stat_descriptions.txt",
          "rows"}},
        {"a stat id no block has writes nothing", {Entry("Skill line", "skill_stat_descriptions.txt", "nope")}, {},
         {"rows", "status 14: Color applied!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyWorld f;
        RecordingView view;
        tw::ColorModsApplyController controller(f.Parts());
        // The result tells whether something was written, not what the view showed: with the stat
        // id "nope" it is false, yet the status still says "Color applied!".
        EXPECT_EQ(controller.ApplyColorToSelectedAsync(c.selected, 1, 2, 3, Q("metadata/statdescriptions"), view,
                                                       kSelectedTexts),
                  !c.writtenPaths.empty());
        std::vector<std::string> written;
        for (const auto& flush : f.host.Flushes()) {
            for (const auto& write : flush.writes) written.push_back(write.first);
        }
        EXPECT_EQ(written, c.writtenPaths);
        // Two changed files must share one flush; a flush per file would fail here.
        EXPECT_LE(f.host.Flushes().size(), 1u);
        // The tree is invalidated once in every case, even when nothing was written.
        EXPECT_EQ(f.host.Invalidations(), 1);
        // Stops the test before the range below could run past the end of a shorter event list.
        ASSERT_GE(view.events.size(), c.firstEvents.size());
        EXPECT_EQ(std::vector<std::string>(view.events.begin(), view.events.begin() + c.firstEvents.size()),
                  c.firstEvents);
        EXPECT_EQ(f.Disk(kElsewhere).contains(Q("<rgb(")), false) << "the same-named file elsewhere is untouched";
    }
}

// An empty selection returns before the view or the host is touched, so there are no events and no
// attempt to open the archive.
TEST_F(ColorApply, EmptySelectionDoesNothing) {
    RecordingView view;
    tw::ColorModsApplyController controller(Parts());
    EXPECT_FALSE(controller.ApplyColorToSelectedAsync({}, 1, 2, 3, Q("metadata/statdescriptions"), view, kSelectedTexts));
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(host.EnsureCalls(), 0);
}

// The list and the archive are handled separately: the stored entry takes the new colour and the
// rows reload, then the missing archive is reported. Nothing is flushed or invalidated, and the
// result is false.
TEST_F(ColorApply, NotReadyColoursTheListButWritesNothing) {
    const std::vector<ColorModEntry> selected = {Entry("Skill line", "skill_stat_descriptions.txt")};
    store.Save(selected);
    host.SetReady(false);
    RecordingView view;
    tw::ColorModsApplyController controller(Parts());
    EXPECT_FALSE(controller.ApplyColorToSelectedAsync(selected, 9, 8, 7, Q("metadata/statdescriptions"), view,
                                                      kSelectedTexts));
    EXPECT_TRUE(host.Flushes().empty());
    EXPECT_EQ(host.Invalidations(), 0);
    EXPECT_EQ(store.Load()[0].Red, 9);
    EXPECT_EQ(view.events, (std::vector<std::string>{"rows", "status 14: GGPK/Index not loaded!", "overlay on",
                                                     "overlay off"}));
}

TEST_F(ColorApply, FailingQueueFailsTheAction) {
    auto tree = twtest::FakeTree({{kSkill, tw::EncodeText(SkillText(), tw::GameTextEncoding::Utf8)}});
    // The failure is set on the file node itself, so the file is found and read normally and only
    // queuing its new content fails.
    twtest::FindFakeFile(*tree, kSkill)->FailWrites(true);
    host.UseTree(tree);
    RecordingView view;
    tw::ColorModsApplyController controller(Parts());
    try {
        controller.ApplyColorToSelectedAsync({Entry("Skill line", "skill_stat_descriptions.txt")}, 1, 2, 3,
                                             Q("metadata/statdescriptions"), view, kSelectedTexts);
        // FAIL leaves the test function at once, so the checks after the try block run only when
        // the exception arrived.
        FAIL() << "the failed queue was reported as success";
    } catch (const VuVereZaz::TwError& e) {
        EXPECT_NE(std::string(e.what()).find("Could not queue the changes to skill_stat_descriptions.txt"),
                  std::string::npos);
    }
    // The overlay must be hidden even when the action ends with an exception, or it would stay
    // over the window.
    EXPECT_EQ(view.events.back(), "overlay off");
    EXPECT_TRUE(host.Flushes().empty());
}

TEST_F(ColorApply, SessionSwappedBeforeTheFlushGivesTheError) {
    tw::ColorModsControllerParts parts = Parts();
    // Copied out before the member is replaced, so that the wrapper calls the standard lookup and
    // not itself.
    const auto find = parts.FindFileInTree;
    // Swapping the session right after the lookup leaves the controller with a file node from the
    // old session. The change must then be refused at the flush, with the error text in the status
    // and both disk and stored list unchanged.
    parts.FindFileInTree = [&](const std::shared_ptr<VuVereZaz::ITwCoreTreeNode>& node, const QString& name) {
        VuVereZaz::ITwCoreFileNode* file = find(node, name);
        host.SwapSession();  // as if an apply had reopened the archive meanwhile
        return file;
    };
    ASSERT_TRUE(profiles.SaveProfile(Q("p"), {Entry("Skill line", "skill_stat_descriptions.txt")}));
    RecordingView view;
    tw::ColorModsApplyController controller(parts);
    EXPECT_FALSE(controller.ApplyFullProfileAsync(Q("p"), profiles, Q("metadata/statdescriptions"), view, kProfileTexts));
    EXPECT_TRUE(view.Saw("status 16: Error: The archive was reloaded; nothing was written."));
    EXPECT_TRUE(host.Flushes().empty());
    EXPECT_FALSE(Disk(kSkill).contains(Q("<rgb(")));
    EXPECT_TRUE(store.Load().empty()) << "the list stays as it was";
}

// Applies a saved profile to a list that already holds one entry for "Skill line". A profile entry
// whose file is "unknown", in any case, takes its file name and stat id from the current entry
// with the same line; without such an entry it is dropped. Disabled entries stay in the list but
// aren't written.
TEST_F(ColorApply, ProfileCases) {
    const std::vector<ColorModEntry> current = {Entry("Skill line", "skill_stat_descriptions.txt", "skill_stat")};
    ColorModEntry unknown = Entry("Skill line", "UnKnOwN");
    // Only red changes, so the expected tag further down is rgb(10,255,255).
    unknown.Red = 10;
    ColorModEntry dropped = Entry("no current entry has me", "unknown");
    ColorModEntry disabled = Entry("{0} to maximum Life", "stat_descriptions.txt");
    disabled.IsDisabled = true;

    struct Case {
        const char* name;
        std::vector<ColorModEntry> profile;
        bool ready;
        bool failFlush;
        const char* finalStatus;
        // Holds the paths handed to a flush, including one that fails: the failing case still
        // expects kSkill here because the fake host records the attempt.
        std::vector<std::string> written;
    };
    const std::vector<Case> cases = {
        {"unknown file takes the current entry's name, unmatched dropped", {unknown, dropped, disabled}, true, false,
         "status 16: Profile applied!", {kSkill}},
        {"all disabled", {disabled}, true, false, "status 16: Error: Profile has no enabled mods: p", {}},
        {"empty profile", {}, true, false, "status 16: Error: Profile is empty: p", {}},
        {"not ready", {unknown}, false, false, "status 16: GGPK/Index not loaded!", {}},
        {"failing flush", {unknown}, true, true, "status 16: Error: injected flush failure", {kSkill}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyWorld f;
        f.store.Save(current);
        ASSERT_TRUE(f.profiles.SaveProfile(Q("p"), c.profile));
        f.host.SetReady(c.ready);
        f.host.FailFlushes(c.failFlush);
        RecordingView view;
        tw::ColorModsApplyController controller(f.Parts());
        // Success needs both something to write and a flush that went through.
        EXPECT_EQ(controller.ApplyFullProfileAsync(Q("p"), f.profiles, Q("metadata/statdescriptions"), view,
                                                   kProfileTexts),
                  !c.written.empty() && !c.failFlush);
        // Search is switched off first and the overlay hidden last in every case, errors included.
        EXPECT_EQ(view.events.front(), "search off");
        EXPECT_TRUE(view.Saw(c.finalStatus));
        EXPECT_EQ(view.events.back(), "overlay off");
        std::vector<std::string> written;
        for (const auto& flush : f.host.Flushes()) {
            for (const auto& write : flush.writes) written.push_back(write.first);
        }
        EXPECT_EQ(written, c.written);
        const std::vector<ColorModEntry> after = f.store.Load();
        // On success the stored list becomes the profile in its completed form: three entries went
        // in, the unmatched one is gone, and two remain. In all the other cases the list must
        // equal what was saved before, so it may be replaced only after the flush has succeeded.
        if (std::string(c.finalStatus).find("Profile applied!") != std::string::npos) {
            ASSERT_EQ(after.size(), 2u) << "the normalised profile, disabled entry included";
            EXPECT_EQ(after[0].FileName, Q("skill_stat_descriptions.txt"));
            EXPECT_EQ(after[0].StatId, Q("skill_stat"));
            EXPECT_EQ(after[0].Red, 10);
            EXPECT_TRUE(after[1].IsDisabled);
            EXPECT_TRUE(view.Saw("list view"));
            EXPECT_TRUE(f.Disk(kSkill).contains(Q("<rgb(10,255,255)>{{Skill line}}")));
            // The only profile entry for this file is the disabled one, so the file must keep its
            // plain text.
            EXPECT_FALSE(f.Disk(kMain).contains(Q("<rgb(")));
        } else {
            EXPECT_EQ(after, current);
        }
    }
}

// A name made only of spaces counts as no name, and the method returns false without showing even
// an error.
TEST_F(ColorApply, BlankProfileNameDoesNothing) {
    RecordingView view;
    tw::ColorModsApplyController controller(Parts());
    EXPECT_FALSE(controller.ApplyFullProfileAsync(Q("  "), profiles, Q("metadata/statdescriptions"), view, kProfileTexts));
    EXPECT_TRUE(view.events.empty());
}

// Three calls give five lines. The first has no stat id and logs only the queued change. The
// second names the stat id "s", which is announced before the search fails. The third finds
// neither the folder nor, after falling back to the whole tree, the file.
TEST_F(ColorApply, SourceFileLogs) {
    std::vector<std::string> log;
    const tw::ColorModsLog sink = [&](const QString& line) { log.push_back(line.toStdString()); };
    tw::ColorModsApplyController controller(Parts());
    controller.ApplyColorToSourceFileAsync(Entry("Skill line", "skill_stat_descriptions.txt"),
                                           Q("metadata/statdescriptions"), sink);
    controller.ApplyColorToSourceFileAsync(Entry("nothing", "skill_stat_descriptions.txt", "s"),
                                           Q("metadata/statdescriptions"), sink);
    controller.ApplyColorToSourceFileAsync(Entry("x", "gone.txt"), Q("metadata/nowhere"), sink);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "💾 Queued changes to skill_stat_descriptions.txt (not saved to disk yet)",
                       "🎯 Applying StatId='s' in file 'skill_stat_descriptions.txt'",
                       "⚠️ Could not find matching line in skill_stat_descriptions.txt",
                       "⚠️ Could not find StatDescriptionsPath directory; falling back to full tree search.",
                       "⚠️ Could not find file: gone.txt"}));
    EXPECT_TRUE(host.Flushes().empty()) << "queued, not flushed";
}

// Builds the package without metadata/statdescriptions, so the folder lookup has nothing to find.
struct ColorApplyWithoutFolder : ::testing::Test, ApplyWorld {
    ColorApplyWithoutFolder() : ApplyWorld(false) {}
};

TEST_F(ColorApplyWithoutFolder, FilesAreFoundInTheWholeTree) {
    RecordingView view;
    tw::ColorModsApplyController controller(Parts());
    // The same file name that must stay untouched when the folder exists is the right target here,
    // since the search falls back to the whole tree.
    EXPECT_TRUE(controller.ApplyColorToSelectedAsync({Entry("{0} to maximum Life", "stat_descriptions.txt")}, 1, 2, 3,
                                                     Q("metadata/statdescriptions"), view, kSelectedTexts));
    EXPECT_TRUE(Disk(kElsewhere).contains(Q("<rgb(1,2,3)>{{{0} to maximum Life}}")));
}

TEST(ColorApplyLookups, FindDirectoryInTree) {
    // Two directories end with metadata/statdescriptions, one at the root and one below art, so
    // the checks also show which of them is preferred.
    auto root = twtest::FakeTree({{"Metadata/StatDescriptions/a.txt", {}},
                                  {"art/metadata/statdescriptions/b.txt", {}},
                                  {"x/y/leaf/c.txt", {}}});
    using S = tw::ColorModsGgpkService;
    const auto path = [&](const char* wanted) {
        const auto found = S::FindDirectoryInTree(root, Q(wanted));
        return found ? std::string(found->Path()) : std::string("none");
    };
    // The exact path wins over the longer one below art, which merely ends with the same parts.
    EXPECT_EQ(path("metadata/statdescriptions"), "Metadata/StatDescriptions");
    EXPECT_EQ(path("\\metadata\\StatDescriptions\\"), "Metadata/StatDescriptions");
    EXPECT_EQ(path("statdescriptions"), "Metadata/StatDescriptions") << "a path suffix";
    EXPECT_EQ(path("y/LEAF"), "x/y/leaf");
    EXPECT_EQ(path("nowhere/leaf"), "x/y/leaf") << "by the leaf's name";
    // An empty path, or one made only of slashes, means the root, whose own path is empty. That
    // differs from "none", which stands for a null result.
    EXPECT_EQ(path(""), "");
    EXPECT_EQ(path("///"), "");
    EXPECT_EQ(path("missing"), "none");
    // Backslashes become slashes, outer slashes are removed and letters are lowered, so paths
    // written differently compare equal.
    EXPECT_EQ(S::NormalizePath(Q("\\A\\B/")), Q("a/b"));

    // Parts, when no path ends with the wanted one: the descent by names.
    auto byParts = twtest::FakeTree({{"a/b/c.txt", {}}});
    auto wrapped = std::make_shared<twtest::FakeDirectoryNode>("", "");
    // The names and paths differ on purpose: A has the path "elsewhere" and B the path
    // "elsewhere/deeper". Neither path ends with a/b, so only the node names can lead to the inner
    // directory.
    auto odd = std::make_shared<twtest::FakeDirectoryNode>("A", "elsewhere");
    auto inner = std::make_shared<twtest::FakeDirectoryNode>("B", "elsewhere/deeper");
    odd->Add(inner);
    wrapped->Add(odd);
    EXPECT_EQ(S::FindDirectoryInTree(wrapped, Q("a/b")).get(), inner.get());

    // File names are matched without regard to case, at any depth below the given node.
    EXPECT_NE(S::FindFileInTree(root, Q("B.TXT")), nullptr);
    EXPECT_EQ(S::FindFileInTree(root, Q("d.txt")), nullptr);
}

struct ColorRestore : ::testing::Test, ApplyWorld {};

// Colours a line first and then restores it, so the starting text is what the apply controller
// really writes. Both languages of the block must change back, just as both were coloured.
TEST_F(ColorRestore, RestoresEveryLanguageOfTheChosenBlockAndTurnsTheEntryWhite) {
    const ColorModEntry entry = Entry("{0}% increased Attack Speed", "stat_descriptions.txt", "base_attack_speed_+%", "1|");
    RecordingView view;
    tw::ColorModsApplyController apply(Parts());
    ASSERT_TRUE(apply.ApplyColorToSelectedAsync({entry}, 200, 10, 10, Q("metadata/statdescriptions"), view,
                                                kSelectedTexts));
    // Stored in the applied colour, so that the last checks can see the list entry go from 200 to
    // 255.
    ColorModEntry stored = entry;
    stored.Red = 200;
    stored.Green = 10;
    stored.Blue = 10;
    store.Save({stored});
    ASSERT_EQ(Disk(kMain).count(Q("<rgb(200,10,10)>{{{0}% increased Attack Speed}}")), 2);

    std::vector<std::string> log;
    tw::ColorModsRestoreController restore(Parts());
    // The entry passed in is still white, unlike the stored one, so the line has to be found by
    // its text, stat id and key and not by a matching colour.
    EXPECT_TRUE(restore.RestoreFormattingAsync(entry, Q("metadata/statdescriptions"),
                                               [&](const QString& line) { log.push_back(line.toStdString()); }));
    // Restoring swaps the rgb tag for the enchanted tag and keeps the double braces; it doesn't
    // return the line to bare text.
    EXPECT_EQ(Disk(kMain).count(Q("<enchanted>{{{0}% increased Attack Speed}}")), 2);
    EXPECT_FALSE(Disk(kMain).contains(Q("<rgb(")));
    EXPECT_EQ(log, (std::vector<std::string>{"✅ Restored formatting for: stat_descriptions.txt"}));
    // One flush and one invalidation come from applying, the other of each from restoring.
    EXPECT_EQ(host.Flushes().size(), 2u);
    EXPECT_EQ(host.Invalidations(), 2);
    EXPECT_EQ(store.Load()[0].Red, 255);
    EXPECT_EQ(store.Load()[0].Blue, 255);
}

TEST(ColorRestoreBlocks, AnEarlierBlockWithTheSameTextIsLeftAlone) {
    // Two blocks hold the same text T. Indexes 0 to 3 belong to the stat "first"; 4 to 10 belong
    // to "second", with its English line at 7 and its French line at 10.
    QStringList lines = {Q("description"), Q("1 first"), Q("1"), Q("# \"<rgb(1,1,1)>{{T}}\""),
                         Q("description"), Q("1 second"), Q("1"), Q("# \"<rgb(200,10,10)>{{T}}\""),
                         Q("lang \"French\""), Q("1"), Q("# \"<rgb(200,10,10)>{{T}}\"")};
    // The service receives its text steps as functions: one takes the quoted part of a line, the
    // other reduces it to the bare text, so that a coloured line can be compared with T.
    const tw::TextExtractor quoted = [](const QString& l) { return tw::ColorModsSearchHelpers::ExtractQuotedText(l); };
    const tw::TextExtractor clean = [](const QString& t) { return tw::ColorModsSearchHelpers::ExtractCleanModText(t); };
    ASSERT_TRUE(tw::ColorModsApplyService::TryRemoveRgbFromDescriptionBlock(lines, Q("T"), Q("second"), Q(""), quoted,
                                                                           clean));
    // The text matches here too, but the block belongs to another stat id, so its colour must
    // survive.
    EXPECT_EQ(lines[3], Q("# \"<rgb(1,1,1)>{{T}}\""));
    EXPECT_EQ(lines[7], Q("# \"<enchanted>{{T}}\""));
    EXPECT_EQ(lines[10], Q("# \"<enchanted>{{T}}\""));
    // Nothing coloured: nothing changes.
    EXPECT_FALSE(tw::ColorModsApplyService::TryRemoveRgbFromDescriptionBlock(lines, Q("T"), Q("second"), Q(""), quoted,
                                                                            clean));
}

// Four attempts fail but only two are logged. A blank line and a line without colour return false
// silently; a read error and a missing archive each leave one message.
TEST_F(ColorRestore, FailuresAreLoggedAndGiveFalse) {
    std::vector<std::string> log;
    const tw::ColorModsLog sink = [&](const QString& line) { log.push_back(line.toStdString()); };
    tw::ColorModsRestoreController restore(Parts());
    EXPECT_FALSE(restore.RestoreFormattingAsync(Entry("  ", "stat_descriptions.txt"), Q("metadata/statdescriptions"), sink));
    EXPECT_EQ(host.EnsureCalls(), 0) << "an empty line never reaches the host";
    EXPECT_FALSE(restore.RestoreFormattingAsync(Entry("Skill line", "skill_stat_descriptions.txt"),
                                                Q("metadata/statdescriptions"), sink))
        << "nothing coloured";

    auto tree = twtest::FakeTree({{kSkill, {}}});
    twtest::FindFakeFile(*tree, kSkill)->FailReads(true);
    host.UseTree(tree);
    // The previous attempt already looked the file up, so the cached tree must be dropped before
    // the replacement with the failing file comes into use.
    ggpk.ClearCache();
    EXPECT_FALSE(restore.RestoreFormattingAsync(Entry("Skill line", "skill_stat_descriptions.txt"),
                                                Q("metadata/statdescriptions"), sink));
    // The failing tree is still in place, yet the log reports the missing archive, which shows
    // that readiness is checked before any file is read.
    host.SetReady(false);
    EXPECT_FALSE(restore.RestoreFormattingAsync(Entry("Skill line", "skill_stat_descriptions.txt"),
                                                Q("metadata/statdescriptions"), sink));
    EXPECT_EQ(log, (std::vector<std::string>{"❌ Error restoring mod: injected read failure of " + std::string(kSkill),
                                             "❌ GGPK/Index not loaded!"}));
    EXPECT_TRUE(host.Flushes().empty());
}

}  // namespace
