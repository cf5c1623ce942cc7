// Internals shared by the sources of the text layer; never included outside platform/text.
#pragma once

#include <hb-ot.h>
#include <hb.h>
#include <unicode/utypes.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text/fonts.hpp"

namespace morv::text::detail {

struct FaceImpl {
    FontData data;
    std::uint32_t index = 0;
    std::string family;
    bool italic = false;
    float weight = 400;
    float width = 100;  // the OS/2 width as a percentage
    std::vector<AxisRange> axes;
    hb_face_t* hb = nullptr;
    hb_set_t* coverage = nullptr;
    std::uint16_t upem = 1000;
    std::uint64_t key = 0;
    bool color = false;

    FaceImpl() = default;
    FaceImpl(const FaceImpl&) = delete;
    FaceImpl& operator=(const FaceImpl&) = delete;
    ~FaceImpl();
    const AxisRange* axis(std::uint32_t tag) const;
};

// A face as it stands in a collection: primary or backstop.
struct Member {
    FontFace face;
    bool backstop = false;
};

// A style's order of preference among candidates, CSS font matching: 0 is best.
struct StyleCandidate {
    bool italic;
    float weight_min, weight_max;
    float width;
};
std::size_t best_style_match(std::span<const StyleCandidate> candidates, const FontQuery& query);

// fontconfig, always behind one process-wide mutex.
struct SystemFont {
    std::string file;
    std::uint32_t index;
    bool italic;
    float weight;
    float width;
};
std::vector<SystemFont> fc_list_family(std::string_view family);
std::optional<SystemFont> fc_match_generic(const char* generic, const FontQuery& query);
// The installed fonts in fontconfig's order of preference for a style and a character, with
// their character sets; `fc_first_covering` walks that order for another character.
struct FcSortedFonts;
std::shared_ptr<const FcSortedFonts> fc_sort_for(char32_t cp, const FontQuery& query);
std::optional<SystemFont> fc_first_covering(const FcSortedFonts& sorted, char32_t cp);

std::string lower(std::string_view s);

// UTF-8 helpers.
char32_t decode_at(std::string_view s, std::size_t at, std::size_t* size);

}  // namespace morv::text::detail

struct morv::text::FontCollection::Impl {
    bool system = false;
    mutable std::mutex mutex;
    std::vector<detail::Member> members;  // registration order
    // The source cache: system faces by file and index, named family lookups, generic matches
    // and per-character fallbacks.
    std::map<std::pair<std::string, std::uint32_t>, FontFace> system_faces;
    std::unordered_map<std::string, std::vector<detail::SystemFont>> system_families;
    std::map<std::pair<int, std::uint32_t>, std::optional<FontFace>> generics;
    std::unordered_map<std::uint64_t, std::optional<FontFace>> fallbacks;
    // fontconfig's order of the installed fonts per script and style.
    std::map<std::pair<std::int32_t, std::uint32_t>, std::shared_ptr<const detail::FcSortedFonts>> fallback_orders;
    // Named families as resolved, by name and style: a layout asks for its stack once per
    // style, thousands of times for the cells of one table. Emptied when a face is registered.
    std::unordered_map<std::string, std::vector<FontFace>> named;

    FontFace system_face(const detail::SystemFont& f);  // mutex held
};

#include "platform/text/layout.hpp"

struct morv::text::Layout::Data {
    std::string text;
    std::vector<Line> lines;
    std::vector<LineItem> items;
    std::vector<GlyphRun> runs;
    std::vector<Glyph> glyphs;
    std::vector<Cluster> clusters;
    std::vector<std::int16_t> coords;
    std::vector<FontSetting> variations;
    std::vector<PlacedBox> boxes;
    std::vector<Unresolved> unresolved;
    std::vector<std::size_t> graphemes;  // boundaries, 0 and the end included; empty in pieces
    float width = 0, height = 0;
    std::size_t laid_out = SIZE_MAX;  // lines end here; SIZE_MAX: the whole text
    // A layout put together from pieces: the pieces whose glyphs and clusters its runs share, and
    // whose grapheme boundaries it reads; each starts at `piece_starts` in this layout's text and
    // was built where its offsets are `piece_shifts` lower (or higher).
    std::vector<std::shared_ptr<const Data>> pieces;
    std::vector<std::size_t> piece_starts;
    std::vector<std::ptrdiff_t> piece_shifts;
    // The last grapheme boundary at or before `offset` (0 when none).
    std::size_t grapheme_floor(std::size_t offset) const;
};

namespace morv::text::detail {
// A HarfBuzz font for a face at a size with normalised coordinates (for read-back queries).
hb_font_t* make_font(const FontFace& face, float size, std::span<const std::int16_t> coords);
// Hard line break characters: LF, VT, FF, CR, NEL, LS, PS.
inline bool is_hard_break(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}
}  // namespace morv::text::detail
