// The memory a JPEG XL decode may take: images whose decode would pass the decoder's memory
// limit are refused from their header, and what is decoded peaks under the limit. Each decode
// runs in a forked child, so that the peak resident size getrusage reports is the decode's.
#include "app/images.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/image/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/resource.h>

#include <random>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using image::testing::quoted;
using image::testing::run;
using image::testing::write_file;

// What a decode in a child gave: its error text or "WxH", and how far the peak resident size rose
// above the one the child started with.
struct Peak {
    std::string outcome;
    std::size_t rise_bytes = 0;
};

std::size_t peak_resident_bytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

Peak decode_in_child(const stdfs::path& path) {
    fs::ChildResult child = fs::run_in_child(
        [&](const auto& report) {
            const std::size_t before = peak_resident_bytes();
            auto file = open_image_file(path);
            if (!file) {
                report(fmt::format("0 {}", file.error().text));
                return 0;
            }
            std::string outcome;
            try {
                auto image = decode_image_file(std::move(*file), "jxl", MAX_DECODE_PIXELS, DISPLAY_MAX_SIDE, {});
                outcome = image ? fmt::format("{}x{}", image->width, image->height) : image.error().text;
            } catch (const std::bad_alloc&) {
                outcome = "threw bad_alloc";
            }
            report(fmt::format("{} {}", peak_resident_bytes() - before, outcome));
            return 0;
        },
        120);
    EXPECT_EQ(child.status, 0);
    Peak peak;
    const std::size_t space = child.output.find(' ');
    if (space == std::string::npos)
        return peak;
    peak.rise_bytes = std::stoull(child.output.substr(0, space));
    peak.outcome = child.output.substr(space + 1);
    return peak;
}

// A binary PPM (or PGM for grey) of a photograph-like picture, or of one colour.
std::string netpbm(std::uint32_t width, std::uint32_t height, bool grey, bool noise) {
    const std::size_t channels = grey ? 1 : 3;
    std::string out = fmt::format("{}\n{} {}\n255\n", grey ? "P5" : "P6", width, height);
    const std::size_t head = out.size();
    out.resize(head + std::size_t{width} * height * channels, '\x66');
    if (noise) {
        std::minstd_rand random(7);
        for (std::size_t i = head; i < out.size(); ++i)
            out[i] = static_cast<char>(random() & 0xff);
    }
    return out;
}

// Writes the picture as a Netpbm file and encodes it with cjxl; the big source goes at once.
bool make_jxl(const stdfs::path& dir, const stdfs::path& jxl, std::uint32_t width, std::uint32_t height, bool noise,
              bool alpha, const char* options) {
    const stdfs::path source = dir / (alpha ? "source.pam" : "source.ppm");
    if (alpha) {
        image::Bitmap b{width, height, {}};
        b.pixels.assign(std::size_t{width} * height * 4, 0x66);
        std::minstd_rand random(7);
        for (std::size_t i = 0; i < b.pixels.size(); ++i)
            b.pixels[i] = i % 4 == 3 ? static_cast<std::uint8_t>(i / 4 % 200)
                                     : static_cast<std::uint8_t>(noise ? random() & 0xff : 0x66);
        write_file(source, image::testing::write_pam(b));
    } else {
        write_file(source, netpbm(width, height, false, noise));
    }
    const bool made =
        run(fmt::format("cjxl --quiet {} {} {} 2>/dev/null", options, quoted(source), quoted(jxl))).has_value();
    stdfs::remove(source);
    return made;
}

TEST(ImageDecodingJxl, PeakMemoryStaysUnderTheDecodersLimit) {
    fs::ScratchFolder dir;
    // Two frames, which libjxl keeps whole; ImageMagick makes the GIF cjxl reads.
    ASSERT_TRUE(run(fmt::format("/usr/bin/convert -size 2048x2048 xc:red xc:blue -loop 0 {}",
                                quoted(dir / "frames.gif"))));
    ASSERT_TRUE(run(fmt::format("cjxl --quiet -d 1 -e 3 {} {} 2>/dev/null", quoted(dir / "frames.gif"),
                                quoted(dir / "animated.jxl"))));
    const char* refused = "JPEG XL image exceeds the decoder's memory limit";
    struct Case {
        const char* name;
        std::uint32_t width, height;
        bool noise, alpha;
        const char* options;
        const char* outcome;
    } cases[] = {
        // At the pixel limit, a few kilobytes each: they render group by group.
        {"lossless", 16384, 2048, false, false, "-d 0 -e 1", "2048x256"},
        {"lossy", 16384, 2048, false, false, "-d 1 -e 1", "2048x256"},
        // Lossy with alpha holds whole frames of floats: refused from the header at this size,
        // decoded at a smaller one.
        {"lossy with alpha", 4096, 4096, false, true, "-d 1 -e 3", refused},
        {"small lossy with alpha", 1024, 1024, true, true, "-d 1 -e 3", "1024x1024"},
        {"animated", 0, 0, false, false, "", refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stdfs::path jxl = dir / "animated.jxl";
        if (c.width > 0) {
            jxl = dir / "image.jxl";
            ASSERT_TRUE(make_jxl(dir.path(), jxl, c.width, c.height, c.noise, c.alpha, c.options));
        }
        const Peak peak = decode_in_child(jxl);
        EXPECT_EQ(peak.outcome, c.outcome);
        EXPECT_LT(peak.rise_bytes, DECODER_MEMORY_LIMIT)
            << fmt::format("{} bytes of JPEG XL peaked {:.1f} MiB above the start", stdfs::file_size(jxl),
                           peak.rise_bytes / 1048576.0);
        fmt::print("{}: {} bytes, {}, peak {:.1f} MiB above the start\n", c.name, stdfs::file_size(jxl), peak.outcome,
                   peak.rise_bytes / 1048576.0);
    }
}

}  // namespace
}  // namespace morv
