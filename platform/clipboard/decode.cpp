// Turning the bytes another application answered with into UTF-8 text. Browsers and word
// processors on Linux answer "text/html" in UTF-8 or UTF-16 with a byte-order mark, and some
// end it with NULs; what reaches the HTML reader is always valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "platform/clipboard/clipboard.hpp"

namespace morv::clipboard {
namespace {

bool is_surrogate_lead(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_surrogate_trail(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-16 code units (an odd last byte is dropped) to UTF-8; lone surrogates become U+FFFD.
std::string utf16_to_utf8(std::string_view bytes, bool little_endian) {
    auto unit = [&](std::size_t i) -> std::uint32_t {
        auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
        return little_endian ? (b0 | (b1 << 8)) : ((b0 << 8) | b1);
    };
    std::string out;
    out.reserve(bytes.size() / 2 + bytes.size() / 4);
    std::size_t n = bytes.size() & ~std::size_t{1};
    for (std::size_t i = 0; i < n; i += 2) {
        std::uint32_t u = unit(i);
        if (is_surrogate_lead(u) && i + 2 < n && is_surrogate_trail(unit(i + 2))) {
            std::uint32_t low = unit(i + 2);
            utf8::append(out, static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
            i += 2;
        } else if (is_surrogate_lead(u) || is_surrogate_trail(u)) {
            utf8::append(out, utf8::REPLACEMENT);
        } else {
            utf8::append(out, static_cast<char32_t>(u));
        }
    }
    return out;
}

void drop_trailing_nuls(std::string& text) {
    std::size_t end = text.find_last_not_of('\0');
    text.resize(end == std::string::npos ? 0 : end + 1);
}

bool only_white_space(std::string_view text) {
    return text.find_first_not_of(" \t\n\f\r") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> decode_html_flavour(std::string_view bytes) {
    if (bytes.size() > MAX_HTML_FLAVOUR_BYTES)
        return std::nullopt;
    std::string text;
    if (bytes.starts_with("\xFF\xFE")) {
        text = utf16_to_utf8(bytes.substr(2), true);
    } else if (bytes.starts_with("\xFE\xFF")) {
        text = utf16_to_utf8(bytes.substr(2), false);
    } else {
        if (bytes.starts_with("\xEF\xBB\xBF"))
            bytes.remove_prefix(3);
        text = utf8::repair(bytes);
    }
    drop_trailing_nuls(text);
    if (text.size() > MAX_HTML_FLAVOUR_BYTES || only_white_space(text))
        return std::nullopt;
    return text;
}

std::optional<std::string> decode_text_flavour(std::string_view bytes) {
    std::string text = utf8::repair(bytes);
    drop_trailing_nuls(text);
    if (text.empty())
        return std::nullopt;
    return text;
}

}  // namespace morv::clipboard
