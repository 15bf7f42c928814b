// Game archives on disk for session and tree tests, from a BundleIndexBuilder:
// a package holding the index and bundles under "Bundles2", or the same as a
// standalone index with loose bundles.
//
//   twtest::BundleIndexBuilder b;
//   b.Add("Folders/a", "art/x.dds", twtest::Bytes("x"));
//   auto package = twtest::WritePackage(b, dir.Path(), *codec);   // dir/Content.ggpk
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/bundles/OodleCodec.h"
#include "tests/support/BundleIndexBuilder.h"

namespace twtest {

// How an archive sits on disk: a standalone index with loose bundles, or a
// package holding Bundles2.
enum class ArchiveForm { Loose, Package };
inline constexpr ArchiveForm kArchiveForms[] = {ArchiveForm::Package, ArchiveForm::Loose};
const char* FormName(ArchiveForm form);

// One static codec for the whole test process.
const std::shared_ptr<VuVereZaz::OodleCodec>& SharedCodec();

// folder/fileName: a package with the index, every bundle and one file
// outside Bundles2 ("Art/readme.txt"). Returns its path.
std::filesystem::path WritePackage(const BundleIndexBuilder& builder, const std::filesystem::path& folder,
                                   const VuVereZaz::OodleCodec& codec,
                                   const std::string& fileName = "Content.ggpk");

// The builder's archive in that form under folder (created first):
// folder/Content.ggpk or folder/Bundles2/_.index.bin. Returns its path.
std::filesystem::path WriteArchive(ArchiveForm form, const BundleIndexBuilder& builder,
                                   const std::filesystem::path& folder);

// Every file under folder (relative path) with its SHA-256 in hex, to prove
// nothing changed.
std::map<std::string, std::string> Fingerprint(const std::filesystem::path& folder);

}  // namespace twtest
