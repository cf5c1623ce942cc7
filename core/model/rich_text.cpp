/*
 * Holds inline text as a flat list of styled runs and edits it by byte offsets into their joined
 * text. An atom such as a formula or an image is a run whose text is a fixed placeholder, so it
 * takes up offsets like ordinary text. Runs are kept in a normal form with no empty runs and no
 * neighbours of the same style: push_run builds it, is_normal tests it and normalize restores it.
 * Lookups and edits walk the runs and add up sizes to find an offset, and cut positions must fall
 * on character boundaries.
 */
#include "core/model/rich_text.hpp"

#include <algorithm>
#include <cstring>

#include "base/error.hpp"
#include "base/check.hpp"
#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

bool is_char_boundary(std::string_view s, std::size_t at) { return utf8::is_boundary(s, at); }

// Index of the run that starts at `offset`, cutting a run in two when the offset falls inside
// it; the run count when the offset is the end.
std::size_t split_at(std::vector<InlineRun>& runs, std::size_t offset) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Tested before any cut, so an offset on a run boundary splits nothing and leaves no empty
        // run behind.
        if (offset == start)
            return i;
        std::size_t end = start + runs[i].text.size();
        if (offset < end) {
            std::size_t local = offset - start;
            // An atom is one unit and cannot be cut. For runs "ab" and "cd", offset 3 gives local
            // 1, the runs become "ab", "c", "d", and the result is 2.
            check(!runs[i].atom && is_char_boundary(runs[i].text, local), "offset inside a character");
            // The tail copies its bytes first, because the resize below drops them from the run.
            InlineRun tail{runs[i].text.substr(local), runs[i].marks, runs[i].link, std::nullopt};
            runs[i].text.resize(local);
            runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return i + 1;
        }
        start = end;
    }
    // No run contained the offset, so the only value left that is valid is the total size.
    check_eq(offset, start, "offset beyond text");
    return runs.size();
}

// The comparison runs only when it is bound to fail, so that the failure reports both numbers.
// Smaller offsets are fine and must not reach it.
void check_in_text(const RichText& rt, std::size_t offset) {
    std::size_t size = rt.size();
    if (offset > size)
        check_eq(offset, size, "offset beyond text");
}

}  // namespace

InlineRun InlineRun::of_atom(InlineAtom atom, MarkSet marks, LinkSlot link) {
    return InlineRun{std::string(OBJECT_REPLACEMENT), marks, std::move(link), std::move(atom)};
}

// Adds a run while keeping the list normal: atoms get the placeholder text, empty text is dropped,
// and a run in the style of the last one is joined to it. "a", "" and "b" in one style end up as
// "ab".
void push_run(std::vector<InlineRun>& runs, InlineRun run) {
    if (run.atom) {
        if (run.text != OBJECT_REPLACEMENT)
            run.text = OBJECT_REPLACEMENT;
    } else if (run.text.empty()) {
        return;
    }
    if (!runs.empty() && same_style(runs.back(), run)) {
        runs.back().text += run.text;
        return;
    }
    runs.push_back(std::move(run));
}

RichText RichText::from_runs(std::vector<InlineRun> runs) {
    RichText rt{std::move(runs)};
    rt.normalize();
    return rt;
}

RichText RichText::plain(std::string text) {
    RichText rt;
    if (!text.empty())
        rt.runs.push_back(InlineRun{std::move(text), {}, std::nullopt, std::nullopt});
    return rt;
}

// Puts one byte in place of one byte, so sizes, offsets and run boundaries stay as they were and
// normal text remains normal.
RichText RichText::flatten_breaks(RichText text) {
    // Most runs hold no line break: memchr finds that at a glance.
    for (InlineRun& run : text.runs) {
        char* at = run.text.data();
        char* end = at + run.text.size();
        while ((at = static_cast<char*>(std::memchr(at, '\n', std::size_t(end - at)))) != nullptr)
            *at++ = ' ';
    }
    return text;
}

// Counts bytes, not characters, and includes the placeholders of atoms.
std::size_t RichText::size() const {
    std::size_t n = 0;
    for (const InlineRun& run : runs)
        n += run.text.size();
    return n;
}

std::string RichText::text() const {
    std::string out;
    out.reserve(size());
    for (const InlineRun& run : runs)
        out += run.text;
    return out;
}

bool RichText::is_normal() const {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const InlineRun& run = runs[i];
        if (run.atom ? run.text != OBJECT_REPLACEMENT : run.text.empty())
            return false;
        if (i > 0 && same_style(runs[i - 1], run))
            return false;
    }
    return true;
}

void RichText::normalize() {
    if (is_normal())
        return;
    // The old runs are moved out because push_run rebuilds the list from empty. Clearing
    // afterwards gives the moved-from vector a known state.
    std::vector<InlineRun> old = std::move(runs);
    runs.clear();
    runs.reserve(old.size());
    for (InlineRun& run : old)
        push_run(runs, std::move(run));
}

// An empty or reversed range returns an empty text before the bounds check, so it does not fail
// even when its offsets lie past the end.
RichText RichText::slice(std::size_t start, std::size_t end) const {
    RichText out;
    if (start >= end)
        return out;
    check_in_text(*this, end);
    std::size_t run_start = 0;
    for (const InlineRun& run : runs) {
        std::size_t run_end = run_start + run.text.size();
        // Strict comparisons leave out runs that only touch the range. With "ab" and "cd" in
        // different styles, slice(1, 3) takes "b" from the first and "c" from the second.
        if (run_end > start && run_start < end) {
            std::size_t from = std::max(start, run_start) - run_start;
            std::size_t to = std::min(end, run_end) - run_start;
            check(is_char_boundary(run.text, from) && is_char_boundary(run.text, to) &&
                      (!run.atom || (from == 0 && to == run.text.size())),
                  "offset inside a character");
            // Neighbours keep their order and style, so a slice of normal text is normal without
            // going through push_run.
            out.runs.push_back(InlineRun{run.text.substr(from, to - from), run.marks, run.link, run.atom});
        }
        if (run_end >= end)
            break;
        run_start = run_end;
    }
    return out;
}

// Tries two quick edits inside a single run first and otherwise rebuilds the runs around the
// range. Each route leaves normal text normal.
void RichText::replace_range(std::size_t start, std::size_t end, const RichText& replacement) {
    check_in_text(*this, end);
    check(start <= end, "replaced range is reversed");

    // Typing: insert into a run that already has the replacement's style.
    if (start == end && replacement.runs.size() == 1 && !replacement.runs[0].atom) {
        const InlineRun& ins = replacement.runs[0];
        std::size_t run_start = 0;
        for (InlineRun& run : runs) {
            std::size_t run_end = run_start + run.text.size();
            if (run_start > start)
                break;
            // The end of a run counts as inside it, so typing between two runs joins whichever has
            // the style. For bold "ab" and plain "cd", plain text at offset 2 passes over the
            // first run and goes to the front of the second.
            if (start <= run_end && !run.atom && run.marks == ins.marks && run.link == ins.link) {
                std::size_t local = start - run_start;
                check(is_char_boundary(run.text, local), "offset inside a character");
                run.text.insert(local, ins.text);
                return;
            }
            run_start = run_end;
        }
    }

    // Deleting or retyping inside one run: edited where it stands, as a long paragraph is one
    // run and copying it would cost its length on every key.
    if (start < end && (replacement.runs.empty() || (replacement.runs.size() == 1 && !replacement.runs[0].atom))) {
        std::size_t run_start = 0;
        for (InlineRun& run : runs) {
            const std::size_t run_end = run_start + run.text.size();
            if (run_end < end) {
                run_start = run_end;
                continue;
            }
            // The range began in an earlier run, or this run is an atom, so the edit cannot stay
            // within one text. For "ab" and "cd", range 1 to 3 stops here.
            if (run_start > start || run.atom)
                break;
            const std::size_t local = start - run_start, len = end - start;
            check(is_char_boundary(run.text, local) && is_char_boundary(run.text, local + len),
                  "offset inside a character");
            // Erasing the whole run would leave it empty and might bring two neighbours of the
            // same style together, so that case goes to the rebuild below.
            if (replacement.runs.empty() && len < run.text.size()) {
                run.text.erase(local, len);
                return;
            }
            const InlineRun* ins = replacement.runs.empty() ? nullptr : &replacement.runs[0];
            if (ins && !ins->text.empty() && same_style(*ins, run)) {
                run.text.replace(local, len, ins->text);
                return;
            }
            break;
        }
    }

    std::size_t first = split_at(runs, start);
    // Splitting at the end second keeps the first index valid, since this cut can only add a run
    // at or after it.
    std::size_t last = split_at(runs, end);
    // The runs on both sides are pushed again with the replacement so that the seams can merge.
    // Deleting a bold "X" between plain "ab" and "cd" gives first 1 and last 2, and three runs
    // become one "abcd".
    bool has_before = first > 0;
    bool has_after = last < runs.size();
    std::vector<InlineRun> fresh;
    fresh.reserve(replacement.runs.size() + 2);
    if (has_before)
        push_run(fresh, runs[first - 1]);
    for (const InlineRun& run : replacement.runs)
        push_run(fresh, run);
    if (has_after)
        push_run(fresh, runs[last]);
    auto from = runs.begin() + static_cast<std::ptrdiff_t>(has_before ? first - 1 : first);
    auto to = runs.begin() + static_cast<std::ptrdiff_t>(has_after ? last + 1 : last);
    // Kept as an index because the erase invalidates the iterators.
    std::size_t at = static_cast<std::size_t>(from - runs.begin());
    runs.erase(from, to);
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(fresh.begin()),
                std::make_move_iterator(fresh.end()));
}

void RichText::append(const RichText& other) {
    std::size_t end = size();
    replace_range(end, end, other);
}

// Joins neighbouring runs with the same link even where their marks differ, so a link that is
// partly bold is found as one stretch.
std::optional<LinkExtent> RichText::link_extent(std::size_t offset) const {
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < runs.size()) {
        std::size_t run_end = start + runs[i].text.size();
        if (!runs[i].link) {
            start = run_end;
            ++i;
            continue;
        }
        std::string_view target = *runs[i].link;
        std::size_t span_end = run_end;
        std::size_t j = i + 1;
        while (j < runs.size() && runs[j].link == runs[i].link) {
            span_end += runs[j].text.size();
            ++j;
        }
        // Both ends count as inside. Where two different links meet at offset 3, the first one is
        // returned.
        if (start <= offset && offset <= span_end)
            return LinkExtent{start, span_end, std::string(target)};
        if (start > offset)
            break;
        start = span_end;
        i = j;
    }
    return std::nullopt;
}

std::optional<MathAt> RichText::math_at(std::size_t offset) const {
    std::size_t start = 0;
    for (const InlineRun& run : runs) {
        std::size_t end = start + run.text.size();
        // The end is excluded here, unlike in link_extent, so an offset just after a formula does
        // not find it.
        if (start <= offset && offset < end) {
            if (run.atom)
                if (const auto* math = std::get_if<InlineMath>(&*run.atom))
                    return MathAt{start, *math};
            return std::nullopt;
        }
        start = end;
    }
    return std::nullopt;
}

// Spells atoms out, for example "[^1]" for a footnote reference with label 1. The result can
// differ in length from text(), so offsets into one do not fit the other.
std::string RichText::accessible_text() const {
    std::string out;
    for (const InlineRun& run : runs) {
        if (!run.atom) {
            out += run.text;
        } else if (const auto* ref = std::get_if<FootnoteRef>(&*run.atom)) {
            out += "[^";
            out += ref->label;
            out += "]";
        } else if (const auto* math = std::get_if<InlineMath>(&*run.atom)) {
            std::string_view fence = math->display ? "$$" : "$";
            out += fence;
            out += math->tex;
            out += fence;
        } else if (const auto* image = std::get_if<InlineImage>(&*run.atom)) {
            out += image_label(image->alt, image->src);
        }
    }
    return out;
}

RichText RichText::to_unstyled() const { return plain(accessible_text()); }

// Uses the alt text unchanged unless it is all white space, then the last non-empty part of the
// path.
std::string image_label(std::string_view alt, std::string_view src) {
    if (!unicode::is_all_white_space(alt))
        return std::string(alt);
    std::string_view path = src;
    // A query or fragment is cut off only from addresses with a scheme, as "?" and "#" can be part
    // of a local file name.
    if (path.find("://") != std::string_view::npos) {
        std::size_t cut = path.find_first_of("?#");
        if (cut != std::string_view::npos)
            path = path.substr(0, cut);
    }
    while (!path.empty()) {
        std::size_t slash = path.find_last_of("/\\");
        std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (!last.empty())
            return std::string(last);
        // Drops a trailing separator and tries again: "a/b/" has nothing after its last slash, so
        // it becomes "a/b" and gives "b". The path gets shorter each time, so the loop ends.
        path = path.substr(0, slash);
    }
    return "Image";
}

namespace {

struct RefAt {
    std::size_t offset;
    // Points into the runs that were scanned, so it is valid only while they stay unchanged.
    const FootnoteRef* ref;
};

std::vector<RefAt> refs_of(const std::vector<InlineRun>& runs) {
    std::vector<RefAt> out;
    std::size_t offset = 0;
    for (const InlineRun& run : runs) {
        if (run.atom)
            if (const auto* ref = std::get_if<FootnoteRef>(&*run.atom))
                out.push_back({offset, ref});
        offset += run.text.size();
    }
    return out;
}

}  // namespace

// Compares references by order, content and byte offset. Changing "ab" to "xy" before a reference
// keeps the result true, while adding one letter there shifts the offset and makes it false.
bool same_footnote_refs(const std::vector<InlineRun>& old_runs, const std::vector<InlineRun>& new_runs) {
    std::vector<RefAt> a = refs_of(old_runs);
    std::vector<RefAt> b = refs_of(new_runs);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].offset != b[i].offset || *a[i].ref != *b[i].ref)
            return false;
    return true;
}

}  // namespace morv
