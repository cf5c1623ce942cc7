// The wave cache: geometry is rebuilt only when a field's ranges change (its serial), when the
// visible lines leave the cached window, or when a new layout changes the field's lines.
#include "view/editor/wave_projection.hpp"

#include <algorithm>

#include "base/check.hpp"
#include "view/editor/editor_view.hpp"

namespace morv {

namespace {

// Turns a block's misspelled byte ranges into underline pieces for its visible lines and, for the
// whole view, into scaled rectangles. visible_spelling_rects works out the visible window of a
// placed block and calls project_block_waves, which picks the projection of the current layout and
// then, per field, a cached window of lines, building one when none covers the lines needed.
// Pieces are filtered on the way out, so a moving caret changes the output without touching the
// cached geometry. The cache is reached through the const SpellingState, and its tick, raised once
// per call, decides what is evicted.
constexpr std::size_t MAX_PROJECTIONS = 2;
constexpr std::size_t MAX_WINDOWS = 2;
constexpr std::size_t MIN_MARGIN_LINES = 4;

WaveLineKey line_key(const text::Line& line) {
    return {line.start, line.end, line.baseline, line.bottom - line.top, line.x, line.advance};
}

// Decides whether a window built under another layout still holds for `field`. A missing hash on
// either side means no, and the float comparisons are exact.
bool matches_layout(const Field& field, const FieldWaves& w) {
    if (!field.key_hash || !w.layout_id || *field.key_hash != *w.layout_id)
        return false;
    if (field.origin_x != w.origin_x || field.origin_y != w.origin_y)
        return false;
    const auto lines = field.layout.lines();
    // Has to precede the loop: it keeps first_line + i within the new layout, which may have fewer
    // lines.
    if (lines.size() < w.end_line)
        return false;
    for (std::size_t i = 0; i < w.lines.size(); ++i)
        if (!(line_key(lines[w.first_line + i]) == w.lines[i]))
            return false;
    return true;
}

// Needs a field with at least one line, and `first` and `last` within its lines. The caller's
// clamping ensures both; lines[w.end_line - 1] relies on it.
FieldWaves build_field_waves(const Field& field, const FieldSpell& spell, std::size_t first, std::size_t last,
                             std::vector<std::vector<RangeBand>>& bands) {
    const auto lines = field.layout.lines();
    const std::size_t n = last + 1 > first ? last + 1 - first : 0;
    // The margin is as tall as the visible part, so short scrolls stay inside the window. With 100
    // lines and 20 to 29 visible, n and the margin are 10 and the window is [10, 40); with 2
    // visible lines the margin is 4.
    const std::size_t margin = std::max(n, MIN_MARGIN_LINES);
    FieldWaves w;
    w.first_line = first > margin ? first - margin : 0;
    w.end_line = std::min(lines.size(), last + 1 + margin);
    w.lines.reserve(w.end_line - w.first_line);
    for (std::size_t i = w.first_line; i < w.end_line; ++i)
        w.lines.push_back(line_key(lines[i]));
    // The ranges that meet the window and fit the laid-out text.
    const std::size_t lo = lines[w.first_line].start, hi = lines[w.end_line - 1].end;
    const auto& ranges = spell.ranges;
    // Both searches rely on sorted ranges and treat the window as half-open. With lo = 100 and hi
    // = 200, {90, 100} and {200, 205} are left out while {95, 101} is kept.
    const auto begin = std::partition_point(ranges.begin(), ranges.end(), [&](const auto& r) { return r.second <= lo; });
    const auto end = std::partition_point(begin, ranges.end(), [&](const auto& r) { return r.first < hi; });
    // The ranges are sorted and do not overlap, so those that fit the text are a prefix.
    const std::size_t text_len = field.layout.text().size();
    const auto fits = std::partition_point(begin, end, [&](const auto& r) { return r.second <= text_len; });
    const std::span<const std::pair<std::size_t, std::size_t>> kept(begin, fits);
    for (std::vector<RangeBand>& b : bands)
        b.clear();
    EditorView::range_rects(field, w.first_line, w.end_line, kept, bands);
    std::size_t pieces = 0;
    for (std::size_t i = 0; i < kept.size(); ++i)
        pieces += bands[i].size();
    w.runs.reserve(kept.size());
    w.segments.reserve(pieces);
    // bands[i] belongs to kept[i]. Bands of 2, 0 and 1 pieces give the runs [0, 2), [2, 2) and [2,
    // 3), so a range without pieces still has a valid, empty run.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const std::size_t from = w.segments.size();
        w.segments.insert(w.segments.end(), bands[i].begin(), bands[i].end());
        w.runs.push_back(WaveRun{kept[i].first, kept[i].second, from, w.segments.size()});
    }
    w.layout_id = field.key_hash;
    w.sub = spell.sub;
    w.serial = spell.revision;
    w.origin_x = field.origin_x;
    w.origin_y = field.origin_y;
    return w;
}

template <class T>
typename std::vector<T>::iterator least_recent(std::vector<T>& v) {
    // Gives end() for an empty vector, which must not be erased; the caller asks only when the
    // list is full.
    return std::min_element(v.begin(), v.end(), [](const T& a, const T& b) { return a.tick < b.tick; });
}

// The projection of the block for this layout: found, or made with what carries over.
WaveProjection& projection_for(WaveCache& cache, const BlockSpell& spell, BlockId block,
                               const CachedBlockLayout& layout, std::uint64_t t) {
    auto& list = cache.projections[block];
    for (WaveProjection& p : list)
        if (p.layout_stamp == layout.revision) {
            p.tick = t;
            return p;
        }
    WaveProjection fresh{{}, layout.revision, t};
    for (const WaveProjection& p : list)
        for (const FieldWaves& w : p.waves) {
            // A window carries over only if its field still exists in both the spelling results
            // and the layout, its ranges have the same revision and its lines have not moved.
            const auto it = std::find_if(spell.fields.begin(), spell.fields.end(),
                                         [&](const FieldSpell& f) { return f.sub == w.sub; });
            const Field* field = find_field(layout, w.sub);
            if (it == spell.fields.end() || it->revision != w.serial || !field || !matches_layout(*field, w))
                continue;
            const bool held = std::any_of(fresh.waves.begin(), fresh.waves.end(), [&](const FieldWaves& x) {
                return x.sub == w.sub && x.first_line == w.first_line && x.end_line == w.end_line;
            });
            // Copied rather than moved, because the old projection may stay in the list for its
            // own layout.
            if (!held)
                fresh.waves.push_back(w);
        }
    // Evicting after the carry-over lets windows of the projection about to go be reused. The
    // returned reference lasts until the block's list changes again.
    if (list.size() >= MAX_PROJECTIONS)
        list.erase(least_recent(list));
    list.push_back(std::move(fresh));
    return list.back();
}

}  // namespace

const Field* find_field(const CachedBlockLayout& layout, const SubTarget& sub) {
    for (const Field& f : layout.fields)
        if (f.sub == sub)
            return &f;
    return nullptr;
}

void project_block_waves(const SpellingState& state, BlockId block, const CachedBlockLayout& layout, float lo,
                         float hi, std::span<const std::pair<SubTarget, std::size_t>> points,
                         const std::optional<SubTarget>& composing, std::vector<WaveSegment>& out) {
    out.clear();
    const auto results = state.results.find(block);
    if (results == state.results.end())
        return;
    WaveCache& cache = state.waves;
    // A nested call would share the scratch bands and could move the projection this call still
    // refers to.
    if (cache.busy)
        fatal("wave cache borrowed twice");
    cache.busy = true;
    const std::uint64_t t = ++cache.tick;
    WaveProjection& projection = projection_for(cache, results->second, block, layout, t);
    for (const FieldSpell& spell : results->second.fields) {
        if ((composing && *composing == spell.sub) || spell.ranges.empty())
            continue;
        const Field* field = find_field(layout, spell.sub);
        // A field that merely touches the window's edge is skipped.
        if (!field || !(field->box.y < hi && field->box.y + field->box.h > lo))
            continue;
        const auto lines = field->layout.lines();
        if (lines.empty())
            continue;
        // Index of the first line whose bottom lies under y, clamped to the last line. With
        // bottoms 20, 40 and 60, y = 20 gives 1 and y = 75 gives 2.
        const auto below = [&](float y) {
            const auto it = std::upper_bound(lines.begin(), lines.end(), y,
                                             [](float v, const text::Line& l) { return v < l.bottom; });
            return std::min<std::size_t>(static_cast<std::size_t>(it - lines.begin()), lines.size() - 1);
        };
        const std::size_t first = below(lo - field->origin_y), last = std::max(first, below(hi - field->origin_y));
        auto& waves = projection.waves;
        // Windows for older ranges must go before the search, which does not look at the serial.
        std::erase_if(waves, [&](const FieldWaves& w) { return w.sub == spell.sub && w.serial != spell.revision; });
        auto chosen = std::find_if(waves.begin(), waves.end(), [&](const FieldWaves& w) {
            return w.sub == spell.sub && w.first_line <= first && last < w.end_line;
        });
        if (chosen == waves.end()) {
            FieldWaves built = build_field_waves(*field, spell, first, last, cache.scratch);
            std::size_t same = 0, oldest = 0;
            // `waves` mixes all fields, so the first window of this field starts the comparison
            // whatever its index; starting from waves[0] could evict another field's window.
            for (std::size_t i = 0; i < waves.size(); ++i)
                if (waves[i].sub == spell.sub && (same++ == 0 || waves[i].tick < waves[oldest].tick))
                    oldest = i;
            if (same >= MAX_WINDOWS) {
                waves[oldest] = std::move(built);
                chosen = waves.begin() + static_cast<std::ptrdiff_t>(oldest);
            } else {
                waves.push_back(std::move(built));
                chosen = waves.end() - 1;
            }
        }
        // A new window still has tick 0 here and would otherwise be the first to be evicted.
        chosen->tick = t;
        for (const WaveRun& run : chosen->runs) {
            // Both ends count as touching: a point at 5 or 9 hides the range {5, 9}, one at 4 or
            // 10 does not.
            const bool touched = std::any_of(points.begin(), points.end(), [&](const auto& p) {
                return p.first == spell.sub && run.start <= p.second && p.second <= run.end;
            });
            if (touched)
                continue;
            // The cached window includes margin lines, so pieces outside the visible lines are
            // dropped here.
            for (std::size_t i = run.first; i < run.last; ++i)
                if (const WaveSegment& g = chosen->segments[i]; g.line >= first && g.line <= last)
                    out.push_back(g);
        }
    }
    cache.busy = false;
}

std::vector<Rect> EditorView::visible_spelling_rects(const Document& document, const Selection& selection) const {
    std::vector<Rect> out;
    if (spelling_.results.empty())
        return out;
    const std::optional<SubTarget> none;
    std::vector<WaveSegment> segments;
    for (const Placement& p : visible_blocks()) {
        if (p.index >= height_index_.len())
            continue;
        const BlockId id = block_id_at(document, p.index);
        const CachedBlockLayout* layout = layout_of(display_id_at(p.index));
        if (!spelling_.results.contains(id) || !document.block(id) || !layout)
            continue;
        const float s = p.scale > 0 ? p.scale : 1;
        // Viewport to block coordinates: with top = -100, scale 2 and a viewport height of 600,
        // the window is [50, 350).
        float lo = static_cast<float>(-p.top / s), hi = static_cast<float>((viewport_.height - p.top) / s);
        if (p.clipped) {
            lo = std::max(lo, p.y_from);
            // A hi lying exactly on a line's bottom would select the next line as well. With line
            // bottoms at 40 and 60 and y_to = 40, 39.99 keeps the line ending at 40 as the last
            // one.
            hi = std::min(hi, p.y_to - 0.01f);
        }
        const auto points = block_points(id, selection);
        const std::optional<SubTarget> composing =
            preedit_ && preedit_->block == id ? std::optional<SubTarget>(preedit_->sub) : none;
        project_block_waves(spelling_, id, *layout, lo, hi, points, composing, segments);
        for (const WaveSegment& g : segments)
            out.push_back(Rect{p.x + s * g.x, static_cast<float>(viewport_.y + p.top + s * g.y), s * g.width,
                               s * g.height});
    }
    return out;
}

}  // namespace morv
