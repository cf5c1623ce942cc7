// HarfBuzz output of the last few runs shaped, so that a run shaped again after an edit reshapes
// only the stretch around the edit: from a cluster before it to one after it where the old
// glyphs are clear of HB_GLYPH_FLAG_UNSAFE_TO_CONCAT, checked again on the new glyphs, and takes
// the old glyphs on both sides. Anything it cannot prove safe is shaped whole.
#pragma once

#include <hb.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morv::text::detail {

// One glyph as HarfBuzz gave it, its cluster a byte offset into the text shaped.
struct ShapedGlyph {
    hb_codepoint_t id;
    std::uint32_t cluster;
    hb_glyph_flags_t flags;
    hb_position_t x_advance, x_offset, y_offset;
};

struct ShapeRequest {
    hb_font_t* font;
    std::string_view text;    // the whole text; the run's context comes from it
    std::size_t start, end;   // the run
    hb_direction_t direction;
    hb_script_t script;
    hb_language_t language;
    std::span<const hb_feature_t> features;
    // What besides the text decides the glyphs: the face, size and variations of `font`, and the
    // features; runs are only spliced into runs of an equal key.
    std::string key;
};

class ShapeMemo {
public:
    // The glyphs of the run in HarfBuzz's order (visual), as a whole shaping would give them.
    void shape(hb_buffer_t* buffer, const ShapeRequest& request, std::vector<ShapedGlyph>& out);

    // How the last shape() went: the bytes HarfBuzz was given, and whether old glyphs were reused.
    struct Last {
        std::size_t shaped_bytes = 0;
        bool reused = false;
    };
    Last last() const { return last_; }

private:
    struct Record {
        std::string key;
        std::string text, before, after;  // the run and the context HarfBuzz saw around it
        std::vector<ShapedGlyph> glyphs;  // logical order, clusters from the run's start
        std::uint64_t used = 0;
    };
    bool splice(hb_buffer_t* buffer, const ShapeRequest& request, const Record& old, std::vector<ShapedGlyph>& logical);
    void remember(const ShapeRequest& request, std::vector<ShapedGlyph> logical);

    std::vector<Record> records_;
    std::uint64_t clock_ = 0;
    Last last_;
};

}  // namespace morv::text::detail
