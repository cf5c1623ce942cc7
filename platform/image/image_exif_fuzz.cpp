// Fuzz target: the EXIF orientation reader on arbitrary bytes, with and without the prefix.
#include "platform/image/image.hpp"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morv::image;
    const Orientation bare = read_exif_orientation({data, size});
    std::vector<std::uint8_t> prefixed = {'E', 'x', 'i', 'f', 0, 0};
    prefixed.insert(prefixed.end(), data, data + size);
    const Orientation with_prefix = read_exif_orientation(prefixed);
    const auto value = static_cast<int>(bare);
    if (value < 1 || value > 8)
        std::abort();
    // A block that does not start with the prefix reads the same behind it.
    if (!(size >= 6 && data[0] == 'E' && data[1] == 'x' && data[2] == 'i' && data[3] == 'f' && data[4] == 0 &&
          data[5] == 0) &&
        with_prefix != bare)
        std::abort();
    return 0;
}
