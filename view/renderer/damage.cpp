// Comparing two frames' instance lists and merging what differs into a few rectangles.
#include "view/renderer/damage.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace morv {
namespace {

bool same(const gpu::Instance& a, const gpu::Instance& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::uint64_t instance_hash(const gpu::Instance& instance) {
    std::uint32_t words[7];
    std::memcpy(words, &instance, sizeof words);
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (std::uint32_t w : words) {
        h ^= w;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 29;
    }
    return h;
}

// A run of instances of one list.
struct Chunk {
    std::size_t begin = 0, end = 0;
    std::uint64_t hash = 0;
};

// Cuts after every instance whose hash ends in three set bits, and after 32 instances at most:
// the same instances cut the same way wherever they lie in the list.
std::vector<Chunk> chunks_of(std::span<const gpu::Instance> list, std::size_t offset) {
    constexpr std::size_t LONGEST = 32;
    std::vector<Chunk> chunks;
    Chunk c{offset, offset, 0xcbf29ce484222325ull};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::uint64_t h = instance_hash(list[i]);
        c.hash = (c.hash ^ h) * 0x100000001b3ull;
        c.end = offset + i + 1;
        if ((h & 7) == 7 || c.end - c.begin == LONGEST) {
            chunks.push_back(c);
            c = Chunk{c.end, c.end, 0xcbf29ce484222325ull};
        }
    }
    if (c.end > c.begin)
        chunks.push_back(c);
    return chunks;
}

bool same_run(std::span<const gpu::Instance> a, const Chunk& ca, std::span<const gpu::Instance> b, const Chunk& cb) {
    return ca.hash == cb.hash && ca.end - ca.begin == cb.end - cb.begin &&
           std::memcmp(a.data() + ca.begin, b.data() + cb.begin, (ca.end - ca.begin) * sizeof(gpu::Instance)) == 0;
}

struct Collector {
    gpu::GpuRect viewport;
    std::vector<PixelBox> boxes;
    bool whole = false;

    void add(const gpu::Instance& instance) {
        bool finite = true;
        PixelBox box = instance_box(instance, viewport, finite);
        if (!finite)
            whole = true;
        else if (!box.empty())
            add_box(box);
    }
    void add_box(const PixelBox& box);
    void add(std::span<const gpu::Instance> list, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            add(list[i]);
    }
};

// Runs of this many instances are compared as one block of memory first.
constexpr std::size_t BLOCK = 64;

// How many instances the two lists have in common at their starts.
std::size_t common_prefix(std::span<const gpu::Instance> a, std::span<const gpu::Instance> b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t n = 0;
    while (n + BLOCK <= shorter && std::memcmp(a.data() + n, b.data() + n, BLOCK * sizeof(gpu::Instance)) == 0)
        n += BLOCK;
    while (n < shorter && same(a[n], b[n]))
        ++n;
    return n;
}

// How many instances the two lists have in common at their ends.
std::size_t common_suffix(std::span<const gpu::Instance> a, std::span<const gpu::Instance> b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t n = 0;
    while (n + BLOCK <= shorter && std::memcmp(a.data() + a.size() - n - BLOCK, b.data() + b.size() - n - BLOCK,
                                               BLOCK * sizeof(gpu::Instance)) == 0)
        n += BLOCK;
    while (n < shorter && same(a[a.size() - 1 - n], b[b.size() - 1 - n]))
        ++n;
    return n;
}

// Past this many changed instances at the ends of both lists, a common run before them is not
// looked for; a run shorter than LONG_RUN is left to the chunks.
constexpr std::size_t TAIL_GAP = 4;
constexpr std::size_t LONG_RUN = 32;
constexpr int MOST_TAIL_SKIPS = 8;

void diff_chunks(std::span<const gpu::Instance> old_mid, std::span<const gpu::Instance> new_mid, Collector& out) {
    const std::vector<Chunk> old_chunks = chunks_of(old_mid, 0);
    const std::vector<Chunk> new_chunks = chunks_of(new_mid, 0);
    // The old chunks by hash, each hash's in order.
    std::vector<std::pair<std::uint64_t, std::size_t>> by_hash;
    by_hash.reserve(old_chunks.size());
    for (std::size_t i = 0; i < old_chunks.size(); ++i)
        by_hash.emplace_back(old_chunks[i].hash, i);
    std::sort(by_hash.begin(), by_hash.end());
    // Greedy in order: each new chunk takes the first equal old chunk after the last one taken.
    std::vector<bool> old_matched(old_chunks.size(), false);
    std::size_t next_old = 0;
    for (const Chunk& c : new_chunks) {
        bool matched = false;
        for (auto at = std::lower_bound(by_hash.begin(), by_hash.end(), std::pair{c.hash, next_old});
             at != by_hash.end() && at->first == c.hash; ++at)
            if (same_run(old_mid, old_chunks[at->second], new_mid, c)) {
                old_matched[at->second] = true;
                next_old = at->second + 1;
                matched = true;
                break;
            }
        if (!matched)
            out.add(new_mid, c.begin, c.end);
    }
    for (std::size_t i = 0; i < old_chunks.size(); ++i)
        if (!old_matched[i])
            out.add(old_mid, old_chunks[i].begin, old_chunks[i].end);
}

// The instances of the two lists that have no partner in order.
void diff_instances(std::span<const gpu::Instance> old_list, std::span<const gpu::Instance> new_list, Collector& out,
                    int tail_skips = MOST_TAIL_SKIPS) {
    const std::size_t prefix = common_prefix(old_list, new_list);
    const std::size_t suffix = common_suffix(old_list.subspan(prefix), new_list.subspan(prefix));
    const auto old_mid = old_list.subspan(prefix, old_list.size() - prefix - suffix);
    const auto new_mid = new_list.subspan(prefix, new_list.size() - prefix - suffix);
    if (old_mid.empty() || new_mid.empty()) {
        out.add(old_mid, 0, old_mid.size());
        out.add(new_mid, 0, new_mid.size());
        return;
    }
    // A few changed instances at the very end (the caret after every glyph of the page) would
    // leave everything between the edit and them to the chunks: skip them and look again.
    if (tail_skips > 0 && old_mid.size() > LONG_RUN + TAIL_GAP && new_mid.size() > LONG_RUN + TAIL_GAP) {
        std::size_t best = 0, best_old = 0, best_new = 0;
        for (std::size_t a = 0; a <= TAIL_GAP; ++a)
            for (std::size_t b = 0; b <= TAIL_GAP; ++b) {
                if (a == 0 && b == 0)
                    continue;
                const std::size_t run = common_suffix(old_mid.first(old_mid.size() - a), new_mid.first(new_mid.size() - b));
                if (run > best) {
                    best = run;
                    best_old = a;
                    best_new = b;
                }
            }
        if (best >= LONG_RUN) {
            out.add(old_mid, old_mid.size() - best_old, old_mid.size());
            out.add(new_mid, new_mid.size() - best_new, new_mid.size());
            diff_instances(old_mid.first(old_mid.size() - best_old - best),
                           new_mid.first(new_mid.size() - best_new - best), out, tail_skips - 1);
            return;
        }
    }
    diff_chunks(old_mid, new_mid, out);
}

// The document's part: the runs known to be the same are matched as they stand, in order, and
// what lies between them is compared. A run out of order or out of bounds is left to the
// comparison.
void diff_document(std::span<const gpu::Instance> before, std::span<const gpu::Instance> after,
                   std::span<const SameRun> same, Collector& out) {
    std::size_t b = 0, a = 0;
    for (const SameRun& run : same) {
        if (run.before < b || run.after < a || run.count > before.size() - std::min<std::size_t>(run.before, before.size()) ||
            run.count > after.size() - std::min<std::size_t>(run.after, after.size()) || run.before >= before.size() ||
            run.after >= after.size())
            continue;
        diff_instances(before.subspan(b, run.before - b), after.subspan(a, run.after - a), out);
        b = std::size_t{run.before} + run.count;
        a = std::size_t{run.after} + run.count;
    }
    diff_instances(before.subspan(b), after.subspan(a), out);
}

bool same_figure(const DrawImage& a, const DrawImage& b) { return a.image == b.image && same(a.instance, b.instance); }

void diff_figures(const FrameContent& previous, const FrameContent& current, Collector& out) {
    const bool equal = previous.figures.size() == current.figures.size() &&
                       std::equal(previous.figures.begin(), previous.figures.end(), current.figures.begin(),
                                  same_figure);
    if (!equal) {
        for (const DrawImage& f : previous.figures)
            out.add(f.instance);
        for (const DrawImage& f : current.figures)
            out.add(f.instance);
    }
    // A changed hole changes what the backdrop leaves open across its whole row.
    const std::size_t rows = std::max(previous.rows.size(), current.rows.size());
    auto row = [](const std::vector<FigureRow>& list, std::size_t i) {
        return i < list.size() ? list[i] : FigureRow{};
    };
    const gpu::GpuRect& v = current.viewport;
    std::size_t i = 0;
    while (i < rows) {
        auto differs = [&](std::size_t r) {
            const FigureRow a = row(previous.rows, r), b = row(current.rows, r);
            return a.start != b.start || a.end != b.end;
        };
        if (!differs(i)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < rows && differs(j))
            ++j;
        PixelBox box{v.x, std::int64_t{v.y} + std::int64_t(i), std::int64_t{v.x} + v.width,
                     std::min<std::int64_t>(std::int64_t{v.y} + std::int64_t(j), std::int64_t{v.y} + v.height)};
        if (!box.empty())
            out.boxes.push_back(box);
        i = j;
    }
}

std::int64_t area(const PixelBox& b) { return (b.right - b.left) * (b.bottom - b.top); }

PixelBox unite(const PixelBox& a, const PixelBox& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Two boxes are drawn as one when their union adds at most this many pixels: a few more pixels
// cost less than another pass over the damaged instances. A union that would add more (a tall
// scroll bar beside a strip along the top, say) keeps them apart, however near they lie.
constexpr std::int64_t MERGE_SLACK = 4096;

std::int64_t growth(const PixelBox& a, const PixelBox& b) { return area(unite(a, b)) - area(a) - area(b); }

// The glyphs after an insertion come one after another along their line: each joins the box
// before it while that adds next to nothing, so that merging starts from a few boxes.
void Collector::add_box(const PixelBox& box) {
    if (!boxes.empty() && growth(boxes.back(), box) <= MERGE_SLACK) {
        boxes.back() = unite(boxes.back(), box);
        return;
    }
    boxes.push_back(box);
}

// Past this many apart the damage is scattered over the frame: its bounds are drawn instead.
constexpr std::size_t MOST_APART = 64;

}  // namespace

PixelBox instance_box(const gpu::Instance& instance, gpu::GpuRect viewport, bool& finite) {
    const double x = instance.pos[0], y = instance.pos[1], w = instance.size[0], h = instance.size[1];
    finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h);
    if (!finite)
        return {};
    // A pixel is painted when its centre lies inside the quad; these bounds hold every such one.
    const double left = std::floor(x + viewport.x), top = std::floor(y + viewport.y);
    const double right = std::ceil(x + std::max(w, 0.0) + viewport.x);
    const double bottom = std::ceil(y + std::max(h, 0.0) + viewport.y);
    const double vl = viewport.x, vt = viewport.y, vr = double(viewport.x) + viewport.width,
                 vb = double(viewport.y) + viewport.height;
    PixelBox box{std::int64_t(std::clamp(left, vl, vr)), std::int64_t(std::clamp(top, vt, vb)),
                 std::int64_t(std::clamp(right, vl, vr)), std::int64_t(std::clamp(bottom, vt, vb))};
    return box;
}

std::vector<gpu::GpuRect> merge_boxes(std::vector<PixelBox> boxes, std::size_t limit) {
    std::erase_if(boxes, [](const PixelBox& b) { return b.empty(); });
    std::sort(boxes.begin(), boxes.end(), [](const PixelBox& a, const PixelBox& b) { return a.top < b.top; });
    std::vector<PixelBox> merged;
    PixelBox bounds = boxes.empty() ? PixelBox{} : boxes.front();
    for (const PixelBox& b : boxes) {
        bounds = unite(bounds, b);
        if (merged.size() > MOST_APART)
            continue;
        PixelBox box = b;
        // Swallow every merged box that joins this one cheaply, again while the union grows.
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t i = 0; i < merged.size();)
                if (growth(merged[i], box) <= MERGE_SLACK) {
                    box = unite(box, merged[i]);
                    merged[i] = merged.back();
                    merged.pop_back();
                    grew = true;
                } else {
                    ++i;
                }
        }
        merged.push_back(box);
    }
    if (merged.size() > MOST_APART)
        merged.assign(1, bounds);
    limit = std::max<std::size_t>(limit, 1);
    while (merged.size() > limit) {
        std::size_t best_a = 0, best_b = 1;
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        for (std::size_t a = 0; a < merged.size(); ++a)
            for (std::size_t b = a + 1; b < merged.size(); ++b) {
                const std::int64_t grown = growth(merged[a], merged[b]);
                if (grown < best) {
                    best = grown;
                    best_a = a;
                    best_b = b;
                }
            }
        merged[best_a] = unite(merged[best_a], merged[best_b]);
        merged.erase(merged.begin() + std::ptrdiff_t(best_b));
    }
    std::vector<gpu::GpuRect> rects;
    for (const PixelBox& b : merged)
        rects.push_back({std::uint32_t(b.left), std::uint32_t(b.top), std::uint32_t(b.right - b.left),
                         std::uint32_t(b.bottom - b.top)});
    return rects;
}

bool touches(const gpu::Instance& instance, gpu::GpuRect viewport, std::span<const gpu::GpuRect> rects) {
    bool finite = true;
    const PixelBox box = instance_box(instance, viewport, finite);
    if (!finite)
        return true;
    if (box.empty())
        return false;
    for (const gpu::GpuRect& r : rects)
        if (box.left < std::int64_t{r.x} + r.width && std::int64_t{r.x} < box.right &&
            box.top < std::int64_t{r.y} + r.height && std::int64_t{r.y} < box.bottom)
            return true;
    return false;
}

void append_touching(std::span<const gpu::Instance> instances, gpu::GpuRect viewport,
                     std::span<const gpu::GpuRect> rects, std::vector<gpu::Instance>& out) {
    if (rects.empty())
        return;
    std::int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const gpu::GpuRect& r : rects) {
        left = std::min<std::int64_t>(left, r.x);
        top = std::min<std::int64_t>(top, r.y);
        right = std::max(right, std::int64_t{r.x} + r.width);
        bottom = std::max(bottom, std::int64_t{r.y} + r.height);
    }
    // Most instances lie wholly beside the damage's bounds, and most of the rest wholly inside a
    // rectangle or beside each, which a few float comparisons tell with a pixel to spare; what
    // lies across an edge, and a position or size that is not a finite number, is left to
    // `touches`.
    const float l = float(left - viewport.x), t = float(top - viewport.y), r = float(right - viewport.x),
                b = float(bottom - viewport.y);
    struct Local {
        float l, t, r, b;
    };
    std::vector<Local> local;
    local.reserve(rects.size());
    // A quad's pixels are those inside the viewport: each rectangle counts as its part in it.
    const float vw = float(viewport.width), vh = float(viewport.height);
    for (const gpu::GpuRect& g : rects)
        local.push_back({std::max(float(std::int64_t{g.x} - viewport.x), 0.f), std::max(float(std::int64_t{g.y} - viewport.y), 0.f),
                         std::min(float(std::int64_t{g.x} + g.width - viewport.x), vw),
                         std::min(float(std::int64_t{g.y} + g.height - viewport.y), vh)});
    for (const gpu::Instance& instance : instances) {
        const float x = instance.pos[0], y = instance.pos[1];
        const float w = std::max(instance.size[0], 0.0f), h = std::max(instance.size[1], 0.0f);
        if (!std::isfinite(x + y + w + h)) {
            if (touches(instance, viewport, rects))
                out.push_back(instance);
            continue;
        }
        if (x >= r + 1 || y >= b + 1 || x + w <= l - 1 || y + h <= t - 1)
            continue;
        bool inside = false, beside = true;
        for (const Local& g : local) {
            if (x >= g.r + 1 || y >= g.b + 1 || x + w <= g.l - 1 || y + h <= g.t - 1)
                continue;
            beside = false;
            // A quad of some size wholly inside paints pixels of the rectangle.
            if (w > 0 && h > 0 && x >= g.l + 1 && y >= g.t + 1 && x + w <= g.r - 1 && y + h <= g.b - 1) {
                inside = true;
                break;
            }
        }
        if (inside || (!beside && touches(instance, viewport, rects)))
            out.push_back(instance);
    }
}

gpu::FrameDamage frame_damage(const FrameContent& previous, const FrameContent& current) {
    gpu::FrameDamage damage;
    if (!(previous.viewport == current.viewport) || !(previous.globals == current.globals) ||
        previous.atlas_generation != current.atlas_generation)
        return damage;
    Collector out{current.viewport, {}, false};
    // The document's part, then the interface's: a pair of matched runs, one in each, keeps the
    // order of the whole lists.
    const std::span<const gpu::Instance> before(previous.instances), after(current.instances);
    const std::size_t split_before = std::min(previous.overlay_start, before.size());
    const std::size_t split_after = std::min(current.overlay_start, after.size());
    if (previous.serial != 0 && previous.serial == current.same_base)
        diff_document(before.first(split_before), after.first(split_after), current.same, out);
    else
        diff_instances(before.first(split_before), after.first(split_after), out);
    diff_instances(before.subspan(split_before), after.subspan(split_after), out);
    diff_figures(previous, current, out);
    if (out.whole)
        return damage;
    damage.rects = merge_boxes(std::move(out.boxes), MAX_DAMAGE_RECTS);
    std::uint64_t covered = 0;
    for (const gpu::GpuRect& r : damage.rects)
        covered += std::uint64_t{r.width} * r.height;
    // Past half the viewport a few large passes cost about what one whole frame does.
    if (covered * 2 > std::uint64_t{current.viewport.width} * current.viewport.height) {
        damage.rects.clear();
        return damage;
    }
    damage.full = false;
    return damage;
}

}  // namespace morv
