// Character classes, character references, unescaping, label keys and result storage.
#include "platform/markdown/detail/internal.hpp"

#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morv::markdown {

namespace {

// Backs the parser with its string work: folding labels into keys, classifying characters,
// decoding character references and backslash escapes, and mapping content offsets back to the
// source. Text for a result takes one of two ways: a view already inside the source is handed back
// as it is, while rewritten text is built in a shared scratch string and then copied into Parsed's
// chunks. Views in a result therefore need both the source and the Parsed to stay alive. unescaped
// falls back to literal and literal to stable, so text is copied only when it has to be.
struct Entity {
    std::string_view name;
    std::string_view text;
};

// Must be sorted by name in byte order, since lookup_entity searches it by halves.
constexpr Entity ENTITIES[] = {
#include "platform/markdown/detail/entities.inc"
};

constexpr std::size_t CHUNK_SIZE = 64 * 1024;

}  // namespace

// Packs strings one after another into the current chunk. Chunks are added but never resized, so
// views handed out earlier stay valid.
std::string_view Parsed::keep(std::string_view s) {
    if (s.empty())
        return {};
    if (s.size() > left_) {
        // A string of more than 16384 bytes that does not fit gets a block of its own; free_ and
        // left_ are left alone, so the current chunk goes on being filled. A smaller one opens a
        // new chunk and gives up fewer than 16384 bytes of the old one.
        if (s.size() > CHUNK_SIZE / 4) {
            chunks_.push_back(std::make_unique_for_overwrite<char[]>(s.size()));
            std::memcpy(chunks_.back().get(), s.data(), s.size());
            return {chunks_.back().get(), s.size()};
        }
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(CHUNK_SIZE));
        free_ = chunks_.back().get();
        left_ = CHUNK_SIZE;
    }
    char* at = free_;
    std::memcpy(at, s.data(), s.size());
    free_ += s.size();
    left_ -= s.size();
    return {at, s.size()};
}

std::span<const Align> Parsed::keep(std::span<const Align> aligns) {
    if (aligns.empty())
        return {};
    align_chunks_.push_back(std::make_unique<Align[]>(aligns.size()));
    std::copy(aligns.begin(), aligns.end(), align_chunks_.back().get());
    return {align_chunks_.back().get(), aligns.size()};
}

// The pointer leads into details_, so that container must keep its elements in place as it grows.
const EventDetail* Parsed::keep(EventDetail detail) {
    details_.push_back(detail);
    return &details_.back();
}

Options Options::all() {
    Options o;
    o.tables = o.footnotes = o.strikethrough = o.tasklists = o.math = o.alerts = true;
    return o;
}

std::string normalize_label(std::string_view label) {
    std::string out;
    detail::normalize_label_into(out, label);
    return out;
}

namespace detail {

// Folds case, drops blanks at both ends and makes each inner run of blanks one space: "  Foo \t
// Bar " gives "foo bar". A blank only sets pending, and the space is written when the next
// character arrives, so trailing blanks vanish. label must not view out, which is cleared first.
void normalize_label_into(std::string& out, std::string_view label) {
    out.clear();
    // ASCII labels (most) fold byte by byte into room the label's size: blanks only shrink.
    out.resize(label.size());
    char* w = out.data();
    bool pending = false;
    std::size_t i = 0;
    while (i < label.size()) {
#if defined(__SSE2__)
        // Sixteen bytes at a time up to the first blank or byte beyond ASCII: only capitals
        // change. The room holds the sixteen: the output never runs ahead of the input.
        if (!pending && i + 16 <= label.size()) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(label.data() + i));
            // The compares are signed: bytes from 0x80 up are negative, fall outside both ranges
            // and are caught by their sign bit in stop.
            __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                         _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('\t' - 1)),
                                                       _mm_cmplt_epi8(v, _mm_set1_epi8('\r' + 1))));
            __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                          _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(32))));
            // A bit is set for each blank and each byte beyond ASCII. For "Ab cdefghijklmnop" the
            // lowest is bit 2, so clean is 2 and only "ab" is kept; the bytes stored after it are
            // overwritten or cut off by the resize.
            auto stop = unsigned(_mm_movemask_epi8(_mm_or_si128(blank, v)));
            std::size_t clean = stop ? std::size_t(__builtin_ctz(stop)) : 16;
            // When the very first byte stops the run, the scalar code below has to take it, or the
            // loop would not advance.
            if (clean > 0) {
                w += clean;
                i += clean;
                continue;
            }
        }
#endif
        char c = label[i];
        if (static_cast<unsigned char>(c) >= 0x80)
            break;
        ++i;
        if (detail::is_blank_char(c)) {
            pending = w != out.data();
            continue;
        }
        if (pending) {
            *w++ = ' ';
            pending = false;
        }
        *w++ = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    }
    out.resize(std::size_t(w - out.data()));
    if (i == label.size())
        return;
    // Case folding beyond ASCII can lengthen the text, so from here on out grows by appending.
    // pending carries over, so a blank just before the first such byte still becomes a space.
    while (i < label.size()) {
        char c = label[i];
        if (detail::is_blank_char(c)) {
            pending = !out.empty();
            ++i;
            continue;
        }
        if (pending) {
            out.push_back(' ');
            pending = false;
        }
        auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out.push_back((c >= 'A' && c <= 'Z') ? char(c + 32) : c);
            ++i;
        } else {
            auto d = utf8::decode(label, i);
            unicode::append_case_fold(out, d.cp);
            i += d.size;
        }
    }
}

bool is_unicode_whitespace(char32_t cp) {
    if (cp < 0x80)
        return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r';
    return cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// Symbols count as punctuation too, so a currency sign is treated like a comma.
bool is_unicode_punctuation(char32_t cp) {
    if (cp < 0x80)
        return is_ascii_punct(char(cp));
    return unicode::is_punctuation(cp) || unicode::is_symbol(cp);
}

std::string_view lookup_entity(std::string_view name) {
    auto it = std::lower_bound(std::begin(ENTITIES), std::end(ENTITIES), name,
                               [](const Entity& e, std::string_view n) { return e.name < n; });
    if (it != std::end(ENTITIES) && it->name == name)
        return it->text;
    return {};
}

// Decodes the reference whose & is at `at`, appends its text and returns the bytes consumed:
// "&#65;" appends "A" and returns 5. On 0 nothing was appended, and the caller must treat the & as
// plain text.
std::size_t decode_entity(std::string_view s, std::size_t at, std::string& out) {
    std::size_t i = at + 1;
    if (i >= s.size())
        return 0;
    if (s[i] == '#') {
        ++i;
        bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
        if (hex)
            ++i;
        std::size_t digits_start = i;
        std::uint32_t cp = 0;
        // These caps keep cp well inside 32 bits. An eighth decimal digit would stand where the ;
        // is required, so the reference is refused.
        std::size_t max_digits = hex ? 6 : 7;
        while (i < s.size() && i - digits_start < max_digits) {
            char c = s[i];
            int d;
            if (is_digit(c))
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            cp = cp * (hex ? 16 : 10) + std::uint32_t(d);
            ++i;
        }
        if (i == digits_start || i >= s.size() || s[i] != ';')
            return 0;
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        utf8::append(out, char32_t(cp));
        return i + 1 - at;
    }
    std::size_t name_start = i;
    while (i < s.size() && is_alnum(s[i]) && i - name_start < 32)
        ++i;
    if (i == name_start || i >= s.size() || s[i] != ';')
        return 0;
    auto text = lookup_entity(s.substr(name_start, i - name_start));
    if (text.empty())
        return 0;
    out.append(text);
    return i + 1 - at;
}

void append_literal(std::string& out, std::string_view s) {
    std::size_t from = 0;
    for (;;) {
        auto z = s.find('\0', from);
        if (z == std::string_view::npos) {
            out.append(s.substr(from));
            return;
        }
        out.append(s.substr(from, z - from));
        out.append("\xEF\xBF\xBD");
        from = z + 1;
    }
}

// run marks the start of text not yet copied. It is flushed before an escape or reference writes
// its own output, which keeps the order right: in "a\*b", "a" is flushed, "*" is pushed and run
// moves to "b".
void append_unescaped(std::string& out, std::string_view s) {
    std::size_t i = 0, run = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
            append_literal(out, s.substr(run, i - run));
            out.push_back(s[i + 1]);
            i += 2;
            run = i;
        } else if (c == '&') {
            append_literal(out, s.substr(run, i - run));
            std::size_t n = decode_entity(s, i, out);
            if (n == 0) {
                out.push_back('&');
                n = 1;
            }
            i += n;
            run = i;
        } else {
            ++i;
        }
    }
    append_literal(out, s.substr(run));
}

std::string_view Context::stable(std::string_view s) {
    if (s.empty())
        return {};
    // Addresses are compared as integers because ordering pointers into unrelated objects is
    // unspecified. Subtracting before comparing sizes avoids overflow.
    auto at = reinterpret_cast<std::uintptr_t>(s.data());
    auto base = reinterpret_cast<std::uintptr_t>(source.data());
    if (at >= base && at - base <= source.size() && s.size() <= source.size() - (at - base))
        return s;
    return out.keep(s);
}

std::string_view Context::literal(std::string_view s) {
    if (s.empty() || !has_nul || std::memchr(s.data(), '\0', s.size()) == nullptr)
        return stable(s);
    // s must not view scratch, which is emptied before s is read.
    scratch.clear();
    append_literal(scratch, s);
    return out.keep(scratch);
}

std::string_view Context::unescaped(std::string_view s) {
    bool changes = false;
    for (char c : s)
        if (c == '\\' || c == '&') {
            changes = true;
            break;
        }
    if (!changes)
        return literal(s);
    scratch.clear();
    append_unescaped(scratch, s);
    return out.keep(scratch);
}

// pieces must be sorted by content offset. With pieces (content 0, source 2, length 5) and
// (content 5, source 10, length 4), offset 6 lands in the second and gives 10 + 1 = 11. An offset
// past a piece's length is held at that piece's end.
std::size_t to_source(std::span<const Piece> pieces, std::size_t at) {
    auto it = std::upper_bound(pieces.begin(), pieces.end(), at,
                               [](std::size_t a, const Piece& p) { return a < p.content; });
    if (it == pieces.begin())
        return pieces.empty() ? at : pieces.front().source;
    --it;
    return it->source + std::min(at - it->content, it->length);
}

// Maps an exclusive end through the last byte before it, so a range ending where a piece ends does
// not jump to the next piece. With the pieces above, end 5 gives 6 + 1 = 7, where to_source would
// give 10.
std::size_t to_source_end(std::span<const Piece> pieces, std::size_t at) {
    if (at == 0)
        return to_source(pieces, 0);
    return to_source(pieces, at - 1) + 1;
}

}  // namespace detail
}  // namespace morv::markdown
