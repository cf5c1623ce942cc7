// The single fields of the session manifest: parsers and the writer's spellings.
#include "app/session/numbers.hpp"
#include "app/session/session.hpp"

#include <cmath>
#include <vector>

namespace morv {
namespace session_numbers {

// Reads decimal text with at most one sign. Empty text, a lone sign, any other character and a
// value out of range all give nothing. The digits are gathered unsigned, because the magnitude of
// the smallest value, 2^127, does not fit the signed type.
std::optional<__int128> parse_int128(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    using U = unsigned __int128;
    // The negative side reaches one further than the positive one: 2^127 against 2^127 - 1.
    const U limit = negative ? U(1) << 127 : (U(1) << 127) - 1;
    U magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        unsigned digit = static_cast<unsigned>(c - '0');
        // Tested before multiplying, so the product cannot pass the limit. The positive limit ends
        // in 5727: with 572 as the last digits read, a 7 gives (…5727 - 7) / 10 = …572 and passes,
        // while an 8 gives …571 and is refused.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // Two's complement turns the magnitude 2^127 into the smallest value.
    return negative ? static_cast<__int128>(-magnitude) : static_cast<__int128>(magnitude);
}

void append_int128(std::string& out, __int128 value) {
    using U = unsigned __int128;
    // The cast comes before the minus: negating the smallest value as a signed number would
    // overflow, while unsigned it gives 2^127.
    U magnitude = value < 0 ? -static_cast<U>(value) : static_cast<U>(value);
    // 2^127 has 39 digits, and the sign goes straight to `out`, so 40 places are enough.
    char digits[40];
    int n = 0;
    // Runs at least once, so that zero is written as "0". The digits come out lowest first and are
    // copied in reverse below.
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        out += '-';
    while (n > 0)
        out += digits[--n];
}

}  // namespace session_numbers

namespace {

using namespace session_numbers;

// Keeps empty parts and never returns an empty list: "0::1" gives "0", "" and "1", and empty text
// gives one empty part, so callers may read parts[0]. The parts are views into `text` and must not
// outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;  // upper case too: the writer never produces it
}

// Pairs of lowercase hex digits to bytes; none on any other character or an odd length.
std::optional<std::string> decode_hex(std::string_view hex) {
    // An even length also keeps hex[i + 1] in range in the loop.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = hex_value(hex[i]), low = hex_value(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "2f" gives 2 * 16 + 15 = 47, the byte of a slash.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

void append_hex(std::string& out, std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    for (char c : bytes) {
        // A plain char may be signed; without this cast a byte such as 0xFF could shift to a
        // negative index into DIGITS.
        auto b = static_cast<unsigned char>(c);
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
}

}  // namespace

// "-" is a success that holds no frame, which callers must tell apart from an error. An empty
// field is an error, as it splits into one part instead of four.
Result<std::optional<SessionFrame>> parse_session_frame(std::string_view field) {
    if (field == "-")
        return std::nullopt;
    std::vector<std::string_view> parts = split(field, ':');
    if (parts.size() != 4)
        return fail("invalid session frame");
    // Position is signed and size unsigned, 32 bits each; a width or height of 0 is accepted.
    auto x = parse_integer<std::int32_t>(parts[0]);
    auto y = parse_integer<std::int32_t>(parts[1]);
    auto width = parse_integer<std::uint32_t>(parts[2]);
    auto height = parse_integer<std::uint32_t>(parts[3]);
    if (!x || !y || !width || !height)
        return fail("invalid session frame");
    return SessionFrame{*x, *y, *width, *height};
}

Result<std::optional<DiskFingerprint>> parse_disk_fingerprint(std::string_view field) {
    if (field == "-")
        return std::nullopt;
    std::vector<std::string_view> parts = split(field, ':');
    // 64 hex digits decode to 32 bytes; checking the length here keeps the copy into sha256 from
    // reading past the digest.
    if (parts.size() != 3 || parts[2].size() != 64)
        return fail("invalid disk fingerprint");
    auto modified = parse_int128(parts[0]);
    auto size = parse_integer<std::uint64_t>(parts[1]);
    auto digest = decode_hex(parts[2]);
    if (!modified || !size || !digest)
        return fail("invalid disk fingerprint");
    DiskFingerprint fingerprint{*modified, *size, {}};
    for (std::size_t i = 0; i < fingerprint.sha256.size(); ++i)
        fingerprint.sha256[i] = static_cast<std::uint8_t>((*digest)[i]);
    return fingerprint;
}

Result<std::optional<std::filesystem::path>> parse_optional_hex_path(std::string_view field) {
    if (field == "-")
        return std::nullopt;
    auto bytes = decode_hex(field);
    if (!bytes)
        return fail("invalid hex path");
    // The bytes are taken as they are, with no check for UTF-8. An empty field decodes to an empty
    // path, which differs from the missing path of "-".
    return std::filesystem::path(std::move(*bytes));
}

// A token is a letter and its numbers, parted by colons. The numbers are read first, then letter
// and count must fit together: "t:2:1" is a table cell, while "t:1" and "b:0" fall through to the
// error.
Result<SubTarget> parse_caret_target(std::string_view field) {
    std::vector<std::string_view> parts = split(field, ':');
    std::vector<std::uint64_t> numbers;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        auto n = parse_integer<std::uint64_t>(parts[i]);
        if (!n)
            return fail("invalid caret target");
        numbers.push_back(*n);
    }
    std::string_view letter = parts[0];
    if (letter == "b" && numbers.empty())
        return SubTarget::body();
    if (numbers.size() == 1) {
        if (letter == "l")
            return SubTarget::list_item(numbers[0]);
        if (letter == "q")
            return SubTarget::quote_paragraph(numbers[0]);
        if (letter == "f")
            return SubTarget::footnote_child(numbers[0]);
    }
    if (numbers.size() == 2) {
        if (letter == "t")
            return SubTarget::table_cell(numbers[0], numbers[1]);
        if (letter == "n")
            return SubTarget::nested_footnote(numbers[0], numbers[1]);
    }
    return fail("invalid caret target");
}

Result<double> parse_session_scroll(std::string_view field) {
    // from_chars takes a minus but no plus, so the plus is removed here.
    if (!field.empty() && field.front() == '+') {
        field.remove_prefix(1);
        // Without this check "+-1" would lose its plus and be read as -1.
        if (!field.empty() && field.front() == '-')
            return fail("invalid scroll");
    }
    double value = 0;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The end check refuses leftovers, such as the "e" in "1e". from_chars also reads "inf" and
    // "nan", which the finite check turns away; "1e400" fails through `ec`.
    if (field.empty() || ec != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
        return fail("invalid scroll");
    return value;
}

std::string format_session_frame(const std::optional<SessionFrame>& frame) {
    if (!frame)
        return "-";
    std::string out;
    append_integer(out, frame->x);
    out += ':';
    append_integer(out, frame->y);
    out += ':';
    append_integer(out, frame->width);
    out += ':';
    append_integer(out, frame->height);
    return out;
}

std::string format_disk_fingerprint(const std::optional<DiskFingerprint>& fingerprint) {
    if (!fingerprint)
        return "-";
    std::string out;
    append_int128(out, fingerprint->modified_ns);
    out += ':';
    append_integer(out, fingerprint->size);
    out += ':';
    append_hex(out, std::string_view(reinterpret_cast<const char*>(fingerprint->sha256.data()),
                                     fingerprint->sha256.size()));
    return out;
}

std::string format_hex_path(const std::optional<std::filesystem::path>& path) {
    if (!path)
        return "-";
    std::string out;
    // In hex, a tab or line feed inside a path cannot be mistaken for the manifest's own
    // separators.
    append_hex(out, path->native());
    return out;
}

// Each branch sets the letter first and then appends its numbers, in the order parse_caret_target
// expects them: row 2, column 1 becomes "t:2:1".
std::string format_caret_target(const SubTarget& target) {
    std::string out;
    auto number = [&](std::uint64_t n) {
        out += ':';
        append_integer(out, n);
    };
    if (target.is<SubTarget::Body>()) {
        out = "b";
    } else if (auto* l = target.as<SubTarget::ListItem>()) {
        out = "l";
        number(l->index);
    } else if (auto* q = target.as<SubTarget::QuoteParagraph>()) {
        out = "q";
        number(q->index);
    } else if (auto* t = target.as<SubTarget::TableCell>()) {
        out = "t";
        number(t->row);
        number(t->col);
    } else if (auto* f = target.as<SubTarget::FootnoteChild>()) {
        out = "f";
        number(f->index);
    } else if (auto* n = target.as<SubTarget::NestedFootnote>()) {
        out = "n";
        number(n->note);
        number(n->field);
    }
    return out;
}

std::string format_session_scroll(double scroll) {
    // Fixed notation with no precision is the shortest that reads back; the widest finite double
    // takes 309 integer digits, the smallest about 330 characters after the point.
    char buf[512];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, scroll, std::chars_format::fixed);
    // The fallback is a field the reader accepts. The value passed in has to be finite: a NaN or
    // infinity would be spelled out in letters, which parse_session_scroll refuses.
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

}  // namespace morv
