#include "core/patchserver/OriginalIndexCheck.h"

#include <string>

#include "core/index/BundleIndex.h"
#include "core/bundles/BundleSources.h"
#include "core/base/TwError.h"

namespace VuVereZaz {

void CheckOriginalIndexBytes(std::span<const std::uint8_t> indexBytes, std::shared_ptr<OodleCodec> codec) {
    if (!codec) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "codec");
    try {
        // The check reads no bundle; a resolver call would be a loader fault.
        const BundleResolver noBundles = [](const std::string& bundlePath, std::stop_token) -> std::vector<std::uint8_t> {
            Throw(ErrorKind::InvalidOperation, "The index check reads no bundle: " + bundlePath);
        };
        const auto index = BundleIndex::Load(indexBytes, codec, noBundles);
        for (const auto& bundle : index->Bundles()) ValidateBundleName(bundle.Path);
        if (index->FilesByHash().Empty()) Throw(ErrorKind::InvalidData, "The index lists no files.");
    } catch (const TwError& e) {
        // The reason travels as plain text: its own kind and phrases would make
        // the download look like damaged game files to the user messages.
        ThrowWithInner(ErrorKind::InvalidData, "Downloaded restore index payload does not load as a bundle index.",
                       std::make_shared<TwError>(ErrorKind::Generic, e.FullText()));
    }
}

}  // namespace VuVereZaz
