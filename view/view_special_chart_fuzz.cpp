// libFuzzer target: the chart body reader on any bytes (the first line is the info string, the
// rest the body) never crashes; a chart has 1 to 24 points with finite values and labels (and a
// title) of 1 to 64 characters of valid UTF-8 without control characters; setting the type keeps
// the points and the title, gives the kind asked for, and setting it again changes nothing.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "view/chart.hpp"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "view_special_chart_fuzz: %s\n", what);
    std::abort();
}

void check_text(std::string_view text) {
    if (text.empty() || !morv::utf8::is_valid(text))
        broken("an empty or ill-formed text");
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        const morv::utf8::Decoded d = morv::utf8::decode(text, at);
        if (d.cp < 32 || (d.cp >= 127 && d.cp <= 159))
            broken("a control character in a text");
        at += d.size;
    }
    if (count > 64)
        broken("a text of more than 64 characters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lf = input.find('\n');
    const std::string_view info = lf == std::string_view::npos ? input : input.substr(0, lf);
    const std::string_view body = lf == std::string_view::npos ? std::string_view() : input.substr(lf + 1);

    const std::optional<morv::Chart> chart = morv::chart::parse(info, body);
    if (chart) {
        if (chart->data.empty() || chart->data.size() > 24)
            broken("a chart of no or more than 24 points");
        for (const morv::Datum& d : chart->data) {
            check_text(d.label);
            if (!std::isfinite(d.value))
                broken("a value that is not finite");
        }
        if (chart->title)
            check_text(*chart->title);
    }
    for (bool line : {false, true}) {
        const std::string typed = morv::chart::with_type(body, line);
        if (morv::chart::with_type(typed, line) != typed)
            broken("setting the type twice changed the body");
        const std::optional<morv::Chart> again = morv::chart::parse(info, typed);
        if (chart.has_value() != again.has_value())
            broken("setting the type made or lost the chart");
        if (!chart)
            continue;
        if (again->data != chart->data || again->title != chart->title)
            broken("setting the type changed the points or the title");
        if (again->kind != (line ? morv::ChartKind::Line : morv::ChartKind::Bar))
            broken("setting the type gave another kind");
    }
    return 0;
}
