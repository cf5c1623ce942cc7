// The showcase texts, assembled from the embedded pieces.
#include <fmt/format.h>

#include "app/diagnostics/exports/exports.hpp"
#include "bench/fixture/export_fixtures.hpp"

namespace morv::diagnostics {

std::string showcase_markdown() {
    std::string text(fixture::SHOWCASE_HEAD);
    for (std::size_t n = 1; n <= fixture::SHOWCASE_ROWS; ++n)
        text += fmt::format("| F-{:02} | {} | {} |\n", n, n % 2 ? "Evening \u2014 shared" : "Morning \u2014 quiet",
                            n % 11 + 22);
    text += fixture::SHOWCASE_TAIL;
    return text;
}

std::string m16_markdown() { return showcase_markdown() + std::string(fixture::M16_SECTION); }

std::size_t count_occurrences(std::string_view haystack, std::string_view needle) {
    if (needle.empty())
        return 0;
    std::size_t count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

}  // namespace morv::diagnostics
