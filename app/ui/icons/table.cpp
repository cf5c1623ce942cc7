// The icon set's definitions and its flattened table, built once per process.
#include <array>
#include <initializer_list>
#include <mutex>

#include "app/ui/icons/icons.hpp"
#include "base/check.hpp"

namespace morv::ui {
namespace {

using namespace icon_shape;

// Holds the shapes of every icon and the polylines made from them. The definitions are compiled in
// from an include file; the first request for lines flattens all of them in one go, and later
// requests only index the result. Both lookups check the identifier before indexing.
const std::array<std::vector<IconShape>, ICON_COUNT>& definitions() {
    static const std::array<std::vector<IconShape>, ICON_COUNT> table = {{
#include "app/ui/icons/shapes.inc"
    }};
    return table;
}

}  // namespace

std::span<const IconShape> icon_shapes(std::size_t icon) {
    check(icon < ICON_COUNT, "icon identifier out of range");
    return definitions()[icon];
}

const std::vector<std::vector<IconPolyline>>& icon_table() {
    static std::once_flag once;
    static std::vector<std::vector<IconPolyline>> table;
    std::call_once(once, [] {
        table.resize(ICON_COUNT);
        for (std::size_t i = 0; i < ICON_COUNT; ++i)
            for (const IconShape& shape : definitions()[i])
                for (IconPolyline& line : icon_polylines(shape))
                    table[i].push_back(std::move(line));
    });
    return table;
}

std::span<const IconPolyline> icon_lines(std::size_t icon) {
    check(icon < ICON_COUNT, "icon identifier out of range");
    // The span stays valid, as the table is not changed after its build.
    return icon_table()[icon];
}

}  // namespace morv::ui
