// The text layout front end of one view (or one export): its copy of the font context with the
// reusable shaping scratch, the spacing metrics of the latest block shaping, the document font
// and list markers in effect, the formula cache, the label reuse pool and, in exports only, the
// font policy. Belongs to one thread at a time.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text/fonts.hpp"
#include "platform/text/layout.hpp"
#include "core/model/block_kind.hpp"
#include "core/model/footnote_index.hpp"
#include "view/layout/block_record.hpp"
#include "view/layout/field_pool.hpp"
#include "view/layout/font_policy.hpp"
#include "view/layout/fonts.hpp"
#include "view/layout/formula_cache.hpp"
#include "view/layout/label_pool.hpp"
#include "view/layout/settings.hpp"
#include "view/layout/style.hpp"
#include "view/math/layout.hpp"

namespace morv {

struct Chart;

// The rows of a long table to shape: those marked in `rows` (header first) and those that meet
// the block-local band [top, bottom) as they are laid out. The others get the estimated height
// of their text and no fields.
struct TableRowRequest {
    std::vector<bool> rows;
    float top = 0, bottom = 0;
    // By row: the fields of a row the caller laid out before with the same cells and widths,
    // which the table places again instead of shaping them (the row must be asked for too).
    std::vector<std::vector<Field>> carried;
};

// The column widths of a table as the caller already worked them out for its content at a
// column width and scale; the table takes them instead of estimating its cells again when the
// width and scale are the ones it is laid out at.
struct KnownColumnWidths {
    std::vector<float> widths;
    float width = 0, scale = 1;
};

// How far to lay out the long fields of a block: their lines down to the block-local `bottom`
// and past `offset` into their text. The rest of each gets the estimated height of its text and
// is laid out once the view needs it.
struct FieldStopRequest {
    float bottom = 0;
    std::size_t offset = 0;
};

class TextLayout {
public:
    // Over a copy of the shared context (the copy shares its faces and font cache).
    explicit TextLayout(const SharedFonts& shared);
    // Default metrics, Helvetica Neue, no policy, empty caches and fresh scratch.
    static TextLayout from_fonts(text::FontCollection fonts);

    text::LayoutBuilder& scratch() { return scratch_; }
    const text::FontCollection& fonts() const { return scratch_.fonts(); }

    // Exports attach their policy before shaping anything; views never have one.
    void attach_policy(ExportFontPolicy policy) { policy_.emplace(std::move(policy)); }
    ExportFontPolicy* policy() { return policy_ ? &*policy_ : nullptr; }

    LabelPool& label_pool() { return labels_; }
    const FormulaCache& formula_cache() const { return formulas_; }

    // One text in `style` as is: through the font policy when there is one (the role is the
    // style's, the font the document font), else shaped once.
    text::Layout shape_text(const ShapeInput& input, const TextStyle& style);

    // One string, left-aligned, in the style scaled by the metrics' scale (line height rounded),
    // with the document font.
    text::Layout shape_styled(std::string_view text, const TextStyle& style, std::optional<float> wrap);

    std::shared_ptr<const MathLayout> cached_formula(std::string_view tex, bool display, float size) {
        return formulas_.get(tex, display, size);
    }

    // One block laid out at `width` and `scale`; the previous layout's fields and labels are
    // reused where they are unchanged.
    CachedBlockLayout shape(const BlockKind& kind, FontChoice font, CachedBlockLayout* previous,
                            const ShapeContext& context, float width, float scale);

    // One footnote shown in the flow of the document, from where `projection` says it lives; the
    // context says whether it is the first note shown.
    CachedBlockLayout shape_footnote(const FootnoteDef& note, const FootnoteTarget& projection, FontChoice font,
                                     CachedBlockLayout* previous, const ShapeContext& context, float width,
                                     float scale);

    // The builders of the kinds that are not plain text, each writing into the record being built
    // and returning the block's height. `raw` shows the text as one label in a frame (embeds that
    // are not charts, footnote containers) instead of as a highlighted code field.
    float layout_code(std::string_view code, std::string_view language, bool raw, CachedBlockLayout& out,
                      float width);
    float chart(const Chart& chart, CachedBlockLayout& out, float width);
    // A footnote definition as a note: the marker in a gutter and the child blocks beside it;
    // with a projection also the return link and, for the first note, the separator.
    float build_note(const FootnoteDef& note, const std::optional<FootnoteTarget>& projection, CachedBlockLayout& out,
                     const ShapeContext& context, float width);

    // One editable text of the block being laid out; each call is the block's next field.
    Field shape_field(const SubTarget& sub, const RichText& text, const TextStyle& style,
                      const FieldContext& context, float x, float y);
    // A label at (0, 0), reused from the previous layout when its key matches.
    Label shape_label(std::string_view text, const TextStyle& style, bool wrap, float width);
    // The first line of a text, cut with "…" to fit `width`.
    Label shape_line_label(std::string_view text, const TextStyle& style, float width);

    // How many texts were shaped so far; tests count reuse with it.
    std::uint64_t shaping_count() const { return shapings_; }

    // Plain settings: block shaping rewrites the metrics from its scale, the view sets the rest.
    LayoutMetrics metrics;
    FontChoice document_font = FontChoice::HelveticaNeue;
    ListMarkers list_markers;
    bool field_reuse = true;
    std::optional<std::vector<float>> column_widths;  // for the next table shaped
    // For the next table shaped: the rows to shape; none shapes every row (exports never set it).
    std::optional<TableRowRequest> table_rows;
    // For the next block shaped: how far to lay out fields of at least LONG_FIELD_BYTES; none
    // lays them out whole (exports never set it).
    std::optional<FieldStopRequest> field_stop;
    static constexpr std::size_t LONG_FIELD_BYTES = 256 * 1024;
    // For the next table shaped: its widths, known beforehand; they win over the override.
    std::optional<KnownColumnWidths> known_column_widths;

private:
    explicit TextLayout(text::LayoutBuilder scratch) : scratch_(std::move(scratch)) {}

    // Around one block: the metrics for the scale, the previous layout's pieces in the pools, and
    // afterwards the pools emptied and the column-width override cleared.
    float begin_block(float scale, FontChoice font, CachedBlockLayout* previous, std::size_t fields, bool reuse);
    // Moves the previous layout's fields and labels, in order, into the reuse pools; everything
    // else of it is released. No previous layout leaves the pools empty.
    void recycle_block_layout(CachedBlockLayout* previous, std::size_t field_count);
    void end_block(CachedBlockLayout& out, const ShapeContext& context, bool was_reusing);
    // A chart's category label no wider than `fit`: whole, or its first characters and "…", or
    // empty.
    Label fitted_category_label(const std::string& text, float fit);
    // What shape_label keys a label by: everything its shaping depends on.
    LabelKey label_key(std::string_view text, const TextStyle& style, bool wrap, float width) const;
    // A one-line chart label: from the previous layout's pool, else from the chart labels shaped
    // before (badges, axis numbers and the cuts of category labels recur chart after chart and
    // width after width), else shaped.
    Label chart_label(std::string_view text, const TextStyle& style);

    text::LayoutBuilder scratch_;
    std::optional<ExportFontPolicy> policy_;
    LabelPool labels_;
    FieldPool fields_;
    // The table cells shaped in the block being laid out, by key: a cell whose text and width
    // repeat one shaped before (empty cells above all) takes a copy of its shared layout.
    std::unordered_map<std::uint64_t, Field> cell_repeats_;
    // The entries of `cell_repeats_` met last, most recent first; null past the end.
    std::array<const Field*, 4> recent_cells_{};
    // Cells in a row that matched none of `recent_cells_`.
    std::size_t recent_misses_ = 0;
    static constexpr std::size_t RECENT_MISSES_TRIED = 32;
    std::uint64_t shapings_ = 0;
    FormulaCache formulas_;
    // Chart labels by key, emptied when full; exports, which record the faces they use, skip it.
    static constexpr std::size_t CHART_LABEL_LIMIT = 512;
    std::unordered_map<LabelKey, text::Layout, LabelKeyHash> chart_labels_;
    std::string joined_;  // the text of the field being shaped
};

}  // namespace morv
