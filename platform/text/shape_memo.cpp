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
constexpr std::size_t RECORDS = 1024;       // runs kept: those of a paragraph with many marks, and more
constexpr std::size_t KEPT_BYTES = 1 << 18;  // and their texts at most this long together
constexpr std::size_t VERSIONS = 4;          // texts kept of a run in one context
constexpr std::size_t CONTEXT_BYTES = 20;   // covers HarfBuzz's five code points of context
constexpr std::size_t KEYSTROKE_BYTES = 8;  // a kept run differing from a new one by no more is taken at once
constexpr std::size_t WORD_BYTES = 12;      // the bytes of a word start that find it
constexpr std::size_t WORD_LEAD = 8;        // and those before it
constexpr std::size_t WORDS = 4096;         // slots of the word table (a power of two)
constexpr std::size_t WORDS_TRIED = 16;     // word starts of a run looked up, from its start
constexpr std::size_t END_SLACK = 64;       // how far the stretch's end may stand from the run's length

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

// A word start (after a space) by its key, its first bytes and the bytes before it, so that words
// that repeat in a text mostly differ; 0 for none (the hash is never 0 for one).
std::uint64_t word_hash(std::uint64_t key, std::string_view text, std::size_t at) {
    if (at < WORD_LEAD || at + WORD_BYTES > text.size() || text[at - 1] != ' ' || text[at] == ' ')
        return 0;
    return (std::hash<std::string_view>{}(text.substr(at - WORD_LEAD, WORD_LEAD + WORD_BYTES)) ^ key) | 1;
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
    bool spliced = best && best_common * 2 >= run.size() &&
                   (splice(buffer, r, best->text, best->glyphs, 1, logical) ||
                    splice(buffer, r, best->text, best->glyphs, 2, logical));
    if (!spliced && run.size() >= SPLICE_FROM)
        spliced = splice_inside(buffer, r, logical);
    if (!spliced) {
        run_harfbuzz(buffer, r, 0, run.size(), logical);
        last_.shaped_bytes += run.size();
    }
    out.assign(logical.begin(), logical.end());
    finish();
    remember(r, context, whole, std::move(logical));
}

bool ShapeMemo::splice_inside(hb_buffer_t* buffer, const ShapeRequest& r, std::vector<ShapedGlyph>& logical) {
    const std::string_view run = r.text.substr(r.start, r.end - r.start);
    if (words_.empty())
        return false;
    const std::uint64_t key = std::hash<std::string_view>{}(r.key);
    std::size_t tried = 0;
    for (std::size_t q = WORD_LEAD; q + WORD_BYTES <= run.size() && tried < WORDS_TRIED; ++q) {
        const std::uint64_t h = word_hash(key, run, q);
        if (h == 0)
            continue;
        ++tried;
        const Word& w = words_[h % WORDS];
        if (w.hash != h || w.slot >= records_.size() || w.offset < q)
            continue;
        const Record& rec = records_[w.slot];
        // The run's text up to the word must stand before it: a word past the edit, or one met
        // elsewhere in text that repeats itself, tells nothing of where the run starts.
        if (rec.key != r.key || w.offset + WORD_BYTES > rec.text.size() ||
            rec.text.compare(w.offset - q, q + WORD_BYTES, run.substr(0, q + WORD_BYTES)) != 0)
            continue;
        // Text that repeats itself may find its words in another run: the next word is tried.
        if (splice_from(buffer, r, rec, w.offset - q, logical)) {
            used_[w.slot] = ++clock_;
            return true;
        }
    }
    return false;
}

// The stretch of `old` from `from` that the run stands in: it ends where the run's last bytes
// are found near its length from there, on a cluster of the old glyphs. Where the old glyphs are
// not clear at an end of the stretch (or it is an end of the old run, in another context), the
// glyphs there are shaped again, from the end to the second clear cluster inside, and taken
// where the new glyphs are clear at the first; then the edit is spliced in.
bool ShapeMemo::splice_from(hb_buffer_t* buffer, const ShapeRequest& r, const Record& old, std::size_t from,
                            std::vector<ShapedGlyph>& logical) {
    const std::string_view run = r.text.substr(r.start, r.end - r.start);
    const std::string_view was = old.text;
    const std::span<const ShapedGlyph> g = old.glyphs;
    const std::size_t first = from == 0 ? 0 : cluster_index(g, from);
    if (from > 0 && first == g.size())
        return false;
    const std::size_t t = std::min<std::size_t>(16, run.size());
    const std::string_view tail = run.substr(run.size() - t);
    const std::size_t expected = from + run.size();
    std::size_t to = SIZE_MAX;
    for (std::size_t at = expected > END_SLACK + t + from ? expected - END_SLACK - t : from;
         (at = was.find(tail, at)) != std::string_view::npos && at + t <= expected + END_SLACK; ++at) {
        const std::size_t end = at + t;
        const bool on_cluster = end == was.size() || cluster_index(g, end) != g.size();
        if (on_cluster && (to == SIZE_MAX || (end > expected ? end - expected : expected - end) <
                                                 (to > expected ? to - expected : expected - to)))
            to = end;
    }
    // The stretch: its text and the old glyphs, clusters from its start.
    std::string part;
    std::vector<ShapedGlyph> glyphs;
    bool tail_clear = false;
    if (to != SIZE_MAX && to > from) {
        const std::size_t last = to == was.size() ? g.size() : cluster_index(g, to);
        part.assign(was.substr(from, to - from));
        glyphs.assign(g.begin() + std::ptrdiff_t(first), g.begin() + std::ptrdiff_t(last));
        for (ShapedGlyph& x : glyphs)
            x.cluster -= std::uint32_t(from);
        tail_clear = to == was.size() ? old.after == after_of(r) : clear_at(g, to);
    } else if (!join_end(r, old, from, part, glyphs, tail_clear)) {
        return false;
    }
    const auto [p, s] = common_ends(part, run);
    if ((p + s) * 2 < run.size())
        return false;
    const bool head_clear = from == 0 ? old.before == before_of(r) : clear_at(g, from);
    // Clear cluster starts of the stretch inside it, in order.
    std::vector<std::size_t> clear;
    if (!head_clear || !tail_clear)
        for (std::size_t i = 0; i < glyphs.size();) {
            const std::uint32_t cluster = glyphs[i].cluster;
            bool safe = true;
            for (; i < glyphs.size() && glyphs[i].cluster == cluster; ++i)
                safe &= !(glyphs[i].flags & (HB_GLYPH_FLAG_UNSAFE_TO_CONCAT | HB_GLYPH_FLAG_UNSAFE_TO_BREAK));
            if (safe && cluster > 0)
                clear.push_back(cluster);
        }
    const std::ptrdiff_t delta = std::ptrdiff_t(run.size()) - std::ptrdiff_t(part.size());
    if (!head_clear) {
        // Shaped again up to the second clear cluster, both before the edit.
        if (clear.size() < 2 || clear[1] > p)
            return false;
        std::vector<ShapedGlyph> head;
        run_harfbuzz(buffer, r, 0, clear[1], head);
        last_.shaped_bytes += clear[1];
        if (!clear_at(head, clear[0]))
            return false;
        const std::size_t keep = cluster_index(glyphs, clear[0]), took = cluster_index(head, clear[0]);
        glyphs.erase(glyphs.begin(), glyphs.begin() + std::ptrdiff_t(keep));
        glyphs.insert(glyphs.begin(), head.begin(), head.begin() + std::ptrdiff_t(took));
    }
    if (!tail_clear) {
        // Shaped again from the second clear cluster before the end, both after the edit.
        if (clear.size() < 2)
            return false;
        const std::size_t t1 = clear.back(), t0 = clear[clear.size() - 2];
        if (t0 < part.size() - s || (!head_clear && t0 < clear[1]))
            return false;
        const std::size_t t0n = std::size_t(std::ptrdiff_t(t0) + delta), t1n = std::size_t(std::ptrdiff_t(t1) + delta);
        std::vector<ShapedGlyph> end_glyphs;
        run_harfbuzz(buffer, r, t0n, run.size(), end_glyphs);
        last_.shaped_bytes += run.size() - t0n;
        if (!clear_at(end_glyphs, t1n))
            return false;
        glyphs.erase(glyphs.begin() + std::ptrdiff_t(cluster_index(glyphs, t1)), glyphs.end());
        for (std::size_t i = cluster_index(end_glyphs, t1n); i < end_glyphs.size(); ++i) {
            ShapedGlyph x = end_glyphs[i];
            x.cluster = std::uint32_t(std::ptrdiff_t(x.cluster) - delta);
            glyphs.push_back(x);
        }
    }
    if (part == run) {
        logical = std::move(glyphs);
        last_.reused = true;
        return true;
    }
    return splice(buffer, r, part, glyphs, 1, logical) || splice(buffer, r, part, glyphs, 2, logical);
}

// A run that reaches past the kept run its start is found in (a paragraph's lines laid out again
// past the piece they stood in): its end is found in another by a word near it, and the two are
// joined at a cluster after the edit where the old glyphs of both are clear, the text before it
// the same in the run and the first, the text after it the same in the run and the second.
bool ShapeMemo::join_end(const ShapeRequest& r, const Record& head, std::size_t from, std::string& part,
                         std::vector<ShapedGlyph>& glyphs, bool& tail_clear) {
    const std::string_view run = r.text.substr(r.start, r.end - r.start);
    constexpr std::size_t MATCH = 16;  // bytes before the join found in the first run
    const std::uint64_t key = std::hash<std::string_view>{}(r.key);
    std::size_t tried = 0;
    for (std::size_t q = run.size() - std::min(run.size(), WORD_BYTES); q >= WORD_LEAD && tried < WORDS_TRIED; --q) {
        const std::uint64_t h = word_hash(key, run, q);
        if (h == 0)
            continue;
        ++tried;
        const Word& w = words_[h % WORDS];
        if (w.hash != h || w.slot >= records_.size() || &records_[w.slot] == &head)
            continue;
        const Record& tail = records_[w.slot];
        const std::size_t n = run.size() - q;
        if (tail.key != r.key || w.offset < WORD_LEAD || w.offset + n > tail.text.size() ||
            tail.text.compare(w.offset, n, run.substr(q)) != 0)
            continue;
        const std::size_t to = w.offset + n;
        const std::ptrdiff_t shift = std::ptrdiff_t(w.offset) - std::ptrdiff_t(q);  // tail's offsets less the run's
        const std::size_t s = same_back(tail.text.data() + to, run.data() + run.size(), std::min(to, run.size()));
        const std::span<const ShapedGlyph> tg = tail.glyphs;
        const std::span<const ShapedGlyph> hg = head.glyphs;
        // The join: a clear cluster of the second inside the end they share, found in the first.
        for (std::size_t i = 0; i < tg.size(); ++i) {
            const std::size_t c = tg[i].cluster;
            if ((i > 0 && tg[i - 1].cluster == c) || c + s < to + MATCH || c >= to || !clear_at(tg, c))
                continue;
            const std::size_t at_run = std::size_t(std::ptrdiff_t(c) - shift);
            const std::size_t found = head.text.find(run.substr(at_run - MATCH, MATCH), from);
            if (found == std::string::npos)
                break;
            const std::size_t at_head = found + MATCH;
            if ((at_head - from > at_run ? at_head - from - at_run : at_run - (at_head - from)) > END_SLACK ||
                !clear_at(hg, at_head))
                break;
            part.assign(head.text, from, at_head - from);
            part.append(tail.text, c, to - c);
            const std::size_t first = from == 0 ? 0 : cluster_index(hg, from), mid = cluster_index(hg, at_head);
            glyphs.assign(hg.begin() + std::ptrdiff_t(first), hg.begin() + std::ptrdiff_t(mid));
            for (ShapedGlyph& x : glyphs)
                x.cluster -= std::uint32_t(from);
            const std::size_t end = to == tail.text.size() ? tg.size() : cluster_index(tg, to);
            for (std::size_t k = i; k < end; ++k) {
                ShapedGlyph x = tg[k];
                x.cluster = std::uint32_t(x.cluster - c + (at_head - from));
                glyphs.push_back(x);
            }
            tail_clear = to == tail.text.size() ? tail.after == after_of(r) : clear_at(tg, to);
            return true;
        }
    }
    return false;
}

bool ShapeMemo::splice(hb_buffer_t* buffer, const ShapeRequest& r, std::string_view was,
                       std::span<const ShapedGlyph> g, std::size_t reach, std::vector<ShapedGlyph>& logical) {
    const std::string_view run = r.text.substr(r.start, r.end - r.start);
    const auto [p, s] = common_ends(was, run);
    const std::ptrdiff_t delta = std::ptrdiff_t(run.size()) - std::ptrdiff_t(was.size());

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
    if (run.size() >= SPLICE_FROM)
        index_words(slot);
}

void ShapeMemo::index_words(std::uint32_t slot) {
    if (words_.empty())
        words_.resize(WORDS);
    const Record& rec = records_[slot];
    const std::uint64_t key = std::hash<std::string_view>{}(rec.key);
    for (std::size_t at = rec.text.find(' '); at != std::string::npos && at + 1 + WORD_BYTES <= rec.text.size();
         at = rec.text.find(' ', at + 1))
        if (const std::uint64_t h = word_hash(key, rec.text, at + 1))
            words_[h % WORDS] = {h, slot, std::uint32_t(at + 1)};
}

}  // namespace morv::text::detail
