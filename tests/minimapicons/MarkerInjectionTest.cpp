/*
 * Exercises the text surgery that puts marker statements into a game object file. Braces are
 * matched first to find the client block and its components; statements then join existing events,
 * or new components are added. A target that already has a minimap icon takes a shorter path,
 * where its own icon is changed and a cleanup is added. Whole results are compared with checked-in
 * files, while the other tests pin the individual shapes and show that a second pass adds nothing.
 */
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gametext/GameTextEncoding.h"
#include "tests/support/Files.h"
#include "tests/support/minimap/MinimapFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using namespace tw;
using namespace twtest::minimap;
using Gen = MinimapIconsLocalGenerator;

const std::filesystem::path kDataDir = TW_MINIMAP_TEST_DATA;

// Compares with the checked-in file; TW_WRITE_GOLDEN=1 writes it instead.
void ExpectGolden(const std::string& name, const QString& text) {
    const std::filesystem::path path = kDataDir / "injection" / name;
    const QByteArray utf8 = text.toUtf8();
    // The variable just has to exist, so even the value 0 turns writing on. Such a run compares
    // nothing and therefore proves nothing about the output.
    if (std::getenv("TW_WRITE_GOLDEN")) {
        // Binary mode keeps line feeds as they are on Windows. The stream does not create
        // directories, so the injection folder must exist.
        std::ofstream(path, std::ios::binary).write(utf8.constData(), utf8.size());
        return;
    }
    const auto golden = twtest::ReadFile(path);
    EXPECT_EQ(text, QString::fromUtf8(reinterpret_cast<const char*>(golden.data()), qsizetype(golden.size()))) << name;
}

TEST(MarkerInjection, FindMatchingBrace) {
    struct Case {
        QString text;
        qsizetype open;
        qsizetype close;
    };
    // The result is the index of the closing brace, or -1 when depth never returns to zero or the
    // start lies at or past the end. The start need not be a brace itself: from the x in x{} the
    // scan runs on to the first pair.
    const Case cases[] = {
        {"{ a { b } c }", 0, 12},
        {"{ a { b } c }", 4, 8},
        {"x{}", 0, 2},
        {"{ { }", 0, -1},
        {"{ a", 0, -1},
        {"{}", 2, -1},
        {"{}", 7, -1},
        {"\"}\" { // }\n}", 4, 9},  // quotes and comments are not special
    };
    for (const Case& c : cases) EXPECT_EQ(Gen::FindMatchingBrace(c.text, c.open), c.close) << c.text.toStdString();
}

TEST(MarkerInjection, GoldenTargets) {
    const QString monster = QStringLiteral("metadata/monsters/some/some.ot");
    const QString gold = QStringLiteral("metadata/chests/leaguedeepwater/goldtreasurechest.ot");
    const QString clam = QStringLiteral("metadata/chests/leaguedeepwater/clamtreasurechest.ot");
    ExpectGolden("no-client.txt", Gen::InjectCustomObjectControllerBlock(TargetWithoutClient(), monster));
    ExpectGolden("client-without-construction.txt",
                 Gen::InjectCustomObjectControllerBlock(ClientWithoutConstruction(), monster));
    ExpectGolden("monster-with-life.txt", Gen::InjectCustomObjectControllerBlock(MonsterWithLife(), monster));
    ExpectGolden("polled-deepwater-chest.txt", Gen::InjectCustomObjectControllerBlock(PolledChestWithComponents(), gold));
    const MinimapIconCustomMarker clamMarker{clam, 77, true};
    // The native path is for targets that qualify, so this is asserted before its two steps are
    // chained: the icon is set first, then the cleanup goes into the changed text.
    ASSERT_TRUE(Gen::ShouldUseNativeCustomMinimapIcon(clamMarker, clam, ClamChestWithMinimapIcon()));
    ExpectGolden("native-icon.txt", Gen::InjectNativeMinimapIconCleanup(
                                        Gen::ApplyNativeCustomMinimapIcon(ClamChestWithMinimapIcon(), 77), clam));
}

TEST(MarkerInjection, ShapesOfTheInjection) {
    const QString monster = QStringLiteral("metadata/monsters/some/some.ot");
    // These are the plain statements, without the check for being alive. The Life case further
    // down builds its own with true.
    const QString c = Gen::BuildCustomConstructionStatements(monster, false);

    // Without a client block: the whole controller block, and nothing else.
    EXPECT_EQ(Gen::InjectCustomObjectControllerBlock(TargetWithoutClient(), monster),
              TrimEnd(TargetWithoutClient()) + Gen::BuildCustomObjectControllerBlock(monster, false));

    // A client block without BaseEvents: one new component with both events,
    // on_wake holding the statements once; the follow timer holds the third copy.
    const QString animated = Gen::InjectCustomObjectControllerBlock(ClientWithoutConstruction(), monster);
    EXPECT_EQ(animated.count(QStringLiteral("\tBaseEvents")), 1);
    EXPECT_EQ(animated.count(c), 3);

    // With Life: the alive wrap, and the life delete statement on death.
    const QString living = Gen::InjectCustomObjectControllerBlock(MonsterWithLife(), monster);
    // Existing calls such as Foo() and Bar() stay in front, and the new statements are appended
    // inside the same event.
    EXPECT_TRUE(living.contains(Gen::BuildCustomConstructionStatements(monster, true)));
    EXPECT_TRUE(living.contains("on_death = { Bar(); " + Gen::BuildCustomLifeDeleteStatement(monster) + "}"));
    EXPECT_TRUE(living.contains("on_construction_complete = { Foo();\n" + Gen::BuildCustomConstructionStatements(monster, true) + "\n}"));

    // A polled Deepwater chest: no Chest or Transitionable events, "activated" among the state events.
    const QString gold = QStringLiteral("metadata/chests/leaguedeepwater/goldtreasurechest.ot");
    const QString polled = Gen::InjectCustomObjectControllerBlock(PolledChestWithComponents(), gold);
    // The state event takes over the cleanup for this chest, so the open and transition events
    // must be absent from the result.
    EXPECT_FALSE(polled.contains(QStringLiteral("on_open")));
    EXPECT_FALSE(polled.contains(QStringLiteral("on_transition")));
    EXPECT_TRUE(polled.contains("on_or_create_state_activated_1 = { " + Gen::BuildCustomPermanentDeleteStatement(gold) + " }"));
}

TEST(MarkerInjection, StateEventsAndNativeIcon) {
    // "take" gives two events; a StateMachine ending in LF TAB '}' gets them inside, one per line.
    const QString text = QStringLiteral(
        "Chest\n{\n}\n\nclient\n{\n\tStateMachine\n\t{\n\t\tdefine_shared_state = \"take\"\n\t}\n}\n");
    const QString path = QStringLiteral("metadata/chests/x.ot");
    const auto client = Gen::FindComponentBlock(text, QStringLiteral("client"));
    ASSERT_TRUE(client);
    // Inserted text moves the client's closing brace, so the call returns its new index along with
    // the text. The opening brace lies before the insertion and stays valid, which is why the
    // second call below reuses it with the new close.
    const auto [injected, close] = Gen::InjectClientComponentEventStatements(
        text, client->OpenBrace, client->CloseBrace, QStringLiteral("StateMachine"), Gen::BuildStateCleanupEvents("take", "K();"));
    // The first state uses on_or_create_state and the second on_state. The component's closing
    // brace loses its tab in the process.
    EXPECT_EQ(injected, QStringLiteral("Chest\n{\n}\n\nclient\n{\n\tStateMachine\n\t{\n\t\tdefine_shared_state = \"take\"\n"
                                       "\t\ton_or_create_state_take_1 = { K(); }\n\t\ton_state_take_2 = { K(); }\n}\n}\n"));
    EXPECT_EQ(injected[close], QLatin1Char('}'));
    // The client's brace is followed by one line feed, which puts it at the second to last index.
    EXPECT_EQ(close, injected.size() - 2);
    // Again: nothing is added twice.
    EXPECT_EQ(Gen::InjectClientComponentEventStatements(injected, client->OpenBrace, close, QStringLiteral("StateMachine"),
                                                        Gen::BuildStateCleanupEvents("take", "K();"))
                  .first,
              injected);

    // Missing settings are added to an empty block. In the next case both exist and are replaced
    // in place, with the two-space indentation kept. Text without a MinimapIcon block comes back
    // unchanged.
    EXPECT_EQ(Gen::ApplyNativeCustomMinimapIcon(QStringLiteral("MinimapIcon\n{\n}"), 5),
              QStringLiteral("MinimapIcon\n{\n\ticon = 5\n\n\tview_distance = \"9999\"\n}"));
    EXPECT_EQ(Gen::ApplyNativeCustomMinimapIcon(QStringLiteral("MinimapIcon\n{\n  icon = 3\n\tview_distance = 10\n}"), 5),
              QStringLiteral("MinimapIcon\n{\n  icon = 5\n\tview_distance = \"9999\"\n}"));
    EXPECT_EQ(Gen::ApplyNativeCustomMinimapIcon(QStringLiteral("Chest\n{\n}"), 5), QStringLiteral("Chest\n{\n}"));
    // The native statement is not added twice on a second apply.
    const QString clam = QStringLiteral("metadata/chests/leaguedeepwater/clamtreasurechest.ot");
    const QString once = Gen::InjectNativeMinimapIconCleanup(ClamChestWithMinimapIcon(), clam);
    EXPECT_EQ(Gen::InjectNativeMinimapIconCleanup(once, clam), once);
}

TEST(MarkerInjection, RemoveClientComponentBlockTakesWholeNames) {
    const QString text = QStringLiteral(
        "version 3\n\nclient\n{\n\tChestDisplay\n\t{\n\t\tx = 1\n\t}\n\n\tChest\n\t{\n\t\ton_open = { A(); }\n\t}\n\n\tLife\n\t{\n\t}\n}\n");
    // ChestDisplay begins with the same letters but must survive. The blank lines around the
    // removed block go with it, so Life follows directly.
    EXPECT_EQ(Gen::RemoveClientComponentBlock(text, QStringLiteral("Chest")),
              QStringLiteral("version 3\n\nclient\n{\n\tChestDisplay\n\t{\n\t\tx = 1\n\t}\n\tLife\n\t{\n\t}\n}\n"));
    EXPECT_EQ(Gen::RemoveClientComponentBlock(text, QStringLiteral("Transitionable")), text);
    const QString onlyDisplay = QStringLiteral("client\n{\n\tChestDisplay\n\t{\n\t}\n}");
    EXPECT_EQ(Gen::RemoveClientComponentBlock(onlyDisplay, QStringLiteral("Chest")), onlyDisplay);
    // Unbalanced braces take the fallback: unchanged.
    EXPECT_EQ(Gen::RemoveClientComponentBlock(QStringLiteral("client\n{\n\tChest\n\t{\n"), QStringLiteral("Chest")),
              QStringLiteral("client\n{\n\tChest\n\t{\n"));
    // A client block that never closes is treated as if there were none, and the controller block
    // is appended at the end.
    EXPECT_EQ(Gen::InjectCustomObjectControllerBlock(QStringLiteral("x\nclient\n{ {"), "metadata/a.ot"),
              QStringLiteral("x\nclient\n{ {") + Gen::BuildCustomObjectControllerBlock("metadata/a.ot", false));
}

}  // namespace
