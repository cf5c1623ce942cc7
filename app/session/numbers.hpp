// Numbers of the session manifest as the standard integer parsers read them: decimal digits,
// any leading zeros, an optional leading "+" (and "-" for the signed fields), never a lone sign
// and never a value outside the field's range; and written without sign or padding.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace morv::session_numbers {

template <class T>
std::optional<T> parse_integer(std::string_view text) {
    static_assert(std::is_integral_v<T>);
    // A "+" may lead, but not before another sign: "+-1" is no number.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

template <class T>
void append_integer(std::string& out, T value) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

std::optional<__int128> parse_int128(std::string_view text);
void append_int128(std::string& out, __int128 value);

}  // namespace morv::session_numbers
