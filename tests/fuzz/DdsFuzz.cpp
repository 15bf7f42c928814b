// The DDS decoder from arbitrary bytes: it either gives an image whose pixel
// buffer matches its size, or fails with a TwError.
#include <cstdint>
#include <cstdlib>

#include "common/dds/DdsDecoder.h"
#include "core/base/TwError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const tw::dds::DdsImage image = tw::dds::DecodeDds({data, size});
        const std::size_t bytesPerPixel = image.Layout == tw::dds::DdsPixelLayout::Rgb24 ? 3 : 4;
        if (image.Stride != image.Width * bytesPerPixel || image.Pixels.size() != image.Stride * image.Height)
            std::abort();
    } catch (const VuVereZaz::TwError&) {
    }
    return 0;
}
