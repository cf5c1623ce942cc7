// libFuzzer target: any bytes read as icon path data (the first byte picks the stroke width)
// end, give polylines of at least two points with that width and a bounded number of points,
// read the same twice, and never stop the number reader without moving its cursor on a number.
// fuzz-dict: app/ui/icons/icon_path_fuzz.dict
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/ui/icons/icons.hpp"
#include "testing/fuzz/fuzz_input.hpp"

namespace {

bool same_bits(const std::vector<morv::ui::IconPolyline>& a, const std::vector<morv::ui::IconPolyline>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].points.size() != b[i].points.size() || std::memcmp(&a[i].width, &b[i].width, sizeof(float)) != 0)
            return false;
        if (!a[i].points.empty() &&
            std::memcmp(a[i].points.data(), b[i].points.data(), a[i].points.size() * sizeof(a[i].points[0])) != 0)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.empty())
        return 0;
    const float width = 0.5f + float(std::uint8_t(input[0]) % 8) * 0.25f;
    const std::string_view path = input.substr(1);

    const auto lines = ui::parse_icon_path(path, width);
    std::size_t points = 0;
    for (const auto& line : lines) {
        if (line.points.size() < 2)
            fuzz::broken("a polyline of fewer than two points", input);
        if (line.width != width)
            fuzz::broken("a polyline without the given width", input, fmt::format("{} != {}", line.width, width));
        points += line.points.size();
    }
    // An arc adds at most 21 points and a close two, for at least one byte of data each.
    if (points > 21 * (path.size() + 1))
        fuzz::broken("more points than the data can describe", input, fmt::format("{} points", points));
    if (!same_bits(lines, ui::parse_icon_path(path, width)))
        fuzz::broken("two readings differ", input);

    for (std::size_t start = 0; start < path.size(); ++start) {
        std::size_t at = start;
        (void)ui::icon_path_number(path, at);
        if (at > path.size())
            fuzz::broken("the number reader ran past the data", input);
        std::size_t first = start;
        while (first < path.size() && std::string_view(" \t\n,").find(path[first]) != std::string_view::npos)
            ++first;
        const bool number = first < path.size() && std::string_view("0123456789+-.").find(path[first]) !=
                                                       std::string_view::npos;
        if (number && at <= first)
            fuzz::broken("the number reader did not move on a number", input, fmt::format("at byte {}", start));
    }
    return 0;
}
