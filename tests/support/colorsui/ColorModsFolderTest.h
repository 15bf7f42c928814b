// A colour-mods window test: one data folder for the test process (test
// processes run side by side), the shell's styles, and no colour-mods files
// left over from an earlier test.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <system_error>

#include "app/ui/App.h"
#include "colors/ui/ColorModsWindow.h"
#include "tests/support/app/ShellTestApp.h"

namespace twtest {

class ColorModsFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        static QTemporaryDir* folder = [] {
            auto* dir = new QTemporaryDir;
            qputenv("XDG_CONFIG_HOME", dir->path().toUtf8());
            return dir;
        }();
        ASSERT_EQ(tw::App::DataPath(), std::filesystem::path(folder->path().toStdString()) / "Tarnwick1");
        tw::test::Shell();
        std::error_code ignored;
        std::filesystem::remove_all(tw::ColorMods::ColorModsDirectoryPath(), ignored);
    }
};

}  // namespace twtest
