/*
 * Turns one table of rows into small labelled pictures in the bytes of their own formats, writes
 * them to a folder, and later judges a decoded copy against the same table. A row is drawn into an
 * RGBA buffer, background and shape first and the label over them, and its extension then picks
 * the encoder; the jxl row skips the drawing and takes stored bytes. The pixel check finds its row
 * by the path's extension and compares one probe pixel with the row's background, so nothing drawn
 * may reach that pixel.
 */
#include "app/image_fixtures.hpp"
#include "app/image_fixture_jxl.hpp"
#include "base/check.hpp"
#include "platform/fs/fs.hpp"
#include "platform/image/image.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <span>
#include <string>

namespace morv {

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

enum class Shape { Diamonds, Chevron, Ring, Checkerboard, None };

struct FixtureRow {
    std::string_view extension;
    Rgb background;
    Rgb accent;
    std::string_view label;
    Shape shape;
};

// Row order is the order in which files are written and paths returned. The jxl row's accent and
// label are never drawn, but its background must agree with the stored codestream, or the pixel
// check rejects the decoded fixture.
constexpr std::array<FixtureRow, 5> FIXTURES = {{
    {"png", {25, 100, 103}, {54, 164, 151}, "PNG", Shape::Diamonds},
    {"jpg", {142, 65, 36}, {213, 112, 62}, "JPG", Shape::Chevron},
    {"webp", {42, 84, 139}, {83, 148, 212}, "WEBP", Shape::Ring},
    {"gif", {104, 79, 32}, {185, 140, 55}, "GIF", Shape::Checkerboard},
    {"jxl", {103, 61, 130}, {147, 93, 186}, "JXL", Shape::None},
}};

constexpr Rgb LABEL_COLOUR{250, 244, 227};
constexpr int DOT = 5;             // pixels a side of one lit dot
constexpr int ADVANCE = 6 * DOT;   // one character and its gap
// Keeps the label right of the probe pixel at x = 16 and clear of the shapes, which begin at x =
// 148: the longest label, WEBP, ends before 24 + 3 × 30 + 25 = 139.
constexpr int LABEL_X = 24;
constexpr int LABEL_Y = 35;
constexpr int JPEG_QUALITY = 94;

// 5 × 7 dots, one row per string, top to bottom.
struct Glyph {
    char letter;
    std::array<std::string_view, 7> rows;
};

// Holds just the letters of the four drawn labels; a label with another letter ends in `fatal`
// when it is drawn.
constexpr std::array<Glyph, 9> FONT = {{
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
}};

const Glyph& glyph(char letter) {
    for (const Glyph& g : FONT)
        if (g.letter == letter)
            return g;
    fatal("unknown fixture letter");
}

const FixtureRow* row_for(std::string_view extension) {
    for (const FixtureRow& row : FIXTURES)
        if (row.extension == extension)
            return &row;
    return nullptr;
}

bool covers(Shape shape, int x, int y) {
    const int dx = std::abs(x - 202), dy = std::abs(y - 52);
    switch (shape) {
    case Shape::Diamonds:
        // One large diamond in the middle and a smaller one on each side, centred at x = 162 and
        // 242. Their outer tips would reach 143 and 261, so the caller's x > 147 test and the
        // picture's edge cut them.
        return dx + dy < 35 || dy + std::abs(dx - 40) < 20;
    case Shape::Chevron:
        // The band moves away from the centre row by half of dx: at dx = 0 it covers dy from 0 to
        // 13, at dx = 43 (43 / 2 = 21) from 8 to 34.
        return dx <= 43 && std::abs(dy - dx / 2) < 14;
    case Shape::Ring:
        // Squared distances avoid a root. Along the centre row the ring runs from dx = 25 (625) to
        // dx = 39 (1521), since 40 gives 1600.
        return 620 < dx * dx + dy * dy && dx * dx + dy * dy <= 1599;
    case Shape::Checkerboard:
        // Tiles are counted from the picture's corner: in the top row x = 160 is in tile 8 and
        // takes the accent, x = 180 is in tile 9 and does not.
        return (y / 20 + x / 20) % 2 == 0;
    case Shape::None:
        return false;
    }
    return false;
}

void put(std::vector<std::uint8_t>& pixels, int x, int y, Rgb c) {
    std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * FIXTURE_WIDTH + static_cast<std::size_t>(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 255;
}

std::vector<std::uint8_t> draw(const FixtureRow& row) {
    std::vector<std::uint8_t> pixels(std::size_t{FIXTURE_WIDTH} * FIXTURE_HEIGHT * 4);
    for (int y = 0; y < static_cast<int>(FIXTURE_HEIGHT); ++y)
        for (int x = 0; x < static_cast<int>(FIXTURE_WIDTH); ++x)
            put(pixels, x, y, x > 147 && covers(row.shape, x, y) ? row.accent : row.background);
    for (std::size_t i = 0; i < row.label.size(); ++i) {
        const Glyph& g = glyph(row.label[i]);
        for (int dot_y = 0; dot_y < 7; ++dot_y)
            for (int dot_x = 0; dot_x < 5; ++dot_x) {
                if (g.rows[dot_y][dot_x] != '#')
                    continue;
                const int left = LABEL_X + static_cast<int>(i) * ADVANCE + dot_x * DOT;
                const int top = LABEL_Y + dot_y * DOT;
                // Rows need no bound, as the last dot ends at 35 + 7 × 5 = 70 of 104. Columns are
                // cut at the right edge, because `put` would carry a larger x into the next row.
                for (int y = top; y < top + DOT; ++y)
                    for (int x = left; x < left + DOT && x < static_cast<int>(FIXTURE_WIDTH); ++x)
                        put(pixels, x, y, LABEL_COLOUR);
            }
    }
    return pixels;
}

Result<std::vector<std::uint8_t>> encode(const FixtureRow& row) {
    if (row.extension == "jxl")
        return std::vector<std::uint8_t>(JXL_FIXTURE.begin(), JXL_FIXTURE.end());
    const std::vector<std::uint8_t> pixels = draw(row);
    const image::PixelView view(FIXTURE_WIDTH, FIXTURE_HEIGHT, pixels);
    if (row.extension == "jpg")
        return image::encode_jpeg(view, JPEG_QUALITY);
    if (row.extension == "png")
        return image::encode_png(view, {image::PngChannels::Rgb, 0});
    if (row.extension == "webp")
        return image::encode_webp_lossless(view);
    if (row.extension == "gif")
        return image::encode_gif(view);
    fatal("portable fixture format");
}

// The file over `path`, created or truncated. Fixtures are scratch files: nothing is flushed to
// the disk, which on a busy machine costs more than making all five.
Result<void> write_fixture_file(const std::filesystem::path& path, std::string_view bytes) {
    fs::File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file)
        return fail(path.string() + ": " + std::strerror(errno));
    if (auto written = fs::write_all(file, bytes); !written)
        return fail(path.string() + ": " + written.error().text);
    // `release` gives up the descriptor so that it is closed just once, here, where the result can
    // be looked at: a write error may surface only on closing. A file left incomplete by a failure
    // is not removed.
    if (::close(file.release()) != 0)
        return fail(path.string() + ": " + std::strerror(errno));
    return {};
}

}  // namespace

std::vector<std::uint8_t> draw_image_fixture(std::string_view extension) {
    const FixtureRow* row = row_for(extension);
    check(row != nullptr && row->shape != Shape::None, "portable fixture format");
    return draw(*row);
}

Result<std::vector<std::filesystem::path>> write_image_fixtures(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return fail(folder.string() + ": " + ec.message());
    std::vector<std::filesystem::path> written;
    // After a failure the files already written stay in the folder, though their paths are not
    // returned.
    for (const FixtureRow& row : FIXTURES) {
        auto bytes = encode(row);
        if (!bytes)
            return std::unexpected(bytes.error());
        const std::filesystem::path path = folder / ("fixture." + std::string(row.extension));
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        if (auto ok = write_fixture_file(path, text); !ok)
            return std::unexpected(ok.error());
        written.push_back(path);
    }
    return written;
}

bool fixture_pixel_matches(const std::filesystem::path& path, const DecodedImage& image) {
    const auto extension = image_extension(path);
    const FixtureRow* row = extension ? row_for(*extension) : nullptr;
    // The buffer's size is tested before the probe is indexed, whose first byte is (16 × 256 + 16)
    // × 4 = 16,448.
    if (row == nullptr || image.width != FIXTURE_WIDTH || image.height != FIXTURE_HEIGHT ||
        image.pixels.size() != std::size_t{FIXTURE_WIDTH} * FIXTURE_HEIGHT * 4)
        return false;
    const std::uint8_t* p = &image.pixels[(std::size_t{FIXTURE_PROBE_Y} * FIXTURE_WIDTH + FIXTURE_PROBE_X) * 4];
    auto near = [](std::uint8_t got, std::uint8_t want) { return std::abs(int{got} - int{want}) <= 4; };
    return near(p[0], row->background.r) && near(p[1], row->background.g) && near(p[2], row->background.b) &&
           p[3] > 250;
}

}  // namespace morv
