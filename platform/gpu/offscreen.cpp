// The offscreen target and its readback, and PNG files over libpng.
#include "platform/gpu/offscreen.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fmt/format.h>

namespace morv::gpu {

std::uint32_t readback_row_pitch(std::uint32_t width) {
    std::uint64_t row = std::uint64_t{width} * 4;
    return static_cast<std::uint32_t>((row + 255) / 256 * 256);
}

Result<OffscreenTarget> create_offscreen_target(GpuDevice& device, std::uint32_t width, std::uint32_t height,
                                                GpuFormat format) {
    if (texel_bytes(format) != 4 || format == GpuFormat::Rg32Uint)
        return fail("could not create the offscreen target: it is an 8-bit RGBA format");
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
    auto readback = device.create_buffer("Morv readback", std::uint64_t{target.row_pitch} * height, GpuMapRead);
    if (!readback)
        return std::unexpected(readback.error());
    target.texture = std::move(*texture);
    target.readback = std::move(*readback);
    return target;
}

Result<void> copy_to_readback(GpuEncoder& encoder, const OffscreenTarget& target) {
    return encoder.copy_texture_to_buffer(target.texture, target.readback, target.row_pitch);
}

Result<std::vector<std::uint8_t>> read_pixels(GpuDevice& device, const OffscreenTarget& target) {
    auto bytes = device.read_buffer(target.readback, std::uint64_t{target.row_pitch} * target.height);
    if (!bytes)
        return std::unexpected(bytes.error());
    std::size_t row = std::size_t{target.width} * 4;
    std::vector<std::uint8_t> pixels(row * target.height);
    for (std::uint32_t y = 0; y < target.height; ++y)
        std::memcpy(pixels.data() + y * row, bytes->data() + std::size_t{y} * target.row_pitch, row);
    return pixels;
}

namespace {

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string error;
    ~PngWriter() {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* writer = static_cast<PngWriter*>(png_get_error_ptr(png));
    writer->error = message ? message : "PNG encoding failed";
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f)
            std::fclose(f);
    }
};

}  // namespace

Result<void> save_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                      std::span<const std::uint8_t> pixels) {
    auto shown = path.string();
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
        return fail(fmt::format("{}: a PNG image is at least 1×1 pixels", shown));
    if (pixels.size() != std::uint64_t{width} * height * 4)
        return fail(fmt::format("{}: {} bytes of pixels for a {}×{} image", shown, pixels.size(), width, height));
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return fail(fmt::format("{}: {}", shown, std::strerror(errno)));
    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, on_png_error, on_png_warning);
    if (!writer.png)
        return fail(fmt::format("{}: could not start the PNG encoder", shown));
    writer.info = png_create_info_struct(writer.png);
    if (!writer.info)
        return fail(fmt::format("{}: could not start the PNG encoder", shown));
    std::vector<png_const_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y)
        rows[y] = pixels.data() + std::size_t{y} * width * 4;
    if (setjmp(png_jmpbuf(writer.png)))
        return fail(fmt::format("{}: {}", shown, writer.error));
    png_init_io(writer.png, file.get());
    png_set_IHDR(writer.png, writer.info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.png, writer.info);
    png_write_rows(writer.png, const_cast<png_bytepp>(rows.data()), height);
    png_write_end(writer.png, writer.info);
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
        return fail(fmt::format("{}: {}", shown, std::strerror(errno)));
    if (std::fclose(file.release()) != 0)
        return fail(fmt::format("{}: {}", shown, std::strerror(errno)));
    return {};
}

}  // namespace morv::gpu
