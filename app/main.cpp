// Process entry. Only the codec self-test is wired up so far.
#include <cstdio>
#include <cstring>

#include "core/bundles/OodleCodec.h"
#include "core/base/TwError.h"

namespace {

int CheckOodle() {
    auto codec = VuVereZaz::OodleCodec::CreateStatic();
    try {
        const auto size = codec->GetCompressedBufferSizeNeeded(16);
        std::printf("Oodle static OK. bufferSize=%d\n", size);
    } catch (...) {
        codec->Dispose();
        throw;
    }
    codec->Dispose();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--check-oodle") == 0) return CheckOodle();
    return 0;
}
