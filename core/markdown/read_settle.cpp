// Whether a field's source line is the writer's first text for its runs, decided by walking the
// runs against the line instead of rendering the text. This is the writer's first rendering
// (build_tokens on the first option row, minimal escapes, nothing forced) spelled out for the
// runs it copies as they are: runs as prepare_runs leaves them (plainly_prepared) hold no
// emphasis, strong or strikethrough, no math and no line feed, so their text is plain
// concatenation: text as it is, code in its fence, raw HTML and kept sources as they are, notes
// as "[^label]", links as "[text](destination)". Whatever else the renderer could do (entities
// after a note, autolinks, escapes at a line's start or a heading's end, a byte-order mark,
// tagged math) answers false, which only sends the field the long way.
#include <cstdint>
#include <string>

#include "core/markdown/read_events.hpp"
#include "core/markdown/write.hpp"

namespace morv {
namespace {

// The line, consumed piece by piece; a table cell's pipes stand escaped in it, as the renderer
// escapes every pipe of a cell.
struct LineCursor {
    std::string_view line;
    bool cell = false;
    std::size_t at = 0;

    bool take(std::string_view piece) {
        if (!cell) {
            if (line.size() - at < piece.size() || line.compare(at, piece.size(), piece) != 0)
                return false;
            at += piece.size();
            return true;
        }
        for (std::size_t from = 0; from <= piece.size();) {
            std::size_t pipe = piece.find('|', from);
            std::string_view plain = piece.substr(from, pipe == std::string_view::npos ? std::string_view::npos : pipe - from);
            if (line.size() - at < plain.size() || line.compare(at, plain.size(), plain) != 0)
                return false;
            at += plain.size();
            if (pipe == std::string_view::npos)
                return true;
            if (line.size() - at < 2 || line[at] != '\\' || line[at + 1] != '|')
                return false;
            at += 2;
            from = pipe + 1;
        }
        return true;
    }
    bool take(char c) { return take(std::string_view(&c, 1)); }
    bool at_end() const { return at == line.size(); }
};

// A destination link_destination leaves as it is: printable ASCII without blank, parenthesis,
// angle bracket, backslash or ampersand.
bool bare_destination(std::string_view url) {
    if (url.empty())
        return false;
    for (char c : url)
        if (c <= ' ' || c >= 0x7F || c == '(' || c == ')' || c == '<' || c == '>' || c == '\\' || c == '&')
            return false;
    return true;
}

struct RunMatcher {
    const std::vector<InlineRun>& runs;
    LineCursor& line;
    bool after_note = false;  // the piece before was a note's "[^label]"

    // A code span as write_code_span spells it: the shortest fence that is no backtick run of
    // the text, padded when the text begins or ends with a backtick or is spaces around more.
    bool code(std::string_view text) {
        std::uint64_t taken = 0;  // bit n: a run of exactly n backticks
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] != '`') {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < text.size() && text[j] == '`')
                ++j;
            if (j - i >= 63)
                return false;
            taken |= std::uint64_t{1} << (j - i);
            i = j;
        }
        std::size_t fence = 1;
        while (taken & (std::uint64_t{1} << fence))
            ++fence;
        bool pad = !text.empty() &&
                   (text.front() == '`' || text.back() == '`' ||
                    (text.front() == ' ' && text.back() == ' ' && text.find_first_not_of(' ') != std::string_view::npos));
        static const std::string FENCES(64, '`');
        std::string_view f = std::string_view(FENCES).substr(0, fence);
        return line.take(f) && (!pad || line.take(' ')) && line.take(text) && (!pad || line.take(' ')) && line.take(f);
    }

    // One run outside a link's own brackets, as TokenBuilder::run gives it.
    bool run(const InlineRun& r) {
        bool note = false;
        bool ok = true;
        if (r.atom) {
            if (const auto* ref = std::get_if<FootnoteRef>(&*r.atom)) {
                ok = line.take("[^") && line.take(ref->label) && line.take(']');
                note = true;
            } else if (const auto* image = std::get_if<InlineImage>(&*r.atom); image && image->source) {
                ok = !image->source->starts_with("[^") && line.take(*image->source);
            } else {
                return false;
            }
        } else if (r.marks.contains(MarkSet::VERBATIM)) {
            // A raw piece opening with "[^" or a backtick changes what follows it or sits before it.
            ok = !r.text.starts_with("[^") && !r.text.starts_with('`') && line.take(r.text);
        } else if (r.marks.contains(MarkSet::CODE)) {
            ok = !r.text.starts_with("morv-math:") && code(r.text);
        } else {
            // Text: copied but for line breaks, and for an opening the renderer spells as an
            // entity after a note.
            if (r.text.find('\n') != std::string::npos || r.text.find('\r') != std::string::npos)
                return false;
            if (after_note && !r.text.empty() && (r.text[0] == '(' || r.text[0] == '[' || r.text[0] == ':'))
                return false;
            ok = line.take(r.text);
        }
        after_note = note;
        return ok;
    }

    bool link(std::size_t lo, std::size_t hi) {
        const InlineRun& first = runs[lo];
        const std::string& url = *first.link;
        // A lone plain run may be written as an autolink.
        if (hi == lo + 1 && first.marks.empty() && !first.atom &&
            (first.text == url || (url.starts_with("mailto:") && std::string_view(url).substr(7) == first.text)))
            return false;
        if (!line.take('['))
            return false;
        after_note = false;
        for (std::size_t k = lo; k < hi; ++k)
            if (!run(runs[k]))
                return false;
        after_note = false;
        if (!line.take("]("))
            return false;
        return (bare_destination(url) ? line.take(url) : line.take(link_destination(url))) && line.take(')');
    }

    bool all() {
        for (std::size_t i = 0; i < runs.size();) {
            if (!runs[i].link) {
                if (!run(runs[i]))
                    return false;
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j < runs.size() && runs[j].link == runs[i].link)
                ++j;
            if (!link(i, j))
                return false;
            i = j;
        }
        return true;
    }
};

}  // namespace

bool first_text_is(const std::vector<InlineRun>& runs, InlineContext context, std::string_view line) {
    if (line.empty() || line.starts_with("\xEF\xBB\xBF") || !plainly_prepared(runs, context))
        return false;
    // Where the renderer's last step could change the text: a body line that may begin a block, a
    // heading that ends with "#".
    char first = line.front();
    if (context == InlineContext::Body &&
        (first == '#' || first == '>' || first == '+' || first == '-' || (first >= '0' && first <= '9')))
        return false;
    if (context == InlineContext::Heading && line.back() == '#')
        return false;
    LineCursor cursor{line, context == InlineContext::TableCell};
    RunMatcher matcher{runs, cursor};
    return matcher.all() && cursor.at_end();
}

}  // namespace morv
