// The chart body reader: one pass over the lines with a little state (the point being written over
// several lines, whether list items follow), shared by `parse` and by `with_type`, which must
// find exactly the lines `parse` reads as kind lines.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "platform/unicode/unicode.hpp"
#include "view/chart.hpp"

namespace morv::chart {

namespace {

constexpr std::size_t MAX_POINTS = 24;
constexpr std::size_t MAX_TEXT_CHARS = 64;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_quote(char c) { return c == '"' || c == '\''; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view s) { return trim_ascii_space(s); }
bool is_space(char c) { return is_ascii_space(c); }

// A quote opens at a double or single quotation mark and closes at the next equal mark.
struct Quotes {
    char open = 0;
    // Whether `c`, the next byte, is quoted or a quotation mark; keeps the state.
    bool take(char c) {
        if (open != 0) {
            if (c == open)
                open = 0;
            return true;
        }
        if (is_quote(c)) {
            open = c;
            return true;
        }
        return false;
    }
};

bool equals_lower(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (ascii_lower(s[i]) != lower[i])
            return false;
    return true;
}

bool is_any_of(std::string_view s, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (equals_lower(s, w))
            return true;
    return false;
}

// Trimmed, without one pair of enclosing quotes.
std::string_view unquote(std::string_view s) {
    s = trim(s);
    if (s.size() > 1 && is_quote(s.front()) && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return s;
}

// `unquote`, then trimmed again inside the quotes.
std::string_view unquote_and_trim(std::string_view s) {
    s = trim(s);
    if (s.size() > 1 && is_quote(s.front()) && s.back() == s.front())
        s = trim(s.substr(1, s.size() - 2));
    return s;
}

// One line of the body as read: the text is the line without its comment, trimmed.
struct Line {
    std::string_view raw;     // without its ending
    std::string_view ending;  // "", "\n" or "\r\n"
    std::string_view text;
    std::string_view comment;  // from its "#" to the end of the line, or empty
    bool indented = false;
    // whether the line before its comment holds a colon or a tab: most lines need no search
    bool colon = false;
    bool tab = false;
};

// The bytes the scan stops at; every other byte is passed over in one step.
enum ByteClass : unsigned char { OTHER, QUOTE, HASH, COLON, TAB, LINE_FEED };
constexpr auto BYTE_CLASSES = [] {
    std::array<ByteClass, 256> table{};
    table['"'] = table['\''] = QUOTE;
    table['#'] = HASH;
    table[':'] = COLON;
    table['\t'] = TAB;
    table['\n'] = LINE_FEED;
    return table;
}();

ByteClass class_of(char c) { return BYTE_CLASSES[static_cast<unsigned char>(c)]; }

constexpr std::uint64_t ONES = 0x0101'0101'0101'0101;
constexpr std::uint64_t HIGHS = 0x8080'8080'8080'8080;

// Sixteen bytes compared at once where the target has vector instructions (and byte by byte,
// as the compiler sees fit, where it has none).
using Block = unsigned char __attribute__((vector_size(16)));

constexpr Block splat(unsigned char c) { return Block{c, c, c, c, c, c, c, c, c, c, c, c, c, c, c, c}; }

// Eight bytes from `p`, the first in the lowest place.
std::uint64_t load_word(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        w = std::byteswap(w);
    return w;
}

// The first byte from `p` that is not OTHER, or `end`; sixteen bytes a step, most lines being a
// label and a number.
const char* next_stop(const char* p, const char* end) {
    for (; end - p >= 16; p += 16) {
        Block b;
        std::memcpy(&b, p, 16);
        // '"' and '#' differ in the low bit only
        const auto stops = ((b | splat(1)) == splat('#')) | (b == splat('\'')) | (b == splat(':')) |
                           (b == splat('\t')) | (b == splat('\n'));
        std::uint64_t halves[2];
        std::memcpy(halves, &stops, 16);
        for (int half = 0; half < 2; ++half) {
            std::uint64_t h = halves[half];
            if constexpr (std::endian::native == std::endian::big)
                h = std::byteswap(h);
            if (h != 0)
                return p + 8 * half + std::countr_zero(h) / 8;
        }
    }
    while (p != end && class_of(*p) == OTHER)
        ++p;
    return p;
}

// Reads the line that starts at `at` and moves `at` past its ending, in one pass that finds the
// line feed, the comment and the colons and tabs together; a carriage return before the line
// feed belongs to the ending.
Line next_line(std::string_view body, std::size_t& at) {
    const char* const begin = body.data() + at;
    const char* const end = body.data() + body.size();
    const char* p = begin;
    const char* comment = nullptr;
    char open_quote = 0;
    bool colon = false;
    bool tab = false;
    for (;; ++p) {
        p = next_stop(p, end);
        if (p == end)
            break;
        const ByteClass c = class_of(*p);
        if (c == LINE_FEED)
            break;
        if (c == COLON) {
            colon = true;
        } else if (c == TAB) {
            tab = true;
        } else if (open_quote != 0) {
            if (*p == open_quote)
                open_quote = 0;
        } else if (c == QUOTE) {
            open_quote = *p;
        } else if (p == begin || is_space(p[-1])) {
            comment = p;
            p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            if (p == nullptr)
                p = end;
            break;
        }
    }
    const char* raw_end = p;
    if (p != end && raw_end != begin && raw_end[-1] == '\r')
        --raw_end;
    const char* const next = p == end ? end : p + 1;
    at = std::size_t(next - body.data());
    const std::string_view raw(begin, std::size_t(raw_end - begin));
    const std::size_t text_size = std::size_t((comment ? comment : raw_end) - begin);
    Line line;
    line.raw = raw;
    line.ending = std::string_view(raw_end, std::size_t(next - raw_end));
    line.text = trim(raw.substr(0, text_size));
    line.comment = raw.substr(text_size);
    line.indented = !raw.empty() && is_blank(raw.front());
    line.colon = colon;
    line.tab = tab;
    return line;
}

// Calls `f` with each line of `body`; an empty final piece is no line.
template <class F>
void for_each_line(std::string_view body, F&& f) {
    for (std::size_t at = 0; at < body.size();)
        f(next_line(body, at));
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// Split at the first colon outside quotes followed by a blank, a tab or the end ("12:30" is no
// key); none when there is no such colon or nothing before it.
std::optional<KeyValue> split_key(std::string_view text) {
    Quotes quotes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!quotes.take(c) && c == ':' && (i + 1 == text.size() || is_blank(text[i + 1]))) {
            const std::string_view key = trim(text.substr(0, i));
            if (key.empty())
                return std::nullopt;
            return KeyValue{key, trim(text.substr(i + 1))};
        }
    }
    return std::nullopt;
}

// A key that names something: a letter, then letters, digits, blanks, hyphens and underscores (of
// any script), optionally in quotes. Gives the name without its quotes.
std::optional<std::string_view> name_of(std::string_view key) {
    key = trim(key);
    if (key.size() >= 2 && is_quote(key.front()) && key.back() == key.front()) {
        if (key.size() == 2)
            return std::nullopt;
        key = key.substr(1, key.size() - 2);
    }
    if (key.empty())
        return std::nullopt;
    bool first = true;
    for (std::size_t at = 0; at < key.size(); first = false) {
        const unsigned char b = static_cast<unsigned char>(key[at]);
        bool letter = false;
        bool other = false;
        if (b < 0x80) {
            letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
            other = is_digit(char(b)) || b == ' ' || b == '\t' || b == '-' || b == '_';
            ++at;
        } else {
            const utf8::Decoded d = utf8::decode(key, at);
            letter = d.cp != utf8::REPLACEMENT && unicode::is_alphabetic(d.cp);
            other = d.cp != utf8::REPLACEMENT && unicode::is_numeric(d.cp);
            at += d.size;
        }
        if (first ? !letter : !(letter || other))
            return std::nullopt;
    }
    return key;
}

// A literal past the range of a double reads as zero when it is tiny and as nothing when huge.
// `s` is digits with an optional point and exponent, without a sign.
bool underflows(std::string_view s) {
    std::size_t e = s.find_first_of("eE");
    const std::string_view mantissa = s.substr(0, e);
    long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = s.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        for (char c : digits)
            exponent = std::min(exponent * 10 + (c - '0'), 100000L);
        if (negative)
            exponent = -exponent;
    }
    // the power of ten of the first significant digit
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return true;
    const long place = first < point ? long(point - first) - 1 : -long(first - point);
    return place + exponent < 0;
}

// A decimal literal: an optional sign, digits with an optional point, an optional exponent;
// finite; no thousands separators, units, percent signs, hexadecimal, "inf" or "nan". NaN
// stands for no number: a plain double keeps the caller's test in registers.
double read_number(std::string_view value) {
    constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
    std::string_view s = unquote_and_trim(value);
    if (s.empty())
        return NONE;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || !(is_digit(s.front()) || s.front() == '.'))
        return NONE;
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (end != s.data() + s.size())
        return NONE;
    if (error == std::errc::result_out_of_range) {
        if (!underflows(s))
            return NONE;
        v = 0;
    } else if (error != std::errc{} || !std::isfinite(v)) {
        return NONE;
    }
    return negative ? -v : v;
}

std::optional<ChartKind> read_kind(std::string_view value) {
    const std::string_view s = unquote_and_trim(value);
    if (is_any_of(s, {"bar", "bars", "column", "columns"}))
        return ChartKind::Bar;
    if (is_any_of(s, {"line", "lines"}))
        return ChartKind::Line;
    return std::nullopt;
}

// The high bit of each byte of `w` outside U+0020 to U+007E; exact as to whether there is one.
constexpr std::uint64_t unprintable_bytes(std::uint64_t w) {
    return (((w + ONES) | w) | ((w - ONES * 0x20) & ~w)) & HIGHS;
}

// Whether every byte is printable ASCII, eight bytes a step (the last step overlapping).
bool is_printable_ascii(std::string_view s) {
    if (s.size() < 8)
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    std::uint64_t bad = 0;
    for (std::size_t at = 0; at + 8 < s.size(); at += 8)
        bad |= unprintable_bytes(load_word(s.data() + at));
    return (bad | unprintable_bytes(load_word(s.data() + s.size() - 8))) == 0;
}

// The general case of `assign_clean_text` below, apart so that the common one stays small enough
// to be inlined where points are added.
[[gnu::noinline]] void assign_cleaned(std::string& out, std::string_view s) {
    out.clear();
    std::size_t count = 0;
    for (std::size_t at = 0; at < s.size() && count < MAX_TEXT_CHARS; ++count) {
        const unsigned char b = static_cast<unsigned char>(s[at]);
        if (b < 0x80) {
            out += b < 32 || b == 127 ? ' ' : char(b);
            ++at;
            continue;
        }
        const utf8::Decoded d = utf8::decode(s, at);
        if (d.cp >= 128 && d.cp <= 159)
            out += ' ';
        else if (d.cp == utf8::REPLACEMENT)
            utf8::append(out, utf8::REPLACEMENT);
        else
            out.append(s.substr(at, d.size));
        at += d.size;
    }
    const std::string_view kept = trim(out);
    const std::size_t lead = std::size_t(kept.data() - out.data());
    out.erase(lead + kept.size());
    out.erase(0, lead);
}

// `out` set to `s` cut at 64 characters, control characters as blanks, trimmed; ill-formed bytes
// become U+FFFD. Written in place, so that a label is copied once.
void assign_clean_text(std::string& out, std::string_view s) {
    // most labels are short printable ASCII
    if (s.size() <= MAX_TEXT_CHARS && is_printable_ascii(s))
        out.assign(trim(s));
    else
        assign_cleaned(out, s);
}

// Cuts `s` at the commas outside quotes and outside nested brackets or braces.
template <class F>
void for_each_piece(std::string_view s, F&& f) {
    Quotes quotes;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quotes.take(c)) {
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            depth = std::max(depth - 1, 0);
        } else if (c == ',' && depth == 0) {
            f(trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    f(trim(s.substr(start)));
}

// A point written over one or more lines.
struct Pending {
    std::string_view label;
    double value = std::numeric_limits<double>::quiet_NaN();  // none yet
};

void apply_field(Pending& point, std::string_view key, std::string_view value) {
    key = unquote(key);
    if (is_any_of(key, {"label", "name", "key", "category", "x", "q"}))
        point.label = unquote(value);
    else if (is_any_of(key, {"value", "count", "amount", "y", "v"}))
        point.value = read_number(value);
}

// What a line was read as; `with_type` rewrites the kind lines.
enum class LineRead : unsigned char { Skipped, Item, Field, KindLine, Keyed, Row };

class BodyReader {
public:
    LineRead read(const Line& line);
    // Completes the point being written; call once after the last line.
    void finish() { complete(); }

    Chart chart;
    std::optional<ChartKind> kind;

private:
    // Adds a point unless 24 are in or `value` is not finite (no number); an empty label
    // becomes the point's position.
    void add(std::string_view label, double value);
    void complete();
    void read_item(std::string_view item);
    LineRead read_keyed(std::string_view name, std::string_view key, std::string_view value);

    std::optional<Pending> pending_;
    bool in_list_ = false;
};

void BodyReader::add(std::string_view label, double value) {
    if (chart.data.size() >= MAX_POINTS || !std::isfinite(value))
        return;
    if (chart.data.empty())
        chart.data.reserve(MAX_POINTS);
    Datum& point = chart.data.emplace_back();
    point.value = value;
    assign_clean_text(point.label, label);
    if (point.label.empty())
        point.label = std::to_string(chart.data.size());
}

void BodyReader::complete() {
    if (pending_)
        add(pending_->label, pending_->value);
    pending_.reset();
}

void BodyReader::read_item(std::string_view item) {
    if (item.starts_with('{')) {
        item.remove_prefix(1);
        if (item.ends_with('}'))
            item.remove_suffix(1);
        Pending point;
        for_each_piece(item, [&](std::string_view piece) {
            if (const std::optional<KeyValue> field = split_key(piece))
                apply_field(point, field->key, field->value);
        });
        add(point.label, point.value);
    } else if (const std::optional<KeyValue> field = split_key(item); field && name_of(field->key)) {
        pending_.emplace();
        apply_field(*pending_, field->key, field->value);
    } else {
        add({}, read_number(item));
    }
}

LineRead BodyReader::read_keyed(std::string_view name, std::string_view key, std::string_view value) {
    if (is_any_of(name, {"chart", "type", "kind"})) {
        if (const std::optional<ChartKind> k = read_kind(value))
            kind = k;
        return LineRead::KindLine;
    }
    if (equals_lower(name, "title")) {
        std::string title;
        assign_clean_text(title, unquote(value));
        if (!title.empty())
            chart.title = std::move(title);
    } else if (is_any_of(name, {"data", "values", "points"})) {
        if (value.empty()) {
            in_list_ = true;
        } else if (value.starts_with('[')) {
            while (value.starts_with('['))
                value.remove_prefix(1);
            if (value.ends_with(']'))
                value.remove_suffix(1);
            for_each_piece(value, [&](std::string_view piece) { add({}, read_number(piece)); });
        }
    } else {
        add(unquote(key), read_number(value));
    }
    return LineRead::Keyed;
}

LineRead BodyReader::read(const Line& line) {
    const std::string_view text = line.text;
    if (text.empty())
        return LineRead::Skipped;
    if (in_list_ && text.front() == '-' && (text.size() == 1 || is_blank(text[1]))) {
        complete();
        read_item(trim(text.substr(1)));
        return LineRead::Item;
    }
    const std::optional<KeyValue> field = line.colon ? split_key(text) : std::nullopt;
    if (in_list_ && line.indented && pending_ && field) {
        apply_field(*pending_, field->key, field->value);
        return LineRead::Field;
    }
    complete();
    if (field)
        if (const std::optional<std::string_view> name = name_of(field->key)) {
            in_list_ = false;
            return read_keyed(*name, field->key, field->value);
        }
    in_list_ = false;
    const char separator = line.tab && text.find('\t') != std::string_view::npos ? '\t' : ',';
    // the library's backward search reads a word at a time
    if (const void* found = ::memrchr(text.data(), separator, text.size())) {
        const std::size_t at = std::size_t(static_cast<const char*>(found) - text.data());
        add(unquote(text.substr(0, at)), read_number(text.substr(at + 1)));
    } else {
        add({}, read_number(text));
    }
    return LineRead::Row;
}

// The kind a word "type=VALUE" after "chart" names, as in "chart type=line".
std::optional<ChartKind> info_kind(std::string_view info) {
    if (!info.starts_with("chart"))
        return std::nullopt;
    info.remove_prefix(5);
    const auto separator = [](char c) { return is_space(c) || c == ',' || c == ':'; };
    for (std::size_t at = 0; at < info.size();) {
        if (separator(info[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < info.size() && !separator(info[end]))
            ++end;
        const std::string_view word = info.substr(at, end - at);
        if (word.size() > 5 && equals_lower(word.substr(0, 4), "type") && word[4] == '=')
            if (const std::optional<ChartKind> k = read_kind(word.substr(5)))
                return k;
        at = end;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Chart> parse(std::string_view info, std::string_view body) {
    BodyReader reader;
    for_each_line(body, [&](const Line& line) { reader.read(line); });
    reader.finish();
    if (reader.chart.data.empty())
        return std::nullopt;
    if (!reader.kind)
        reader.kind = info_kind(info);
    reader.chart.kind = reader.kind.value_or(ChartKind::Bar);
    return std::move(reader.chart);
}

std::string with_type(std::string_view body, bool line) {
    const std::string_view kind = line ? "line" : "bar";
    std::string out;
    out.reserve(body.size() + 16);
    BodyReader reader;
    bool replaced = false;
    std::optional<std::string_view> first_ending;
    for_each_line(body, [&](const Line& l) {
        if (!first_ending)
            first_ending = l.ending;
        if (reader.read(l) != LineRead::KindLine) {
            out += l.raw;
            out += l.ending;
            return;
        }
        std::size_t indent = 0;
        while (indent < l.raw.size() && is_blank(l.raw[indent]))
            ++indent;
        out += l.raw.substr(0, indent);
        out += "type: ";
        out += kind;
        if (!l.comment.empty()) {
            out += ' ';
            out += l.comment;
        }
        out += l.ending;
        replaced = true;
    });
    if (replaced)
        return out;
    // a body written with CR LF keeps them
    std::string front = "type: " + std::string(kind);
    if (!body.empty())
        front += first_ending == std::string_view("\r\n") ? "\r\n" : "\n";
    return front + std::string(body);
}

}  // namespace morv::chart
