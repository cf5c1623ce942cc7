// Test support: a quad instance of a kind, place, size, opacity and radius (black otherwise).
#pragma once

#include <cstdint>

#include "platform/gpu/instance.hpp"

namespace morv::testing {

inline gpu::Instance quad(gpu::InstanceKind kind, float x, float y, float w, float h, std::uint8_t alpha = 255,
                          std::uint16_t radius = 0) {
    gpu::Instance i;
    i.pos[0] = x;
    i.pos[1] = y;
    i.size[0] = w;
    i.size[1] = h;
    i.kind = std::uint16_t(kind);
    i.radius = radius;
    i.color[3] = alpha;
    return i;
}

}  // namespace morv::testing
