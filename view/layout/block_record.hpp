// What laying out one block produces: its shaped fields with their inline chips, its shapes, its
// one-line labels and its height, all in block coordinates (x from the text column's left edge,
// y from the block's top, in view points at the layout scale).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/model/rich_text.hpp"
#include "core/model/sub_target.hpp"
#include "platform/text/layout.hpp"
#include "view/layout/label_pool.hpp"
#include "view/math/layout.hpp"
#include "view/pagination/units.hpp"
#include "view/rect.hpp"
#include "view/theme.hpp"

namespace morv {

class FootnoteIndex;
class ImageState;
struct BakedBlock;

struct DecorationTarget {
    static constexpr std::uint64_t PLAIN = 0;
    static constexpr std::uint64_t TASK_BOX = 1;
    std::uint64_t tag = PLAIN;
    std::uint64_t item = 0;
    friend bool operator==(const DecorationTarget&, const DecorationTarget&) = default;
};

enum class DecorationShape : std::uint8_t { RoundedRect, Ring, Segment };

struct Decoration {
    DecorationTarget target;
    DecorationShape shape = DecorationShape::RoundedRect;
    bool rising = false;  // a segment from bottom-left to top-right
    float stroke = 0;
    float x = 0, y = 0, w = 0, h = 0;
    float radius = 0;
    bool above_text = false;
    ColorRole color = color_role::INK;
    friend bool operator==(const Decoration&, const Decoration&) = default;
};

struct FootnoteChip {
    std::optional<std::size_t> number;
    Label label;
    std::string key;
    bool resolved = false;
    std::optional<std::string> shown;  // exports only
};
struct MathChip {
    std::shared_ptr<const MathLayout> layout;
    std::string tex;
    float fit = 1;
    float pad = 0;
    bool display = false;
};
struct ImageChip {
    std::shared_ptr<const std::string> source;  // remote sources that are offered, loading or failed
    float pad = 0;
    float icon = 0;
    Label caption;
};

struct InlineChip {
    std::variant<FootnoteChip, MathChip, ImageChip> content;
    text::InlineBox box;  // id: the chip's index; position: the U+FFFC's byte offset
};

// The shaping parameters and runs a field was made from, kept while field reuse is on. Fields
// that share one shaping (repeated table cells) share one key: it never changes once made.
struct FieldReuseKey {
    std::vector<InlineRun> runs;
    float width = 0, size = 0, line_height = 0, weight = 0;
    std::uint32_t style = 0;
    text::Alignment alignment = text::Alignment::Start;
};

struct FieldBox {
    float x = 0, y = 0, w = 0, h = 0;
};

struct Field {
    std::optional<std::uint64_t> key_hash;  // none for code, which is never reused
    SubTarget sub;
    text::Layout layout;
    std::vector<InlineChip> chips;
    std::shared_ptr<const FieldReuseKey> reuse_key;
    FieldBox box;
    // The estimated height of the text past layout.laid_out(), included in the box: a long
    // field laid out only as far as the view needed.
    float unlaid_height = 0;
    float content_width = 0;
    float origin_x = 0, origin_y = 0;
};

struct TableGrid {
    std::vector<float> edges;  // columns + 1, the first 0
    // The top of each row, header first, then the bottom rule's: rows + 1 values.
    std::vector<float> row_tops;
    // Which rows have fields, header first; empty when every row has. A row without fields has
    // the estimated height of its text, and its cells are shaped once the view needs them.
    std::vector<bool> shaped_rows;
    float grid_height = 0;
    float min_column_width = 0;
    float width = 0, scale = 1;

    bool whole() const { return shaped_rows.empty(); }
    bool row_shaped(std::size_t row) const { return whole() || (row < shaped_rows.size() && shaped_rows[row]); }
};

struct MathPlacement {
    std::shared_ptr<const MathLayout> layout;
    Rect box;
    float origin_x = 0, origin_y = 0;
    float fit = 1;
};

// An image block inside a note: its source and its box in the note.
struct NoteImage {
    std::string source;
    Rect rect;
};

// A table inside a note: its grid, whose top-left corner lies at (x, y) in the note.
struct NoteTable {
    TableGrid grid;
    float x = 0, y = 0;
};

namespace list_kind {
inline constexpr std::uint8_t BULLETS = 1;
inline constexpr std::uint8_t NUMBERS = 2;
}  // namespace list_kind

struct CachedBlockLayout {
    std::vector<Field> fields;
    std::vector<Decoration> decorations;
    std::vector<Label> labels;
    std::optional<TableGrid> table;
    std::uint64_t revision = 0;
    std::uint64_t note_stamp = 0;
    std::optional<MathPlacement> math;
    std::optional<Rect> image_rect, image_action, back_link, note_card;
    // What the child blocks of a note carry besides fields, decorations and labels, moved into
    // the note's coordinates: their formulas, image boxes and table grids. A note's own `math`,
    // `image_rect` and `table` stay empty.
    std::vector<MathPlacement> note_math;
    std::vector<NoteImage> note_images;
    std::vector<NoteTable> note_tables;
    float height = 0;
    bool is_chart = false;
    std::uint8_t list_kind = 0;
    // The scene's bake of this layout; made by the scene on first draw, gone with the layout.
    std::shared_ptr<BakedBlock> baked;
    // How the page breaker sees this layout; computed on first request, gone with the layout.
    std::optional<pagination::BreakUnit> unit;
};

// What the view says about an image block.
struct ImageStatus {
    enum class Kind : std::uint8_t { Unknown, Ready, Remote, Missing };
    Kind kind = Kind::Unknown;
    std::uint32_t width = 0, height = 0;  // Ready only
};

struct ShapeContext {
    ImageStatus image;
    const FootnoteIndex* notes = nullptr;  // none: no footnote is numbered or defined
    const ImageState* images = nullptr;    // none: no remote source is registered
    bool first_note = false;               // shape_footnote only
};

struct FieldContext {
    float width = 1;
    text::Alignment alignment = text::Alignment::Start;
    const FootnoteIndex* notes = nullptr;
    const ImageState* images = nullptr;
};

// A number drawn from one process-wide counter for every layout built.
std::uint64_t next_layout_revision();

}  // namespace morv
