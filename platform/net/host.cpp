/*
 * Turns the host text of a URL into a Host: normalised text plus, for IPv4 and IPv6, the address
 * bytes. parse_host sends bracketed text to parse_ipv6; anything else is percent-decoded, mapped
 * by domain_to_ascii, checked for forbidden bytes and only then tested for being an IPv4 address.
 * That order matters, because decoding and mapping can produce delimiters, dots and digits that
 * the input did not show. Addresses are written back from their numeric value, so different
 * spellings of one address get the same text. Failures are returned as error values, and no state
 * is kept between calls.
 */
#include "platform/net/detail/host.hpp"

#include "base/utf8.hpp"
#include "platform/net/detail/idna.hpp"

#include <charconv>
#include <optional>
#include <utility>

namespace morv::net::detail {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a non-hex character; callers rely on the negative value to detect the end of a
// number or a bad digit.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The caller must pass text that begins at a label start. Upper case counts too, so "XN--" is also
// recognised.
bool starts_with_ace_prefix(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
           label[3] == '-';
}

// Forbidden domain code points: the forbidden host code points, the C0 controls, "%" and DEL.
bool is_forbidden_domain_byte(unsigned char c) {
    switch (c) {
    case '#': case '%': case '/': case ':': case '<': case '>': case '?': case '@':
    case '[': case '\\': case ']': case '^': case '|': case 0x7F:
        return true;
    default:
        return c <= 0x20;
    }
}

// Above every value an IPv4 part can usefully have; larger numbers saturate here.
constexpr std::uint64_t SATURATED = std::uint64_t{1} << 40;

// A default-constructed value means failure, which is what "return {}" yields in the parser below.
struct Ipv4Number {
    bool ok = false;
    std::uint64_t value = 0;
};

// The Standard's IPv4 number parser: decimal, "0x" hex or "0" octal; "0x" alone is zero.
Ipv4Number parse_ipv4_number(std::string_view s) {
    if (s.empty())
        return {};
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        // With the leading zero dropped, "010" is read as octal 8, and "08" fails because 8 is not
        // an octal digit. A lone "0" is too short for this branch and stays decimal.
        s.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : s) {
        const int d = radix == 16 ? hex_value(c) : (is_digit(c) ? c - '0' : -1);
        if (d < 0 || d >= radix)
            return {};
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        // Clamping at each step keeps the next multiplication within 64 bits however many digits
        // follow. The clamp lies above 2^32, the largest limit parse_ipv4 applies, so a saturated
        // part is still rejected there.
        if (value > SATURATED)
            value = SATURATED;
    }
    return {true, value};
}

// The last label, ignoring one trailing dot, is a decimal number or an IPv4 number.
bool ends_in_number(std::string_view s) {
    if (!s.empty() && s.back() == '.') {
        if (s.size() == 1)
            return false;
        s.remove_suffix(1);
    }
    const std::size_t dot = s.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
    // All-digit labels count even when they are not valid numbers: "1.08" is sent to parse_ipv4
    // and fails there instead of passing as a domain.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    return parse_ipv4_number(last).ok;
}

}  // namespace

Result<std::uint32_t> parse_ipv4(std::string_view input) {
    if (!input.empty() && input.back() == '.' && input.size() > 1)
        input.remove_suffix(1);
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        const std::string_view part = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Tested before the part is stored, so a fifth part cannot write past the array.
        if (count == 4)
            return fail("IPv4 address with more than four parts");
        const Ipv4Number n = parse_ipv4_number(part);
        if (!n.ok)
            return fail("invalid IPv4 address part");
        numbers[count++] = n.value;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    std::uint64_t address = numbers[count - 1];
    // The last part fills all the bytes the earlier parts leave over. With four parts it must be
    // below 2^8, with two below 2^24, with one below 2^32.
    if (address >= (std::uint64_t{1} << (8 * (5 - count))))
        return fail("IPv4 address out of range");
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255)
            return fail("IPv4 address part out of range");
        // Earlier parts take one byte each from the top. For "127.1" the last part gives 1 and 127
        // is shifted by 24, making 0x7F000001, or 127.0.0.1.
        address += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(address);
}

Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    // Index of the piece just after the "::" gap; empty while no "::" has been seen, and a second
    // one is refused.
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const std::size_t n = input.size();
    // Reads past the end give NUL, so looking ahead needs no bounds check.
    auto at = [&](std::size_t i) { return i < n ? input[i] : '\0'; };
    const auto invalid = [] { return fail("invalid IPv6 address"); };

    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return invalid();
        p += 2;
        // Stepping over one piece leaves a zero behind, so "::" stands for at least one zero
        // piece.
        compress = ++piece;
    }
    while (p < n) {
        // Guards the writes to address below: text remaining after eight pieces is an error.
        if (piece == 8)
            return invalid();
        if (input[p] == ':') {
            if (compress)
                return invalid();
            ++p;
            compress = ++piece;
            continue;
        }
        std::uint32_t value = 0;
        std::size_t length = 0;
        while (length < 4 && p < n && hex_value(input[p]) >= 0) {
            value = value * 16 + static_cast<std::uint32_t>(hex_value(input[p]));
            ++p;
            ++length;
        }
        if (p < n && input[p] == '.') {
            // An embedded IPv4 address fills the last two pieces.
            if (length == 0)
                return invalid();
            // The digits were read as hex but belong to a decimal number, so go back and read them
            // again.
            p -= length;
            // Two free pieces are needed, so the IPv4 part may start at piece 6 at the latest.
            if (piece > 6)
                return invalid();
            int numbers_seen = 0;
            while (p < n) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (input[p] == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return invalid();
                }
                if (p >= n || !is_digit(input[p]))
                    return invalid();
                while (p < n && is_digit(input[p])) {
                    const int number = input[p] - '0';
                    // -1 means no digit has been read yet. A zero followed by another digit is
                    // refused, so "01" is invalid here, unlike in parse_ipv4.
                    if (ipv4_piece < 0)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return invalid();
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255)
                        return invalid();
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece;
            }
            if (numbers_seen != 4)
                return invalid();
            break;
        }
        if (p < n && input[p] == ':') {
            ++p;
            // A single trailing colon, as in "1:", promises a piece that never comes.
            if (p >= n)
                return invalid();
        } else if (p < n) {
            return invalid();
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces after the gap to the end, last one first, and swaps zeros into their
        // place. For "1::2" the pieces are 1, 0, 2 with compress at 2, so one swap puts the 2 in
        // piece 7.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return invalid();
    }
    return address;
}

std::string serialise_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Three digits at most; to_chars writes no terminator, so the end comes from r.ptr.
        char digits[4];
        const auto r = std::to_chars(digits, digits + sizeof digits, (address >> shift) & 0xFF);
        out.append(digits, r.ptr);
        if (shift > 0)
            out += '.';
    }
    return out;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8>& pieces) {
    // The first longest run of zero pieces, if it is at least two long.
    std::size_t best_start = 8, best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (pieces[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && pieces[j] == 0)
            ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    std::string out;
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && pieces[i] == 0)
            continue;
        ignore0 = false;
        if (i == best_start) {
            // After an earlier piece its own colon is already written, so one more completes the
            // "::"; at the start both are needed.
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        char digits[4];
        const auto r = std::to_chars(digits, digits + sizeof digits, pieces[i], 16);
        out.append(digits, r.ptr);
        if (i != 7)
            out += ':';
    }
    return out;
}

Result<std::string> domain_to_ascii(std::string_view domain) {
    // ASCII without "xn--" labels maps to its lower case: no need for UTS #46.
    bool plain = true;
    // An "xn--" label goes to UTS #46 even though it is ASCII, because its encoded content must be
    // checked. The prefix is looked for only at label starts.
    for (std::size_t i = 0; i < domain.size() && plain; ++i) {
        if (static_cast<unsigned char>(domain[i]) >= 0x80)
            plain = false;
        else if ((i == 0 || domain[i - 1] == '.') && starts_with_ace_prefix(domain.substr(i)))
            plain = false;
    }
    std::string ascii;
    if (plain) {
        ascii.reserve(domain.size());
        for (char c : domain)
            ascii += ascii_lower(c);
    } else {
        auto mapped = uts46_to_ascii(domain);
        if (!mapped)
            return std::unexpected(mapped.error());
        ascii = std::move(*mapped);
    }
    // Checked after mapping, since UTS #46 can drop characters such as the soft hyphen and leave
    // nothing.
    if (ascii.empty())
        return fail("empty host");
    return ascii;
}

Result<Host> parse_host(std::string_view input) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || input.size() < 2)
            return fail("unclosed IPv6 address");
        auto pieces = parse_ipv6(input.substr(1, input.size() - 2));
        if (!pieces)
            return std::unexpected(pieces.error());
        std::array<std::uint8_t, 16> bytes{};
        for (std::size_t i = 0; i < 8; ++i) {
            bytes[2 * i] = static_cast<std::uint8_t>((*pieces)[i] >> 8);
            bytes[2 * i + 1] = static_cast<std::uint8_t>((*pieces)[i] & 0xFF);
        }
        return Host{"[" + serialise_ipv6(*pieces) + "]", IpAddress::v6(bytes)};
    }
    // Decoded bytes that are not UTF-8 read as U+FFFD, which UTS #46 refuses.
    const std::string domain = utf8::repair(percent_decode(input));
    auto ascii = domain_to_ascii(domain);
    if (!ascii)
        return std::unexpected(ascii.error());
    // Runs on the mapped text, so an encoded delimiter such as "%2F" is refused after it has
    // become "/".
    for (char c : *ascii) {
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80)
            return fail("forbidden code point in host");
    }
    if (ends_in_number(*ascii)) {
        auto v4 = parse_ipv4(*ascii);
        if (!v4)
            return std::unexpected(v4.error());
        const std::uint32_t a = *v4;
        return Host{serialise_ipv4(a), IpAddress::v4({static_cast<std::uint8_t>(a >> 24), static_cast<std::uint8_t>(a >> 16),
                                                       static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a)})};
    }
    return Host{std::move(*ascii), std::nullopt};
}

}  // namespace morv::net::detail
