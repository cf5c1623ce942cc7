/*
 * Estimates the height of a document block from text lengths and the available width, without
 * shaping anything. estimate_block_height brings width and scale into a usable range, and estimate
 * then applies a formula for the block's kind, calling itself through note_height for the children
 * of a footnote. Code and tables go through the public estimate functions, which take their scale
 * from the LayoutMetrics. Lengths are in bytes, so a character of several bytes counts more than
 * once.
 */
#include "view/layout/height_estimate.hpp"

#include <algorithm>
#include <cmath>

#include "base/check.hpp"
#include "view/chart.hpp"
#include "view/layout/table_cells.hpp"
#include "view/layout/white_space.hpp"
#include "view/tables.hpp"

namespace morv {
namespace {

// The assumed width of a character as a share of the font size: prose at size 16 takes 8.32 a
// character, code at size 13 takes 7.8.
constexpr double PROSE = 0.52;
constexpr double CODE = 0.6;

// Lines of `bytes` bytes at `width` for font size `size`: at least one character a line (a
// width that is not a number counts as 0) and at least one line.
double lines(std::size_t bytes, double width, double size, double factor) {
    // At width 600, size 16 and the prose factor, a line holds floor(600 / 8.32) = 72 characters,
    // so 200 bytes need 3 lines.
    const double per_line = std::floor(width / (size * factor));
    const double chars = per_line >= 1 ? per_line : 1;
    return std::max(std::ceil(double(bytes) / chars), 1.0);
}

double prose_lines(const RichText& text, double width, double s) { return lines(text.size(), width, 16 * s, PROSE); }

std::size_t digits(std::uint64_t n) {
    std::size_t d = 1;
    while (n >= 10)
        n /= 10, ++d;
    return d;
}

// Points into the list it was made from, so it must not outlive that list.
struct Item {
    std::uint8_t depth;
    const RichText* text;
};

// Gives the different list types one form, so that list_height can serve them all.
template <class List>
std::vector<Item> items_of(const List& list) {
    std::vector<Item> out;
    out.reserve(list.items.size());
    for (const auto& i : list.items)
        out.push_back({i.depth, &i.text});
    return out;
}

double list_height(const std::vector<Item>& items, double indent, double width, double s) {
    double h = 14 * s;
    // Each level of depth takes another 22 * s from the width. At scale 1, width 600, indent 26
    // and depth 2, 530 is left, or 63 characters a line. A width that drops below zero is fine,
    // since lines then counts one character a line.
    for (const Item& item : items)
        h += 4 * s + std::round(26 * s) * prose_lines(*item.text, width - indent - item.depth * 22 * s, s);
    return h;
}

double paragraphs_height(const std::vector<RichText>& paragraphs, double width, double s) {
    double h = 0;
    for (const RichText& p : paragraphs)
        h += std::round(26 * s) * prose_lines(p, width, s);
    // The size is unsigned, so without this test an empty list would wrap around to a huge number
    // of gaps.
    if (!paragraphs.empty())
        h += 4 * s * double(paragraphs.size() - 1);
    return h;
}

double image_height(const BlockKind::Image& image, const ImageStatus& status, double width, double s) {
    const double w = width;
    double box = 90;
    switch (status.kind) {
    case ImageStatus::Kind::Remote:
    case ImageStatus::Kind::Missing: return 90 + 14 * s;
    case ImageStatus::Kind::Unknown: box = std::min(0.75 * w, 112.0); break;
    // The picture is shrunk to the width and to a height of at most 0.75 * w or 520, and the
    // factor 1.0 keeps it from being enlarged. For 1000 by 2000 at width 600 the factors are 0.6
    // and 450 / 2000 = 0.225; the smaller wins and the box is 450 high.
    case ImageStatus::Kind::Ready: {
        const double pw = status.width, ph = status.height;
        // fmin skips the NaN of 0 / 0; a zero height gives a zero box.
        box = ph * std::fmin(std::fmin(w / pw, std::fmin(0.75 * w, 520.0) / ph), 1.0);
        if (!std::isfinite(box))
            box = 0;
        break;
    }
    }
    const double caption = is_blank(image.alt) ? 0 : 6 * s + std::round(18 * s);
    return box + 14 * s + caption;
}

std::vector<float> automatic_widths(const TableData& table, double width, double s) {
    return layout::table_column_widths(TableDataCells(table), std::nullopt, float(width), float(s));
}

double table_height(const TableData& table, const std::vector<float>& widths, double s) {
    const LayoutMetrics m = LayoutMetrics::for_scale(float(s));
    const std::vector<float> pads = cell_padding(widths, m.cell_pad_x);
    std::vector<float> content(widths.size());
    // Text gets the column width less 1 and the padding on both sides: a column of 120 with a
    // padding of 10 leaves 99.
    for (std::size_t i = 0; i < widths.size(); ++i)
        content[i] = widths[i] - 1 - 2 * pads[i];
    return 14 * s + 1 + estimate_table_rows(table, content, m);
}

// Declared ahead because note_height and estimate call each other.
double estimate(const BlockKind& kind, const ImageStatus& status, double W, double s);

double note_height(const FootnoteDef& def, double W, double s) {
    double h = 0;
    // Children get a default ImageStatus, not the caller's. The width shrinks by 64 * s at each
    // nested definition but stays at least 1.
    for (const BlockKind& child : def.children)
        h += estimate(child, ImageStatus{}, std::max(W - 64 * s, 1.0), s);
    return h;
}

double estimate(const BlockKind& kind, const ImageStatus& status, double W, double s) {
    const LayoutMetrics m = LayoutMetrics::for_scale(float(s));
    const double gap = 14 * s;
    const double line = std::round(26 * s);
    return std::visit(
        [&](const auto& k) -> double {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, BlockKind::Paragraph>) {
                return gap + line * prose_lines(k.text, W, s);
            } else if constexpr (std::is_same_v<K, BlockKind::Heading>) {
                struct Level {
                    double size, line_height, gap;
                };
                static constexpr Level LEVELS[] = {{30, 38, 40}, {23, 31, 32}, {18, 26, 24}, {16.5, 24, 22}, {15, 22, 20}};
                // Levels outside 1 to 5 share the smallest size. A level 1 heading of 60 bytes at
                // scale 1 and width 600 fits 38 characters a line, so it takes 2 lines and 40 + 2
                // * 38 = 116.
                const Level h = k.level >= 1 && k.level <= 5 ? LEVELS[k.level - 1] : Level{13.5, 20, 20};
                return h.gap * s + std::round(h.line_height * s) * lines(k.text.size(), W, h.size * s, PROSE);
            } else if constexpr (std::is_same_v<K, BlockKind::BulletList> || std::is_same_v<K, BlockKind::TaskList>) {
                return list_height(items_of(k), 26 * s, W, s);
            } else if constexpr (std::is_same_v<K, BlockKind::OrderedList>) {
                // The indent follows the widest number shown, that of the last item. A start of 98
                // with 5 items ends at 102; if MAX_LIST_START is no lower, its 3 digits give 10 *
                // 3 + 12 = 42, while a single digit gives 22 and falls back to 26. For an empty
                // list nothing is subtracted, so last is the start itself.
                const std::uint64_t last = std::uint64_t(k.start) + k.items.size() - (k.items.empty() ? 0 : 1);
                const std::uint64_t shown = std::min<std::uint64_t>(std::max<std::uint64_t>(last, 1), MAX_LIST_START);
                const double indent = std::max(26.0, 10.0 * double(digits(shown)) + 12) * s;
                return list_height(items_of(k), indent, W, s);
            } else if constexpr (std::is_same_v<K, BlockKind::BlockQuote>) {
                if (k.paragraphs.empty())
                    return 18 * s;
                return gap + 4 * s + paragraphs_height(k.paragraphs, W - 16 * s, s);
            } else if constexpr (std::is_same_v<K, BlockKind::Callout>) {
                // The fixed parts come to 60 at scale 1, and the paragraphs wrap at a width
                // smaller by 32 * s.
                return gap + 24 * s + 6 * s + std::round(16 * s) + paragraphs_height(k.paragraphs, W - 32 * s, s);
            } else if constexpr (std::is_same_v<K, BlockKind::CodeBlock>) {
                return estimate_code_height(k.code, k.lang.size(), m, float(W));
            } else if constexpr (std::is_same_v<K, BlockKind::ThematicBreak>) {
                return std::round(41 * s);
            } else if constexpr (std::is_same_v<K, BlockKind::Image>) {
                return image_height(k, status, W, s);
            } else if constexpr (std::is_same_v<K, BlockKind::Table>) {
                return table_height(k.data, automatic_widths(k.data, W, s), s);
            } else if constexpr (std::is_same_v<K, BlockKind::FootnoteDefinition>) {
                return note_height(k.def, W, s);
            } else if constexpr (std::is_same_v<K, BlockKind::FootnoteContainer>) {
                return estimate_code_height(k.source, 8, m, float(W));
            } else if constexpr (std::is_same_v<K, BlockKind::FencedEmbed>) {
                // The source has to parse as well: a chart with a faulty source is estimated as
                // code, with its kind as the label.
                if (chart::is_chart(k.kind) && chart::parse(k.kind, k.source))
                    return std::round(248 * s) + gap;
                return estimate_code_height(k.source, k.kind.size(), m, float(W));
            } else {
                static_assert(std::is_same_v<K, BlockKind::MathBlock>, "every kind has an estimate");
                return 72 * s + gap;
            }
        },
        kind.value);
}

}  // namespace

float estimate_code_height(std::string_view text, std::size_t label_bytes, const LayoutMetrics& m, float width) {
    const double s = usable_scale(m.scale);
    const double inner = double(width) - 2 * 14 * s;
    double label = 0;
    // The label adds height only when it has text; one that fits on a single line adds 6 + 4 + 16
    // = 26 at scale 1.
    if (label_bytes > 0)
        label = 6 * s + 2 * 2 * s + std::round(16 * s) * lines(label_bytes, inner - 2 * 7 * s, 11 * s, PROSE);
    const double per_line = std::floor(inner / (13 * s * CODE));
    const double chars = per_line >= 1 ? per_line : 1;
    double count = 0;
    std::size_t start = 0;
    // Counts the piece after the last newline too, so empty text is one line and "a\n" is two.
    // Each piece wraps on its own and takes at least one line.
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::size_t length = (end == std::string_view::npos ? text.size() : end) - start;
        count += std::max(std::ceil(double(length) / chars), 1.0);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return float(14 * s + std::round(20 * s) * count + 2 * 12 * s + label);
}

namespace {

// The tallest cell sets the height, and cells without a matching column are ignored. At scale 1, a
// content width of 100 holds 13 characters, so 30 bytes take 3 lines and the row is 60 + 12 + 1 =
// 73 high.
double row_height(const std::vector<RichText>& cells, std::span<const float> content, double s) {
    const double line = std::round(20 * s);
    double h = line;
    const std::size_t n = std::min(cells.size(), content.size());
    for (std::size_t i = 0; i < n; ++i)
        if (!cells[i].empty())  // an empty cell takes one line, which h already holds
            h = std::max(h, line * lines(cells[i].size(), content[i], 14 * s, PROSE));
    return h + 2 * 6 * s + 1;
}

}  // namespace

// content holds one width per column with the padding already taken off, as table_height prepares
// it. The header always counts as a row, even when it has no cells.
float estimate_table_rows(const TableData& table, std::span<const float> content, const LayoutMetrics& m) {
    const double s = usable_scale(m.scale);
    double total = row_height(table.header, content, s);
    for (const std::vector<RichText>& row : table.rows)
        total += row_height(row, content, s);
    return float(total);
}

// Uses the same formula as the whole table, so single rows add up to estimate_table_rows apart
// from float rounding.
float estimate_table_row(const std::vector<RichText>& cells, std::span<const float> content, const LayoutMetrics& m) {
    return float(row_height(cells, content, usable_scale(m.scale)));
}

float estimate_block_height(const BlockKind& kind, const ImageStatus& status, float width, float scale,
                            std::vector<float>* table_widths) {
    const double s = usable_scale(scale);
    // Below 0 every width gives one character a line; past a billion points nothing is wider.
    const double W = std::isnan(width) ? 0 : std::clamp(double(width), 0.0, 1e9);
    double h = 0;
    // Only a table writes to table_widths; for any other kind the caller's vector keeps its old
    // contents.
    if (const auto* table = table_widths ? kind.as<BlockKind::Table>() : nullptr) {
        std::vector<float> widths = automatic_widths(table->data, W, s);
        h = table_height(table->data, widths, s);
        table_widths->clear();
        // The widths are handed over only if width and scale were used unchanged. A width of -5 is
        // clamped to 0 and a NaN never compares equal, so both leave the vector empty, although
        // the height is still returned.
        if (float(W) == width && float(s) == scale)
            *table_widths = std::move(widths);
    } else {
        h = estimate(kind, status, W, s);
    }
    check(std::isfinite(h), "a height estimate is finite");
    return float(h);
}

}  // namespace morv
