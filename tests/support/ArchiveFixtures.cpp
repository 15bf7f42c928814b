/*
 * Puts a builder's index and bundles on disk in either layout and hashes folders so that their
 * contents can be compared. WriteArchive creates the folder, takes the shared codec and passes
 * both to WritePackage or to the builder's loose writer. A direct call to WritePackage brings its
 * own codec and needs a folder that already exists. Fingerprint works on any folder, and two of
 * its maps are equal when the same relative paths hold the same bytes.
 */
#include "tests/support/ArchiveFixtures.h"

#include "core/base/Digest.h"
#include "tests/support/Files.h"
#include "tests/support/GgpkBuilder.h"

namespace twtest {

const std::shared_ptr<VuVereZaz::OodleCodec>& SharedCodec() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid between tests.
    static const auto codec = VuVereZaz::OodleCodec::CreateStatic();
    return codec;
}

const char* FormName(ArchiveForm form) { return form == ArchiveForm::Loose ? "Loose" : "Package"; }

std::filesystem::path WritePackage(const BundleIndexBuilder& builder, const std::filesystem::path& folder,
                                   const VuVereZaz::OodleCodec& codec, const std::string& fileName) {
    GgpkBuilder package;
    package.AddFile("Art/readme.txt", std::string("not a bundle"));
    // A bundle named "Folders/a" is stored as "Bundles2/Folders/a.bundle.bin".
    for (const auto& name : builder.BundleNames())
        package.AddFile("Bundles2/" + name + ".bundle.bin", builder.BundleBytes(name, codec));
    package.AddFile("Bundles2/_.index.bin", builder.IndexFile(codec));
    const auto path = folder / fileName;
    package.WriteTo(path);
    return path;
}

std::filesystem::path WriteArchive(ArchiveForm form, const BundleIndexBuilder& builder,
                                   const std::filesystem::path& folder) {
    // Creates missing parents too and accepts a folder that is already there.
    std::filesystem::create_directories(folder);
    const auto& codec = SharedCodec();
    return form == ArchiveForm::Package ? WritePackage(builder, folder, *codec) : builder.WriteLoose(folder, *codec);
}

std::map<std::string, std::string> Fingerprint(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The iterator also yields directories, which have no contents to hash, so an added empty
        // folder does not show in the result.
        if (!entry.is_regular_file()) continue;
        // Keys are relative to the folder, so copies under different roots compare equal. Only
        // paths and contents count, not file times.
        out[fs::relative(entry.path(), folder).string()] = VuVereZaz::ToHex(VuVereZaz::Sha256(ReadFile(entry.path())));
    }
    return out;
}

}  // namespace twtest
