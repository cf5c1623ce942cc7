// Rendering without a window: an RGBA8 target with its readback buffer, packed pixels read
// back from it, and PNG files of such pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "platform/gpu/gpu.hpp"

namespace morv::gpu {

struct OffscreenTarget {
    GpuTexture texture;  // "offscreen Morv viewport": render target and copy source
    GpuBuffer readback;  // "Morv readback": row_pitch × height bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t row_pitch = 0;  // width × 4 rounded up to a multiple of 256
};

// Padded bytes per row of a readback of `width` RGBA8 pixels.
std::uint32_t readback_row_pitch(std::uint32_t width);

// `format` is Rgba8Unorm unless a test wants the sRGB variant.
Result<OffscreenTarget> create_offscreen_target(GpuDevice& device, std::uint32_t width, std::uint32_t height,
                                                GpuFormat format = GpuFormat::Rgba8Unorm);
// A target over `other`'s texture with a readback buffer of its own. Frames on the one queue
// draw into a texture one after the other, so two frames in flight may share it: only the
// buffer a frame is read from must wait for its reader. Half the fresh memory of a second target.
Result<OffscreenTarget> create_offscreen_target_sharing(GpuDevice& device, const OffscreenTarget& other);
// Records the copy of the target into its readback buffer (after the frame's pass).
Result<void> copy_to_readback(GpuEncoder& encoder, const OffscreenTarget& target);
// Exactly width × height × 4 bytes, rows top to bottom, padding dropped. Call after the frame
// with copy_to_readback has finished (GpuDevice::wait).
Result<std::vector<std::uint8_t>> read_pixels(GpuDevice& device, const OffscreenTarget& target);
// The same into `pixels`, resized to fit: a buffer handed back frame after frame keeps its
// memory, so a large read-back costs one copy and no fresh pages.
Result<void> read_pixels(GpuDevice& device, const OffscreenTarget& target, std::vector<std::uint8_t>& pixels);

// One 8-bit RGBA PNG written by the image module's encoder (not interlaced). `pixels` holds
// exactly width × height × 4 bytes.
Result<void> save_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                      std::span<const std::uint8_t> pixels);

}  // namespace morv::gpu
