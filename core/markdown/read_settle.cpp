// Whether a field's source line is the writer's first text for its runs, decided by walking the
// runs against the line instead of rendering the text. This is the writer's first rendering
// (build_tokens on the first option row, minimal escapes, nothing forced) spelled out for runs
// as prepare_runs leaves them: text as it is, code in its fence, raw HTML and kept sources as
// they are, notes as "[^label]", links as "[text](destination)" or autolinks, marks as "**",
// "*" and "~~" around the longest spans. Whatever else the renderer could do (entities after a
// note, white space moved out of a mark, escapes at a line's start or a heading's end, a
// byte-order mark, math) answers false, which only sends the field the long way.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <emmintrin.h>

#include "base/utf8.hpp"
#include "core/markdown/read_events.hpp"
#include "core/markdown/write.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv {
namespace {

// The line, consumed piece by piece; a table cell's pipes stand escaped in it, as the renderer
// escapes every pipe of a cell.
struct LineCursor {
    std::string_view line;
    bool cell = false;
    std::size_t at = 0;

    // Inline: the matcher takes a piece of the line for nearly every run.
    [[gnu::always_inline]] bool take(std::string_view piece) {
        if (!cell) [[likely]] {
            if (piece.empty())
                return true;
            if (line.size() - at < piece.size() || std::memcmp(line.data() + at, piece.data(), piece.size()) != 0)
                return false;
            at += piece.size();
            return true;
        }
        return take_in_cell(piece);
    }
    bool take_in_cell(std::string_view piece) {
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
    bool take(char c) {
        if (c == '|' && cell)
            return take(std::string_view(&c, 1));
        if (at == line.size() || line[at] != c)
            return false;
        ++at;
        return true;
    }
    bool at_end() const { return at == line.size(); }
};

// A destination link_destination leaves as it is: printable ASCII without blank, parenthesis,
// angle bracket, backslash or ampersand.
bool bare_destination(std::string_view url) {
    static constexpr auto BARE = [] {
        std::array<bool, 256> bare{};
        for (int c = '!'; c < 0x7F; ++c)
            bare[c] = c != '(' && c != ')' && c != '<' && c != '>' && c != '\\' && c != '&';
        return bare;
    }();
    if (url.empty())
        return false;
    for (char c : url)
        if (!BARE[static_cast<unsigned char>(c)])
            return false;
    return true;
}

// The writer's tests for a link it writes as an autolink, as it has them.
bool is_uri_scheme_url(std::string_view url) {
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
    for (char c : url) {
        if (c <= ' ' || c >= 0x7F || c == '&' || c == '<' || c == '>' || c == '\\' || c == '`' || c == '|')
            return false;
    }
    return true;
}

bool is_email_part(std::string_view part) {
    if (part.empty())
        return false;
    for (char c : part)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    return true;
}

bool is_autolink_email(std::string_view text) {
    std::size_t at = text.find('@');
    if (at == std::string_view::npos)
        return false;
    std::string_view local = text.substr(0, at);
    std::string_view domain = text.substr(at + 1);
    if (!is_email_part(local) || !is_email_part(domain))
        return false;
    return domain.front() != '-' && domain.front() != '.' && domain.back() != '-' && domain.back() != '.';
}

// A character next to a delimiter run as flanking sees it: white space (the line's ends too),
// punctuation (symbols included), or neither. NUL reads as U+FFFD, a symbol.
enum class Side { White, Punctuation, Other };

Side side_at(std::string_view s, std::size_t at) {
    if (at >= s.size())
        return Side::White;
    auto u = static_cast<unsigned char>(s[at]);
    char32_t cp = u < 0x80 ? char32_t(u) : utf8::decode(s, at).cp;
    if (cp == 0)
        return Side::Punctuation;
    if (cp == ' ' || cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r' || cp == 0xA0 || cp == 0x1680 ||
        (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000)
        return Side::White;
    if (cp < 0x80)
        return std::string_view("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").find(char(cp)) != std::string_view::npos
                   ? Side::Punctuation
                   : Side::Other;
    return unicode::is_punctuation(cp) || unicode::is_symbol(cp) ? Side::Punctuation : Side::Other;
}

// Whether the run [s, e) of the line flanks on one side only: then "_" opens (or closes) there
// just as "*" would, the two differing only for runs that flank both ways.
bool flanks_one_way(std::string_view line, std::size_t s, std::size_t e) {
    Side before = s == 0 ? Side::White : side_at(line, utf8::previous_start(line, s));
    Side after = side_at(line, e);
    bool left = after != Side::White && (after != Side::Punctuation || before != Side::Other);
    bool right = before != Side::White && (before != Side::Punctuation || after != Side::Other);
    return left != right;
}

struct RunMatcher {
    const std::vector<InlineRun>& runs;
    LineCursor& line;
    bool underscores = false;  // "_" may stand for the writer's "*" (the line has no "*")
    bool hard_breaks = false;  // the line's line feeds are hard breaks, spelt "\\" and a line feed
    bool needless_escapes = false;  // the line may escape what the writer writes bare (body text only)
    bool after_note = false;   // the piece before was a note's "[^label]"

    // A text as the renderer copies it: each line feed in it spelt "\\" and a line feed.
    bool text(std::string_view t) {
        if (!hard_breaks)
            return line.take(t);
        for (std::size_t nl = t.find('\n'); nl != std::string_view::npos; nl = t.find('\n')) {
            if (!line.take(t.substr(0, nl)) || !line.take('\\') || !line.take('\n'))
                return false;
            t.remove_prefix(nl + 1);
        }
        return line.take(t);
    }

    // Whether no run before `i` leaves a bracket open when the line is read: no text holds one
    // and no image's kept source (whose description could) comes before.
    bool no_bracket_before(std::size_t i) const {
        for (std::size_t k = 0; k < i; ++k) {
            const InlineRun& r = runs[k];
            if (r.atom) {
                if (std::holds_alternative<InlineImage>(*r.atom))
                    return false;
            } else if (!r.marks.intersects(MarkSet::CODE | MarkSet::VERBATIM) &&
                       r.text.find_first_of("[]") != std::string::npos) {
                return false;
            }
        }
        return true;
    }

    // The text of run `i` where the line escapes characters the writer writes bare, as sources
    // often do, each where the two spellings read alike:
    // - "\[]" for "[]", when no bracket is open before it and no "(", "[" or ":" follows, so that
    //   the pair is no link, reference or definition and leaves what is open as it was;
    // - "\[" for a "[" that ends the text, just before a link in brackets;
    // - "\_" for a "_" between two ASCII letters or digits, which can neither open nor close
    //   emphasis, in a text with nothing an extended autolink could begin with;
    // - "\*" for a "*" between two spaces, which can neither open nor close either, past the
    //   line's start, where it could begin a list item or a rule.
    // No backslash may precede an escaped character, which would escape the writer's.
    bool text_with_needless_escapes(std::string_view t, std::size_t i, bool in_link) {
        std::string_view l = line.line;
        if (!needless_escapes || hard_breaks || l.find('\\', line.at) == std::string_view::npos)
            return false;
        auto alnum = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        };
        std::optional<bool> brackets_clear;  // no_bracket_before(i), asked once
        // An extended autolink begins with "www." or a scheme's "://", or holds an address's "@"
        // ("mailto:" and "xmpp:" ones too).
        bool may_autolink = t.find("www.") != std::string_view::npos || t.find("://") != std::string_view::npos ||
                            t.find('@') != std::string_view::npos;
        std::size_t a = line.at;
        bool open = false;  // a bracket of the text before, which a pair could close on the line
        for (std::size_t j = 0; j < t.size();) {
            char c = t[j];
            bool escaped = a + 1 < l.size() && l[a] == '\\' && l[a + 1] == c && (a == 0 || l[a - 1] != '\\');
            if (escaped && c == '[' && !in_link && !open && a + 2 < l.size() && l[a + 2] == ']' && j + 2 < t.size() &&
                t[j + 1] == ']' && t[j + 2] != '(' && t[j + 2] != '[' && t[j + 2] != ':') {
                if (!brackets_clear)
                    brackets_clear = no_bracket_before(i);
                if (!*brackets_clear)
                    return false;
                a += 3;
                j += 2;
                continue;
            }
            // "\[" just before a link written in brackets: the link, once closed, leaves every "["
            // before it literal, so the bare "[" the writer writes reads alike, and the "]" that
            // may follow the link finds no opener either way.
            if (escaped && c == '[' && !in_link && !open && j + 1 == t.size() && i + 1 < runs.size() &&
                runs[i + 1].link && !runs[i + 1].atom && a + 2 < l.size() && l[a + 2] == '[') {
                if (!brackets_clear)
                    brackets_clear = no_bracket_before(i);
                if (!*brackets_clear)
                    return false;
                a += 2;
                ++j;
                continue;
            }
            if (escaped && c == '_' && !may_autolink && j > 0 && j + 1 < t.size() && alnum(t[j - 1]) &&
                alnum(t[j + 1])) {
                a += 2;
                ++j;
                continue;
            }
            if (escaped && c == '*' && a > 0 && j > 0 && j + 1 < t.size() && t[j - 1] == ' ' && t[j + 1] == ' ') {
                a += 2;
                ++j;
                continue;
            }
            if (a >= l.size() || l[a] != c)
                return false;
            open = open || c == '[' || c == ']';
            ++a;
            ++j;
        }
        line.at = a;
        return true;
    }

    // A whole run of `n` "_" where the writer writes `n` "*", flanking one way only.
    bool take_underscores(std::size_t n) {
        std::string_view l = line.line;
        std::size_t at = line.at;
        if (!underscores || l.size() - at < n || (at > 0 && l[at - 1] == '_') || (at + n < l.size() && l[at + n] == '_'))
            return false;
        for (std::size_t k = 0; k < n; ++k)
            if (l[at + k] != '_')
                return false;
        if (!flanks_one_way(l, at, at + n))
            return false;
        line.at += n;
        return true;
    }

    // A code span as write_code_span spells it: the shortest fence that is no backtick run of
    // the text, padded when the text begins or ends with a backtick or is spaces around more.
    bool code(std::string_view text) {
        std::uint64_t taken = 0;  // bit n: a run of exactly n backticks
        for (std::size_t i = text.find('`'); i < text.size();) {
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
        static constexpr std::string_view FENCES = "````````````````````````````````````````````````````````````````";
        static_assert(FENCES.size() == 64);
        std::string_view f = FENCES.substr(0, fence);
        if (fence == 1)
            return line.take('`') && (!pad || line.take(' ')) && line.take(text) && (!pad || line.take(' ')) &&
                   line.take('`');
        return line.take(f) && (!pad || line.take(' ')) && line.take(text) && (!pad || line.take(' ')) && line.take(f);
    }

    // One run outside a link's own brackets, as TokenBuilder::run gives it.
    bool run(const InlineRun& r, std::size_t i, bool in_link) {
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
            // Text: copied (line breaks, spelled otherwise, cannot match the line) but for an
            // opening the renderer spells as an entity after a note.
            if (after_note && !r.text.empty() && (r.text[0] == '(' || r.text[0] == '[' || r.text[0] == ':'))
                return false;
            ok = text(r.text) || text_with_needless_escapes(r.text, i, in_link);
        }
        after_note = note;
        return ok;
    }

    // The runs [lo, hi) as TokenBuilder::span gives them: at each run the longest of its link
    // (outside a link) and its marks not yet open, a mark winning only when strictly longer.
    bool span(std::size_t lo, std::size_t hi, MarkSet open, bool in_link) {
        for (std::size_t i = lo; i < hi;) {
            const InlineRun& r = runs[i];
            std::size_t best = i;
            int choice = -1;  // 0 link, else the mark
            if (!in_link && r.link) {
                best = i + 1;
                while (best < hi && runs[best].link == r.link)
                    ++best;
                choice = 0;
            }
            constexpr std::uint8_t SPANNING = MarkSet::BOLD | MarkSet::ITALIC | MarkSet::STRIKE;
            for (std::uint8_t mark : {MarkSet::BOLD, MarkSet::ITALIC, MarkSet::STRIKE}) {
                if (!(r.marks.bits & ~open.bits & SPANNING))
                    break;  // no mark of this run is still to open
                if (open.contains(mark) || !r.marks.contains(mark))
                    continue;
                std::size_t e = i;
                while (e < hi && runs[e].marks.contains(mark))
                    ++e;
                if (e > best) {
                    best = e;
                    choice = mark;
                }
            }
            bool ok = choice < 0 ? run(r, i, in_link) : choice == 0 ? link(i, best, open)
                                                        : marked(i, best, open, static_cast<std::uint8_t>(choice), in_link);
            if (!ok)
                return false;
            i = choice < 0 ? i + 1 : best;
        }
        return true;
    }

    bool link(std::size_t lo, std::size_t hi, MarkSet open) {
        const InlineRun& first = runs[lo];
        std::string_view url = *first.link;
        // A lone plain run that is its address is written as an autolink.
        if (hi == lo + 1 && open.empty() && first.marks.empty() && !first.atom) {
            if (first.text == url && is_uri_scheme_url(url)) {
                after_note = false;
                return line.take('<') && line.take(url) && line.take('>');
            }
            if (url.starts_with("mailto:") && std::string_view(url).substr(7) == first.text &&
                is_autolink_email(first.text)) {
                after_note = false;
                return line.take('<') && line.take(first.text) && line.take('>');
            }
        }
        if (!line.take('['))
            return false;
        after_note = false;
        if (!span(lo, hi, open, true))
            return false;
        after_note = false;
        if (!line.take("]("))
            return false;
        return (bare_destination(url) ? line.take(url) : line.take(link_destination(url))) && line.take(')');
    }

    // A marked span; one whose end runs begin or end with white space, which the renderer moves
    // outside the delimiters, answers false.
    bool marked(std::size_t lo, std::size_t hi, MarkSet open, std::uint8_t mark, bool in_link) {
        auto prose = [](const InlineRun& r) { return !r.atom && !r.marks.intersects(MarkSet::CODE | MarkSet::VERBATIM); };
        if (prose(runs[lo]) && unicode::trim_white_space_start(runs[lo].text).size() != runs[lo].text.size())
            return false;
        if (prose(runs[hi - 1]) && unicode::trim_white_space_end(runs[hi - 1].text).size() != runs[hi - 1].text.size())
            return false;
        std::string_view d = mark == MarkSet::BOLD ? "**" : mark == MarkSet::ITALIC ? "*" : "~~";
        after_note = false;
        bool under = false;
        if (!line.take(d)) {
            if (mark == MarkSet::STRIKE || !take_underscores(d.size()))
                return false;
            under = true;
        }
        if (!span(lo, hi, open.with(mark), in_link))
            return false;
        after_note = false;
        return under ? take_underscores(d.size()) : line.take(d);
    }
};

}  // namespace

bool respells_only_underscores(std::string_view line, std::string_view first) {
    if (line.size() != first.size() || line.find('*') != std::string_view::npos)
        return false;
    bool respelt = false;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == first[i]) {
            ++i;
            continue;
        }
        if (line[i] != '_' || first[i] != '*')
            return false;
        // The whole run of "_" around i, all of it spelt "*".
        std::size_t s = i, e = i;
        while (s > 0 && line[s - 1] == '_')
            --s;
        while (e < line.size() && line[e] == '_')
            ++e;
        for (std::size_t k = s; k < e; ++k)
            if (first[k] != '*')
                return false;
        if (!flanks_one_way(line, s, e))
            return false;
        respelt = true;
        i = e;
    }
    return respelt;
}

namespace {

// Whether the renderer's last step, escape_line_start, could change a body line beginning with
// `c`; with `several` lines, more characters begin blocks.
bool may_begin_block(char c, bool several) {
    return c == '#' || c == '>' || c == '+' || c == '-' || (c >= '0' && c <= '9') ||
           (several && (c == ':' || c == '=' || c == '|'));
}

bool match_first_text(const std::vector<InlineRun>& runs, InlineContext context, std::string_view line, bool prepared,
                      bool underscores, bool one_line, bool hard_breaks = false, bool needless_escapes = false) {
    // The renderer spells line breaks otherwise: a line holding one is never a text's first text,
    // but for the hard breaks the caller vouches for, spelt as the renderer spells them.
    hard_breaks = hard_breaks && context == InlineContext::Body;
    if (line.empty() || runs.empty() || line.starts_with("\xEF\xBB\xBF") ||
        (!one_line && !hard_breaks &&
         (line.find('\n') != std::string_view::npos || line.find('\r') != std::string_view::npos)))
        return false;
    // Where the renderer's last step could change the text: a body line that may begin a block, a
    // heading that ends with "#".
    char first = line.front();
    if (context == InlineContext::Body && may_begin_block(first, hard_breaks))
        return false;
    if (hard_breaks)
        for (std::size_t nl = line.find('\n'); nl != std::string_view::npos; nl = line.find('\n', nl + 1))
            if (nl + 1 == line.size() || may_begin_block(line[nl + 1], true))
                return false;
    if (context == InlineContext::Heading && line.back() == '#')
        return false;
    // Runs that prepare_runs would change have no first text.
    if (!prepared && !plainly_prepared(runs, context) && prepare_runs(std::vector<InlineRun>(runs), context) != runs)
        return false;
    LineCursor cursor{line, context == InlineContext::TableCell};
    RunMatcher matcher{runs, cursor, underscores, hard_breaks, needless_escapes && context == InlineContext::Body};
    return matcher.span(0, runs.size(), MarkSet{}, false) && cursor.at_end();
}

}  // namespace

bool first_text_is(const std::vector<InlineRun>& runs, InlineContext context, std::string_view line, bool prepared) {
    return match_first_text(runs, context, line, prepared, false, false);
}

bool first_text_respelt_is(const std::vector<InlineRun>& runs, InlineContext context, std::string_view line,
                           bool prepared, const LineScan* scan) {
    if (scan)
        return match_first_text(runs, context, line, prepared, !scan->star, !scan->line_ending, scan->hard_breaks,
                                true);
    return match_first_text(runs, context, line, prepared, line.find('*') == std::string_view::npos, false, false,
                            true);
}

LineScan LineScan::of(std::string_view line) {
    // Sixteen bytes at a time, every byte looked at: no branch depends on what the line holds.
    const char* p = line.data();
    const std::size_t n = line.size();
    const __m128i feed = _mm_set1_epi8('\n'), ret = _mm_set1_epi8('\r'), open = _mm_set1_epi8('['),
                  star = _mm_set1_epi8('*');
    __m128i endings = _mm_setzero_si128(), brackets = endings, stars = endings, bytes = endings;
    auto look = [&](const char* at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        endings = _mm_or_si128(endings, _mm_or_si128(_mm_cmpeq_epi8(v, feed), _mm_cmpeq_epi8(v, ret)));
        brackets = _mm_or_si128(brackets, _mm_cmpeq_epi8(v, open));
        stars = _mm_or_si128(stars, _mm_cmpeq_epi8(v, star));
        bytes = _mm_or_si128(bytes, v);  // its high bits are those of every byte
    };
    LineScan scan;
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 <= n; i += 16)
            look(p + i);
        look(p + n - 16);  // the tail, overlapping bytes already seen
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            scan.line_ending |= p[i] == '\n' || p[i] == '\r';
            scan.bracket |= p[i] == '[';
            scan.star |= p[i] == '*';
            scan.non_ascii |= static_cast<unsigned char>(p[i]) >= 0x80;
        }
    }
    scan.line_ending |= _mm_movemask_epi8(endings) != 0;
    scan.bracket |= _mm_movemask_epi8(brackets) != 0;
    scan.star |= _mm_movemask_epi8(stars) != 0;
    scan.non_ascii |= _mm_movemask_epi8(bytes) != 0;
    return scan;
}

}  // namespace morv
