// The spelling menu's two questions about a viewport point: the stored misspelling whose
// underline area holds it, and the prose word under it. Both read only what is on screen (the
// visible pieces of blocks and their current layouts) and refuse inline chips, code, verbatim
// text and atoms, the field being composed, and stale ranges or layouts.
#include <algorithm>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "platform/unicode/words.hpp"
#include "view/editor/editor_view.hpp"
#include "view/editor/line_walk.hpp"

namespace morv {

namespace {

constexpr float WINDOW_TOLERANCE = 2;  // around the visible part of a block piece
constexpr float FIELD_REACH = 10;      // above and below a field's box
constexpr float NEAR_CLUSTER = 2;      // a cluster this close to the point is a candidate too
constexpr std::uint8_t UNCHECKED_MARKS = MarkSet::CODE | MarkSet::VERBATIM;

bool inside(const Rect& r, float x, float y) { return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height; }

// One visible block piece with the point in its coordinates.
struct PieceHit {
    const Placement* placement;
    BlockId block;
    const Block* source;
    const CachedBlockLayout* layout;
    float lx, ly;
};

Rect piece_to_viewport(const EditorView& view, const Placement& p, float x, float y, float w, float h) {
    const float s = p.scale > 0 ? p.scale : 1;
    return Rect{p.x + s * x, static_cast<float>(view.viewport().y + p.top + s * y), s * w, s * h};
}

// The common start of both questions: the pieces on screen, in order, whose visible window
// (widened by 2 points) holds the point; `visit` answers a hit or none to go on. A piece whose
// chips hold the point ends the search with none.
template <class Visit>
std::optional<SpellHit> over_pieces(const EditorView& view, const Document& document, bool with_results_only, float x,
                                    float y, Visit&& visit) {
    if (!view.spelling().enabled || !inside(view.viewport(), x, y))
        return std::nullopt;
    if (with_results_only && view.spelling().results.empty())
        return std::nullopt;
    const Rect viewport = view.viewport();
    for (const Placement& p : view.visible_blocks()) {
        if (p.index >= view.height_index().len())
            continue;
        const BlockId id = view.block_id_at(document, p.index);
        if (with_results_only && !view.spelling().results.contains(id))
            continue;
        const Block* block = document.block(id);
        const CachedBlockLayout* layout = view.layout_of(view.display_id_at(p.index));
        if (!block || !layout)
            continue;
        const float s = p.scale > 0 ? p.scale : 1;
        const float lx = (x - p.x) / s;
        const float ly = static_cast<float>(((y - viewport.y) - p.top) / s);
        float lo = static_cast<float>(-p.top / s), hi = static_cast<float>((viewport.height - p.top) / s);
        if (p.clipped) {
            lo = std::max(lo, p.y_from);
            hi = std::min(hi, p.y_to - 0.01f);
        }
        if (!(lo - WINDOW_TOLERANCE <= ly && ly <= hi + WINDOW_TOLERANCE))
            continue;
        if (point_on_chip(layout->fields, lx, ly))
            return std::nullopt;
        if (std::optional<SpellHit> hit = visit(PieceHit{&p, id, block, layout, lx, ly}))
            return hit;
    }
    return std::nullopt;
}

bool near_field(const Field& field, float ly) {
    return field.box.y - FIELD_REACH <= ly && ly <= field.box.y + field.box.h + FIELD_REACH;
}

bool composing(const EditorView& view, BlockId block, const SubTarget& sub) {
    const std::optional<Preedit>& preedit = view.preedit();
    return preedit && preedit->block == block && preedit->sub == sub;
}

std::size_t text_length(const RichText& rich) {
    std::size_t n = 0;
    for (const InlineRun& run : rich.runs)
        n += run.text.size();
    return n;
}

bool holds_range(std::string_view text, std::size_t start, std::size_t end) {
    return start < end && end <= text.size() && utf8::is_boundary(text, start) && utf8::is_boundary(text, end);
}

// The line at the point, then the one before it: the point may sit at the top edge of a line
// just below the underline of the line above.
template <class Try>
std::optional<RangeHit> line_then_previous(const Field& field, float ly, Try&& attempt) {
    const auto line = line_at_y(field.layout.lines(), ly - field.origin_y);
    if (!line)
        return std::nullopt;
    if (std::optional<RangeHit> hit = attempt(*line))
        return hit;
    return *line > 0 ? attempt(*line - 1) : std::nullopt;
}

}  // namespace

bool point_on_chip(const std::vector<Field>& fields, float lx, float ly) {
    for (const Field& field : fields) {
        if (field.chips.empty() || !near_field(field, ly))
            continue;
        const auto line = line_at_y(field.layout.lines(), ly - field.origin_y);
        if (!line)
            continue;
        const std::size_t first = *line > 0 ? *line - 1 : 0;
        for (const ChipRect& chip : chip_rects(field, first, *line))
            if (chip.rect.x <= lx && lx <= chip.rect.x + chip.rect.width && chip.rect.y <= ly &&
                ly <= chip.rect.y + chip.rect.height)
                return true;
    }
    return false;
}

std::optional<SpellHit> EditorView::misspelled_at(const Document& document, float x, float y) const {
    return over_pieces(*this, document, true, x, y, [&](const PieceHit& at) -> std::optional<SpellHit> {
        for (const FieldSpell& spell : spelling_.results.at(at.block).fields) {
            if (spell.ranges.empty() || composing(*this, at.block, spell.sub))
                continue;
            const Field* field = find_field(*at.layout, spell.sub);
            if (!field || !near_field(*field, at.ly) || field->layout.lines().empty())
                continue;
            // Ranges past the laid-out text belong to another state of the field.
            const std::size_t laid_out = field->layout.text().size();
            const auto usable = std::span(spell.ranges.begin(),
                                          std::partition_point(spell.ranges.begin(), spell.ranges.end(),
                                                               [&](const auto& r) { return r.second <= laid_out; }));
            const auto lines = field->layout.lines();
            const std::optional<RangeHit> hit = line_then_previous(*field, at.ly, [&](std::size_t li) {
                return range_at_point(*field, li, li + 1, usable, field->origin_y + lines[li].top, at.lx, at.ly);
            });
            if (!hit)
                continue;
            // The field must still hold the recorded word where it was found.
            const auto [start, end] = usable[hit->index];
            const RichText* rich = at.source->kind.rich(spell.sub);
            if (!rich)
                return std::nullopt;
            const std::string text = rich->text();
            if (!holds_range(text, start, end) || !holds_range(spell.text, start, end))
                return std::nullopt;
            const std::string_view word = std::string_view(text).substr(start, end - start);
            if (word != std::string_view(spell.text).substr(start, end - start) || trim_ascii_space(word).empty())
                return std::nullopt;
            return SpellHit{spell.sub, std::string(word), at.block, start, end,
                            piece_to_viewport(*this, *at.placement, hit->x, hit->y, hit->width, hit->height)};
        }
        return std::nullopt;
    });
}

std::optional<SpellHit> EditorView::word_at(const Document& document, float x, float y) const {
    return over_pieces(*this, document, false, x, y, [&](const PieceHit& at) -> std::optional<SpellHit> {
        for (const Field& field : at.layout->fields) {
            if (!(field.box.x - NEAR_CLUSTER <= at.lx && at.lx <= field.box.x + field.box.w + NEAR_CLUSTER))
                continue;
            if (!spell_checkable_kind(at.source->kind.field_kind(field.sub)) || composing(*this, at.block, field.sub))
                continue;
            const RichText* rich = at.source->kind.rich(field.sub);
            if (!rich || text_length(*rich) != field.layout.text().size())
                continue;  // no text, or the layout is not current
            if (!near_field(field, at.ly) || field.layout.lines().empty())
                continue;
            const std::string text = rich->text();
            std::optional<std::vector<unicode::WordSegment>> segments;
            std::pair<std::size_t, std::size_t> found{};
            const auto lines = field.layout.lines();
            const std::optional<RangeHit> hit = line_then_previous(field, at.ly, [&](std::size_t li) -> std::optional<RangeHit> {
                // The clusters under the point first (the last found first), then those within
                // 2 points of it in the order found.
                std::vector<std::pair<std::size_t, std::size_t>> candidates;
                const float fx = at.lx - field.origin_x;
                for_each_line_cluster(field.layout, li, [&](const LineCluster& c) {
                    if (c.x0 <= fx && fx <= c.x1) {
                        candidates.insert(candidates.begin(), {c.start, c.end});
                    } else if (c.x0 - NEAR_CLUSTER <= fx && fx <= c.x1 + NEAR_CLUSTER) {
                        candidates.emplace_back(c.start, c.end);
                    }
                });
                if (candidates.empty())
                    return std::nullopt;
                if (!segments)
                    segments = unicode::word_segments(text);
                for (const auto& [cs, ce] : candidates) {
                    const auto word = std::find_if(segments->begin(), segments->end(), [&](const unicode::WordSegment& s) {
                        return s.word && s.start <= cs && ce <= s.end;
                    });
                    if (word == segments->end() || !holds_range(text, word->start, word->end))
                        continue;
                    const std::pair<std::size_t, std::size_t> range{word->start, word->end};
                    if (auto band = range_at_point(field, li, li + 1, std::span(&range, 1),
                                                   field.origin_y + lines[li].top, at.lx, at.ly)) {
                        found = range;
                        return band;
                    }
                }
                return std::nullopt;
            });
            if (!hit)
                continue;
            // A word touching code, verbatim text or an atom is not prose.
            std::size_t offset = 0;
            for (const InlineRun& run : rich->runs) {
                const std::size_t end = offset + run.text.size();
                if (offset < found.second && found.first < end && (run.atom || run.marks.intersects(UNCHECKED_MARKS)))
                    return std::nullopt;
                offset = end;
            }
            return SpellHit{field.sub, text.substr(found.first, found.second - found.first), at.block, found.first,
                            found.second, piece_to_viewport(*this, *at.placement, hit->x, hit->y, hit->width, hit->height)};
        }
        return std::nullopt;
    });
}

}  // namespace morv
