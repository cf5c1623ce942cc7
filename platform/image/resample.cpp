#include "platform/image/image.hpp"
#include "base/check.hpp"

#include <algorithm>
#include <cmath>

namespace morv::image {

namespace {

// The taps of one destination pixel along one axis.
struct Taps {
    std::size_t first = 0;        // first source index
    std::size_t weights_at = 0;   // index of its first weight in the axis' weight list
    std::size_t count = 0;
};

struct Axis {
    std::vector<Taps> taps;
    std::vector<float> weights;
};

// Triangle weights for every destination index: the filter is centred on the destination
// pixel's centre mapped into the source, with a half-width of max(1, source / destination)
// source pixels; taps outside the source are dropped and the rest renormalised.
Axis make_axis(std::size_t source, std::size_t destination) {
    Axis axis;
    axis.taps.resize(destination);
    const double scale = static_cast<double>(source) / static_cast<double>(destination);
    const double support = std::max(1.0, scale);
    for (std::size_t i = 0; i < destination; ++i) {
        const double centre = (static_cast<double>(i) + 0.5) * scale;
        const auto lo = static_cast<std::ptrdiff_t>(std::floor(centre - support));
        const auto hi = static_cast<std::ptrdiff_t>(std::ceil(centre + support));
        const std::size_t first = static_cast<std::size_t>(std::max<std::ptrdiff_t>(lo, 0));
        const std::size_t last = std::min(static_cast<std::size_t>(std::max<std::ptrdiff_t>(hi, 0)), source);
        Taps& t = axis.taps[i];
        t.weights_at = axis.weights.size();
        double sum = 0;
        for (std::size_t j = first; j < last; ++j) {
            const double distance = std::abs(static_cast<double>(j) + 0.5 - centre) / support;
            const double w = distance < 1.0 ? 1.0 - distance : 0.0;
            if (w <= 0 && t.count == 0)
                continue;  // leading zero weights
            if (t.count == 0)
                t.first = j;
            axis.weights.push_back(static_cast<float>(w));
            sum += w;
            ++t.count;
        }
        while (t.count > 0 && axis.weights.back() <= 0) {  // trailing zero weights
            axis.weights.pop_back();
            --t.count;
        }
        if (t.count == 0) {
            // A destination pixel whose centre falls between the taps: take the nearest pixel.
            t.first = std::min(static_cast<std::size_t>(centre), source - 1);
            axis.weights.push_back(1.0f);
            t.count = 1;
            continue;
        }
        for (std::size_t k = 0; k < t.count; ++k)
            axis.weights[t.weights_at + k] = static_cast<float>(axis.weights[t.weights_at + k] / sum);
    }
    return axis;
}

std::uint8_t to_byte(float v) {
    v = std::clamp(v, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(v + 0.5f);
}

}  // namespace

std::vector<std::uint8_t> resample(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                   std::uint32_t height, std::uint32_t new_width,
                                   std::uint32_t new_height) {
    check(width > 0 && height > 0 && new_width > 0 && new_height > 0, "resample: an empty side");
    check(rgba.size() == std::size_t{width} * height * 4, "resample: pixels do not match the size");
    const Axis columns = make_axis(width, new_width);
    const Axis rows = make_axis(height, new_height);
    std::vector<std::uint8_t> out(std::size_t{new_width} * new_height * 4);
    // One destination row at a time: the vertical pass into a float row of source width, then
    // the horizontal pass out of it, so no image-sized intermediate is ever held.
    std::vector<float> line(std::size_t{width} * 4);
    for (std::size_t y = 0; y < new_height; ++y) {
        const Taps& ty = rows.taps[y];
        std::fill(line.begin(), line.end(), 0.0f);
        for (std::size_t k = 0; k < ty.count; ++k) {
            const float w = rows.weights[ty.weights_at + k];
            const std::uint8_t* src = rgba.data() + (ty.first + k) * std::size_t{width} * 4;
            for (std::size_t i = 0; i < line.size(); ++i)
                line[i] += w * static_cast<float>(src[i]);
        }
        std::uint8_t* dst = out.data() + y * std::size_t{new_width} * 4;
        for (std::size_t x = 0; x < new_width; ++x) {
            const Taps& tx = columns.taps[x];
            float acc[4] = {0, 0, 0, 0};
            const float* src = line.data() + tx.first * 4;
            const float* w = columns.weights.data() + tx.weights_at;
            for (std::size_t k = 0; k < tx.count; ++k)
                for (int c = 0; c < 4; ++c)
                    acc[c] += w[k] * src[k * 4 + c];
            for (int c = 0; c < 4; ++c)
                dst[x * 4 + c] = to_byte(acc[c]);
        }
    }
    return out;
}

}  // namespace morv::image
