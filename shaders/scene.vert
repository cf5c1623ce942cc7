// Scene shader, vertex stage: one instanced quad per Instance record, drawn as a four-vertex
// triangle strip. Instance coordinates are viewport-relative physical pixels, y downwards; the
// viewport set by the renderer places them in the target (Vulkan's clip y already points down).
#version 450

layout(constant_id = 0) const bool decode_srgb = false;

layout(set = 0, binding = 0, std140) uniform Globals {
    vec2 size;
    vec2 origin;
    vec4 paper;
    vec4 shade;
    vec4 edge;
    vec4 ring;
} globals;

layout(location = 0) in vec2 in_pos;
layout(location = 1) in vec2 in_size;
layout(location = 2) in uvec2 in_uv;
layout(location = 3) in uvec2 in_kind;   // (kind, radius)
layout(location = 4) in vec4 in_color;

layout(location = 0) out vec2 v_local;
layout(location = 1) flat out vec2 v_size;
layout(location = 2) flat out uvec2 v_uv;
layout(location = 3) flat out uvec2 v_kind;
layout(location = 4) flat out vec4 v_color;

float to_linear(float c) {
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

// Checked on the bits so that no fast-math rewrite can drop it.
bool finite2(vec2 v) {
    uvec2 e = floatBitsToUint(v) & uvec2(0x7f800000u);
    return e.x != 0x7f800000u && e.y != 0x7f800000u;
}

void main() {
    vec2 corner = vec2(float(gl_VertexIndex & 1), float(gl_VertexIndex >> 1));
    vec2 local = corner * in_size;
    vec2 n = (in_pos + local) / globals.size * 2.0 - 1.0;
    // A quad with a non-finite corner collapses outside the clip volume: nothing is drawn.
    if (!finite2(in_pos) || !finite2(in_size) || !finite2(n))
        gl_Position = vec4(2.0, 2.0, 0.0, 1.0);
    else
        gl_Position = vec4(n, 0.0, 1.0);
    v_local = local;
    v_size = in_size;
    v_uv = in_uv;
    v_kind = in_kind;
    vec4 color = in_color;
    if (decode_srgb)
        color.rgb = vec3(to_linear(color.r), to_linear(color.g), to_linear(color.b));
    v_color = color;
}
