// Fuzz target: the incremental JPEG XL decoder on arbitrary bytes, then resampling (it renders upright itself).
#include "platform/image/testing/fuzz_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morv::image;
    auto decoded = decode_jxl(memory_reader({data, size}), JxlLimits{67108864, 268435456}, testing::fuzz_check);
    testing::fuzz_finish(std::move(decoded), Orientation::Upright);
    return 0;
}
