/*
 * Makes synthetic pictures, runs external commands, and converts between RGBA Bitmaps and file
 * bytes so that results can be compared. A typical path writes a picture with write_pam and
 * write_file, has run start a converter on a quoted path, and parses its output with read_netpbm
 * for max_difference. The PNG helpers take a file apart into chunks and put it together again with
 * fresh lengths and CRCs, while cmyk_jxl drives libjxl directly. Bitmaps here hold four bytes per
 * pixel, row after row without padding.
 */
#include "platform/image/testing/fixtures.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include <jxl/encode.h>
#include <sys/wait.h>

namespace morv::image::testing {

// Output counts only if the shell exits normally with status 0; a signal or any other status
// discards what was read. A successful command that prints nothing gives an empty string, not
// nullopt.
std::optional<std::string> run(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string out;
    std::array<char, 65536> chunk;
    // Reads to the end of the output before pclose, which waits for the child; closing early could
    // cut off a command that is still writing.
    for (;;) {
        std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe);
        if (n == 0)
            break;
        out.append(chunk.data(), n);
    }
    int status = ::pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

// Single quotes make the shell take every character literally except the quote itself, which is
// written by closing the string, adding an escaped quote and reopening: it's becomes 'it'\''s'.
std::string quoted(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

Bitmap test_photo(std::uint32_t width, std::uint32_t height) {
    Bitmap b = test_pattern(width, height, false);
    // The fixed seed gives the same noise on every run. Each colour byte moves by -8 to 8 (a
    // remainder of 0 to 16, less 8) and is clamped, so 3 - 8 becomes 0; alpha stays 255.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < b.pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            b.pixels[i + c] = static_cast<std::uint8_t>(std::clamp(int(b.pixels[i + c]) + int(random() % 17) - 8, 0, 255));
    return b;
}

Bitmap test_pattern(std::uint32_t width, std::uint32_t height, bool alpha) {
    Bitmap image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixels.data() + (std::size_t{y} * width + x) * 4;
            // The last column reaches 255 because the divisor is width - 1: with width 256, red
            // equals x. The max with 1 keeps a one-pixel side from dividing by zero.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1u, width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1u, height - 1));
            p[2] = static_cast<std::uint8_t>(x < width / 2 ? 40 : 200);
            // a dark block in the top-left quarter marks where the picture starts
            if (x < width / 4 && y < height / 3) {
                p[0] /= 4;
                p[1] /= 4;
                p[2] = 20;
            }
            // Alpha falls along the diagonal from 255 at the top left to 55 at the bottom right
            // (255 - 200), so no pixel is fully transparent and its colour always counts in
            // max_difference.
            p[3] = alpha ? static_cast<std::uint8_t>(255 - (x + y) * 200 / std::max(1u, width + height - 2)) : 255;
        }
    }
    return image;
}

namespace {

// The next whitespace-separated token of a Netpbm header, skipping comments.
std::string_view token(std::string_view& in) {
    // Loops because a comment may be followed by more blanks or another comment; the newline that
    // ends a comment is removed by the next round.
    for (;;) {
        while (!in.empty() && (in[0] == ' ' || in[0] == '\n' || in[0] == '\r' || in[0] == '\t'))
            in.remove_prefix(1);
        if (!in.empty() && in[0] == '#') {
            while (!in.empty() && in[0] != '\n')
                in.remove_prefix(1);
            continue;
        }
        break;
    }
    // The whitespace after the token stays in the input. read_netpbm relies on this to remove
    // exactly one byte before the samples, whose own first bytes may look like whitespace.
    std::size_t n = 0;
    while (n < in.size() && in[n] != ' ' && in[n] != '\n' && in[n] != '\r' && in[n] != '\t')
        ++n;
    std::string_view t = in.substr(0, n);
    in.remove_prefix(n);
    return t;
}

// An empty token gives 0, which read_netpbm then rejects as a width, height, depth or maxval.
std::uint32_t number(std::string_view t) {
    std::uint32_t v = 0;
    for (char c : t)
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    return v;
}

}  // namespace

std::optional<Bitmap> read_netpbm(std::string_view in) {
    std::string_view magic = token(in);
    std::uint32_t width = 0, height = 0, depth = 0, maxval = 0;
    std::string tupltype;
    if (magic == "P5" || magic == "P6") {
        // Each call to token consumes input, so these statements must keep the header's order:
        // width, height, maxval.
        width = number(token(in));
        height = number(token(in));
        maxval = number(token(in));
        depth = magic == "P5" ? 1 : 3;
    } else if (magic == "P7") {
        // P7 fields are key and value pairs in any order. An unknown key is dropped together with
        // its value, and input that ends before ENDHDR fails through the empty key.
        for (;;) {
            std::string_view key = token(in);
            if (key.empty())
                return std::nullopt;
            if (key == "ENDHDR")
                break;
            std::string_view value = token(in);
            if (key == "WIDTH")
                width = number(value);
            else if (key == "HEIGHT")
                height = number(value);
            else if (key == "DEPTH")
                depth = number(value);
            else if (key == "MAXVAL")
                maxval = number(value);
            else if (key == "TUPLTYPE")
                tupltype = value;
        }
    } else {
        return std::nullopt;
    }
    if (in.empty())
        return std::nullopt;
    in.remove_prefix(1);  // the single whitespace before the samples
    // A maxval above 255 means two bytes per sample, so a 2 × 2 RGB image with maxval 65535 needs
    // 2 * 2 * 3 * 2 = 24 bytes.
    const std::size_t bytes_per = maxval > 255 ? 2 : 1;
    const std::size_t need = std::size_t{width} * height * depth * bytes_per;
    // Checked before any pixel is allocated or read, since sample does no bounds check of its own.
    // Bytes beyond the needed ones are ignored.
    if (width == 0 || height == 0 || depth < 1 || depth > 4 || maxval == 0 || in.size() < need)
        return std::nullopt;
    Bitmap image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t{width} * height * 4);
    auto sample = [&](std::size_t i) -> std::uint8_t {
        // Two-byte samples are big-endian. The casts through uint8_t keep bytes from 0x80 up from
        // being sign-extended where char is signed.
        std::uint32_t v = bytes_per == 2 ? (std::uint32_t(std::uint8_t(in[i * 2])) << 8 | std::uint8_t(in[i * 2 + 1]))
                                         : std::uint8_t(in[i]);
        // Scales to 0..255, rounding to nearest: with maxval 65535, 32768 gives (8355840 + 32767)
        // / 65535 = 128.
        return static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
    };
    for (std::size_t p = 0; p < std::size_t{width} * height; ++p) {
        std::uint8_t* o = image.pixels.data() + p * 4;
        const std::size_t s = p * depth;
        // One or two samples are grey, copied to all three colours, with the second as alpha;
        // three or four are RGB with optional alpha. Without an alpha sample the pixel is opaque.
        if (depth <= 2) {
            o[0] = o[1] = o[2] = sample(s);
            o[3] = depth == 2 ? sample(s + 1) : 255;
        } else {
            o[0] = sample(s);
            o[1] = sample(s + 1);
            o[2] = sample(s + 2);
            o[3] = depth == 4 ? sample(s + 3) : 255;
        }
    }
    return image;
}

// The header ends in exactly one newline, after which the pixels follow unchanged; read_netpbm
// gives the same bitmap back, as maxval 255 leaves samples as they are.
std::string write_pam(const Bitmap& image) {
    std::string out = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " + std::to_string(image.height) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    out.append(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
    return out;
}

std::optional<int> max_difference(const Bitmap& a, const Bitmap& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return std::nullopt;
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
        // Colour under zero alpha is invisible, so only alpha is compared there: (10, 20, 30, 0)
        // against (200, 0, 0, 0) gives 0, but with alpha 1 in the second it gives 190.
        const bool clear = a.pixels[i + 3] == 0 && b.pixels[i + 3] == 0;
        for (std::size_t c = clear ? 3 : 0; c < 4; ++c)
            worst = std::max(worst, std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])));
    }
    return worst;
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    // Iterating as unsigned char keeps high bytes from being sign-extended into the upper bits of
    // the register.
    for (unsigned char c : bytes) {
        crc ^= c;
        // One bit per step, lowest first: 0 - (crc & 1) is all ones when the low bit is set and
        // zero otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

namespace {

// Most significant byte first, as PNG stores integers: 13 becomes 0, 0, 0, 13. The braced list
// keeps zero bytes, so the result always has four characters.
std::string be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}

}  // namespace

// The length counts the data alone, while the CRC covers type and data. Empty data therefore gives
// a 12-byte chunk with length 0.
std::string png_chunk(std::string_view type, std::string_view data) {
    std::string body = std::string(type) + std::string(data);
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc32(body));
}

std::optional<std::vector<std::pair<std::string, std::string>>> png_chunks(std::string_view png) {
    if (png.size() < 8 || png.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8))
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> chunks;
    std::size_t at = 8;
    // Twelve bytes are the fixed part of a chunk: length, type and CRC. An IHDR at offset 8 with
    // 13 data bytes moves the position to 8 + 12 + 13 = 33. The stored CRC is stepped over, not
    // compared.
    while (at + 12 <= png.size()) {
        auto u = [&](std::size_t i) { return std::uint32_t(std::uint8_t(png[i])); };
        std::uint32_t length = u(at) << 24 | u(at + 1) << 16 | u(at + 2) << 8 | u(at + 3);
        if (at + 12 + length > png.size())
            return std::nullopt;
        chunks.emplace_back(std::string(png.substr(at + 4, 4)), std::string(png.substr(at + 8, length)));
        at += 12 + length;
    }
    return chunks;
}

// Lengths and CRCs are computed anew, so a caller can edit, drop or reorder the pairs from
// png_chunks and still get consistent chunks.
std::string png_from_chunks(const std::vector<std::pair<std::string, std::string>>& chunks) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    for (const auto& [type, data] : chunks)
        out += png_chunk(type, data);
    return out;
}

std::optional<std::string> cmyk_jxl(std::uint32_t width, std::uint32_t height) {
    JxlEncoder* encoder = JxlEncoderCreate(nullptr);
    if (encoder == nullptr)
        return std::nullopt;
    std::optional<std::string> out;
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = width;
    info.ysize = height;
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.num_extra_channels = 1;
    // Lossless coding needs the original profile; without this libjxl would convert to its own
    // colour space.
    info.uses_original_profile = JXL_TRUE;
    JxlExtraChannelInfo black;
    JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_BLACK, &black);
    black.bits_per_sample = 8;
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    const JxlPixelFormat rgb{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const JxlPixelFormat one{1, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    std::vector<std::uint8_t> cmy(std::size_t{width} * height * 3, 60);
    std::vector<std::uint8_t> k(std::size_t{width} * height, 30);
    JxlEncoderFrameSettings* settings = nullptr;
    // The calls run in this order and stop at the first failure, which leaves the result empty and
    // still reaches the destroy call. The black plane is supplied separately from the interleaved
    // colours, before the input is closed.
    if (JxlEncoderSetBasicInfo(encoder, &info) == JXL_ENC_SUCCESS &&
        JxlEncoderSetExtraChannelInfo(encoder, 0, &black) == JXL_ENC_SUCCESS &&
        JxlEncoderSetColorEncoding(encoder, &colour) == JXL_ENC_SUCCESS &&
        (settings = JxlEncoderFrameSettingsCreate(encoder, nullptr)) != nullptr &&
        JxlEncoderSetFrameLossless(settings, JXL_TRUE) == JXL_ENC_SUCCESS &&
        JxlEncoderAddImageFrame(settings, &rgb, cmy.data(), cmy.size()) == JXL_ENC_SUCCESS &&
        JxlEncoderSetExtraChannelBuffer(settings, &one, k.data(), k.size(), 0) == JXL_ENC_SUCCESS) {
        // Tells the encoder that no more frames follow, so that the output loop can finish the
        // file.
        JxlEncoderCloseInput(encoder);
        std::string bytes(4096, '\0');
        std::size_t used = 0;
        for (;;) {
            // Recomputed each round because resize may move the buffer. If all 4096 bytes are
            // used, it grows to 8192 and writing resumes at offset 4096.
            auto* next = reinterpret_cast<std::uint8_t*>(bytes.data() + used);
            std::size_t avail = bytes.size() - used;
            JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &avail);
            used = bytes.size() - avail;
            if (status == JXL_ENC_NEED_MORE_OUTPUT) {
                bytes.resize(bytes.size() * 2);
                continue;
            }
            if (status == JXL_ENC_SUCCESS) {
                bytes.resize(used);
                out = std::move(bytes);
            }
            break;
        }
    }
    // Also frees the frame settings, which belong to the encoder.
    JxlEncoderDestroy(encoder);
    return out;
}

// A path that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces existing contents; the stream closes on return, so a later command can open the path.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace morv::image::testing
