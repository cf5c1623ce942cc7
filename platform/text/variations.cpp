// User-space axis values to normalised coordinates, as HarfBuzz maps them (avar included).
#include <hb-ot.h>

#include <algorithm>

#include "platform/text/detail/text_internal.hpp"
#include "platform/text/layout.hpp"

namespace morv::text {

// Turns tag and value pairs into one signed 2.14 fixed-point coordinate per axis, in the font's
// own axis order. A face without an implementation or HarfBuzz font, or one with no axes, gives an
// empty vector.
std::vector<std::int16_t> normalize_variations(const FontFace& face, std::span<const FontSetting> values) {
    const detail::FaceImpl* impl = face.impl();
    if (!impl || !impl->hb || impl->axes.empty())
        return {};
    std::vector<hb_variation_t> vars;
    vars.reserve(values.size());
    for (const FontSetting& v : values)
        vars.push_back({v.tag, v.value});
    const unsigned axes = hb_ot_var_get_axis_count(impl->hb);
    std::vector<int> coords(axes, 0);
    hb_ot_var_normalize_variations(impl->hb, vars.data(), unsigned(vars.size()), coords.data(), axes);
    std::vector<std::int16_t> out(axes);
    // 16384 is 1.0 in 2.14, so 8192 means 0.5; clamping first keeps the narrowing to 16 bits
    // lossless.
    for (unsigned i = 0; i < axes; ++i)
        out[i] = std::int16_t(std::clamp(coords[i], -16384, 16384));
    return out;
}

}  // namespace morv::text
