// Scene shader, fragment stage: the instance kind selects what the quad paints. Every result
// except the figure's is premultiplied; the pipeline blends ONE, ONE_MINUS_SRC_ALPHA.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(constant_id = 0) const bool decode_srgb = false;

layout(set = 0, binding = 0, std140) uniform Globals {
    vec2 size;
    vec2 origin;
    vec4 paper;
    vec4 shade;
    vec4 edge;
    vec4 ring;
} globals;
layout(set = 0, binding = 1) uniform texture2D mask_atlas;
layout(set = 0, binding = 2) uniform texture2D color_atlas;
layout(set = 0, binding = 3) uniform utexture2D figure_rows;
layout(set = 1, binding = 0) uniform texture2D photo;
layout(set = 1, binding = 1) uniform sampler photo_sampler;
// The part of the photo texture that holds the picture: a picture padded out to sides that are
// powers of two fills only its top-left part.
layout(push_constant) uniform Picture {
    vec2 part;
} picture;

layout(location = 0) in vec2 v_local;
layout(location = 1) flat in vec2 v_size;
layout(location = 2) flat in uvec2 v_uv;
layout(location = 3) flat in uvec2 v_kind;
layout(location = 4) flat in vec4 v_color;

layout(location = 0) out vec4 out_color;

const uint RECT = 0u;
const uint MASK_GLYPH = 1u;
const uint COLOR_GLYPH = 2u;
const uint STRAIGHT_COLOR = 3u;
const uint SOFT_SHADOW = 4u;
const uint SEGMENT = 5u;
const uint BACKDROP_RECT = 6u;
const uint BACKDROP_SHADOW = 7u;
const uint FIGURE = 8u;
const uint WAVY_UNDERLINE = 9u;
const uint CIRCLE_OUTLINE = 10u;

float to_linear(float c) {
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

vec3 decode(vec3 c) {
    return vec3(to_linear(c.r), to_linear(c.g), to_linear(c.b));
}

vec3 target_rgb(vec3 c) {
    return decode_srgb ? decode(c) : c;
}

vec4 premultiply(vec3 rgb, float a) {
    return vec4(target_rgb(rgb) * a, a);
}

float box_distance(vec2 p, vec2 s, vec2 h, float r) {
    vec2 q = abs(p - s * 0.5) - h + r;
    return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
}

float rounded_coverage(vec2 p, vec2 s, float radius) {
    float r = clamp(radius, 0.0, min(s.x, s.y) * 0.5);
    return clamp(0.5 - box_distance(p, s, s * 0.5, r), 0.0, 1.0);
}

vec4 figure() {
    vec2 size = v_size;
    float radius = float(v_kind.y);
    float stroke = min(float(v_uv.x), min(size.x, size.y) * 0.1);
    vec2 inner = size - 2.0 * stroke;
    vec2 offset = v_local - stroke;
    vec4 sample_ = textureLod(sampler2D(photo, photo_sampler), offset / inner * picture.part, 0.0);
    vec3 paper = target_rgb(globals.paper.rgb);
    float dim = v_color.a == 1.0 ? 0.0 : 0.62;
    vec3 border = target_rgb(mix(globals.edge.rgb, globals.paper.rgb, dim));
    vec3 shade = target_rgb(mix(globals.shade.rgb, globals.paper.rgb, dim));
    vec3 bitmap = mix(shade, target_rgb(sample_.rgb), sample_.a * v_color.a);
    vec3 content = mix(border, bitmap, rounded_coverage(offset, inner, radius - stroke));
    vec3 backing = paper;
    if (v_uv.y != 0u) {
        float pad = float(v_uv.x) * 1.5;
        float ring = rounded_coverage(v_local + pad, size + 2.0 * pad, radius + pad);
        backing = mix(paper, target_rgb(globals.ring.rgb), ring * globals.ring.a);
    }
    return vec4(mix(backing, content, rounded_coverage(v_local, size, radius)), 1.0);
}

void main() {
    uint kind = v_kind.x;
    float radius = float(v_kind.y);
    vec2 size = v_size;
    vec2 local = v_local;
    vec4 color = v_color;

    if (kind == BACKDROP_RECT || kind == BACKDROP_SHADOW) {
        uvec2 p = uvec2(max(gl_FragCoord.xy - globals.origin, vec2(0.0)));
        // Rows beyond the texture hold no hole.
        uvec2 span = uvec2(0u);
        if (p.y < uint(textureSize(figure_rows, 0).y))
            span = texelFetch(figure_rows, ivec2(0, int(p.y)), 0).rg;
        if (span.x <= p.x && p.x < span.y)
            discard;
    }
    if (kind == FIGURE) {
        out_color = figure();
        return;
    }
    float a;
    if (kind == SOFT_SHADOW || kind == BACKDROP_SHADOW) {
        float blur = max(float(v_uv.x), 1.0);
        vec2 h = max(size * 0.5 - blur, vec2(0.5));
        float r = min(radius, min(h.x, h.y));
        float d = box_distance(local, size, h, r);
        a = color.a * (1.0 - smoothstep(-blur * 0.5, blur, d));
    } else if (kind == WAVY_UNDERLINE) {
        float period = max(float(v_uv.x) / 16.0, 2.0);
        float thickness = max(float(v_uv.y) / 16.0, 0.5);
        float amplitude = max((size.y - thickness) * 0.5 - 1.0, 0.5);
        float k = 6.2831853 / period;
        float wave = size.y * 0.5 + amplitude * sin(local.x * k);
        float slope = amplitude * k * cos(local.x * k);
        float d = abs(local.y - wave) / sqrt(1.0 + slope * slope) - thickness * 0.5;
        a = color.a * clamp(0.5 - d, 0.0, 1.0);
    } else if (kind == CIRCLE_OUTLINE) {
        float outer = size.x * 0.5 - 1.0;
        float inner = max(0.0, outer - float(v_uv.x) / 16.0);
        float r = length(local - size * 0.5);
        float d = max(r - outer, inner - r);
        a = color.a * clamp(0.5 - d, 0.0, 1.0);
    } else if (kind == SEGMENT) {
        float t = float(v_uv.x) / 16.0;
        float pad = t * 0.5 + 1.0;
        vec2 A = vec2(pad);
        vec2 B = size - vec2(pad);
        if (v_uv.y == 1u) {
            A = vec2(pad, size.y - pad);
            B = vec2(size.x - pad, pad);
        }
        vec2 u = local - A;
        vec2 w = B - A;
        float h = clamp(dot(u, w) / max(dot(w, w), 1e-6), 0.0, 1.0);
        float d = length(u - w * h) - t * 0.5;
        a = color.a * clamp(0.5 - d, 0.0, 1.0);
    } else if (kind == MASK_GLYPH) {
        float coverage = texelFetch(mask_atlas, ivec2(v_uv) + ivec2(floor(local)), 0).r;
        a = coverage * color.a;
    } else if (kind == COLOR_GLYPH || kind == STRAIGHT_COLOR) {
        vec4 pixel = texelFetch(color_atlas, ivec2(v_uv) + ivec2(floor(local)), 0);
        if (kind == STRAIGHT_COLOR)
            out_color = premultiply(pixel.rgb, pixel.a) * color.a;
        else if (decode_srgb && pixel.a > 0.0)
            out_color = premultiply(clamp(pixel.rgb / pixel.a, 0.0, 1.0), pixel.a) * color.a;
        else
            out_color = pixel * color.a;
        return;
    } else {
        a = color.a;
        if (radius > 0.0) {
            float r = min(radius, min(size.x, size.y) * 0.5);
            a *= clamp(0.5 - box_distance(local, size, size * 0.5, r), 0.0, 1.0);
        }
    }
    out_color = vec4(color.rgb * a, a);
}
