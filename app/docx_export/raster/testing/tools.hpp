// Test support for the raster pictures: Debian's poppler and ImageMagick tools run on pictures
// and PDF files (run as programs, no shell), in a scratch folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/testing/pdf_testing.hpp"

namespace morv::raster_testing {

using pdf::testing::read_bytes;
using pdf::testing::run_tool;
using pdf::testing::ScratchFolder;
using pdf::testing::write_bytes;

inline std::string_view as_chars(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A pixel box of a rendered page.
struct PixelBox {
    std::int64_t x = 0, y = 0, width = 0, height = 0;
};

// The arguments of `pdftoppm -r 192 -png` for the first page of `pdf`, cut to `box`, written
// to `prefix`.png.
inline std::vector<std::string> pdftoppm_args(const std::string& pdf, const PixelBox& box, const std::string& prefix) {
    return {"/usr/bin/pdftoppm", "-r", "192", "-png", "-singlefile", "-x", std::to_string(box.x),
            "-y", std::to_string(box.y), "-W", std::to_string(box.width), "-H", std::to_string(box.height),
            pdf, prefix};
}

// The PNG pdftoppm makes of the PDF file's first page at 192 per inch, cut to `box`; nothing
// when it fails.
inline std::optional<std::string> pdftoppm_png(const ScratchFolder& folder, std::string_view pdf, const PixelBox& box) {
    const std::string path = (folder / "peer.pdf").string(), prefix = (folder / "peer").string();
    write_bytes(path, pdf);
    if (run_tool(folder, pdftoppm_args(path, box, prefix)).status != 0)
        return std::nullopt;
    return read_bytes(prefix + ".png");
}

// ImageMagick's mean absolute error of two images of one size, normalised to 0..1; nothing
// when it cannot tell (compare exits 0 for equal images, 1 for different ones).
inline std::optional<double> mean_absolute_error(const ScratchFolder& folder, std::string_view a, std::string_view b) {
    const std::string pa = (folder / "a.png").string(), pb = (folder / "b.png").string();
    write_bytes(pa, a);
    write_bytes(pb, b);
    const auto r = run_tool(folder, {"/usr/bin/compare", "-metric", "MAE", pa, pb, "null:"});
    const auto open = r.err.find('(');
    if ((r.status != 0 && r.status != 1) || open == std::string::npos)
        return std::nullopt;
    return std::strtod(r.err.c_str() + open + 1, nullptr);
}

}  // namespace morv::raster_testing
