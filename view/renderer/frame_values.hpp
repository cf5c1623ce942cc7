// The values a frame derives from the view before anything is drawn: the viewport in device
// pixels, the globals uniform and the key that decides whether it must be written again, and
// the instance buffer's capacity.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/gpu/gpu.hpp"
#include "platform/gpu/instance.hpp"
#include "view/rect.hpp"
#include "view/theme.hpp"

namespace morv {

// The viewport's edges times `dpr`, each rounded half away from zero; none when a value is not
// finite or the rounded edges leave no pixel.
std::optional<gpu::GpuRect> device_viewport(Rect viewport, float dpr);

// The focus ring's alpha byte (0.72 opacity).
inline constexpr std::uint8_t RING_ALPHA = 0xB8;

// What the globals are made of; equal keys give equal globals.
struct GlobalsKey {
    gpu::GpuRect viewport;
    Color paper, shade, border, ring;

    friend bool operator==(const GlobalsKey& a, const GlobalsKey& b) {
        return a.viewport.x == b.viewport.x && a.viewport.y == b.viewport.y && a.viewport.width == b.viewport.width &&
               a.viewport.height == b.viewport.height && a.paper == b.paper && a.shade == b.shade &&
               a.border == b.border && a.ring == b.ring;
    }
};

GlobalsKey globals_key(const Palette& palette, gpu::GpuRect viewport);
gpu::Globals globals_of(const GlobalsKey& key);

// The first instance buffer holds this many instances.
inline constexpr std::uint64_t FIRST_INSTANCE_CAPACITY = 16384;

// The capacity for `count` instances: `current` while it holds them, else the smallest power of
// two that does (1 below 2).
std::uint64_t instance_capacity_for(std::uint64_t count, std::uint64_t current);

}  // namespace morv
