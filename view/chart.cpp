/*
 * Recognises a chart block by its info string and formats numbers as short labels, in fixed
 * notation for middling magnitudes and compact scientific notation for the rest.
 */
#include "view/chart.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace morv {
namespace chart {

bool is_chart(std::string_view info) {
    constexpr std::string_view WORD = "chart";
    if (!info.starts_with(WORD))
        return false;
    if (info.size() == WORD.size())
        return true;
    // The string is longer than the word here, so the index is valid; "charts" is rejected.
    const char next = info[WORD.size()];
    return next == ' ' || next == '\t' || next == ':';
}

}  // namespace chart

std::string format_chart_number(double value) {
    if (value == 0 || !std::isfinite(value))
        return "0";
    char buf[400];
    const double magnitude = std::fabs(value);
    // The branch is chosen before rounding, so 999999.9 still prints in fixed notation, as
    // "1000000".
    if (magnitude >= 0.001 && magnitude < 1000000) {
        const int p = int(std::floor(std::log10(magnitude)));
        // For 12.346, p is 1, which leaves 2 decimals and gives "12.35"; from 1000 up there are
        // none.
        const int decimals = std::min(std::max(3 - p, 0), 6);
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
        std::string out(buf, end);
        // Zeros are stripped only after a point, or "1200" would shrink to "12".
        if (out.find('.') != std::string::npos) {
            while (out.back() == '0')
                out.pop_back();
            if (out.back() == '.')
                out.pop_back();
        }
        if (out == "-0")
            out = "0";
        return out;
    }
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string out(buf, end);
    // "2.5e+06" becomes "2.5e6", "1.2e-04" becomes "1.2e-4".
    const std::size_t e = out.find('e');
    std::string mantissa = out.substr(0, e);
    std::string exponent = out.substr(e + 1);
    bool negative = false;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        negative = exponent[0] == '-';
        exponent.erase(0, 1);
    }
    // Drops the exponent's padding zeros, so "06" becomes "6".
    const std::size_t digits = exponent.find_first_not_of('0');
    exponent = digits == std::string::npos ? "0" : exponent.substr(digits);
    return mantissa + "e" + (negative ? "-" : "") + exponent;
}

}  // namespace morv
