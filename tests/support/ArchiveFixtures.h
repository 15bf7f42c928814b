// Game archives on disk for session and tree tests, from a BundleIndexBuilder:
// a package holding the index and bundles under "Bundles2", or the same as a
// standalone index with loose bundles.
//
//   twtest::BundleIndexBuilder b;
//   b.Add("Folders/a", "art/x.dds", twtest::Bytes("x"));
//   auto package = twtest::WritePackage(b, dir.Path(), *codec);   // dir/Content.ggpk
#pragma once

#include <filesystem>
#include <string>

#include "core/bundles/OodleCodec.h"
#include "tests/support/BundleIndexBuilder.h"

namespace twtest {

// folder/fileName: a package with the index, every bundle and one file
// outside Bundles2 ("Art/readme.txt"). Returns its path.
std::filesystem::path WritePackage(const BundleIndexBuilder& builder, const std::filesystem::path& folder,
                                   const VuVereZaz::OodleCodec& codec,
                                   const std::string& fileName = "Content.ggpk");

}  // namespace twtest
