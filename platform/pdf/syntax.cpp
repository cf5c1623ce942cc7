// PDF tokens written safely, and Flate compression through zlib.
#include "platform/pdf/detail/syntax.hpp"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/check.hpp"
#include "base/utf8.hpp"

namespace morv::pdf::detail {

namespace {

constexpr char HEX[] = "0123456789ABCDEF";

void put_hex_byte(std::string& out, unsigned char c) {
    out += HEX[c >> 4];
    out += HEX[c & 15];
}

}  // namespace

// Fixed notation is used because PDF numbers have no exponent form. `decimals` is an upper limit,
// since trailing zeros go: with 2, 1.5 is written as "1.5" and 2 as "2".
void put_number(std::string& out, double value, int decimals) {
    check(std::isfinite(value), "PDF numbers are finite");
    // The clamp bounds the digits before the point, so only a large `decimals` can overrun the
    // buffer, and the check below catches that. NaN would pass through the clamp, hence the
    // earlier check.
    value = std::clamp(value, -MAX_PDF_REAL, MAX_PDF_REAL);
    char buf[96];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    check(ec == std::errc{}, "PDF number fits its buffer");
    std::string_view s(buf, std::size_t(end - buf));
    // Zeros are trimmed only after a point; otherwise "100" written with no decimals would shrink
    // to "1".
    if (s.find('.') != std::string_view::npos) {
        while (s.back() == '0')
            s.remove_suffix(1);
        if (s.back() == '.')
            s.remove_suffix(1);
    }
    // A small negative value can round to zero: -0.001 with 2 decimals gives "-0.00", trimmed to
    // "-0".
    if (s == "-0")
        s = "0";
    out += s;
    // Readers hold integers in 32 bits: anything larger must read as a real.
    if (std::abs(value) > MAX_PDF_INTEGER && s.find('.') == std::string_view::npos)
        out += ".0";
}

std::string number(double value, int decimals) {
    std::string s;
    put_number(s, value, decimals);
    return s;
}

void put_name(std::string& out, std::string_view name) {
    out += '/';
    for (unsigned char c : name) {
        // '#' starts an escape, so it must be escaped itself; "A B" becomes "/A#20B".
        bool plain = c > 0x20 && c < 0x7F && c != '#' && c != '/' && c != '%' && c != '(' && c != ')' &&
                     c != '<' && c != '>' && c != '[' && c != ']' && c != '{' && c != '}';
        if (plain) {
            out += char(c);
        } else {
            out += '#';
            put_hex_byte(out, c);
        }
    }
}

std::u16string utf16(std::string_view utf8) {
    std::u16string units;
    for (std::size_t at = 0; at < utf8.size();) {
        auto d = utf8::decode(utf8, at);
        at += d.size;
        char32_t cp = d.cp;
        // Code points past the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, giving
        // 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units += char16_t(0xD800 + (cp >> 10));
            units += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            units += char16_t(cp);
        }
    }
    return units;
}

// The high byte goes first, matching the FEFF mark that put_text_string writes.
void put_utf16_hex(std::string& out, std::u16string_view units) {
    for (char16_t u : units) {
        put_hex_byte(out, static_cast<unsigned char>(u >> 8));
        put_hex_byte(out, static_cast<unsigned char>(u & 0xFF));
    }
}

void put_text_string(std::string& out, std::string_view utf8) {
    out += "<FEFF";
    put_utf16_hex(out, utf16(utf8));
    out += '>';
}

void put_hex_string(std::string& out, std::string_view bytes) {
    out += '<';
    for (unsigned char c : bytes)
        put_hex_byte(out, c);
    out += '>';
}

// '%' passes through unchanged, so existing escapes are not encoded twice; a space becomes "%20".
std::string percent_encode(std::string_view uri) {
    std::string s;
    for (unsigned char c : uri) {
        if (c > 0x20 && c < 0x7F) {
            s += char(c);
        } else {
            s += '%';
            put_hex_byte(s, c);
        }
    }
    return s;
}

// The hex form needs no escaping of parentheses or backslashes in the URI.
void put_uri_string(std::string& out, std::string_view uri) { put_hex_string(out, percent_encode(uri)); }

std::string deflate(std::string_view bytes) {
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                       uLong(bytes.size()), Z_DEFAULT_COMPRESSION);
    check(rc == Z_OK, "zlib compresses into a buffer of compressBound bytes");
    // compress2 has replaced `size` with the length actually written; the unused tail is cut off.
    out.resize(size);
    return out;
}

}  // namespace morv::pdf::detail
