// The paper and margins that pages are cut for. The page breaker reads only the paper height and
// the top and bottom margins; the rest travels with them for the page canvas and the exports.
#pragma once

#include <cstdint>

namespace morv::pagination {

enum class PaperSize : std::uint8_t { A4, Letter };

struct PaperDimensions {
    float width;   // pixels
    float height;  // pixels
};

// A4 is 793.7008 × 1122.5198 px, Letter 816 × 1056 px.
PaperDimensions paper_dimensions(PaperSize paper);

constexpr float DEFAULT_MARGIN = 72;
constexpr float DEFAULT_PAGE_GAP = 24;

struct PageSetup {
    PaperSize paper = PaperSize::A4;
    float margin_top = DEFAULT_MARGIN;
    float margin_bottom = DEFAULT_MARGIN;
    float margin_left = DEFAULT_MARGIN;
    float margin_right = DEFAULT_MARGIN;
    float page_gap = DEFAULT_PAGE_GAP;  // between pages on the page canvas

    friend bool operator==(const PageSetup&, const PageSetup&) = default;
};

// The height of a page's content area in sixteenths: floor((paper height − top margin − bottom
// margin) × 16), the subtraction in single precision and the product in double, and at least 16
// (one pixel) whatever the margins.
std::int64_t content_limit(const PageSetup& setup);

}  // namespace morv::pagination
