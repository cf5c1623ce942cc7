// Plain rectangle, fragment stage: the instance's colour, premultiplied, and nothing more. The
// renderer gives it only solid rectangles without rounded corners, whose pixels the scene
// shader paints with the same arithmetic; a GPU that shades on the CPU runs this in a fraction
// of the scene shader's time per pixel. Its pipeline blends as the scene pipeline does, or, for
// opaque colours only, writes without blending (the same pixels: ONE_MINUS_SRC_ALPHA is 0).
#version 450

// The scene vertex stage's outputs, all declared so that the stages' interfaces match.
layout(location = 0) in vec2 v_local;
layout(location = 1) flat in vec2 v_size;
layout(location = 2) flat in uvec2 v_uv;
layout(location = 3) flat in uvec2 v_kind;
layout(location = 4) flat in vec4 v_color;

layout(location = 0) out vec4 out_color;

void main() {
    out_color = vec4(v_color.rgb * v_color.a, v_color.a);
}
