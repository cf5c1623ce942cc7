// The offscreen target and its readback, and PNG files through the image encoder.
#include "platform/gpu/offscreen.hpp"
#include "platform/gpu/detail/populate.hpp"
#include "platform/fs/fs.hpp"
#include "platform/image/image.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace morv::gpu {

// Pairs a texture to draw into with a CPU-readable buffer, and turns the result into tightly
// packed pixels or a PNG file. The order is to create a target, draw, record copy_to_readback in
// the same or a later encoder, submit, and then call read_pixels. The row pitch stored in the
// target ties these steps together: it sizes the buffer, spaces the rows in the copy and tells
// read_pixels where each row begins.
std::uint32_t readback_row_pitch(std::uint32_t width) {
    std::uint64_t row = std::uint64_t{width} * 4;
    // Rounds up to a multiple of 256: a width of 100 has rows of 400 bytes and a pitch of 512,
    // while a width of 64 has exactly 256 and stays there.
    return static_cast<std::uint32_t>((row + 255) / 256 * 256);
}

Result<OffscreenTarget> create_offscreen_target(GpuDevice& device, std::uint32_t width, std::uint32_t height,
                                                GpuFormat format) {
    // The pitch and read_pixels both count 4 bytes per pixel.
    if (texel_bytes(format) != 4 || format == GpuFormat::Rg32Uint)
        return fail("could not create the offscreen target: it is an 8-bit RGBA format");
    // Keeps a row within 2^30 bytes, so the rounded pitch fits its 32 bits.
    if (width > (1u << 30) / 4)
        return fail("could not create the offscreen target: too wide");
    auto texture = device.create_texture("offscreen Morv viewport", width, height, format,
                                         GpuRenderTarget | GpuCopySrc);
    if (!texture)
        return std::unexpected(texture.error());
    OffscreenTarget target;
    target.width = width;
    target.height = height;
    target.row_pitch = readback_row_pitch(width);
    // Widened before multiplying, since pitch times height can exceed 32 bits.
    auto readback = device.create_buffer("Morv readback", std::uint64_t{target.row_pitch} * height, GpuMapRead);
    if (!readback)
        return std::unexpected(readback.error());
    // the first frame's clear would otherwise fault the pages in from every raster thread at once
    device.populate(*texture);
    device.populate(*readback);
    target.texture = std::move(*texture);
    target.readback = std::move(*readback);
    return target;
}

// Makes a target that draws into the same texture but has its own readback buffer. Drawing through
// either one replaces the picture of both, while pixels already copied out stay separate.
Result<OffscreenTarget> create_offscreen_target_sharing(GpuDevice& device, const OffscreenTarget& other) {
    if (!other.texture)
        return fail("could not create the offscreen target: the target to share has no texture");
    OffscreenTarget target;
    target.width = other.width;
    target.height = other.height;
    target.row_pitch = other.row_pitch;
    auto readback = device.create_buffer("Morv readback", std::uint64_t{target.row_pitch} * target.height, GpuMapRead);
    if (!readback)
        return std::unexpected(readback.error());
    device.populate(*readback);
    target.texture = other.texture;
    target.readback = std::move(*readback);
    return target;
}

// The pitch passed here must be the one read_pixels steps by, so both take it from the target.
Result<void> copy_to_readback(GpuEncoder& encoder, const OffscreenTarget& target) {
    return encoder.copy_texture_to_buffer(target.texture, target.readback, target.row_pitch);
}

Result<std::vector<std::uint8_t>> read_pixels(GpuDevice& device, const OffscreenTarget& target) {
    std::vector<std::uint8_t> pixels;
    if (auto read = read_pixels(device, target, pixels); !read)
        return std::unexpected(read.error());
    return pixels;
}

// Reuses the caller's vector, so repeated reads of one size need no new allocation. If the read
// fails, the vector keeps its old contents.
Result<void> read_pixels(GpuDevice& device, const OffscreenTarget& target, std::vector<std::uint8_t>& pixels) {
    const std::size_t row = std::size_t{target.width} * 4;
    return device.read_buffer(target.readback, std::uint64_t{target.row_pitch} * target.height,
                              [&](std::span<const std::byte> bytes) {
                                  if (pixels.capacity() < row * target.height) {
                                      // fresh pages cost a fault each; one call takes them all
                                      pixels = {};
                                      // The vector was emptied first, so growing has no old pixels
                                      // to carry over.
                                      pixels.reserve(row * target.height);
                                      populate_pages(reinterpret_cast<std::byte*>(pixels.data()), row * target.height);
                                  }
                                  pixels.resize(row * target.height);
                                  // Removes the padding: at width 100, row 1 is read at byte 512
                                  // and stored at byte 400.
                                  for (std::uint32_t y = 0; y < target.height; ++y)
                                      std::memcpy(pixels.data() + y * row, bytes.data() + std::size_t{y} * target.row_pitch, row);
                              });
}

Result<void> save_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                      std::span<const std::uint8_t> pixels) {
    auto shown = path.string();
    // Encodes before opening, so a failed encode leaves an existing file untouched.
    auto encoded = image::encode_png(image::PixelView(width, height, pixels), {.filter = image::PngFilter::Up});
    if (!encoded)
        return fail(fmt::format("{}: {}", shown, encoded.error().text));
    fs::File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file)
        return fail(fmt::format("{}: {}", shown, std::strerror(errno)));
    const std::string_view bytes(reinterpret_cast<const char*>(encoded->data()), encoded->size());
    if (auto written = fs::write_all(file, bytes); !written)
        return fail(fmt::format("{}: {}", shown, written.error().text));
    // Closed by hand because close can report a write error that came late. Releasing the
    // descriptor first keeps the File from closing it a second time.
    if (::close(file.release()) != 0)
        return fail(fmt::format("{}: {}", shown, std::strerror(errno)));
    return {};
}

}  // namespace morv::gpu
