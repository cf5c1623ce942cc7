// The scene shaders' SPIR-V, compiled from shaders/scene.vert, scene.frag, plain.frag and
// shadow.frag at build time.
#include <cstdint>

#include "platform/gpu/detail/vulkan_core.hpp"
#include "shaders/plain_frag.h"
#include "shaders/scene_frag.h"
#include "shaders/scene_vert.h"
#include "shaders/shadow_frag.h"

namespace morv::gpu {

std::span<const std::uint32_t> scene_vertex_spirv() { return morv_scene_vert_spirv; }
std::span<const std::uint32_t> scene_fragment_spirv() { return morv_scene_frag_spirv; }
std::span<const std::uint32_t> plain_fragment_spirv() { return morv_plain_frag_spirv; }
std::span<const std::uint32_t> shadow_fragment_spirv() { return morv_shadow_frag_spirv; }

}  // namespace morv::gpu
