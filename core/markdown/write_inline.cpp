// The inline writer: preparing runs, building tokens, and the search for the plainest text that
// reads back to the same styled characters.
#include "core/markdown/write_inline.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/model/label.hpp"
#include "core/model/sanitize.hpp"
#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

// Raw HTML counts as code here, so it gets the same protection: its blanks are not trimmed, its
// white space is not split off from marks, and white space in it is compared when read back.
bool is_code(const InlineRun& run) { return run.marks.intersects(MarkSet::CODE | MarkSet::VERBATIM); }
// A run whose text the writer may trim and split.
bool is_prose(const InlineRun& run) { return !run.atom && !is_code(run); }
bool is_line_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Removes every `what` from `text` in one pass (erasing each in place would be quadratic).
void remove_all(std::string& text, std::string_view what) {
    // Bytes from `r` are moved down to `w`; `w` never passes `r`, so nothing unread is
    // overwritten. `what` must not be empty: an empty match would leave `r` standing still.
    std::size_t w = text.find(what);
    if (w == std::string::npos)
        return;
    std::size_t r = w;
    while (r < text.size()) {
        if (text.compare(r, what.size(), what) == 0)
            r += what.size();
        else
            text[w++] = text[r++];
    }
    text.resize(w);
}

void strip_object_replacement(std::string& text) {
    remove_all(text, OBJECT_REPLACEMENT);
}


void replace_all(std::string& text, char from, char to) { std::replace(text.begin(), text.end(), from, to); }

// Length in bytes of the white space at the start (or end) of a text.
std::size_t leading_white(std::string_view text) { return text.size() - unicode::trim_white_space_start(text).size(); }
// Both lengths use the Unicode notion of white space, wider than is_line_blank: a no-break space
// counts here. A text of white space alone gives its full size from both functions, which callers
// test for by comparing with size().
std::size_t trailing_white(std::string_view text) { return text.size() - unicode::trim_white_space_end(text).size(); }

// push_run's normal form, reached in place: runs already in it are neither moved nor copied.
std::vector<InlineRun> normalized(std::vector<InlineRun> runs) {
    // `w` counts the finished runs, so runs[w - 1] is the last one kept and everything from `w` to
    // `r` has been used up.
    std::size_t w = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        InlineRun& run = runs[r];
        if (run.atom) {
            if (run.text != OBJECT_REPLACEMENT)
                run.text = OBJECT_REPLACEMENT;
        } else if (run.text.empty()) {
            // Skipped before the style comparison, so the runs on both sides of an empty run meet:
            // bold "a", an empty italic run and bold "b" end as one bold "ab".
            continue;
        }
        if (w > 0 && same_style(runs[w - 1], run)) {
            runs[w - 1].text += run.text;
            continue;
        }
        // While nothing has been dropped, `w` equals `r`, and moving a run onto itself could lose
        // its text.
        if (w != r)
            runs[w] = std::move(run);
        ++w;
    }
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(w), runs.end());
    return runs;
}

bool has_mark(const std::vector<InlineRun>& runs, std::uint8_t mark) {
    return std::ranges::any_of(runs, [mark](const InlineRun& r) { return r.marks.contains(mark); });
}

// Where two marked spans cross (`**a *b** c*`), the one that starts later is closed where the
// other ends and opened again after it, so white space next to that point would sit at the edge
// of a delimited piece, where Markdown cannot hold it: it loses the later span's mark.
std::vector<InlineRun> split_crossing_edges(std::vector<InlineRun> runs, std::uint8_t mark) {
    // An index past the last run answers false, so the end of the field closes a span like any
    // unmarked run.
    auto has = [&](std::size_t k, std::uint8_t m) { return k < runs.size() && runs[k].marks.contains(m); };
    std::vector<std::size_t> cuts;  // run boundaries inside a span of `mark` where it is split
    for (std::size_t i = 0; i < runs.size();) {
        if (!has(i, mark)) {
            ++i;
            continue;
        }
        // Runs [i, j) are one maximal span of `mark`. Only boundaries strictly inside it can be
        // cuts, so `e` runs from i + 1 to j - 1.
        std::size_t j = i;
        while (j < runs.size() && has(j, mark))
            ++j;
        for (std::size_t e = i + 1; e < j; ++e) {
            for (std::uint8_t other : {MarkSet::BOLD, MarkSet::ITALIC, MarkSet::STRIKE}) {
                // Goes on only if `other` stops exactly at `e`: the run before has it and the run
                // at `e` does not.
                if (other == mark || !has(e - 1, other) || has(e, other))
                    continue;
                std::size_t start = e - 1;
                while (start > 0 && has(start - 1, other))
                    --start;
                // `other` began before this span, so it is the outer one and `mark` has to close
                // with it. With run 0 bold, run 1 bold and italic, run 2 italic, the italic pass
                // has i = 1 and j = 3; at e = 2 bold ends, its start 0 is below 1, and 2 becomes a
                // cut. The bold pass finds none, as italic began later. A boundary pushed twice
                // only sets the same flags again.
                if (start < i)
                    cuts.push_back(e);
            }
            // A link that began before the span and ends inside it splits it the same way.
            const LinkSlot& link = runs[e - 1].link;
            if (link && runs[e].link != link) {
                std::size_t start = e - 1;
                while (start > 0 && runs[start - 1].link == link)
                    --start;
                if (start < i)
                    cuts.push_back(e);
            }
        }
        i = j;
    }
    if (cuts.empty())
        return runs;
    std::vector<InlineRun> out;
    out.reserve(runs.size() + 2 * cuts.size());
    // Trailing white space before each cut and leading white space after it lose `mark`.
    std::vector<bool> trail(runs.size(), false), lead(runs.size(), false);
    for (std::size_t e : cuts) {
        // Walks back from the cut. A run of white space alone hands the edge to the run before it,
        // so the walk goes on until a run holds something else, lacks the mark, or is code or an
        // atom.
        for (std::size_t k = e; k-- > 0;) {
            if (!is_prose(runs[k]) || !runs[k].marks.contains(mark))
                break;
            trail[k] = true;
            if (trailing_white(runs[k].text) != runs[k].text.size())
                break;
        }
        // The mirror of the walk above: leading white space after the cut, possibly spread over
        // several runs.
        for (std::size_t k = e; k < runs.size(); ++k) {
            if (!is_prose(runs[k]) || !runs[k].marks.contains(mark))
                break;
            lead[k] = true;
            if (leading_white(runs[k].text) != runs[k].text.size())
                break;
        }
    }
    for (std::size_t k = 0; k < runs.size(); ++k) {
        InlineRun& run = runs[k];
        if (!lead[k] && !trail[k]) {
            out.push_back(std::move(run));
            continue;
        }
        std::size_t head = lead[k] ? leading_white(run.text) : 0;
        std::size_t tail = trail[k] ? trailing_white(run.text) : 0;
        // A run of white space alone between two cuts is claimed from both sides. The head takes
        // all of it and the tail shrinks to nothing, so no byte is written twice: for two spaces,
        // head 2 and tail 2 become 2 and 0.
        if (head + tail > run.text.size())
            tail = run.text.size() - head;
        // Each piece keeps the link and the other marks of its run; only `mark` is taken off, and
        // only from the white ends. A piece of no length adds no run, so the output gains no empty
        // runs.
        auto piece = [&](std::size_t from, std::size_t len, bool keep) {
            if (len == 0)
                return;
            InlineRun r = run;
            r.text = run.text.substr(from, len);
            if (!keep)
                r.marks = r.marks.without(mark);
            out.push_back(std::move(r));
        };
        piece(0, head, false);
        piece(head, run.text.size() - head - tail, true);
        piece(run.text.size() - tail, tail, false);
    }
    return out;
}

// Splits the white space at both ends of every maximal span of runs carrying `mark` into runs
// without it.
std::vector<InlineRun> split_mark_edges(std::vector<InlineRun> runs, std::uint8_t mark) {
    // Nothing to split when no span of `mark` has white space at a prose edge.
    bool any_edge = false;
    for (std::size_t i = 0; i < runs.size() && !any_edge; ++i) {
        const InlineRun& run = runs[i];
        if (!run.marks.contains(mark) || !is_prose(run))
            continue;
        bool first = i == 0 || !runs[i - 1].marks.contains(mark);
        bool last = i + 1 == runs.size() || !runs[i + 1].marks.contains(mark);
        // An edge run made of white space only hands the edge on to its neighbour, which the
        // loop sees too.
        any_edge = run.text.empty() || (first && leading_white(run.text) > 0) || (last && trailing_white(run.text) > 0) ||
                   leading_white(run.text) == run.text.size();
    }
    if (!any_edge)
        return runs;
    std::vector<InlineRun> out;
    out.reserve(runs.size() + 2);
    std::size_t i = 0;
    while (i < runs.size()) {
        if (!runs[i].marks.contains(mark)) {
            out.push_back(std::move(runs[i++]));
            continue;
        }
        std::size_t j = i;
        while (j < runs.size() && runs[j].marks.contains(mark))
            ++j;
        // The runs are moved out, so from here on only `span` holds their text; `i = j` at the end
        // steps over the emptied originals.
        std::vector<InlineRun> span(std::make_move_iterator(runs.begin() + i), std::make_move_iterator(runs.begin() + j));
        // Leading white space.
        std::vector<InlineRun> head;
        std::size_t k = 0;
        // Goes on to the next run only when the current one was white space throughout and is now
        // empty. Bold "  a " gives an unmarked "  ", a bold "a" and, from the loop below, an
        // unmarked " ".
        while (k < span.size() && is_prose(span[k])) {
            std::size_t n = leading_white(span[k].text);
            if (n == 0)
                break;
            // Copying the run keeps its link and other marks on the white space. A span that lies
            // within another marked span must not break the outer one.
            InlineRun ws = span[k];
            ws.text = span[k].text.substr(0, n);
            ws.marks = ws.marks.without(mark);
            head.push_back(std::move(ws));
            span[k].text.erase(0, n);
            if (!span[k].text.empty())
                break;
            ++k;
        }
        // Trailing white space.
        std::vector<InlineRun> tail;
        std::size_t m = span.size();
        while (m > 0 && is_prose(span[m - 1])) {
            InlineRun& run = span[m - 1];
            // Runs the leading pass emptied are stepped over. If the whole span was white space,
            // nothing is left here and the mark disappears from it.
            if (run.text.empty()) {
                --m;
                continue;
            }
            std::size_t n = trailing_white(run.text);
            if (n == 0)
                break;
            InlineRun ws = run;
            ws.text = run.text.substr(run.text.size() - n);
            ws.marks = ws.marks.without(mark);
            // The walk goes backwards, so each piece is put in front of those already found to
            // keep the reading order.
            tail.insert(tail.begin(), std::move(ws));
            run.text.erase(run.text.size() - n);
            if (!run.text.empty())
                break;
            --m;
        }
        for (InlineRun& r : head)
            out.push_back(std::move(r));
        // Runs emptied by the two passes are left out here; an atom stays whatever its text.
        for (InlineRun& r : span)
            if (r.atom || !r.text.empty())
                out.push_back(std::move(r));
        for (InlineRun& r : tail)
            out.push_back(std::move(r));
        i = j;
    }
    return out;
}

// A code span holds no line break: in a body field a break inside a code run is a hard break
// between two code spans, which Markdown can hold.
std::vector<InlineRun> split_code_at_breaks(std::vector<InlineRun> runs) {
    // Raw HTML is passed over even if it also carries CODE: prepare_runs turns its line feeds into
    // spaces instead.
    auto breaks_code = [](const InlineRun& r) {
        return !r.atom && r.marks.contains(MarkSet::CODE) && !r.marks.contains(MarkSet::VERBATIM) &&
               r.text.find('\n') != std::string::npos;
    };
    if (std::ranges::none_of(runs, breaks_code))
        return runs;
    std::vector<InlineRun> out;
    out.reserve(runs.size() + 2);
    for (InlineRun& run : runs) {
        if (!breaks_code(run)) {
            out.push_back(std::move(run));
            continue;
        }
        std::string_view text = run.text;
        // Cuts the text into alternating stretches of line feeds and of other characters. Code
        // "a\n\nb" becomes code "a", a plain "\n\n" and code "b".
        for (std::size_t i = 0; i < text.size();) {
            bool line_feeds = text[i] == '\n';
            // Searches for the first character of the other kind, so `j` lies beyond `i` and every
            // turn makes progress.
            std::size_t j = line_feeds ? text.find_first_not_of('\n', i) : text.find('\n', i);
            if (j == std::string_view::npos)
                j = text.size();
            // The line feeds lose CODE alone; the link and the other marks stay on, so a bold or
            // linked stretch around the code is not interrupted.
            InlineRun piece{std::string(text.substr(i, j - i)), line_feeds ? run.marks.without(MarkSet::CODE) : run.marks,
                            run.link, {}};
            out.push_back(std::move(piece));
            i = j;
        }
    }
    return out;
}

// True for an empty text as well. A line feed counts as blank here, but not in trailing_blanks,
// which stops at the line it is on.
bool is_all_blank(std::string_view text) { return text.find_first_not_of(" \t\v\f\n") == std::string_view::npos; }

std::size_t trailing_blanks(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && is_line_blank(text[text.size() - 1 - n]))
        ++n;
    return n;
}

}  // namespace

// The steps depend on their order. Code is split at breaks first, so the main loop meets no line
// feed in a code span of a body field; then blanks and breaks are trimmed run by run; then marks
// are moved off white space, which needs the final text and runs in normal form. Headings and
// table cells are one line, so line feeds there become spaces and the line rules are skipped.
std::vector<InlineRun> prepare_runs(std::vector<InlineRun> runs, InlineContext context) {
    bool body = context == InlineContext::Body;
    // `line_start` says that the next character would begin a line, and `written` that something
    // has been kept so far. Both live across runs, since a line may begin in one run and go on in
    // another.
    bool line_start = true;
    bool written = false;
    if (body)
        runs = split_code_at_breaks(std::move(runs));

    // Each run is prepared in place; `k` is the run at hand, those before it are done.
    std::size_t k = 0;
    // Removes blanks before a hard break, back to the last code run.
    auto trim_before_break = [&] {
        // Stops at code or an atom, whose content is not to be trimmed, and at the first run that
        // still has text. Runs emptied on the way stay in place, so that `k` remains valid, and
        // are dropped by normalized later.
        for (std::size_t j = k; j > 0; --j) {
            InlineRun& run = runs[j - 1];
            if (!is_prose(run))
                return;
            while (!run.text.empty() && is_line_blank(run.text.back()))
                run.text.pop_back();
            if (!run.text.empty())
                return;
        }
    };
    // Whether a backslash stands before the blanks that end the text so far (`kept` of the run
    // at hand, then the runs before it): Markdown keeps blanks there before a hard break.
    auto backslash_before_blanks = [&](std::string_view kept) {
        // `kept` may be blank throughout, for instance when a run begins with the blanks before a
        // break; only then do the earlier runs decide.
        std::size_t blanks = trailing_blanks(kept);
        if (blanks < kept.size())
            return kept[kept.size() - blanks - 1] == '\\';
        for (std::size_t j = k; j > 0; --j) {
            const InlineRun& run = runs[j - 1];
            if (!is_prose(run))
                return false;
            std::size_t b = trailing_blanks(run.text);
            if (b < run.text.size())
                return run.text[run.text.size() - b - 1] == '\\';
        }
        return false;
    };

    for (; k < runs.size(); ++k) {
        InlineRun& run = runs[k];
        if (run.atom) {
            // Markdown has no form for U+FFFC in a description: the reader drops it.
            if (auto* image = std::get_if<InlineImage>(&*run.atom);
                image && image->alt.find(OBJECT_REPLACEMENT) != std::string::npos)
                strip_object_replacement(image->alt);
            // A formula carries no marks of its own in this writer, so any style around it is
            // dropped before the runs are compared with what is read back.
            if (auto* math = std::get_if<InlineMath>(&*run.atom)) {
                run.marks = {};
                if (!body) {
                    replace_all(math->tex, '\n', ' ');
                    replace_all(math->tex, '\r', ' ');
                } else if (math->display) {
                    // Line endings are normalized first because the strip knows only line feeds.
                    // Line feeds inside the formula stay.
                    math->tex = strip_line_feeds(normalize_line_endings(std::move(math->tex)));
                } else {
                    math->tex = std::string(unicode::trim_white_space(math->tex));
                }
            }
            // An atom is content: blanks after it do not begin a line, and a break after it is
            // kept.
            line_start = false;
            written = true;
            continue;
        }
        // Raw HTML of blanks alone holds no tag: it is white space.
        if (run.marks.contains(MarkSet::VERBATIM) && is_all_blank(run.text))
            run.marks = run.marks.without(MarkSet::VERBATIM | MarkSet::CODE);
        // In a body field this reaches raw HTML, as split_code_at_breaks has already taken the
        // line feeds out of code spans.
        if (is_code(run) || !body)
            replace_all(run.text, '\n', ' ');
        // VERBATIM wins over CODE, as it does in TokenBuilder::run. Leaving both on would compare
        // unequal to a read-back that carries only one.
        if (run.marks.contains(MarkSet::VERBATIM))
            run.marks = run.marks.without(MarkSet::CODE);
        if (!body || is_code(run)) {
            line_start = false;
            written = true;
            continue;
        }
        // Most prose has no line feed and does not begin a line with blanks: it stays as it is.
        bool plain = run.text.find('\n') == std::string::npos &&
                     (run.text.empty() || !line_start || !is_line_blank(run.text.front()));
        // An empty run changes neither flag: it must not make the blanks of the next run look like
        // the middle of a line.
        if (plain) {
            if (!run.text.empty()) {
                line_start = false;
                written = true;
            }
            continue;
        }
        std::string kept;
        kept.reserve(run.text.size());
        // Rebuilds one run: "a  \n  b" becomes "a\nb". `kept` holds only this run's text, so
        // blanks at the end of earlier runs need the two helpers above.
        for (char c : run.text) {
            if (c == '\n') {
                // Blanks before the break go, in this run and the runs before it.
                if (!backslash_before_blanks(kept)) {
                    // Only if nothing of this run is left can the blanks before the break continue
                    // into earlier runs.
                    kept.erase(kept.size() - trailing_blanks(kept));
                    if (kept.empty())
                        trim_before_break();
                }
                // A break before any content is dropped, as a paragraph cannot begin with one.
                if (!written)
                    continue;
                kept += '\n';
                line_start = true;
                continue;
            }
            // Blanks after a break go, even when the break ended the run before, because
            // `line_start` outlives the run.
            if (line_start && is_line_blank(c))
                continue;
            kept += c;
            line_start = false;
            written = true;
        }
        run.text = std::move(kept);
    }

    // Trailing blanks and line feeds of the last prose runs.
    for (std::size_t j = runs.size(); j > 0; --j) {
        // Applies in every context, and takes only line blanks and line feeds: a no-break space at
        // the end stays. The loop moves to the run before when one is emptied, and stops at code
        // or an atom.
        InlineRun& run = runs[j - 1];
        if (!is_prose(run))
            break;
        while (!run.text.empty() && (is_line_blank(run.text.back()) || run.text.back() == '\n'))
            run.text.pop_back();
        if (!run.text.empty())
            break;
    }
    // Trimming may have emptied runs, and the mark steps look at direct neighbours, so the normal
    // form has to be restored first. Crossings are handled for all three marks before the edges,
    // since taking a mark off white space at a cut creates new span ends that the edge pass must
    // see. Each step may leave neighbours of equal style, hence the repeated normalizing.
    runs = normalized(std::move(runs));
    // Runs without a mark pass both steps unchanged.
    for (std::uint8_t mark : {MarkSet::BOLD, MarkSet::ITALIC, MarkSet::STRIKE})
        if (has_mark(runs, mark))
            runs = normalized(split_crossing_edges(std::move(runs), mark));
    for (std::uint8_t mark : {MarkSet::BOLD, MarkSet::ITALIC, MarkSet::STRIKE})
        if (has_mark(runs, mark))
            runs = normalized(split_mark_edges(std::move(runs), mark));
    return runs;
}

std::vector<InlineRun> prepare_runs(const RichText& text, InlineContext context) {
    // Works on a copy; the field's own runs stay as they are.
    return prepare_runs(std::vector<InlineRun>(text.runs), context);
}

std::string strip_line_feeds(std::string text) {
    // Only the ends are touched: "\n\na\nb\n" gives "a\nb". A text of line feeds alone gives an
    // empty string.
    std::size_t begin = text.find_first_not_of('\n');
    if (begin == std::string::npos)
        return {};
    std::size_t end = text.find_last_not_of('\n');
    return text.substr(begin, end + 1 - begin);
}

std::string write_code_span(std::string_view text) {
    // The shortest fence length n with no run of exactly n backticks in the text.
    std::vector<bool> taken;
    // taken[n] is set when a backtick run of exactly n occurs. In "a`b``c" lengths 1 and 2 are
    // taken, so the fence is 3; in "a``b" only 2 is, and a single backtick will do, since a code
    // span closes only at a run as long as its opening.
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '`') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && text[j] == '`')
            ++j;
        std::size_t n = j - i;
        if (taken.size() <= n)
            taken.resize(n + 1, false);
        taken[n] = true;
        i = j;
    }
    std::size_t fence = 1;
    while (fence < taken.size() && taken[fence])
        ++fence;
    // A backtick at an end would merge with the fence, so a space keeps them apart: a lone
    // backtick is written as two backticks, space, backtick, space, two backticks. Markdown takes
    // one space off each side when both ends have one and the text is not all spaces, so " a "
    // gets an extra pair to lose.
    bool pad = !text.empty() &&
               (text.front() == '`' || text.back() == '`' ||
                (text.front() == ' ' && text.back() == ' ' && text.find_first_not_of(' ') != std::string_view::npos));
    std::string out(fence, '`');
    if (pad)
        out += ' ';
    out += text;
    if (pad)
        out += ' ';
    out.append(fence, '`');
    return out;
}

namespace {

// Characters are the bytes other than continuation bytes (10xxxxxx), counted eight at a time.
std::size_t char_count(std::string_view text) {
    // A continuation byte has bit 7 set and bit 6 clear. Shifting left by one brings bit 6 under
    // bit 7, so w & ~(w << 1) & HIGH keeps one bit for each such byte: 0xA9 (10101001) counts,
    // 0xC3 (11000011) does not. The bit a byte receives from its neighbour is masked away. The
    // product adds the eight lanes into the top byte, at most 8, so it cannot overflow.
    constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
    std::size_t i = 0, continuation = 0;
    for (; i + 8 <= text.size(); i += 8) {
        // memcpy reads the word without any demand on alignment. Byte order is of no matter, as
        // only the sum is used.
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        // One per continuation byte in each byte's low bit, summed into the top byte.
        continuation += static_cast<std::size_t>((((w & ~(w << 1) & HIGH) >> 7) * 0x0101010101010101ULL) >> 56);
    }
    // The last bytes, seven at most, are tested one by one.
    for (; i < text.size(); ++i)
        continuation += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    return text.size() - continuation;
}

bool is_uri_scheme_url(std::string_view url) {
    // The index of the colon is the length of the scheme, which Markdown allows from 2 to 32
    // characters: "https:" has its colon at 5, while a drive letter as in "c:" is refused at 1.
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon < 2 || colon > 32)
        return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(url[0]))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = url[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    // Stricter than Markdown's autolink rule, which bars only controls, spaces and angle brackets.
    // A refusal costs little: the link is then written with brackets. Non-ASCII bytes fail whether
    // char is signed (negative, so below a space) or unsigned (0x7F or more).
    for (char c : url) {
        if (c <= ' ' || c >= 0x7F || c == '&' || c == '<' || c == '>' || c == '\\' || c == '`' || c == '|')
            return false;
    }
    return true;
}

// Accepts fewer characters than an address may have, such as no plus sign or underscore; those
// addresses get the bracketed form.
bool is_email_part(std::string_view part) {
    if (part.empty())
        return false;
    for (char c : part)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    return true;
}

bool is_autolink_email(std::string_view text) {
    // Splits at the first @. A second one would fall into the domain, where is_email_part refuses
    // it.
    std::size_t at = text.find('@');
    if (at == std::string_view::npos)
        return false;
    std::string_view local = text.substr(0, at);
    std::string_view domain = text.substr(at + 1);
    if (!is_email_part(local) || !is_email_part(domain))
        return false;
    // front() and back() need a character, which is_email_part has just ensured by refusing an
    // empty part.
    return domain.front() != '-' && domain.front() != '.' && domain.back() != '-' && domain.back() != '.';
}

// Turns runs into a flat token list by recursion: span chooses what to open at each point,
// link_span and mark_span write the delimiters and call span for the inside, and run writes the
// leaves. `runs` and `options` are references, so both must outlive the builder.
struct TokenBuilder {
    const std::vector<InlineRun>& runs;
    const OptionSet& options;
    bool tagged;
    std::vector<Token> tokens;

    void text(std::string_view t, bool in_link) {
        if (t.empty())
            return;
        // Adjacent text goes into one token, so that the text is rendered as a whole and not run
        // by run. Text inside a link stays apart from text outside it.
        if (!tokens.empty() && tokens.back().kind == Token::Kind::Text && tokens.back().in_link == in_link) {
            tokens.back().text += t;
            tokens.back().chars += char_count(t);
            return;
        }
        tokens.push_back(Token{Token::Kind::Text, in_link, char_count(t), std::string(t)});
    }
    // `chars` is how many positions the token takes in the numbering that forced escapes use.
    // Atoms, raw HTML and link brackets take none, as in styled_chars and escape_candidates; the
    // three must agree or an escape would land on the wrong character.
    void raw(std::string t, std::size_t chars = 0) {
        tokens.push_back(Token{Token::Kind::Raw, false, chars, std::move(t)});
    }
    void delimiter(Token::Kind kind, std::string_view d) { tokens.push_back(Token{kind, false, 0, std::string(d)}); }

    void run(const InlineRun& r, bool in_link) {
        if (r.atom) {
            if (const auto* math = std::get_if<InlineMath>(&*r.atom))
                raw(write_math_atom(*math, tagged));
            else if (const auto* ref = std::get_if<FootnoteRef>(&*r.atom))
                raw("[^" + ref->label + "]");
            else if (const auto* image = std::get_if<InlineImage>(&*r.atom))
                raw(image->source ? *image->source : image_markdown(image->src, image->alt, image->title));
            return;
        }
        // Tested before CODE, so raw HTML is written as it stands even if a run carries both
        // marks.
        if (r.marks.contains(MarkSet::VERBATIM)) {
            raw(r.text);
            return;
        }
        if (r.marks.contains(MarkSet::CODE)) {
            // The count is that of the content, without fence and padding: the code span `ab`
            // takes two positions.
            raw(write_code_span(r.text), char_count(r.text));
            return;
        }
        text(r.text, in_link);
    }

    // Bounded by `hi`, so an inner span never reaches beyond the one around it. Where two marks
    // cross, the inner one therefore closes at `hi` and is opened again by the outer call.
    std::size_t extent(std::size_t i, std::size_t hi, std::uint8_t mark) const {
        std::size_t j = i;
        while (j < hi && runs[j].marks.contains(mark))
            ++j;
        return j;
    }
    std::size_t link_extent(std::size_t i, std::size_t hi) const {
        std::size_t j = i;
        while (j < hi && runs[j].link == runs[i].link)
            ++j;
        return j;
    }

    // At each position the widest possible span is opened first, so that shorter ones nest inside
    // it. The recursion ends because each level either adds a mark to `open` or sets `in_link`,
    // which allows three marks and one link at most.
    void span(std::size_t lo, std::size_t hi, MarkSet open, bool in_link) {
        std::size_t i = lo;
        while (i < hi) {
            const InlineRun& r = runs[i];
            std::size_t best = i;
            int choice = -1;  // 0 link, else the mark
            // A link is taken as the first choice and a mark must reach strictly further to
            // replace it. On a tie the link is outside, as in [**a**](u); when bold covers a
            // linked word and the word after it, bold is outside.
            if (!in_link && r.link) {
                best = link_extent(i, hi);
                choice = 0;
            }
            for (std::uint8_t mark : {MarkSet::BOLD, MarkSet::ITALIC, MarkSet::STRIKE}) {
                if (open.contains(mark) || !r.marks.contains(mark))
                    continue;
                std::size_t e = extent(i, hi, mark);
                // The strict comparison also settles ties between marks in the order of the list:
                // a run both bold and italic opens bold first.
                if (e > best) {
                    best = e;
                    choice = mark;
                }
            }
            if (choice < 0) {
                run(r, in_link);
                ++i;
            } else if (choice == 0) {
                link_span(i, best, open);
                i = best;
            } else {
                mark_span(i, best, open, static_cast<std::uint8_t>(choice), in_link);
                i = best;
            }
        }
    }

    void link_span(std::size_t lo, std::size_t hi, MarkSet open) {
        const InlineRun& r = runs[lo];
        std::string_view url = *r.link;
        // The short form has no room for marks or several runs, so it needs a single plain text
        // run with no mark open around it. The text must equal the address, or, for mail, the
        // address without its "mailto:" prefix of 7 characters.
        if (hi == lo + 1 && open.empty() && r.marks.empty() && !r.atom) {
            if (r.text == url && is_uri_scheme_url(url)) {
                raw("<" + std::string(url) + ">");
                return;
            }
            if (url.starts_with("mailto:") && url.substr(7) == r.text && is_autolink_email(r.text)) {
                raw("<" + r.text + ">");
                return;
            }
        }
        raw("[");
        // `open` is passed on, so marks opened outside the link are not opened again inside it.
        // With `in_link` set, span ignores the runs' links and cannot nest a second one.
        span(lo, hi, open, true);
        raw("](" + link_destination(url) + ")");
    }

    void mark_span(std::size_t lo, std::size_t hi, MarkSet open, std::uint8_t mark, bool in_link) {
        // White space at the span's ends goes outside the delimiters.
        std::string head, tail;
        if (is_prose(runs[lo])) {
            const std::string& t = runs[lo].text;
            std::size_t n = leading_white(t);
            // White space is moved out only if the run has something else too; a run of white
            // space alone at the edge stays inside.
            if (n > 0 && n < t.size())
                head = t.substr(0, n);
        }
        if (is_prose(runs[hi - 1])) {
            const std::string& t = runs[hi - 1].text;
            std::size_t n = trailing_white(t);
            // In a span of one run, head and tail come out of the same text, so the tail is taken
            // only if something remains between them. For " a " head and tail are 1 each and the
            // size is 3, so both are taken.
            if (n > 0 && n < t.size() && !(hi - lo == 1 && !head.empty() && n + head.size() >= t.size()))
                tail = t.substr(t.size() - n);
        }
        // Written before the opening delimiter, where it joins the text token before it if there
        // is one.
        text(head, in_link);
        // Bold and italic delimiters vary with the option row; strike has a single form.
        std::string_view d = mark == MarkSet::BOLD ? options.strong : mark == MarkSet::ITALIC ? options.emphasis : "~~";
        delimiter(Token::Kind::Open, d);
        if (head.empty() && tail.empty()) {
            span(lo, hi, open.with(mark), in_link);
        } else {
            // Build the inside from trimmed copies of the end runs.
            std::vector<InlineRun> inner(runs.begin() + static_cast<std::ptrdiff_t>(lo),
                                         runs.begin() + static_cast<std::ptrdiff_t>(hi));
            if (!head.empty())
                inner.front().text.erase(0, head.size());
            if (!tail.empty())
                inner.back().text.erase(inner.back().text.size() - tail.size());
            // `runs` is const and shared by all levels, so the trimmed ends need a copy and a
            // builder of their own, with indices counted from 0.
            TokenBuilder nested{inner, options, tagged, {}};
            nested.span(0, inner.size(), open.with(mark), in_link);
            // Text goes through text() so that the joining rule and the character count hold here
            // too; the other tokens are moved over unchanged.
            for (Token& t : nested.tokens) {
                if (t.kind == Token::Kind::Text)
                    text(t.text, t.in_link);
                else
                    tokens.push_back(std::move(t));
            }
        }
        delimiter(Token::Kind::Close, d);
        text(tail, in_link);
    }
};

}  // namespace

std::vector<Token> build_tokens(const std::vector<InlineRun>& runs, const OptionSet& options, bool tagged_math) {
    TokenBuilder builder{runs, options, tagged_math, {}};
    // A run gives a token and about as many delimiters at most, which spares the regrowth.
    builder.tokens.reserve(2 * runs.size() + 2);
    builder.span(0, runs.size(), MarkSet{}, false);
    // The result is a member of a local object, which is not moved on return without being asked.
    return std::move(builder.tokens);
}

// Two kinds of nothing must be told apart: a null pointer means the text was never read in this
// context, while a pointer to an empty optional means it was read and did not come back as one
// fitting block.
const std::optional<std::vector<InlineRun>>* InlineReads::find(InlineContext context, std::string_view text) const {
    const Reads& reads = by_context_[static_cast<std::size_t>(context)];
    auto it = reads.find(text);
    return it == reads.end() ? nullptr : &it->second;
}

const std::optional<std::vector<InlineRun>>& InlineReads::add(InlineContext context, std::string_view text,
                                                              std::optional<std::vector<InlineRun>> read) {
    // A later read of the same text in the same context replaces the stored one.
    return by_context_[static_cast<std::size_t>(context)].insert_or_assign(std::string(text), std::move(read)).first->second;
}

namespace {

std::optional<std::vector<InlineRun>> read_inline_afresh(std::string_view text, const InlineEnv& env) {
    // The text is put into the smallest document that gives it its context, since the same
    // characters read differently in each: a heading needs its marker, a table cell a delimiter
    // row under it.
    std::string source;
    switch (env.context) {
    case InlineContext::Body:
        source = text;
        break;
    case InlineContext::Heading:
        source = "# " + std::string(text);
        break;
    case InlineContext::TableCell:
        source = "| " + std::string(text) + " |\n| --- |";
        break;
    }
    LabelScope empty;
    std::vector<Segment> read = env.reader->parse_blocks(source, env.labels ? *env.labels : empty, false, false);
    // More than one block means that the text broke out of its field, as "a\n\nb" does by reading
    // as two paragraphs.
    if (read.size() != 1)
        return std::nullopt;
    const BlockKind& kind = read.front().kind;
    switch (env.context) {
    // The kind has to match as well: body text that begins like a list item comes back as a list
    // and is refused.
    case InlineContext::Body:
        if (auto* p = kind.as<BlockKind::Paragraph>())
            return p->text.runs;
        break;
    case InlineContext::Heading:
        if (auto* h = kind.as<BlockKind::Heading>(); h && h->level == 1)
            return h->text.runs;
        break;
    case InlineContext::TableCell:
        // An unescaped pipe would make a second column, as in "a | b", so the shape of the table
        // is checked before its header cell is taken.
        if (auto* t = kind.as<BlockKind::Table>();
            t && t->data.columns() == 1 && t->data.rows.empty() && t->data.header.size() == 1)
            return t->data.header.front().runs;
        break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<InlineRun>> reread_inline(std::string_view text, const InlineEnv& env) {
    // Without a reader that can read back, the answer is the same as for a text that failed;
    // callers take it as not proven.
    if (!env.reader || !env.reader->can_read_back())
        return std::nullopt;
    if (!env.reads)
        return read_inline_afresh(text, env);
    // Failures are remembered too, so a text that does not read is parsed only once. The key is
    // context and text without the labels or the reader, so one InlineReads must serve a single
    // label scope and a single reader.
    if (const auto* known = env.reads->find(env.context, text))
        return *known;
    return env.reads->add(env.context, text, read_inline_afresh(text, env));
}

namespace {

// `run` points into the vector the characters came from, which must outlive the list and stay
// unchanged.
struct StyledChar {
    char32_t c = 0;
    const InlineRun* run = nullptr;
    std::optional<std::size_t> position;  // for text and code characters
};

// The characters of the runs with their style, white space outside code skipped; `positions`
// numbers the characters of text and code runs as the renderer counts them.
std::vector<StyledChar> styled_chars(const std::vector<InlineRun>& runs) {
    std::vector<StyledChar> out;
    std::size_t position = 0;
    for (const InlineRun& run : runs) {
        // Atoms and raw HTML have no positions, in step with the zero counts TokenBuilder gives
        // them.
        bool counted = !run.atom && !run.marks.contains(MarkSet::VERBATIM);
        bool code = is_code(run);
        for (std::size_t i = 0; i < run.text.size();) {
            utf8::Decoded d = utf8::decode(run.text, i);
            i += d.size;
            // The position is taken before white space is skipped, so skipped characters still use
            // up a number: in "a b" the list holds a at 0 and b at 2.
            std::optional<std::size_t> pos;
            if (counted)
                pos = position++;
            // Hard breaks count: a soft break reads back as a space, which would lose one.
            if (!code && is_inline_white(d.cp) && d.cp != '\n')
                continue;
            out.push_back(StyledChar{d.cp, &run, pos});
        }
    }
    return out;
}

bool same_style_char(const StyledChar& a, const StyledChar& b) {
    return a.c == b.c && a.run->marks == b.run->marks && a.run->link == b.run->link && a.run->atom == b.run->atom;
}

// The positions of the characters the search may force an escape on, and whether each stands
// at the start of a line of the field's text.
struct Candidate {
    std::size_t position;
    bool line_start;
};

std::vector<Candidate> escape_candidates(const std::vector<InlineRun>& runs) {
    // The ASCII characters that may get a forced escape. The test for d.cp below 0x80 comes before
    // the cast to char, so a wider character cannot be cut down to one of these.
    static constexpr std::string_view SPECIAL_CHARS = "!$&*<[\\]_`~";
    std::vector<Candidate> out;
    std::size_t position = 0;
    // The start of the field counts as the start of a line. In "*a\n*b" the stars stand at 0 and 3
    // and both are marked as line starts.
    bool after_line_feed = true;
    for (const InlineRun& run : runs) {
        if (run.atom || run.marks.contains(MarkSet::VERBATIM)) {
            after_line_feed = false;
            continue;
        }
        // Code characters advance the position but are no candidates: a backslash inside a code
        // span would show.
        bool code = run.marks.contains(MarkSet::CODE);
        for (std::size_t i = 0; i < run.text.size();) {
            utf8::Decoded d = utf8::decode(run.text, i);
            i += d.size;
            if (!code && d.cp < 0x80 && SPECIAL_CHARS.find(static_cast<char>(d.cp)) != std::string_view::npos)
                out.push_back(Candidate{position, after_line_feed});
            after_line_feed = d.cp == '\n';
            ++position;
        }
    }
    return out;
}

// The position of the first character where the runs read back differ from the runs written.
std::size_t first_difference(const std::vector<InlineRun>& written, const std::vector<InlineRun>& read) {
    std::vector<StyledChar> a = styled_chars(written);
    std::vector<StyledChar> b = styled_chars(read);
    // An atom or raw HTML that differs has no position of its own, so the position after the last
    // counted character stands in for it.
    std::size_t next_position = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Running out of characters in the read-back is a difference as well, at the first one
        // missing.
        if (i >= b.size() || !same_style_char(a[i], b[i]))
            return a[i].position.value_or(next_position);
        if (a[i].position)
            next_position = *a[i].position + 1;
    }
    // No written character differs, so any difference is something extra at the end; the result is
    // one past the last position.
    return next_position;
}

bool has_math(const std::vector<InlineRun>& runs) {
    return std::ranges::any_of(runs, [](const InlineRun& r) { return r.atom && std::holds_alternative<InlineMath>(*r.atom); });
}

}  // namespace

namespace {

// The characters styled_chars lists, one at a time, without building the list.
struct StyledCursor {
    // `run` and `at` (a byte offset within that run) mark the next character. The rule for
    // skipping white space must stay the one in styled_chars: if the two disagreed,
    // first_difference would search for a difference this comparison does not see, or miss one.
    const std::vector<InlineRun>& runs;
    std::size_t run = 0;
    std::size_t at = 0;

    // The next character and its run, or false at the end.
    bool next(char32_t& c, const InlineRun*& of) {
        while (run < runs.size()) {
            const InlineRun& r = runs[run];
            // Passes over runs that are used up and runs with no text in the same way.
            if (at >= r.text.size()) {
                ++run;
                at = 0;
                continue;
            }
            utf8::Decoded d = utf8::decode(r.text, at);
            at += d.size;
            if (!is_code(r) && d.cp != '\n' && is_inline_white(d.cp))
                continue;
            c = d.cp;
            of = &r;
            return true;
        }
        return false;
    }
};

// Link and atom are compared by their own equality, so runs from two separate readings can match.
bool same_style_run(const InlineRun* a, const InlineRun* b) {
    return a == b || (a->marks == b->marks && a->link == b->link && a->atom == b->atom);
}

}  // namespace

bool styled_chars_equal(const std::vector<InlineRun>& a, const std::vector<InlineRun>& b) {
    // Equal runs have equal characters: the usual read-back, compared without decoding.
    if (a == b)
        return true;
    // Walks both lists in step. White space outside code is skipped on both sides, so "a  b"
    // equals "a b", but a line feed counts and "a\nb" does not.
    StyledCursor x{a}, y{b};
    const InlineRun* last_x = nullptr;
    const InlineRun* last_y = nullptr;
    bool last_same = false;
    while (true) {
        char32_t cx = 0, cy = 0;
        const InlineRun *rx = nullptr, *ry = nullptr;
        bool more_x = x.next(cx, rx);
        bool more_y = y.next(cy, ry);
        // One side ended before the other, so there is a character too many or too few.
        if (more_x != more_y)
            return false;
        if (!more_x)
            return true;
        if (cx != cy)
            return false;
        // Runs are compared once per pair, not once per character.
        if (rx != last_x || ry != last_y) {
            last_x = rx;
            last_y = ry;
            last_same = same_style_run(rx, ry);
        }
        if (!last_same)
            return false;
    }
}

std::optional<InlineWrite> write_inline_once(const std::vector<InlineRun>& runs, const InlineEnv& env, bool tagged,
                                             const std::string* first_text) {
    // Tries each option row in turn: first the plainest text, then the escaped forms as proof that
    // this row can work at all, then a search for a plainer text with a few escapes. The result is
    // always a text that was read back to the same styled characters; nullopt means that no row
    // gave one.
    static const std::set<std::size_t> none;
    std::vector<Candidate> candidates;
    bool have_candidates = false;
    for (const OptionSet& options : OPTION_ROWS) {
        bool first_row = &options == &OPTION_ROWS[0];
        std::optional<std::vector<Token>> built;
        // Tokens are built on first need, so a hit on the `first_text` handed in costs no
        // building.
        auto tokens = [&]() -> const std::vector<Token>& {
            if (!built)
                built = build_tokens(runs, options, tagged);
            return *built;
        };
        auto attempt = [&](EscapeMode mode, const std::set<std::size_t>& forced,
                           std::optional<std::vector<InlineRun>>& read) -> std::optional<InlineWrite> {
            // `first_text` may stand in only for the rendering it equals: first row, untagged
            // math, minimal escapes, nothing forced. It must have been made from these same runs,
            // as first_inline_text does.
            bool given = first_text && first_row && !tagged && mode == EscapeMode::Minimal && forced.empty();
            std::string text = given ? *first_text : render_tokens(tokens(), env.context, options, mode, forced);
            // `read` is filled in even when the attempt fails; the search below needs to know what
            // the text turned into.
            read = reread_inline(text, env);
            if (read && styled_chars_equal(runs, *read))
                return InlineWrite{std::move(text), *read};
            return std::nullopt;
        };
        std::optional<std::vector<InlineRun>> minimal_read;
        std::optional<std::vector<InlineRun>> ignored;
        if (auto hit = attempt(EscapeMode::Minimal, none, minimal_read))
            return hit;
        std::optional<InlineWrite> safe = attempt(EscapeMode::FullExceptUrls, none, ignored);
        if (!safe)
            safe = attempt(EscapeMode::Full, none, ignored);
        // If even the escaped forms do not read back, extra escapes would not help; the fault lies
        // with this row's delimiters, and the next row offers others.
        if (!safe)
            continue;
        // Candidates depend on the runs alone, so one list serves all rows.
        if (!have_candidates) {
            candidates = escape_candidates(runs);
            have_candidates = true;
        }
        std::set<std::size_t> forced;
        // Each round adds escapes to those already forced and tries again; the limit keeps a
        // stubborn field from costing endless parses.
        for (int search = 0; search < 24; ++search) {
            std::vector<std::size_t> fresh;
            // The text was read as the right block but with other content. The nearest candidate
            // at or before the first difference is the likely cause. If "a*b*c" came back with an
            // italic b, the first difference is the star at position 1, which gets the escape. If
            // it is already forced, the next one to the left follows.
            if (minimal_read) {
                std::size_t at = first_difference(runs, *minimal_read);
                for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
                    if (it->position <= at && !forced.contains(it->position)) {
                        fresh.push_back(it->position);
                        break;
                    }
                }
            } else {
                // The text was not read as one fitting block, so there is no difference to locate.
                // Such a change of block comes from how a line begins, so all candidates at line
                // starts are forced together.
                for (const Candidate& c : candidates)
                    if (c.line_start && !forced.contains(c.position))
                        fresh.push_back(c.position);
            }
            if (fresh.empty())
                break;
            forced.insert(fresh.begin(), fresh.end());
            // Overwrites `minimal_read`, so the next round works from the newest failure.
            if (auto hit = attempt(EscapeMode::Minimal, forced, minimal_read))
                return hit;
        }
        // No plainer text was found; the escaped one has already been proven.
        return safe;
    }
    return std::nullopt;
}

std::optional<InlineWrite> write_inline_fixed(const std::vector<InlineRun>& runs, const InlineEnv& env,
                                              const std::string* first_text) {
    // Tagged math is the second choice, tried only if the field has a formula and the untagged
    // form does not read back.
    auto write = [&](const std::vector<InlineRun>& input, const std::string* first) {
        std::optional<InlineWrite> r = write_inline_once(input, env, false, first);
        if (!r && has_math(input))
            r = write_inline_once(input, env, true);
        return r;
    };
    std::vector<InlineRun> input = runs;
    std::optional<InlineWrite> result = write(input, first_text);
    if (!result)
        return std::nullopt;
    // Looks for a text that stays the same when its own read-back is written again. Reading may
    // give runs that differ from the input in ways styled_chars_equal ignores, such as white
    // space, and those runs could be written differently. The loop stops when the runs or the text
    // repeat, or after eight rewrites with the last result.
    for (int rewrite = 1;; ++rewrite) {
        if (result->runs == input)
            return result;
        input = result->runs;
        // `first_text` belonged to the first input only, so it is not passed on.
        std::optional<InlineWrite> next = write(input, nullptr);
        if (!next)
            return std::nullopt;
        if (next->text == result->text || rewrite == 8)
            return next;
        result = std::move(next);
    }
}

namespace {

// Text that cannot hold Markdown needs no escape and no read-back. It must begin with a letter,
// which rules out markers such as "1." or "-", and go on with letters, digits and a short list of
// punctuation. A line feed is not in that list, so a text with a hard break takes the long way.
bool is_shortcut_text(std::string_view text) {
    if (text.empty())
        return false;
    utf8::Decoded first = utf8::decode(text, 0);
    bool letter = (first.cp >= 'a' && first.cp <= 'z') || (first.cp >= 'A' && first.cp <= 'Z') ||
                  (first.cp >= 0xAA && unicode::is_alphabetic(first.cp));
    if (!letter)
        return false;
    static constexpr std::string_view SHORTCUT_PUNCTUATION = " \"'%(),./;?";
    for (std::size_t i = 0; i < text.size();) {
        utf8::Decoded d = utf8::decode(text, i);
        i += d.size;
        char32_t c = d.cp;
        if (c < 0x80) {
            bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (!alnum && SHORTCUT_PUNCTUATION.find(static_cast<char>(c)) == std::string_view::npos)
                return false;
        } else if (!(unicode::is_alphabetic(c) || unicode::is_numeric(c) || (c >= 0xA0 && !is_inline_white(c)))) {
            return false;
        }
    }
    return true;
}

std::vector<InlineRun> without_marks(std::vector<InlineRun> runs, std::uint8_t marks, bool drop_links) {
    // Runs that differed only by what is taken off here become equal, so the normal form is
    // restored at the end.
    for (InlineRun& r : runs) {
        r.marks = r.marks.without(marks);
        if (drop_links)
            r.link.reset();
    }
    return normalized(std::move(runs));
}

// The runs with every image's kept source respelt from its address, description and title, as
// a new image is written; nullopt when none changes. A kept source reads as written only where
// what follows leaves it so: a backtick in its description pairs with one escaped after it.
std::optional<std::vector<InlineRun>> with_images_respelt(std::vector<InlineRun> runs) {
    bool changed = false;
    for (InlineRun& r : runs) {
        auto* image = r.atom ? std::get_if<InlineImage>(&*r.atom) : nullptr;
        if (!image || !image->source)
            continue;
        std::string spelt = image_markdown(image->src, image->alt, image->title);
        if (spelt != *image->source) {
            image->source = std::move(spelt);
            changed = true;
        }
    }
    // No change means that the caller would only repeat the attempt that has just failed.
    if (!changed)
        return std::nullopt;
    return runs;
}

// Drops one marked span at a time, the smallest unit that may fail to read back: first each
// bold, italic or strike span alone, then spans one after another until the field reads back.
// Links and code spans are kept.
std::vector<std::pair<std::size_t, std::size_t>> mark_spans(const std::vector<InlineRun>& runs, std::uint8_t mark) {
    // The pairs are half-open ranges [from, to) of run indices, valid only for this vector in its
    // present form.
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t i = 0; i < runs.size();) {
        if (!runs[i].marks.contains(mark)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < runs.size() && runs[j].marks.contains(mark))
            ++j;
        out.emplace_back(i, j);
        i = j;
    }
    return out;
}

std::optional<std::string> step_down_marks(const std::vector<InlineRun>& runs, InlineContext context, const InlineEnv& env) {
    // Bounds the work, as each try may parse many times. The first loop makes up to 48 tries, and
    // the two together stop at 96: with 60 spans the first loop stops after 48 and the second gets
    // 47 more.
    constexpr int MAX_TRIES = 48;
    struct Span {
        std::uint8_t mark;
        std::size_t from, to;
    };
    // The order is the order of sacrifice: strike spans go first, then italic, then bold.
    std::vector<Span> spans;
    for (std::uint8_t mark : {MarkSet::STRIKE, MarkSet::ITALIC, MarkSet::BOLD})
        for (auto [from, to] : mark_spans(runs, mark))
            spans.push_back({mark, from, to});
    // Changes marks but keeps the number of runs, so that the indices of the other spans stay
    // right.
    auto without = [&](std::vector<InlineRun> base, const Span& span) {
        for (std::size_t k = span.from; k < span.to; ++k)
            base[k].marks = base[k].marks.without(span.mark);
        return base;
    };
    int tries = 0;
    for (const Span& span : spans) {
        if (++tries > MAX_TRIES)
            break;
        // Prepared again because taking off one mark can change where the other spans cross.
        std::vector<InlineRun> candidate = prepare_runs(normalized(without(runs, span)), context);
        if (auto r = write_inline_fixed(candidate, env))
            return std::move(r->text);
    }
    // Not normalized between rounds: joining runs would shift the indices that the remaining spans
    // hold. Only the candidate made from it is.
    std::vector<InlineRun> cumulative = runs;
    for (const Span& span : spans) {
        if (++tries > 2 * MAX_TRIES)
            break;
        cumulative = without(std::move(cumulative), span);
        std::vector<InlineRun> candidate = prepare_runs(normalized(cumulative), context);
        if (auto r = write_inline_fixed(candidate, env))
            return std::move(r->text);
    }
    return std::nullopt;
}

}  // namespace

std::string write_inline(const RichText& text, InlineContext context, const LabelScope& labels,
                         const MarkdownReader& reader) {
    // References to notes the labels do not know are declared for the read-back.
    LabelScope local;
    // `labels` itself is never changed. Unknown notes go into a local scope that has it as parent,
    // so a reference the document does not define still reads back as a reference and not as text
    // in brackets.
    const LabelScope* scope = &labels;
    for (const InlineRun& run : text.runs) {
        if (!run.atom)
            continue;
        if (const auto* ref = std::get_if<FootnoteRef>(&*run.atom); ref && !labels.knows_footnote(ref->key)) {
            local.parent = &labels;
            local.add_footnote(ref->label);
            scope = &local;
        }
    }
    // Shared by all attempts below, which may render the same text again; the label scope no
    // longer changes from here on.
    InlineReads reads;
    InlineEnv env{context, scope, &reader, &reads};

    std::vector<InlineRun> prepared = prepare_runs(text, context);
    if (prepared.empty())
        return {};
    // The common case of plain words leaves before anything is parsed.
    if (prepared.size() == 1 && !prepared[0].atom && prepared[0].marks.empty() && !prepared[0].link &&
        is_shortcut_text(prepared[0].text))
        return prepared[0].text;
    if (!reader.can_read_back()) {
        // Nothing can be proven: the fully escaped form keeps every character.
        std::vector<Token> tokens = build_tokens(prepared, OPTION_ROWS[0], true);
        return render_tokens(tokens, context, OPTION_ROWS[0], EscapeMode::Full, {});
    }
    // From here on a ladder of attempts, each giving up a little more than the one before. The
    // first text that reads back wins, so formatting is lost only when everything gentler has
    // failed.
    if (auto r = write_inline_fixed(prepared, env))
        return std::move(r->text);
    // Images written afresh lose nothing that shows.
    if (auto respelt = with_images_respelt(prepared))
        if (auto r = write_inline_fixed(*respelt, env))
            return std::move(r->text);
    // Raw HTML an edit broke becomes text; tags it did not touch, in the same run too, stay HTML.
    if (std::ranges::any_of(prepared, [](const InlineRun& r) { return r.marks.contains(MarkSet::VERBATIM); })) {
        std::vector<InlineRun> kept;
        kept.reserve(prepared.size() + 2);
        for (const InlineRun& run : prepared) {
            if (!run.marks.contains(MarkSet::VERBATIM)) {
                kept.push_back(run);
                continue;
            }
            // Pieces are byte ranges of the run's text. Whole ones keep VERBATIM, the others
            // become text and are escaped like any other.
            for (const RawPiece& piece : raw_html_pieces(run.text, reader)) {
                InlineRun part = run;
                part.text = run.text.substr(piece.start, piece.end - piece.start);
                if (!piece.whole)
                    part.marks = part.marks.without(MarkSet::VERBATIM);
                kept.push_back(std::move(part));
            }
        }
        // The new text runs are prose and may bring blanks at line starts or at the end, so they
        // are prepared again.
        if (auto r = write_inline_fixed(prepare_runs(normalized(std::move(kept)), context), env))
            return std::move(r->text);
    }
    // Now all raw HTML becomes text. The steps below start from these runs.
    std::vector<InlineRun> runs = prepare_runs(without_marks(prepared, MarkSet::VERBATIM, false), context);
    if (auto r = write_inline_fixed(runs, env))
        return std::move(r->text);
    if (auto r = step_down_marks(runs, context, env))
        return std::move(*r);
    // Links and code go last, one kind at a time.
    std::vector<InlineRun> unmarked = without_marks(runs, MarkSet::BOLD | MarkSet::ITALIC | MarkSet::STRIKE, false);
    // Both candidates start from `unmarked`, not from each other: the first drops code and keeps
    // links, the second keeps code and drops links.
    for (auto [marks, links] : {std::pair<std::uint8_t, bool>{MarkSet::CODE, false}, {0, true}}) {
        std::vector<InlineRun> candidate = prepare_runs(without_marks(unmarked, marks, links), context);
        if (auto r = write_inline_fixed(candidate, env))
            return std::move(r->text);
    }
    // Nothing but text and atoms is left: 0xFF takes off all mark bits and the links go too.
    runs = prepare_runs(without_marks(runs, 0xFF, true), context);
    if (auto r = write_inline_fixed(runs, env))
        return std::move(r->text);
    // Not proven by a read-back, but the function has to return something: the bare text with full
    // escapes.
    std::vector<Token> tokens = build_tokens(runs, OPTION_ROWS[0], true);
    return render_tokens(tokens, context, OPTION_ROWS[0], EscapeMode::Full, {});
}

namespace {

// A field with neither marks nor links counts as settled as it is, without a parse.
bool needs_settling(const RichText& text) {
    return std::ranges::any_of(text.runs, [](const InlineRun& r) { return !r.marks.empty() || r.link; });
}

// Replaces the field by what its own Markdown reads back to. On false the field is left untouched.
bool settle_field(RichText& text, InlineContext context, const InlineEnv& base, const std::string* first_text = nullptr) {
    if (!needs_settling(text))
        return true;
    // The copy sets the field's own context but still points to the shared reads, so equal fields
    // of a block are parsed once.
    InlineEnv env = base;
    env.context = context;
    std::optional<InlineWrite> r = write_inline_fixed(prepare_runs(text, context), env, first_text);
    if (!r)
        return false;
    text = RichText::from_runs(std::move(r->runs));
    return true;
}

bool settle_kind(BlockKind& kind, const InlineEnv& env) {
    using K = BlockKind;
    if (auto* p = kind.as<K::Paragraph>())
        return settle_field(p->text, InlineContext::Body, env);
    if (auto* h = kind.as<K::Heading>())
        return settle_field(h->text, InlineContext::Heading, env);
    // all_of stops at the first field that fails, so on false some fields may already be replaced.
    // The caller must then discard the block, as normalize_inline does with its copy.
    if (auto* l = kind.as<K::BulletList>())
        return std::ranges::all_of(l->items, [&](ListItem& i) { return settle_field(i.text, InlineContext::Body, env); });
    if (auto* l = kind.as<K::OrderedList>())
        return std::ranges::all_of(l->items, [&](ListItem& i) { return settle_field(i.text, InlineContext::Body, env); });
    if (auto* l = kind.as<K::TaskList>())
        return std::ranges::all_of(l->items, [&](TaskItem& i) { return settle_field(i.text, InlineContext::Body, env); });
    if (auto* q = kind.as<K::BlockQuote>())
        return std::ranges::all_of(q->paragraphs, [&](RichText& t) { return settle_field(t, InlineContext::Body, env); });
    if (auto* c = kind.as<K::Callout>())
        return std::ranges::all_of(c->paragraphs, [&](RichText& t) { return settle_field(t, InlineContext::Body, env); });
    if (auto* t = kind.as<K::Table>()) {
        for (RichText& cell : t->data.header)
            if (!settle_field(cell, InlineContext::TableCell, env))
                return false;
        for (auto& row : t->data.rows)
            for (RichText& cell : row)
                if (!settle_field(cell, InlineContext::TableCell, env))
                    return false;
        return true;
    }
    // A note holds blocks of its own, so each child goes through the same function.
    if (auto* f = kind.as<K::FootnoteDefinition>())
        return std::ranges::all_of(f->def.children, [&](BlockKind& child) { return settle_kind(child, env); });
    // Kinds without inline text have nothing to settle and count as done.
    return true;
}

}  // namespace

bool settle_inline_field(RichText& text, InlineContext context, const LabelScope& labels, const MarkdownReader& reader,
                         const std::string* first_text) {
    // Lives for this one call, since stored reads hold only for these labels and this reader.
    InlineReads reads;
    return settle_field(text, context, InlineEnv{context, &labels, &reader, &reads}, first_text);
}

namespace {

// Whether the two mark steps of prepare_runs leave runs in normal form as they are, in one pass:
// no span of a mark is cut by another mark or a link that began before it (those are split,
// which is rare enough to be left to the long way), and no marked span has white space at a
// prose edge.
bool marks_stay_put(const std::vector<InlineRun>& runs) {
    static constexpr std::uint8_t MARKS[] = {MarkSet::BOLD, MarkSet::ITALIC, MarkSet::STRIKE};
    // An entry means something only while its mark is on. A mark that ends at this run keeps its
    // old start during the checks, which compare just that.
    std::size_t start[3] = {0, 0, 0};  // where each mark's span around the run at hand began
    std::size_t link_start = 0;  // where the link of the run before began
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const InlineRun& run = runs[i];
        const InlineRun* before = i > 0 ? &runs[i - 1] : nullptr;
        for (int m = 0; m < 3; ++m) {
            std::uint8_t mark = MARKS[m];
            bool has = run.marks.contains(mark);
            bool had = before && before->marks.contains(mark);
            if (has && !had)
                start[m] = i;
            if (!has || !had)
                continue;
            // Inside a span of `mark`: another mark or a link ending here that began before it.
            for (int o = 0; o < 3; ++o)
                if (o != m && before->marks.contains(MARKS[o]) && !run.marks.contains(MARKS[o]) && start[o] < start[m])
                    return false;
            // Compares with the link of the run before, so `link_start` may be moved on only after
            // this loop.
            if (before->link && run.link != before->link && link_start < start[m])
                return false;
        }
        if (!before || run.link != before->link)
            link_start = i;
        if (!is_prose(run) || !run.marks.intersects(MarkSet::BOLD | MarkSet::ITALIC | MarkSet::STRIKE))
            continue;
        for (std::uint8_t mark : MARKS) {
            if (!run.marks.contains(mark))
                continue;
            bool first = !before || !before->marks.contains(mark);
            bool last = i + 1 == runs.size() || !runs[i + 1].marks.contains(mark);
            // A run of white space alone also answers false, though it may be inside a span. False
            // only sends the caller the long way, whereas a wrong true would skip a needed step.
            std::size_t lead = leading_white(run.text);
            if ((first && lead > 0) || (last && trailing_white(run.text) > 0) || lead == run.text.size())
                return false;
        }
    }
    return true;
}

}  // namespace

// True promises that prepare_runs would return these runs unchanged; false promises nothing. Every
// rule of prepare_runs needs its counterpart here, so a change there has to be made here too. With
// `no_line_feed` the caller vouches that no run holds one, which saves the search.
bool plainly_prepared(const std::vector<InlineRun>& runs, InlineContext context, bool no_line_feed) {
    if (runs.empty())
        return false;
    // Collects the marks of all runs, so that the pass over spans is skipped for a field without
    // bold, italic or strike.
    std::uint8_t marks = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const InlineRun& run = runs[i];
        marks |= run.marks.bits;
        if (run.atom ? run.text != OBJECT_REPLACEMENT : run.text.empty())
            return false;
        if (i > 0 && same_style(runs[i - 1], run))
            return false;
        if (run.atom) {
            // Preparing may rewrite a formula and drops its marks, so any math takes the long way.
            if (std::holds_alternative<InlineMath>(*run.atom))
                return false;
            if (const auto* image = std::get_if<InlineImage>(&*run.atom);
                image && image->alt.find(OBJECT_REPLACEMENT) != std::string::npos)
                return false;
            continue;
        }
        if ((run.marks.contains(MarkSet::VERBATIM) && (run.marks.contains(MarkSet::CODE) || is_all_blank(run.text))) ||
            (!no_line_feed && run.text.find('\n') != std::string::npos))
            return false;
    }
    const InlineRun& first = runs.front();
    // front() is valid because the loop has refused empty text. Only a body field loses blanks at
    // its start, while those at the end go in every context.
    if (context == InlineContext::Body && is_prose(first) && is_line_blank(first.text.front()))
        return false;
    const InlineRun& last = runs.back();
    if (is_prose(last) && is_line_blank(last.text.back()))
        return false;
    return !(marks & (MarkSet::BOLD | MarkSet::ITALIC | MarkSet::STRIKE)) || marks_stay_put(runs);
}

std::optional<std::string> first_inline_text(const RichText& text, InlineContext context) {
    static const std::set<std::size_t> none;
    // No preparing and no copy of the runs in the usual case.
    if (plainly_prepared(text.runs, context))
        return render_tokens(build_tokens(text.runs, OPTION_ROWS[0], false), context, OPTION_ROWS[0],
                             EscapeMode::Minimal, none);
    std::vector<InlineRun> prepared = prepare_runs(text, context);
    // Preparing changed the field, so a text made from it would not be the text of these runs, and
    // write_inline_once could not use it in place of its own first attempt.
    if (prepared != text.runs)
        return std::nullopt;
    return render_tokens(build_tokens(prepared, OPTION_ROWS[0], false), context, OPTION_ROWS[0], EscapeMode::Minimal,
                         none);
}

std::optional<BlockKind> normalize_inline(const BlockKind& kind, const LabelScope& labels, const MarkdownReader& reader) {
    // settle_kind may stop halfway, so it works on a copy that is thrown away on failure. The Body
    // context in `env` is only a start value: settle_field sets the right one for each field.
    BlockKind out = kind;
    InlineReads reads;
    InlineEnv env{InlineContext::Body, &labels, &reader, &reads};
    if (!settle_kind(out, env))
        return std::nullopt;
    return out;
}

}  // namespace morv

namespace morv {
namespace {

void carry_field(RichText& text, InlineContext context) {
    // Raw HTML is text the reader recognises, not formatting: a tag an edit broke reads as text.
    for (InlineRun& run : text.runs)
        run.marks = run.marks.without(MarkSet::VERBATIM);
    // Normalized first, since runs that differed only in VERBATIM are now alike and have to be
    // joined before the edges are judged.
    std::vector<InlineRun> runs = prepare_runs(normalized(std::move(text.runs)), context);
    // A heading or cell keeps no white space at its ends; a body field loses only the blanks
    // prepare_runs takes (a no-break space is content there).
    if (context == InlineContext::Body) {
        text = RichText::from_runs(normalized(std::move(runs)));
        return;
    }
    // Unlike prepare_runs this takes all Unicode white space, so a no-break space before a
    // heading's first word goes too. If a run is emptied, the next one is at the edge and is
    // trimmed in turn.
    while (!runs.empty() && is_prose(runs.front()) && leading_white(runs.front().text) > 0) {
        runs.front().text.erase(0, leading_white(runs.front().text));
        if (!runs.front().text.empty())
            break;
        runs.erase(runs.begin());
    }
    while (!runs.empty() && is_prose(runs.back()) && trailing_white(runs.back().text) > 0) {
        runs.back().text.erase(runs.back().text.size() - trailing_white(runs.back().text));
        if (!runs.back().text.empty())
            break;
        runs.pop_back();
    }
    text = RichText::from_runs(normalized(std::move(runs)));
}

// Markdown has no empty paragraph inside a quote or callout; one empty field stays.
void drop_empty_paragraphs(std::vector<RichText>& paragraphs) {
    std::erase_if(paragraphs, [](const RichText& t) { return t.runs.empty(); });
    // If every paragraph was empty, one is put back so that the block still has a field.
    if (paragraphs.empty())
        paragraphs.emplace_back();
}

// Brings each field to the form its Markdown could hold, without parsing anything. Kinds not named
// here stay as they are.
void carry_kind(BlockKind& kind) {
    using K = BlockKind;
    auto body = [](RichText& t) { carry_field(t, InlineContext::Body); };
    if (auto* p = kind.as<K::Paragraph>()) {
        body(p->text);
    } else if (auto* h = kind.as<K::Heading>()) {
        carry_field(h->text, InlineContext::Heading);
    } else if (auto* l = kind.as<K::BulletList>()) {
        for (ListItem& i : l->items)
            body(i.text);
    } else if (auto* o = kind.as<K::OrderedList>()) {
        for (ListItem& i : o->items)
            body(i.text);
    } else if (auto* t = kind.as<K::TaskList>()) {
        for (TaskItem& i : t->items)
            body(i.text);
    } else if (auto* q = kind.as<K::BlockQuote>()) {
        for (RichText& t : q->paragraphs)
            body(t);
        // Comes after the paragraphs are carried, because trimming can be what empties one.
        drop_empty_paragraphs(q->paragraphs);
    } else if (auto* c = kind.as<K::Callout>()) {
        for (RichText& t : c->paragraphs)
            body(t);
        drop_empty_paragraphs(c->paragraphs);
    } else if (auto* table = kind.as<K::Table>()) {
        for (RichText& cell : table->data.header)
            carry_field(cell, InlineContext::TableCell);
        for (auto& row : table->data.rows)
            for (RichText& cell : row)
                carry_field(cell, InlineContext::TableCell);
    } else if (auto* f = kind.as<K::FootnoteDefinition>()) {
        for (BlockKind& child : f->def.children)
            carry_kind(child);
    } else if (auto* image = kind.as<K::Image>()) {
        strip_object_replacement(image->alt);
    } else if (auto* code = kind.as<K::CodeBlock>()) {
        // A carriage return in code reads back as a line break.
        code->code = normalize_line_endings(std::move(code->code));
    }
}

}  // namespace

// Gives a form in which two blocks can be compared by content. The kept source of an image is only
// its spelling, so it is cleared: two images with the same address, description and title then
// match. The block is sanitized again at the end because the steps between have changed its runs.
BlockKind comparable_content(const BlockKind& kind) {
    BlockKind out = BlockKind::sanitized(kind);
    carry_kind(out);
    for_each_inline_atom<InlineImage>(out, [](InlineImage& image) {
        strip_object_replacement(image.alt);
        image.source.reset();
    });
    return BlockKind::sanitized(std::move(out));
}

}  // namespace morv
