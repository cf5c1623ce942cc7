// morv-heic: the editor's HEIC and HEIF converter, run as a child process under limits so that a
// hostile file can at worst end this process, never the editor. It answers two requests:
//
//   morv-heic -g pixelWidth -g pixelHeight -g orientation IN
//       prints IN and then one line "  KEY: VALUE" per key asked, in the order asked; the size is
//       the upright one and orientation is always 1, since the pixels come out upright;
//   morv-heic [-Z N] -s format png IN --out OUT
//       writes the upright image as an RGBA PNG, shrunk with a triangle filter so that its
//       longer side is N when N is smaller.
//
// Exit status 0 on success, 1 with a line on standard error otherwise, 2 for a bad command line.
#include "platform/fs/fs.hpp"
#include "platform/heif/heif.hpp"
#include "platform/image/image.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace morv;

// The editor decodes nothing larger; the converter refuses it before decoding.
constexpr std::uint64_t MAX_PIXELS = 33'554'432;

int usage() {
    std::fputs("usage: morv-heic -g KEY [-g KEY ...] IN | morv-heic [-Z N] -s format png IN --out OUT\n", stderr);
    return 2;
}

int failed(const std::string& text) {
    std::fprintf(stderr, "morv-heic: %s\n", text.c_str());
    return 1;
}

std::optional<std::uint32_t> parse_side(std::string_view text) {
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value == 0 || value > heif::MAX_HEIF_SIDE)
        return std::nullopt;
    return value;
}

int query(const std::vector<std::string_view>& keys, const char* input) {
    auto size = heif::read_size(input);
    if (!size)
        return failed(size.error().text);
    std::string out = std::string(input) + "\n";
    for (std::string_view key : keys) {
        std::uint32_t value = 1;
        if (key == "pixelWidth")
            value = size->width;
        else if (key == "pixelHeight")
            value = size->height;
        out += "  " + std::string(key) + ": " + std::to_string(value) + "\n";
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0 ? 0 : 1;
}

int convert(std::optional<std::uint32_t> side, const char* input, const char* output) {
    auto decoded = heif::decode(input, MAX_PIXELS);
    if (!decoded)
        return failed(decoded.error().text);
    image::Bitmap picture = std::move(*decoded);
    const std::uint32_t longer = std::max(picture.width, picture.height);
    if (side && *side < longer) {
        auto scaled = [&](std::uint32_t length) {
            const std::uint64_t n = (std::uint64_t{length} * *side + longer / 2) / longer;
            return static_cast<std::uint32_t>(std::max<std::uint64_t>(n, 1));
        };
        const std::uint32_t w = scaled(picture.width), h = scaled(picture.height);
        picture.pixels = image::resample(picture.pixels, picture.width, picture.height, w, h);
        picture.width = w;
        picture.height = h;
    }
    auto png = image::encode_png(picture);
    if (!png)
        return failed(png.error().text);
    fs::File file(::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file)
        return failed(std::string(output) + ": cannot create the file");
    auto written = fs::write_all(file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    if (!written)
        return failed(written.error().text);
    return ::close(file.release()) == 0 ? 0 : failed(std::string(output) + ": cannot write the file");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "-g") {
        std::vector<std::string_view> keys;
        std::size_t i = 0;
        for (; i + 1 < args.size() && args[i] == "-g"; i += 2) {
            if (args[i + 1] != "pixelWidth" && args[i + 1] != "pixelHeight" && args[i + 1] != "orientation")
                return usage();
            keys.push_back(args[i + 1]);
        }
        if (i + 1 != args.size())
            return usage();
        return query(keys, argv[1 + i]);
    }
    std::optional<std::uint32_t> side;
    std::size_t i = 0;
    if (args.size() >= 2 && args[0] == "-Z") {
        side = parse_side(args[1]);
        if (!side)
            return usage();
        i = 2;
    }
    if (args.size() != i + 6 || args[i] != "-s" || args[i + 1] != "format" || args[i + 2] != "png" ||
        args[i + 4] != "--out")
        return usage();
    return convert(side, argv[1 + i + 3], argv[1 + i + 5]);
}
