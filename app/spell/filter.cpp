/*
 * Decides which bytes of a text made of inline runs are spell checked, and cuts long texts into
 * pieces at white space. spell_mask_ranges gathers the bytes of a range, masks code, atoms, words
 * cut off at the edges, addresses and paths, and then splits the rest into words. Masked bytes
 * become as many spaces, so a position in the result plus `base` is a position in the joined runs.
 * spell_range_checkable runs the same filter around one range, so both judge alike. No state is
 * kept between calls; offsets are in bytes and must fall on UTF-8 character boundaries.
 */
#include "app/spell/filter.hpp"

#include <algorithm>

#include "base/check.hpp"
#include "base/utf8.hpp"
#include "platform/spell/letter_case.hpp"
#include "platform/unicode/unicode.hpp"
#include "platform/unicode/words.hpp"

namespace morv {
namespace {

// A run with either mark is masked whole.
constexpr std::uint8_t UNCHECKED_MARKS = MarkSet::CODE | MarkSet::VERBATIM;

bool is_ascii_letter(char32_t cp) { return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'); }
bool is_ascii_digit(char32_t cp) { return cp >= '0' && cp <= '9'; }
bool is_ascii_capital(char32_t cp) { return cp >= 'A' && cp <= 'Z'; }

bool is_alphanumeric(char32_t cp) {
    if (cp < 0x80)
        return is_ascii_letter(cp) || is_ascii_digit(cp);
    return unicode::is_alphabetic(cp) || unicode::is_numeric(cp);
}

// ASCII, nearly all of prose, without a property lookup.
bool is_space(char32_t cp) { return cp < 0x80 ? cp == ' ' || (cp >= '\t' && cp <= '\r') : unicode::is_white_space(cp); }

// The character at byte `i`, ASCII decoded on the spot.
utf8::Decoded next_char(std::string_view s, std::size_t i) {
    // `i` must be below the size and at the start of a character.
    const auto b = static_cast<unsigned char>(s[i]);
    return b < 0x80 ? utf8::Decoded{b, 1} : utf8::decode(s, i);
}

// Punctuation that may stand around an address without being part of it, with the angle and curly
// quotes given by code point. Slashes, "~" and "@" are left out, since paths and mail addresses
// need them.
bool is_trim(char32_t cp) {
    switch (cp) {
    case '(': case ')': case '[': case ']': case '{': case '}': case '<': case '>': case ',': case ':':
    case ';': case '!': case '?': case '.': case '"': case '\'': case '`':
    case 0x00AB: case 0x00BB: case 0x2018: case 0x2019: case 0x201C: case 0x201D:
        return true;
    default:
        return false;
    }
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

char32_t at(std::string_view s, std::size_t i) { return next_char(s, i).cp; }

// The range's bytes with the code, verbatim and atom parts to mask, and the characters on
// either side of it (an atom counts as a space; nothing there is none).
struct Gathered {
    std::string text;
    std::vector<SpellRange> masked;
    std::optional<char32_t> before, after;
    // Turns false when an edge of the range falls inside a character.
    bool aligned = true;
};

Gathered gather(std::span<const InlineRun> runs, std::size_t lo, std::size_t hi, std::size_t length) {
    Gathered g;
    g.text.reserve(hi - lo);
    // Where the current run begins in the joined text.
    std::size_t offset = 0;
    for (const InlineRun& run : runs) {
        const std::size_t run_end = offset + run.text.size();
        const std::string_view text = run.text;
        if (offset <= lo && lo <= run_end && !utf8::is_boundary(text, lo - offset))
            g.aligned = false;
        if (offset <= hi && hi <= run_end && !utf8::is_boundary(text, hi - offset))
            g.aligned = false;
        // An edge between two runs takes its neighbours from different runs. With "ab" and "cd"
        // and both edges at 2, `before` is the "b" of the run ending there and `after` the "c" of
        // the run starting there.
        if (lo > 0 && offset < lo && lo <= run_end)
            g.before = run.atom ? U' ' : at(text, utf8::previous_start(text, lo - offset));
        if (hi < length && offset <= hi && hi < run_end)
            g.after = run.atom ? U' ' : at(text, hi - offset);
        const std::size_t from = std::max(lo, offset), to = std::min(hi, run_end);
        if (from < to) {
            // Masks are positions in the gathered text, not in the runs.
            const std::size_t here = g.text.size();
            g.text.append(text.substr(from - offset, to - from));
            if (run.atom || run.marks.intersects(UNCHECKED_MARKS))
                g.masked.push_back({here, g.text.size()});
        }
        offset = run_end;
        // Goes on while the offset equals `hi`: the next run still has to supply the character
        // after the range.
        if (offset > hi)
            break;
    }
    return g;
}

// The byte position of the first white space.
std::optional<std::size_t> first_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = next_char(text, i);
        if (is_space(d.cp))
            return i;
        i += d.size;
    }
    return std::nullopt;
}

// The position just behind the last white space, which is where the last word begins.
std::optional<std::size_t> last_space_end(std::string_view text) {
    for (std::size_t i = text.size(); i > 0;) {
        const std::size_t p = utf8::previous_start(text, i);
        if (is_space(at(text, p)))
            return i;
        i = p;
    }
    return std::nullopt;
}

// Also asked by mask_token, which must not trim the dots off such a start.
bool starts_relative(std::string_view t) {
    return t.starts_with("./") || t.starts_with(".\\") ||
           (t.size() >= 3 && (t.starts_with("../") || t.starts_with("..\\")));
}

// Path forms of a trimmed token that no scheme or "www" rule took.
bool looks_like_path(std::string_view t) {
    // The token must not be empty, which mask_token sees to.
    if (t.size() >= 2 && (starts_relative(t) || t.starts_with("~/") || t.starts_with("\\\\")))
        return true;
    if (t.front() == '/' && (t.size() < 2 || t[1] != '/'))
        return true;
    // A drive letter, as in "C:\x".
    if (t.size() >= 3 && is_ascii_letter(static_cast<unsigned char>(t[0])) && t[1] == ':' && is_separator(t[2]))
        return true;
    // Two separators are enough for a path. With one, the last part needs a file extension:
    // "src/main.cpp" is a path, "and/or" is not and stays checked.
    const auto separators = std::count_if(t.begin(), t.end(), is_separator);
    if (separators >= 2)
        return true;
    if (separators == 0)
        return false;
    const std::string_view name = t.substr(t.find_last_of("/\\") + 1);
    const std::size_t dot = name.rfind('.');
    // No dot, or a name that merely starts with one, gives no extension to judge by.
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const std::string_view extension = name.substr(dot + 1);
    return !extension.empty() && extension.size() <= 6 &&
           std::all_of(extension.begin(), extension.end(), [](char c) {
               const auto b = static_cast<unsigned char>(c);
               return is_ascii_letter(b) || is_ascii_digit(b);
           });
}

// Where an address starts in the trimmed token `t`, scanning its ":" and "." from the left.
std::optional<std::size_t> address_start(std::string_view t) {
    for (std::size_t p = 0; p < t.size(); ++p) {
        if (t[p] == '.') {
            const std::optional<std::size_t> www = ends_with_word_ci(t, p, "www");
            if (!www)
                continue;
            if (*www == 0)
                return 0;
            if (t[*www - 1] != '.' && !looks_like_email(t))
                return *www;
        } else if (t[p] == ':') {
            if (const auto mailto = ends_with_word_ci(t, p, "mailto"))
                return *mailto;
            if (t.substr(p).starts_with("://")) {
                for (std::string_view scheme : {"http", "https", "file", "ftp"})
                    if (const auto s = ends_with_word_ci(t, p, scheme))
                        return *s;
                std::size_t r = p;
                while (r > 0) {
                    const auto c = static_cast<unsigned char>(t[r - 1]);
                    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.')
                        break;
                    --r;
                }
                return r < p && is_ascii_letter(static_cast<unsigned char>(t[r])) ? r : 0;
            }
        }
    }
    return std::nullopt;
}

// Masks the address or path in the whitespace-free token [a, b) of `text`.
void mask_token(std::string_view text, std::size_t a, std::size_t b, std::vector<SpellRange>& masked) {
    // Takes punctuation off the front until a relative path begins: "(../a)" loses its bracket and
    // keeps the dots.
    while (a < b && !starts_relative(text.substr(a, b - a))) {
        const utf8::Decoded d = next_char(text, a);
        if (!is_trim(d.cp))
            break;
        a += d.size;
    }
    while (a < b) {
        const std::size_t p = utf8::previous_start(text, b);
        if (!is_trim(at(text, p)))
            break;
        b = p;
    }
    // The token was punctuation alone.
    if (a == b)
        return;
    const std::string_view t = text.substr(a, b - a);
    // An address is masked from its own start, so a word in front of it stays checkable. Mail
    // addresses and paths are masked whole.
    if (const std::optional<std::size_t> address = address_start(t))
        masked.push_back({a + *address, b});
    else if (looks_like_email(t) || looks_like_path(t))
        masked.push_back({a, b});
}

// A segment without a letter is nothing to spell.
bool holds_letter(std::string_view word) {
    for (std::size_t i = 0; i < word.size();) {
        const utf8::Decoded d = next_char(word, i);
        if (is_ascii_letter(d.cp) || (d.cp >= 0x80 && unicode::is_alphabetic(d.cp)))
            return true;
        i += d.size;
    }
    return false;
}

// Both ends move inwards; white space alone gives an empty range.
SpellRange trim_spaces(std::string_view text, std::size_t a, std::size_t b) {
    while (a < b) {
        const utf8::Decoded d = next_char(text, a);
        if (!is_space(d.cp))
            break;
        a += d.size;
    }
    while (a < b) {
        const std::size_t p = utf8::previous_start(text, b);
        if (!is_space(at(text, p)))
            break;
        b = p;
    }
    return {a, b};
}

std::string joined(std::span<const InlineRun> runs) {
    std::string out;
    for (const InlineRun& r : runs)
        out += r.text;
    return out;
}

std::size_t total_length(std::span<const InlineRun> runs) {
    std::size_t n = 0;
    for (const InlineRun& r : runs)
        n += r.text.size();
    return n;
}

}  // namespace

std::optional<FilteredText> spell_mask_ranges(std::span<const InlineRun> runs, std::size_t start, std::size_t end) {
    const std::size_t length = total_length(runs);
    // An end past the text is cut to its length. The test below then refuses empty and reversed
    // ranges and a start at or behind the end.
    const std::size_t lo = std::min(start, length), hi = std::min(end, length);
    if (start >= hi)
        return std::nullopt;
    Gathered g = gather(runs, lo, hi, length);
    if (!g.aligned)
        return std::nullopt;
    std::string& text = g.text;
    std::vector<SpellRange>& masked = g.masked;

    // Words cut off at the edges are not words.
    if (g.before && !is_space(*g.before)) {
        // With an "e" before the range and the text "llo world", bytes 0 to 3 are masked. Without
        // any space the range is a piece of a single word, and nothing is left to check.
        const std::optional<std::size_t> space = first_space(text);
        if (!space)
            return std::nullopt;
        masked.push_back({0, *space});
    }
    // The same at the other edge, from behind the last space to the end.
    if (g.after && !is_space(*g.after)) {
        const std::optional<std::size_t> space_end = last_space_end(text);
        if (!space_end)
            return std::nullopt;
        masked.push_back({*space_end, text.size()});
    }

    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = next_char(text, i);
        if (is_space(d.cp)) {
            i += d.size;
            continue;
        }
        // Every address, mail address and path form holds one of these; most words hold none.
        bool special = false;
        // Finds the end of the token and, in the same pass, whether it needs the costlier tests of
        // mask_token.
        std::size_t token_end = i;
        while (token_end < text.size()) {
            const utf8::Decoded e = next_char(text, token_end);
            if (is_space(e.cp))
                break;
            special = special || e.cp == '.' || e.cp == ':' || e.cp == '@' || e.cp == '/' || e.cp == '\\' || e.cp == '~';
            token_end += e.size;
        }
        if (special)
            mask_token(text, i, token_end, masked);
        i = token_end;
    }

    // Blanking waits until the tokens have been tested, so an address that runs across plain and
    // code runs is seen as one. blank_masked_ranges keeps the byte count, so the positions found
    // so far still hold.
    merge_ranges(masked);
    blank_masked_ranges(text, masked);

    FilteredText out;
    std::vector<SpellRange> code;
    for (const unicode::WordSegment& s : unicode::word_segments(text)) {
        if (!s.word)
            continue;
        // A mark that extends a space makes a segment of the spaces before it, some of them
        // masked; the word is what is left without them (its letters and digits all kept).
        const SpellRange r = trim_spaces(text, s.start, s.end);
        const std::string_view word = std::string_view(text).substr(r.start, r.end - r.start);
        // Code-like words are collected here and blanked after the loop, since `word` looks into
        // the text.
        if (looks_like_code_word(word))
            code.push_back(r);
        else if (holds_letter(word))
            out.words.push_back(r);
    }
    // A text without a word to check gives no result, so a caller that gets one finds at least one
    // word in it.
    if (out.words.empty())
        return std::nullopt;
    if (!code.empty()) {
        blank_masked_ranges(text, code);
        // `masked` covers the code-like words too, which spell_range_checkable relies on.
        masked.insert(masked.end(), code.begin(), code.end());
        merge_ranges(masked);
    }
    out.text = std::move(text);
    out.masked = std::move(masked);
    // Added to a position in `text`, this gives the position in the joined runs.
    out.base = lo;
    return out;
}

// The range is given in positions of the joined runs. It passes if it is not empty, lies within
// one checked word, touches no masked part and has both ends on segment boundaries.
bool spell_range_checkable(std::span<const InlineRun> runs, SpellRange range) {
    const std::string text = joined(runs);
    if (range.start > range.end || range.end > text.size() || !utf8::is_boundary(text, range.start) ||
        !utf8::is_boundary(text, range.end))
        return false;
    // Widens the range to the white space around it. The filter then sees whole tokens, finds the
    // address around a word, and has no cut-off word to mask at the edges.
    std::size_t from = range.start;
    while (from > 0) {
        const std::size_t p = utf8::previous_start(text, from);
        if (is_space(at(text, p)))
            break;
        from = p;
    }
    std::size_t to = range.end;
    while (to < text.size()) {
        const utf8::Decoded d = next_char(text, to);
        if (is_space(d.cp))
            break;
        to += d.size;
    }
    const std::optional<FilteredText> f = spell_mask_ranges(runs, from, to);
    if (!f)
        return false;
    // Positions relative to the widened text. In "hello (world)" the range 7 to 12 widens to 6 to
    // 13 and becomes 1 to 6.
    const SpellRange r{range.start - from, range.end - from};
    if (r.start >= r.end || r.end > f->text.size())
        return false;
    // The ends of the text count as boundaries even where no segment says so.
    bool start_boundary = r.start == 0, end_boundary = r.end == f->text.size();
    for (const unicode::WordSegment& s : unicode::word_segments(f->text)) {
        start_boundary = start_boundary || s.start == r.start || s.end == r.start;
        end_boundary = end_boundary || s.start == r.end || s.end == r.end;
    }
    if (!start_boundary || !end_boundary)
        return false;
    for (const SpellRange& m : f->masked)
        if (m.start < r.end && r.start < m.end)
            return false;
    // The whole range has to lie in a single word; one that spans two is refused.
    return std::any_of(f->words.begin(), f->words.end(),
                       [&](const SpellRange& w) { return w.start <= r.start && r.end <= w.end; });
}

// Cuts the text at white space into chunks of at most `maximum` UTF-16 units. The lengths are
// counted in those units, the returned ranges are in bytes.
std::vector<SpellRange> spell_chunk_ranges(std::string_view text, std::size_t maximum) {
    struct Chunk {
        std::uint64_t start = 0, start_units = 0, end = 0;
    };
    std::vector<SpellRange> chunks;
    std::optional<Chunk> open;
    std::uint64_t units = 0, word_start = 0, word_start_units = 0;
    bool in_word = false;
    auto close_word = [&](std::uint64_t end, std::uint64_t end_units) {
        // The length counts from the chunk's start and so includes the spaces between its words.
        // With a maximum of 5, "ab cd ef" gives 0 to 5 and then 6 to 8, since "ef" would make it 8
        // units.
        if (open && end_units - open->start_units <= maximum) {
            open->end = end;
            return;
        }
        if (open)
            chunks.push_back({open->start, open->end});
        // A word longer than the maximum goes into no chunk, and the next word starts a new one.
        if (end_units - word_start_units <= maximum)
            open = Chunk{word_start, word_start_units, end};
        else
            open.reset();
    };
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = next_char(text, i);
        const bool space = is_space(d.cp);
        if (!space && !in_word) {
            in_word = true;
            word_start = i;
            word_start_units = units;
        } else if (space && in_word) {
            in_word = false;
            // Called before the space is counted, so `units` is still the word's end.
            close_word(i, units);
        }
        // Characters from 0x10000 up take a surrogate pair in UTF-16.
        units += d.cp >= 0x10000 ? 2 : 1;
        i += d.size;
    }
    // The last word has no space behind it to close it.
    if (in_word)
        close_word(text.size(), units);
    if (open)
        chunks.push_back({open->start, open->end});
    return chunks;
}

// Returns the front part of the range that fits `budget` bytes, cut where a word ends or starts. A
// caller can go on from the returned end.
SpellRange spell_word_ranges(std::span<const InlineRun> runs, std::size_t start, std::size_t end, std::size_t budget,
                             bool force) {
    if (end <= start || end - start <= budget)
        return {start, end};
    const std::size_t limit = start + budget;
    // `boundary` is the last place where a cut splits no word, `last_end` the end of the last
    // piece that fitted.
    std::size_t boundary = start, last_end = start;
    std::size_t offset = 0;
    for (const InlineRun& run : runs) {
        const std::size_t run_end = offset + run.text.size();
        if (run_end <= start) {
            offset = run_end;
            continue;
        }
        std::size_t i = start > offset ? start - offset : 0;
        // A start inside a character gives an empty range.
        if (!utf8::is_boundary(run.text, i))
            return {start, start};
        while (i < run.text.size()) {
            // An atom is one piece and cannot be cut; other runs go character by character.
            std::size_t size = run.text.size() - i;
            bool space = false;
            if (!run.atom) {
                const utf8::Decoded d = next_char(run.text, i);
                size = d.size;
                space = is_space(d.cp);
            }
            const std::size_t char_start = offset + i, char_end = char_start + size;
            // A cut may come before a space or an atom, and after a space as well.
            const std::size_t candidate = space || run.atom ? char_start : boundary;
            // "hello world" with a budget of 8 stops at the "r" and returns 0 to 6, behind the
            // space. With a budget of 3 no boundary has been passed: the result is empty, or 0 to
            // 3 inside the word if `force` is set.
            if (char_end > limit)
                return {start, candidate == start && force ? last_end : candidate};
            boundary = space ? char_end : candidate;
            last_end = char_end;
            i += size;
        }
        offset = run_end;
    }
    return {start, last_end};
}

// Tells where `word` starts if it ends at `at_`, comparing ASCII letters without regard to case. A
// match counts at the start of the text or after a character that does not continue a word, name
// or path: "(www" matches, "awww" does not.
std::optional<std::size_t> ends_with_word_ci(std::string_view text, std::size_t at_, std::string_view word) {
    if (at_ < word.size() || at_ > text.size())
        return std::nullopt;
    const std::size_t s = at_ - word.size();
    for (std::size_t k = 0; k < word.size(); ++k) {
        const auto a = static_cast<unsigned char>(text[s + k]), b = static_cast<unsigned char>(word[k]);
        const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
        if (fold(a) != fold(b))
            return std::nullopt;
    }
    if (s == 0)
        return s;
    // The words passed in this code are ASCII, so a match begins at the start of a character and
    // the one before it can be decoded.
    const char32_t before = at(text, utf8::previous_start(text, s));
    if (is_alphanumeric(before) || before == '/' || before == '@' || before == '\\' || before == '_')
        return std::nullopt;
    return s;
}

bool looks_like_email(std::string_view token) {
    const std::size_t sign = token.find('@');
    if (sign == std::string_view::npos || sign == 0)
        return false;
    const std::string_view domain = token.substr(sign + 1);
    if (domain.empty() || domain.find('@') != std::string_view::npos || domain.find('.') == std::string_view::npos ||
        domain.front() == '.' || token.back() == '.')
        return false;
    for (std::size_t i = 0; i < domain.size();) {
        const utf8::Decoded d = next_char(domain, i);
        if (!is_alphanumeric(d.cp) && d.cp != '-' && d.cp != '.')
            return false;
        i += d.size;
    }
    return true;
}

// Tells identifiers and abbreviations from words: an underscore or digit, a capital after a small
// letter, a small letter after two or more capitals, or at least two capitals and no other
// letters.
bool looks_like_code_word(std::string_view word) {
    std::size_t capitals = 0, capital_run = 0;
    bool only_capitals = true, after_lower = false;
    for (std::size_t i = 0; i < word.size();) {
        const utf8::Decoded d = next_char(word, i);
        const char32_t cp = d.cp;
        i += d.size;
        if (cp == '_' || is_ascii_digit(cp) || (cp >= 0x80 && unicode::is_numeric(cp)))
            return true;
        const bool lower = cp < 0x80 ? cp >= 'a' && cp <= 'z' : spell::is_lowercase(cp);
        // In "HTTPServer" the "e" follows a run of five capitals. "Hello" has a run of one and
        // passes.
        if (lower && capital_run >= 2)
            return true;  // HTTPServer
        if (after_lower && (is_ascii_capital(cp) || (cp >= 0xC0 && spell::is_uppercase(cp))))
            return true;  // camelCase
        if (is_ascii_capital(cp)) {
            ++capital_run;
            ++capitals;
        } else {
            capital_run = 0;
            // A letter outside ASCII ends the capitals-only case even if it is a capital itself,
            // so "ÉTAT" is still checked as a word.
            if ((cp >= 'a' && cp <= 'z') || (cp >= 0xAA && unicode::is_alphabetic(cp)))
                only_capitals = false;
        }
        after_lower = lower;
    }
    // "NASA" is left out of the check; a single "I" is not.
    return capitals >= 2 && only_capitals;
}

void merge_ranges(std::vector<SpellRange>& ranges) {
    // Empty and reversed ranges go first, so they cannot join or split others.
    std::erase_if(ranges, [](const SpellRange& r) { return r.start >= r.end; });
    std::sort(ranges.begin(), ranges.end());
    std::size_t kept = 0;
    for (const SpellRange& r : ranges) {
        // Ranges that touch are joined as well: 0 to 2 and 2 to 4 become 0 to 4. The sort makes
        // the last kept range the only one to compare with.
        if (kept > 0 && r.start <= ranges[kept - 1].end)
            ranges[kept - 1].end = std::max(ranges[kept - 1].end, r.end);
        else
            ranges[kept++] = r;
    }
    ranges.resize(kept);
}

// Writes one space for each byte, so a two-byte letter becomes two spaces and later positions do
// not move.
void blank_masked_ranges(std::string& text, std::span<const SpellRange> ranges) {
    constexpr std::string_view BROKEN = "mask ranges are on UTF-8 boundaries";
    for (const SpellRange& r : ranges) {
        // A range that cut a character would leave half of it behind as broken UTF-8; the check
        // stops this before anything of that range is written.
        check(r.start <= r.end && r.end <= text.size() && utf8::is_boundary(text, r.start) &&
                  utf8::is_boundary(text, r.end),
              BROKEN);
        std::fill(text.begin() + static_cast<std::ptrdiff_t>(r.start), text.begin() + static_cast<std::ptrdiff_t>(r.end), ' ');
    }
    check(utf8::is_valid(text), BROKEN);
}

}  // namespace morv
