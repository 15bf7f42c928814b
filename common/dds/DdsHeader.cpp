#include "common/dds/DdsHeader.h"

#include <string>

#include "core/base/ByteReader.h"
#include "core/base/ThrowHelper.h"

namespace tw::dds {

DdsHeader ReadDdsHeader(std::span<const std::uint8_t> bytes) {
    VuVereZaz::ByteReader reader(bytes, "DDS header");
    if (reader.ReadU32() != kDdsMagic) VuVereZaz::ThrowHelper::ThrowInvalidData("Not a DDS file: the magic \"DDS \" is missing.");
    const std::uint32_t size = reader.ReadU32();
    if (size != kDdsHeaderSize)
        VuVereZaz::ThrowHelper::ThrowInvalidData("DDS header size is " + std::to_string(size) + ", expected 124.");

    DdsHeader header;
    reader.Skip(4);  // flags: writers disagree on them, the fields below decide
    header.Height = reader.ReadU32();
    header.Width = reader.ReadU32();
    reader.Skip(4 + 4 + 4 + 11 * 4);  // pitch, depth, mip count, reserved

    reader.Skip(4);  // pixel format size, not checked by common readers either
    header.PixelFormat.Flags = reader.ReadU32();
    header.PixelFormat.FourCc = reader.ReadU32();
    header.PixelFormat.RgbBitCount = reader.ReadU32();
    header.PixelFormat.RedMask = reader.ReadU32();
    header.PixelFormat.GreenMask = reader.ReadU32();
    header.PixelFormat.BlueMask = reader.ReadU32();
    header.PixelFormat.AlphaMask = reader.ReadU32();
    reader.Skip(4 * 5);  // caps 1 to 4, reserved

    if ((header.PixelFormat.Flags & kPfFourCc) != 0 && header.PixelFormat.FourCc == kFourCcDx10) {
        header.DxgiFormat = reader.ReadU32();
        reader.Skip(kDx10HeaderSize - 4);  // dimension, flags, array size: slice 0 comes first
    }
    header.DataOffset = reader.Position();
    return header;
}

}  // namespace tw::dds
