/*
 * Checks the rules on which source folder may include which header, from single pairs up to a
 * whole tree. Two tables feed a file, a target and the quoted or angled form to Check, which
 * returns a value for a forbidden include and nothing for an allowed one. A separate test covers
 * the reader that pulls include lines out of text, and the last one runs over a fixture tree and
 * compares the full report. The tests that judge includes share one constant rules object, so they
 * do not depend on the order they run in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/layering/IncludeRules.h"

using twlayering::IncludeRules;

namespace {

// The rules are built on the first call and then reused, so the Qt widgets folder, whose path the
// build supplies as a macro, is passed in just once per process.
const IncludeRules& Rules() {
    static const IncludeRules rules(IncludeRules::WidgetHeadersIn(TW_QT_WIDGETS_DIR));
    return rules;
}

}  // namespace

// The rules have a direction, so a pair allowed one way can be refused the other: beasts/ui/ may
// use the icon picker of minimapicons/ui/, but minimapicons/ui/ may not use a window of
// beasts/ui/.
TEST(IncludeRules, EachFolderIncludesOnlyWhatTheRuleAllows) {
    struct Case {
        const char* file;
        const char* target;
        bool allowed;
    };
    const Case cases[] = {
        {"codec/A.cpp", "codec/B.h", true},
        {"codec/A.cpp", "core/base/TwError.h", false},
        {"core/index/A.cpp", "codec/Oodle.h", true},
        {"core/index/A.cpp", "common/log/MainLog.h", false},
        {"common/log/A.cpp", "core/base/TwError.h", true},
        {"common/log/A.cpp", "codec/Oodle.h", false},
        {"common/log/A.cpp", "service/HttpClient.h", false},
        {"service/A.cpp", "common/log/MainLog.h", true},
        {"service/A.cpp", "engine/ErrorMessages.h", false},
        {"service/A.cpp", "service/ui/ConnectionPanel.h", false},
        {"engine/A.cpp", "service/HttpClient.h", true},
        {"engine/A.cpp", "themes/Theme.h", false},
        {"engine/A.cpp", "mainwindow/Presets.h", false},
        {"themes/A.cpp", "themes/ThemeFile.h", true},
        {"themes/A.cpp", "engine/IArchiveSessionProvider.h", true},
        {"themes/A.cpp", "engine/ErrorMessages.h", true},
        {"themes/A.cpp", "engine/Stopwatch.h", false},
        {"themes/A.cpp", "engine/Ideas.h", false},  // "I" then a lower-case letter is no interface
        {"themes/A.cpp", "engine/ui/IWindow.h", false},
        {"themes/A.cpp", "colors/ColorMods.h", false},
        {"themes/A.cpp", "themes/ui/ThemeWindow.h", false},
        {"skills/A.cpp", "core/session/ArchiveSession.h", true},
        {"mainwindow/A.cpp", "beasts/BeastSettings.h", true},
        {"mainwindow/A.cpp", "beasts/ui/BeastsWindow.h", false},
        {"mainwindow/A.cpp", "engine/OperationStatusDisplay.h", true},
        {"mainwindow/ui/A.cpp", "engine/Stopwatch.h", true},
        {"mainwindow/ui/A.cpp", "mainwindow/ui/B.h", true},
        {"mainwindow/ui/A.cpp", "app/ui/MessageBox.h", true},
        {"mainwindow/ui/A.cpp", "service/ui/ConnectionPanel.h", true},
        {"mainwindow/ui/A.cpp", "colors/ui/ColorsWindow.h", false},
        {"beasts/ui/A.cpp", "minimapicons/ui/IconAtlasPickerWindow.h", true},
        {"minimapicons/ui/A.cpp", "beasts/ui/BeastsConfigWindow.h", false},
        {"colors/ui/A.cpp", "minimapicons/ui/IconPreview.h", false},
        {"mainwindow/ui/A.cpp", "app/Shell.h", false},
        {"engine/ui/A.cpp", "tests/support/Files.h", false},
        {"app/main.cpp", "colors/ui/ColorsWindow.h", true},
        {"app/ui/A.cpp", "engine/Stopwatch.h", true},
        {"app/main.cpp", "tests/support/Files.h", false},
        // Generated and same-folder names carry no folder to judge.
        {"core/base/A.cpp", "A.moc", true},
    };
    for (const auto& c : cases) {
        // A returned value means a violation, hence the negation. The last argument, false, marks
        // the include as quoted. EXPECT lets the remaining rows run after a failure, and the
        // message names the pair at fault.
        EXPECT_EQ(!Rules().Check(c.file, c.target, false).has_value(), c.allowed) << c.file << " -> " << c.target;
    }
}

TEST(IncludeRules, QtWhereItBelongs) {
    struct Case {
        const char* file;
        const char* target;
        bool allowed;
    };
    // Qt headers are caught in several spellings: class name, module path, bare module and
    // lower-case file name. The standard header queue also begins with q and must still pass in
    // core/. QColor and QImage come from QtGui, so engine/ and themes/ may use them although
    // QWidget is refused there.
    const Case cases[] = {
        {"core/base/A.cpp", "QString", false},     {"core/base/A.cpp", "qglobal.h", false},
        {"codec/A.cpp", "QtCore/QByteArray", false}, {"core/base/A.cpp", "queue", true},
        {"common/log/A.cpp", "QString", true},     {"engine/A.cpp", "QColor", true},
        {"engine/A.cpp", "QWidget", false},        {"service/A.cpp", "QtWidgets/QLabel", false},
        {"common/tasks/A.cpp", "qpushbutton.h", false}, {"themes/A.cpp", "QImage", true},
        {"themes/ui/A.cpp", "QWidget", true},      {"app/main.cpp", "QApplication", true},
        {"service/ui/A.cpp", "QtWidgets", true},
    };
    for (const auto& c : cases) {
        // Here true marks the angled form, the way Qt and standard headers are written.
        EXPECT_EQ(!Rules().Check(c.file, c.target, true).has_value(), c.allowed) << c.file << " -> <" << c.target << ">";
    }
}

TEST(IncludeRules, ReadsIncludeLinesOnly) {
    const auto includes = twlayering::ReadIncludes(
        "#include \"a/b.h\"\n// #include \"commented.h\"\n  #  include   <c>\n#define X \"not/an/include.h\"\n"
        "#include \"unterminated\n#include <d/e.h> // trailing\n");
    // ASSERT stops the test here on a wrong count, since the indexing below would otherwise read
    // past the end.
    ASSERT_EQ(includes.size(), 3u);
    EXPECT_EQ(includes[0].Target, "a/b.h");
    EXPECT_FALSE(includes[0].Angled);
    EXPECT_EQ(includes[0].Line, 1);
    EXPECT_EQ(includes[1].Target, "c");
    EXPECT_TRUE(includes[1].Angled);
    EXPECT_EQ(includes[1].Line, 3);
    EXPECT_EQ(includes[2].Target, "d/e.h");
    EXPECT_EQ(includes[2].Line, 6);
}

// The fixture tree plants one fault of each kind beside allowed includes.
TEST(IncludeRules, FindsEveryPlantedIncludeWithItsFileAndLine) {
    std::vector<std::string> found;
    // Text() gives file, line and reason in one string, so a single comparison covers all three.
    for (const auto& v : Rules().CheckTree(TW_LAYERING_FIXTURE)) found.push_back(v.Text());
    // The comparison is exact and ordered, by path and then by line, so a missed fault, an extra
    // report or a changed order all fail. A new fault in the fixture needs its entry at the sorted
    // place, and lines added above an old fault shift its number.
    const std::vector<std::string> expected = {
        "app/main.cpp:5: app/ may not include \"tests/support/Files.h\"",
        "common/texts/Bad.h:3: QtWidgets only in */ui/ and app/: common/ includes <QWidget>",
        "common/texts/Bad.h:4: common/ may not include \"service/Client.h\"",
        "core/package/Bad.cpp:2: core/ may not include \"engine/StatusTexts.h\"",
        "core/package/Bad.cpp:3: core/ may not include a Qt header: <QString>",
        "core/package/Bad.cpp:6: core/ may not include \"service/Spaced.h\"",
        "core/package/Bad.h:2: core/ may not include a Qt header: <qglobal.h>",
        "engine/Relative.cpp:2: engine/ may not include \"themes/Theme.h\"",
        "mainwindow/Presets.h:3: mainwindow/ may not include \"colors/ui/ColorsWindow.h\"",
        "mainwindow/Presets.h:5: mainwindow/ may not include \"engine/Stopwatch.h\"",
        "service/Bad.cpp:1: service/ may not include \"engine/ErrorMessages.h\"",
        "service/Bad.cpp:3: service/ may not include \"service/ui/Panel.h\"",
        "service/Bad.cpp:4: QtWidgets only in */ui/ and app/: service/ includes <QtWidgets/QLabel>",
        "themes/Theme.h:4: themes/ may not include \"engine/Stopwatch.h\"",
        "themes/Theme.h:5: themes/ may not include \"themes/ui/ThemeWindow.h\"",
        "themes/Theme.h:6: themes/ may not include \"colors/ColorMods.h\"",
        "themes/Theme.h:7: themes/ may not include \"engine/Inner/IHidden.h\"",
        "themes/ui/ThemeWindow.cpp:6: themes/ui/ may not include \"colors/ui/ColorsWindow.h\"",
        "themes/ui/ThemeWindow.cpp:7: themes/ui/ may not include \"tests/support/Files.h\"",
        "themes/ui/ThemeWindow.cpp:8: themes/ui/ may not include \"app/Shell.h\"",
    };
    EXPECT_EQ(found, expected);
}
