// Putting the lines of a text's pieces together into one layout, in the arrays of a layout that
// went before. A text laid out again on every keystroke then touches only what the edit moved:
// the pieces both layouts start with stay as they are, those they end with are moved along in
// place (offsets and y positions read again from the piece, nothing copied that holds a face;
// only their offsets moved when the pieces between kept their counts and height), and only the
// pieces between are copied in.
#include <algorithm>

#include "platform/text/detail/segments.hpp"

namespace morv::text::detail {

namespace {

constexpr std::size_t SPARE_LAYOUTS = 2;

// How many lines, runs, boxes and line items some pieces hold.
struct Counts {
    std::size_t lines = 0, runs = 0, boxes = 0, items = 0;
    void add(const Layout::Data& d) {
        lines += d.lines.size();
        runs += d.runs.size();
        boxes += d.boxes.size();
        items += d.items.size();
    }
    friend bool operator==(const Counts&, const Counts&) = default;
};

// Makes room for `now` elements where `before` stood at `at`, moving those after.
template <class T>
void resize_at(std::vector<T>& v, std::size_t at, std::size_t before, std::size_t now) {
    if (now > before)
        v.insert(v.begin() + std::ptrdiff_t(at + before), now - before, T{});
    else if (now < before)
        v.erase(v.begin() + std::ptrdiff_t(at + now), v.begin() + std::ptrdiff_t(at + before));
}

// Writes one piece's elements at `at` (counts into the arrays) below `y`. A piece whose
// elements are already there, moved from an earlier place, only has its positions written.
void place(Layout::Data& out, const PiecePlacement& piece, const Counts& at, float y, bool copy) {
    const Layout::Data& d = piece.data();
    const std::ptrdiff_t shift = std::ptrdiff_t(piece.at) - std::ptrdiff_t(piece.base);
    auto shifted = [&](std::size_t offset) { return std::size_t(std::ptrdiff_t(offset) + shift); };
    for (std::size_t k = 0; k < d.items.size(); ++k) {
        LineItem item = d.items[k];
        item.index += std::uint32_t(item.kind == LineItem::Kind::Run ? at.runs : at.boxes);
        out.items[at.items + k] = item;
    }
    for (std::size_t k = 0; k < d.runs.size(); ++k) {
        const GlyphRun& s = d.runs[k];
        GlyphRun& r = out.runs[at.runs + k];
        if (copy)
            r = s;
        r.clusters = ClusterSpan(s.clusters.stored(), s.clusters.shift() + shift);
        r.baseline = s.baseline + y;
        r.start = shifted(s.start);
        r.end = shifted(s.end);
    }
    for (std::size_t k = 0; k < d.boxes.size(); ++k) {
        PlacedBox b = d.boxes[k];
        b.position = shifted(b.position);
        b.end = shifted(b.end);
        b.y += y;
        b.line += at.lines;
        out.boxes[at.boxes + k] = b;
    }
    for (std::size_t k = 0; k < d.lines.size(); ++k) {
        Line l = d.lines[k];
        l.start = shifted(l.start);
        l.end = shifted(l.end);
        l.top += y;
        l.bottom += y;
        l.baseline += y;
        out.lines[at.lines + k] = l;  // its items are linked once all are in place
    }
}

// Moves the byte offsets of a piece left where it stood in the arrays, at the same height, by
// `by`: all that typing before it changes.
void move_offsets(Layout::Data& out, const Layout::Data& d, const Counts& at, std::ptrdiff_t by) {
    auto moved = [&](std::size_t offset) { return std::size_t(std::ptrdiff_t(offset) + by); };
    for (std::size_t k = 0; k < d.runs.size(); ++k) {
        GlyphRun& r = out.runs[at.runs + k];
        r.clusters = ClusterSpan(r.clusters.stored(), r.clusters.shift() + by);
        r.start = moved(r.start);
        r.end = moved(r.end);
    }
    for (std::size_t k = 0; k < d.boxes.size(); ++k) {
        PlacedBox& b = out.boxes[at.boxes + k];
        b.position = moved(b.position);
        b.end = moved(b.end);
    }
    for (std::size_t k = 0; k < d.lines.size(); ++k) {
        Line& l = out.lines[at.lines + k];
        l.start = moved(l.start);
        l.end = moved(l.end);
    }
}

}  // namespace

std::shared_ptr<Layout::Data> recycled_data(const std::shared_ptr<Recycler>& recycler) {
    std::unique_ptr<Layout::Data> d;
    {
        std::lock_guard lock(recycler->mutex);
        if (!recycler->spare.empty()) {
            d = std::move(recycler->spare.back());
            recycler->spare.pop_back();
        }
    }
    if (!d)
        d = std::make_unique<Layout::Data>();
    // A layout given back keeps what it holds: the next assembly keeps what it can of it.
    return std::shared_ptr<Layout::Data>(d.release(), [recycler](Layout::Data* p) {
        std::unique_ptr<Layout::Data> data(p);
        std::lock_guard lock(recycler->mutex);
        if (recycler->spare.size() < SPARE_LAYOUTS)
            recycler->spare.push_back(std::move(data));
    });
}

void assemble(Layout::Data& out, std::span<const PiecePlacement> pieces) {
    const std::size_t was = out.pieces.size(), now = pieces.size();
    // The pieces both start with, at the same places, and those both end with.
    std::size_t front = 0;
    while (front < was && front < now && out.pieces[front] == *pieces[front].owner &&
           out.piece_starts[front] == pieces[front].at)
        ++front;
    std::size_t back = 0;
    while (back < was - front && back < now - front && out.pieces[was - 1 - back] == *pieces[now - 1 - back].owner)
        ++back;
    Counts head, old_middle, new_middle;
    float y = 0;
    for (std::size_t i = 0; i < front; ++i) {
        head.add(pieces[i].data());
        y += pieces[i].data().height;
    }
    // Where the pieces both end with stood, and how far their offsets were moved.
    float old_back_y = y, new_back_y = y;
    for (std::size_t i = front; i < was - back; ++i) {
        old_middle.add(*out.pieces[i]);
        old_back_y += out.pieces[i]->height;
    }
    for (std::size_t i = front; i < now - back; ++i) {
        new_middle.add(pieces[i].data());
        new_back_y += pieces[i].data().height;
    }
    // When the pieces between hold as many elements and as much height as before, those after
    // them stay where they were in the arrays and on the page: only their offsets move.
    const bool back_in_place = old_middle == new_middle && old_back_y == new_back_y;
    std::vector<std::ptrdiff_t> old_back_shifts;
    if (back_in_place)
        old_back_shifts.assign(out.piece_shifts.begin() + std::ptrdiff_t(was - back), out.piece_shifts.begin() + std::ptrdiff_t(was));
    const LineItem* items_before = out.items.data();
    resize_at(out.lines, head.lines, old_middle.lines, new_middle.lines);
    resize_at(out.runs, head.runs, old_middle.runs, new_middle.runs);
    resize_at(out.boxes, head.boxes, old_middle.boxes, new_middle.boxes);
    resize_at(out.items, head.items, old_middle.items, new_middle.items);
    resize_at(out.pieces, front, was - front - back, now - front - back);
    out.piece_starts.resize(now);
    out.piece_shifts.resize(now);

    Counts at = head;
    for (std::size_t i = front; i < now; ++i) {
        const PiecePlacement& p = pieces[i];
        const bool copy = i < now - back;
        if (copy)
            out.pieces[i] = *p.owner;
        out.piece_starts[i] = p.at;
        out.piece_shifts[i] = std::ptrdiff_t(p.at) - std::ptrdiff_t(p.base);
        if (copy || !back_in_place)
            place(out, p, at, y, copy);
        else if (const std::ptrdiff_t by = out.piece_shifts[i] - old_back_shifts[i - (now - back)])
            move_offsets(out, p.data(), at, by);
        at.add(p.data());
        y += p.data().height;
    }
    out.height = y;
    out.width = 0;
    out.unresolved.clear();
    for (const PiecePlacement& p : pieces) {
        out.width = std::max(out.width, p.data().width);
        const std::ptrdiff_t shift = std::ptrdiff_t(p.at) - std::ptrdiff_t(p.base);
        for (Unresolved u : p.data().unresolved) {
            u.start = std::size_t(std::ptrdiff_t(u.start) + shift);
            u.end = std::size_t(std::ptrdiff_t(u.end) + shift);
            out.unresolved.push_back(u);
        }
    }
    // Lines placed above hold their items' index in the array; lines of the head point into it
    // already unless the array moved.
    const bool items_stayed = out.items.data() == items_before;
    const std::size_t relink_from = items_stayed ? head.lines : 0;
    // Lines of pieces left in place point into the array already.
    const std::size_t relink_to = items_stayed && back_in_place ? head.lines + new_middle.lines : SIZE_MAX;
    std::size_t line = 0;
    Counts base;
    for (const PiecePlacement& p : pieces) {
        if (line >= relink_to)
            break;
        const Layout::Data& d = p.data();
        if (line + d.lines.size() > relink_from)
            for (std::size_t k = 0; k < d.lines.size(); ++k) {
                Line& l = out.lines[line + k];
                if (line + k < relink_from)
                    continue;
                l.items = {out.items.data() + base.items + std::size_t(d.lines[k].items.data() - d.items.data()),
                           d.lines[k].items.size()};
            }
        line += d.lines.size();
        base.add(d);
    }
}

}  // namespace morv::text::detail
