// Fuzz target: the GIF decoder on arbitrary bytes, then orientation and resampling.
#include "platform/image/testing/fuzz_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    morv::image::testing::fuzz_still(morv::image::Codec::Gif, data, size);
    return 0;
}
