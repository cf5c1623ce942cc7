// Reshaping only the stretch of a run an edit touched (see detail/shape_memo.hpp).
#include "platform/text/detail/shape_memo.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/text/detail/same_bytes.hpp"

namespace morv::text::detail {

namespace {

constexpr std::size_t SPLICE_FROM = 64;     // shorter runs are shaped whole when their text changed
constexpr std::size_t MEMO_UP_TO = 16384;   // longer runs are not kept, their glyphs would take much room
constexpr std::size_t RECORDS = 256;        // runs kept: those of a paragraph with many marks, and more
constexpr std::size_t KEPT_BYTES = 1 << 18;  // and their texts at most this long together
constexpr std::size_t VERSIONS = 4;          // texts kept of a run in one context
constexpr std::size_t CONTEXT_BYTES = 20;   // covers HarfBuzz's five code points of context
constexpr std::size_t KEYSTROKE_BYTES = 8;  // a kept run differing from a new one by no more is taken at once

// HarfBuzz over [a, b) of the run, the whole text as context; logical order, clusters from the
// run's start.
void run_harfbuzz(hb_buffer_t* buffer, const ShapeRequest& r, std::size_t a, std::size_t b, std::vector<ShapedGlyph>& out) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_PRODUCE_UNSAFE_TO_CONCAT);
    hb_buffer_add_utf8(buffer, r.text.data(), int(r.text.size()), unsigned(r.start + a), int(b - a));
    hb_buffer_set_direction(buffer, r.direction);
    hb_buffer_set_script(buffer, r.script);
    hb_buffer_set_language(buffer, r.language);
    hb_shape(r.font, buffer, r.features.data(), unsigned(r.features.size()));
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    out.clear();
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        out.push_back({info[i].codepoint, std::uint32_t(info[i].cluster - r.start), hb_glyph_info_get_glyph_flags(&info[i]),
                       pos[i].x_advance, pos[i].x_offset, pos[i].y_offset});
    if (HB_DIRECTION_IS_BACKWARD(r.direction))
        std::reverse(out.begin(), out.end());
}

// The first glyph of the cluster at `at` (logical order), or the size when no cluster starts there.
std::size_t cluster_index(std::span<const ShapedGlyph> g, std::size_t at) {
    auto it = std::lower_bound(g.begin(), g.end(), at, [](const ShapedGlyph& x, std::size_t v) { return x.cluster < v; });
    return it != g.end() && it->cluster == at ? std::size_t(it - g.begin()) : g.size();
}

// Whether text may change on either side of the cluster at `at` without changing the glyphs of
// the other side.
bool clear_at(std::span<const ShapedGlyph> g, std::size_t at) {
    std::size_t i = cluster_index(g, at);
    if (i == g.size())
        return false;
    for (; i < g.size() && g[i].cluster == at; ++i)
        if (g[i].flags & (HB_GLYPH_FLAG_UNSAFE_TO_CONCAT | HB_GLYPH_FLAG_UNSAFE_TO_BREAK))
            return false;
    return true;
}

// The bytes two texts share at their start, and then at their end.
std::pair<std::size_t, std::size_t> common_ends(std::string_view a, std::string_view b) {
    const std::size_t limit = std::min(a.size(), b.size());
    const std::size_t p = same_front(a.data(), b.data(), limit);
    return {p, same_back(a.data() + a.size(), b.data() + b.size(), limit - p)};
}

std::string_view before_of(const ShapeRequest& r) {
    const std::size_t n = std::min(r.start, CONTEXT_BYTES);
    return r.text.substr(r.start - n, n);
}
std::string_view after_of(const ShapeRequest& r) { return r.text.substr(r.end, CONTEXT_BYTES); }

// What tells the runs of one context apart cheaply before their strings are compared.
std::uint64_t context_hash(std::string_view key, std::string_view before, std::string_view after) {
    const std::hash<std::string_view> h;
    return h(key) ^ (h(before) * 0x9e3779b97f4a7c15u) ^ (h(after) * 0xc2b2ae3d27d4eb4fu);
}

}  // namespace

void ShapeMemo::shape(hb_buffer_t* buffer, const ShapeRequest& r, std::vector<ShapedGlyph>& out) {
    const std::string_view run = r.text.substr(r.start, r.end - r.start);
    last_ = {};
    // The glyphs as HarfBuzz gives them (logical order, from the run's start) into the caller's
    // order and offsets.
    auto finish = [&] {
        for (ShapedGlyph& g : out)
            g.cluster += std::uint32_t(r.start);
        if (HB_DIRECTION_IS_BACKWARD(r.direction))
            std::reverse(out.begin(), out.end());
    };
    if (run.size() > MEMO_UP_TO) {
        run_harfbuzz(buffer, r, 0, run.size(), out);
        last_.shaped_bytes = run.size();
        finish();
        return;
    }
    const std::string_view before = before_of(r), after = after_of(r);
    const std::uint64_t context = context_hash(r.key, before, after);
    const std::uint64_t whole = std::hash<std::string_view>{}(run) ^ context;
    // A kept run of this text in this context gives its glyphs as they were; else the one sharing
    // most of its text with this one, long enough to be worth splicing, is reshaped around the edit.
    auto same_context = [&](const Record& rec) {
        return rec.context == context && rec.key == r.key && rec.before == before && rec.after == after;
    };
    for (auto [it, end] = by_whole_.equal_range(whole); it != end; ++it) {
        Record& rec = records_[it->second];
        if (rec.text == run && same_context(rec)) {
            used_[it->second] = ++clock_;
            out.assign(rec.glyphs.begin(), rec.glyphs.end());
            last_.reused = true;
            finish();
            return;
        }
    }
    const Record* best = nullptr;
    std::size_t best_common = 0;
    if (run.size() >= SPLICE_FROM)
        for (auto [it, end] = by_context_.equal_range(context); it != end; ++it) {
            const Record& rec = records_[it->second];
            if (!same_context(rec))
                continue;
            const auto [p, s] = common_ends(rec.text, run);
            if (p + s > best_common) {
                best_common = p + s;
                best = &rec;
            }
            if (best_common + KEYSTROKE_BYTES >= run.size())
                break;  // a keystroke away: none can share more to matter
        }
    std::vector<ShapedGlyph> logical;
    // The nearest cuts first; where the new glyphs are not clear there, cuts a cluster further.
    const bool spliced = best && best_common * 2 >= run.size() &&
                         (splice(buffer, r, *best, 1, logical) || splice(buffer, r, *best, 2, logical));
    if (!spliced) {
        run_harfbuzz(buffer, r, 0, run.size(), logical);
        last_.shaped_bytes += run.size();
    }
    out.assign(logical.begin(), logical.end());
    finish();
    remember(r, context, whole, std::move(logical));
}

bool ShapeMemo::splice(hb_buffer_t* buffer, const ShapeRequest& r, const Record& old, std::size_t reach,
                       std::vector<ShapedGlyph>& logical) {
    const std::string_view run = r.text.substr(r.start, r.end - r.start);
    const std::string& was = old.text;
    const auto [p, s] = common_ends(was, run);
    const std::ptrdiff_t delta = std::ptrdiff_t(run.size()) - std::ptrdiff_t(was.size());
    const std::span<const ShapedGlyph> g = old.glyphs;

    // Cluster starts clear in the old glyphs, in order.
    std::vector<std::size_t> clear;
    for (std::size_t i = 0; i < g.size();) {
        const std::uint32_t cluster = g[i].cluster;
        bool safe = true;
        for (; i < g.size() && g[i].cluster == cluster; ++i)
            safe &= !(g[i].flags & (HB_GLYPH_FLAG_UNSAFE_TO_CONCAT | HB_GLYPH_FLAG_UNSAFE_TO_BREAK));
        if (safe)
            clear.push_back(cluster);
    }
    // From the `reach`-th clear cluster that starts before the edit to the `reach`-th that starts
    // after it (the clusters the edit touches, and those a mark or joiner it brings may merge
    // with, lie between); the new glyphs are shaped one clear cluster further, so that what
    // follows the cut is seen.
    std::size_t a = 0;
    {
        auto it = std::lower_bound(clear.begin(), clear.end(), p);
        if (std::size_t(it - clear.begin()) >= reach)
            a = *(it - std::ptrdiff_t(reach));
    }
    std::size_t b = was.size(), e = was.size();
    {
        auto it = std::upper_bound(clear.begin(), clear.end(), was.size() - s);
        if (std::size_t(clear.end() - it) >= reach)
            b = *(it + std::ptrdiff_t(reach) - 1);
        if (std::size_t(clear.end() - it) >= reach + 1)
            e = *(it + std::ptrdiff_t(reach));
    }
    if (a == 0 && b == was.size())
        return false;
    const std::size_t b_new = std::size_t(std::ptrdiff_t(b) + delta), e_new = std::size_t(std::ptrdiff_t(e) + delta);
    if (b_new < a || e_new > run.size())
        return false;

    std::vector<ShapedGlyph> middle;
    run_harfbuzz(buffer, r, a, e_new, middle);
    last_.shaped_bytes += e_new - a;
    // The new glyphs must be clear at both cuts too, or the old ones on either side may differ.
    if (a > 0 && !clear_at(middle, a))
        return false;
    if (b < was.size() && !clear_at(middle, b_new))
        return false;
    const std::size_t old_left = cluster_index(g, a), old_right = b < was.size() ? cluster_index(g, b) : g.size();
    const std::size_t mid_end = b < was.size() ? cluster_index(middle, b_new) : middle.size();
    if ((a > 0 && old_left == g.size()) || (b < was.size() && (old_right == g.size() || mid_end == middle.size())))
        return false;

    logical.clear();
    logical.reserve(old_left + mid_end + (g.size() - old_right));
    logical.insert(logical.end(), g.begin(), g.begin() + std::ptrdiff_t(old_left));
    logical.insert(logical.end(), middle.begin(), middle.begin() + std::ptrdiff_t(mid_end));
    for (std::size_t i = old_right; i < g.size(); ++i) {
        ShapedGlyph x = g[i];
        x.cluster = std::uint32_t(std::ptrdiff_t(x.cluster) + delta);
        logical.push_back(x);
    }
    last_.reused = true;
    return true;
}

void ShapeMemo::remember(const ShapeRequest& r, std::uint64_t context, std::uint64_t whole,
                         std::vector<ShapedGlyph> logical) {
    const std::string_view run = r.text.substr(r.start, r.end - r.start);
    auto unlink = [](std::unordered_multimap<std::uint64_t, std::uint32_t>& index, std::uint64_t hash, std::uint32_t slot) {
        for (auto [it, end] = index.equal_range(hash); it != end; ++it)
            if (it->second == slot) {
                index.erase(it);
                return;
            }
    };
    // The oldest of a few versions of a run in one context gives its place, so that typing does
    // not fill the memo with them; else the least recently used run while the memo is full.
    std::uint32_t oldest = UINT32_MAX;
    std::size_t versions = 0;
    for (auto [it, end] = by_context_.equal_range(context); it != end; ++it, ++versions)
        if (oldest == UINT32_MAX || used_[it->second] < used_[oldest])
            oldest = it->second;
    std::uint32_t slot = std::uint32_t(records_.size());
    if (versions >= VERSIONS || records_.size() >= RECORDS ||
        (kept_bytes_ + run.size() > KEPT_BYTES && !records_.empty())) {
        slot = versions >= VERSIONS ? oldest : std::uint32_t(std::min_element(used_.begin(), used_.end()) - used_.begin());
        Record& old = records_[slot];
        unlink(by_whole_, old.whole, slot);
        unlink(by_context_, old.context, slot);
        kept_bytes_ -= old.text.size();
    } else {
        records_.emplace_back();
        used_.push_back(0);
    }
    Record& rec = records_[slot];
    rec.key.assign(r.key);
    rec.text.assign(run);
    rec.before.assign(before_of(r));
    rec.after.assign(after_of(r));
    rec.context = context;
    rec.whole = whole;
    rec.glyphs = std::move(logical);
    used_[slot] = ++clock_;
    kept_bytes_ += run.size();
    by_whole_.emplace(whole, slot);
    by_context_.emplace(context, slot);
}

}  // namespace morv::text::detail
