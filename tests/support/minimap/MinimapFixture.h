// Synthetic game scripts shaped like the ones the minimap generator edits,
// and a small in-memory archive holding them, one bundle per script so that
// tests can count the bundle loads.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/bundles/OodleCodec.h"
#include "core/index/BundleIndex.h"
#include "tests/support/BundleIndexBuilder.h"

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace twtest::minimap {

// The player character: a Positioned block and a client block.
QString CharacterScript();
// Object scripts with camera calls in each form the camera pass knows.
QString CameraScriptWithLineCalls();
QString CameraScriptWithQualifiedCalls();
// A script that names the camera only in a word, and one without any mention.
QString ScriptMentioningCameraOnly();
QString PlainMonsterScript();

// Custom marker targets.
QString TargetWithoutClient();
QString ClientWithoutConstruction();
QString MonsterWithLife();
// Polled Deepwater chests sharing "activated": one with Chest and
// Transitionable components, one with a bare MinimapIcon component.
QString PolledChestWithComponents();
QString ClamChestWithMinimapIcon();
QString DeepwaterChestBase();
QString BottledItemChest();
// The Deepwater interactable base holding an earlier version's statement.
QString DeepwaterInteractableBaseWithOldStatement(const QString& statement);
QString DelveChestBase();

std::vector<std::uint8_t> Utf8(const QString& text);
std::vector<std::uint8_t> Utf16Bom(const QString& text);
std::vector<std::uint8_t> Utf16NoBom(const QString& text);

struct FixtureFile {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

// The standard files: the character (UTF-8), camera scripts (.ot, .ao, one
// UTF-16 with a mark, one without), scripts without calls, a non-script.
std::vector<FixtureFile> StandardFiles();

// StandardFiles() plus the custom marker targets above, at their game paths.
std::vector<FixtureFile> MarkerTargetFiles(const QString& oldDeepwaterStatement = QString());

// MarkerTargetFiles() plus the two tables, the fixture the probe writes.
std::vector<FixtureFile> ProbeFixtureFiles();

// An index over files, each in a bundle of its own ("b0", "b1", …), read
// through memory; loads counts each bundle load by bundle path.
struct MemoryArchive {
    std::shared_ptr<VuVereZaz::OodleCodec> codec;
    std::unique_ptr<VuVereZaz::BundleIndex> index;
    std::shared_ptr<std::map<std::string, int>> loads;
};
MemoryArchive BuildMemoryArchive(const std::vector<FixtureFile>& files);

}  // namespace twtest::minimap
