// hb-subset with glyph ids kept and axes pinned.
#include "platform/pdf/detail/subset.hpp"

#include <hb-subset.h>

namespace morv::pdf::detail {

namespace {

// Tables a PDF font program never uses: layout, colour and bitmap data, and variation tables
// the pinned instance no longer needs. Dropping them also spares the subsetter their work.
constexpr hb_tag_t DROPPED_TABLES[] = {
    HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'), HB_TAG('B', 'A', 'S', 'E'),
    HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'), HB_TAG('S', 'T', 'A', 'T'), HB_TAG('k', 'e', 'r', 'n'),
    HB_TAG('m', 'o', 'r', 'x'), HB_TAG('m', 'o', 'r', 't'), HB_TAG('k', 'e', 'r', 'x'), HB_TAG('D', 'S', 'I', 'G'),
    HB_TAG('F', 'F', 'T', 'M'), HB_TAG('C', 'O', 'L', 'R'), HB_TAG('C', 'P', 'A', 'L'), HB_TAG('S', 'V', 'G', ' '),
    HB_TAG('s', 'b', 'i', 'x'), HB_TAG('C', 'B', 'D', 'T'), HB_TAG('C', 'B', 'L', 'C'), HB_TAG('E', 'B', 'D', 'T'),
    HB_TAG('E', 'B', 'L', 'C'), HB_TAG('E', 'B', 'S', 'C'), HB_TAG('v', 'h', 'e', 'a'), HB_TAG('v', 'm', 't', 'x'),
    HB_TAG('V', 'O', 'R', 'G'), HB_TAG('V', 'V', 'A', 'R'), HB_TAG('h', 'd', 'm', 'x'), HB_TAG('L', 'T', 'S', 'H'),
    HB_TAG('V', 'D', 'M', 'X'), HB_TAG('P', 'C', 'L', 'T'), HB_TAG('g', 'a', 's', 'p'),
};

}  // namespace

std::optional<std::string> subset_font(hb_face_t* face, std::span<const AxisPin> pins,
                                       std::span<const std::uint32_t> glyphs) {
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (input == nullptr)
        return std::nullopt;
    hb_set_t* kept = hb_subset_input_glyph_set(input);
    hb_set_add(kept, 0);
    for (std::uint32_t g : glyphs)
        hb_set_add(kept, g);
    hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (hb_tag_t t : DROPPED_TABLES)
        hb_set_add(dropped, t);
    // A drawn .notdef shows its box, as it does on screen.
    hb_subset_input_set_flags(input,
                              HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    bool pinned = true;
    for (const AxisPin& pin : pins)
        pinned = pinned && hb_subset_input_pin_axis_location(input, face, pin.tag, pin.value);
    std::optional<std::string> result;
    if (pinned) {
        if (hb_face_t* out = hb_subset_or_fail(face, input)) {
            hb_blob_t* blob = hb_face_reference_blob(out);
            unsigned length = 0;
            const char* bytes = hb_blob_get_data(blob, &length);
            if (bytes != nullptr && length > 0)
                result.emplace(bytes, length);
            hb_blob_destroy(blob);
            hb_face_destroy(out);
        }
    }
    hb_subset_input_destroy(input);
    return result;
}

}  // namespace morv::pdf::detail
