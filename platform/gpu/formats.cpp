// The formats of textures and render targets, and their Vulkan counterparts.
#include "platform/gpu/detail/vulkan_core.hpp"

namespace morv::gpu {

// Translates formats to Vulkan and answers questions about their sRGB encoding and texel size,
// with no state. A new enumerator needs a look at all four functions, since two have a default
// that would quietly take it as four bytes wide or without an sRGB twin.
VkFormat vk_format(GpuFormat format) {
    switch (format) {
    case GpuFormat::R8Unorm: return VK_FORMAT_R8_UNORM;
    case GpuFormat::Rgba8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
    case GpuFormat::Rgba8UnormSrgb: return VK_FORMAT_R8G8B8A8_SRGB;
    case GpuFormat::Bgra8Unorm: return VK_FORMAT_B8G8R8A8_UNORM;
    case GpuFormat::Bgra8UnormSrgb: return VK_FORMAT_B8G8R8A8_SRGB;
    case GpuFormat::Rg32Uint: return VK_FORMAT_R32G32_UINT;
    }
    return VK_FORMAT_UNDEFINED;
}

bool is_srgb(GpuFormat format) {
    return format == GpuFormat::Rgba8UnormSrgb || format == GpuFormat::Bgra8UnormSrgb;
}

GpuFormat without_srgb(GpuFormat format) {
    switch (format) {
    case GpuFormat::Rgba8UnormSrgb: return GpuFormat::Rgba8Unorm;
    case GpuFormat::Bgra8UnormSrgb: return GpuFormat::Bgra8Unorm;
    default: return format;
    }
}

std::uint32_t texel_bytes(GpuFormat format) {
    switch (format) {
    case GpuFormat::R8Unorm: return 1;
    case GpuFormat::Rg32Uint: return 8;
    // Four 8-bit channels, sRGB or not: a row of 10 texels takes 40 bytes.
    default: return 4;
    }
}

}  // namespace morv::gpu
