// libFuzzer target: the two pictures of the Word export on any bytes. The first byte picks a
// chart (the next line is the info string, the rest the body) or a formula (display flag and
// size from the first byte, the rest TeX). Nothing crashes; a picture is a PNG whose pixel size
// is twice its view size rounded up, within the canvas cap.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/docx_export/raster/raster.hpp"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "raster_pictures_fuzz: %s\n", what);
    std::abort();
}

const morv::SharedFonts& fonts() {
    static const morv::SharedFonts shared;
    return shared;
}

std::uint32_t be32(const std::vector<std::uint8_t>& png, std::size_t at) {
    return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 |
           png[at + 3];
}

void check(const std::optional<morv::RasterPicture>& picture) {
    if (!picture)
        return;
    const auto& png = picture->png;
    if (png.size() < 33 || png[1] != 'P' || png[2] != 'N' || png[3] != 'G')
        broken("a picture that is not a PNG");
    const std::uint32_t w = be32(png, 16), h = be32(png, 20);
    if (w != std::uint32_t(std::ceil(picture->width * 2)) || h != std::uint32_t(std::ceil(picture->height * 2)))
        broken("a PNG whose size is not twice the picture's");
    if (std::uint64_t(w) * h > morv::MAX_RASTER_PIXELS || png[24] != 8 || png[25] != 2)
        broken("a PNG past the cap or not 8-bit RGB");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        const std::size_t lf = input.find('\n');
        const std::string_view info = lf == std::string_view::npos ? input : input.substr(0, lf);
        const std::string_view body = lf == std::string_view::npos ? std::string_view{} : input.substr(lf + 1);
        morv::ChartRasterOptions options;
        options.letter = data[0] & 2;
        options.text_scale = 0.5f + float(data[0] >> 2) / 32;
        check(morv::render_chart_png(info, body, fonts(), options));
    } else {
        check(morv::docx_raster_image(input, data[0] & 2, 4 + float(data[0] >> 2)));
    }
    return 0;
}
