// HarfBuzz output of the last few runs shaped, so that a run shaped again unchanged (the runs of
// a paragraph around the one typed in) takes its glyphs as they were, and one shaped again after
// an edit reshapes only the stretch around the edit: from a cluster before it to one after it
// where the old glyphs are clear of HB_GLYPH_FLAG_UNSAFE_TO_CONCAT, checked again on the new
// glyphs, and takes the old glyphs on both sides. A run that starts or ends inside a kept one (the
// lines a paragraph laid out in pieces lays out again start at a line, inside the run they stood
// in) is found by a word near its start and spliced against the stretch of the kept run it
// covers, cut where the old glyphs are clear. Anything it cannot prove safe is shaped whole.
#pragma once

#include <hb.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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
        std::uint64_t context = 0, whole = 0;  // hashes of the key and context, and of those and the text
        std::vector<ShapedGlyph> glyphs;  // logical order, clusters from the run's start
    };
    bool splice(hb_buffer_t* buffer, const ShapeRequest& request, std::string_view was,
                std::span<const ShapedGlyph> old, std::size_t reach, std::vector<ShapedGlyph>& logical);
    // Splices against the stretch of a kept run that the run's words are found in.
    bool splice_inside(hb_buffer_t* buffer, const ShapeRequest& request, std::vector<ShapedGlyph>& logical);
    bool splice_from(hb_buffer_t* buffer, const ShapeRequest& request, const Record& old, std::size_t from,
                     std::vector<ShapedGlyph>& logical);
    bool join_end(const ShapeRequest& request, const Record& head, std::size_t from, std::string& part,
                  std::vector<ShapedGlyph>& glyphs, bool& tail_clear);
    void index_words(std::uint32_t slot);
    void remember(const ShapeRequest& request, std::uint64_t context, std::uint64_t whole, std::vector<ShapedGlyph> logical);

    std::vector<Record> records_;
    std::vector<std::uint64_t> used_;  // when each record was last taken or made
    // Records by the hash of their text and context, and of their context alone.
    std::unordered_multimap<std::uint64_t, std::uint32_t> by_whole_, by_context_;
    // Words of the kept runs by the hash of their key and first bytes (a sample of them, chosen
    // by their text, so that a run and a stretch of it share theirs): where each stood last.
    // Overwritten on collision, checked against the record's text when taken.
    struct Word {
        std::uint64_t hash = 0;
        std::uint32_t slot = 0, offset = 0;
    };
    std::vector<Word> words_;
    std::size_t kept_bytes_ = 0;
    std::uint64_t clock_ = 0;
    Last last_;
};

}  // namespace morv::text::detail
