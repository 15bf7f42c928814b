#include "tests/support/ArchiveFixtures.h"

#include "tests/support/GgpkBuilder.h"

namespace twtest {

std::filesystem::path WritePackage(const BundleIndexBuilder& builder, const std::filesystem::path& folder,
                                   const VuVereZaz::OodleCodec& codec, const std::string& fileName) {
    GgpkBuilder package;
    package.AddFile("Art/readme.txt", std::string("not a bundle"));
    for (const auto& name : builder.BundleNames())
        package.AddFile("Bundles2/" + name + ".bundle.bin", builder.BundleBytes(name, codec));
    package.AddFile("Bundles2/_.index.bin", builder.IndexFile(codec));
    const auto path = folder / fileName;
    package.WriteTo(path);
    return path;
}

}  // namespace twtest
