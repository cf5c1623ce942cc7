// Soft shadow, fragment stage: the scene shader's SOFT_SHADOW arithmetic alone, for the renderer
// to draw large shadows with. A GPU that shades on the CPU runs every branch of the scene shader
// for every pixel; this one costs a small part of that for the same pixels. Blends as the scene
// pipeline does.
#version 450

// The scene vertex stage's outputs, all declared so that the stages' interfaces match.
layout(location = 0) in vec2 v_local;
layout(location = 1) flat in vec2 v_size;
layout(location = 2) flat in uvec2 v_uv;
layout(location = 3) flat in uvec2 v_kind;
layout(location = 4) flat in vec4 v_color;

layout(location = 0) out vec4 out_color;

float box_distance(vec2 p, vec2 s, vec2 h, float r) {
    vec2 q = abs(p - s * 0.5) - h + r;
    return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
}

void main() {
    float radius = float(v_kind.y);
    vec2 size = v_size;
    vec2 local = v_local;
    vec4 color = v_color;
    float blur = max(float(v_uv.x), 1.0);
    vec2 h = max(size * 0.5 - blur, vec2(0.5));
    float r = min(radius, min(h.x, h.y));
    float d = box_distance(local, size, h, r);
    float a = color.a * (1.0 - smoothstep(-blur * 0.5, blur, d));
    out_color = vec4(color.rgb * a, a);
}
