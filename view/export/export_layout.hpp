// The export layout: one document laid out again at the width of a printed page, on the export's
// own thread with a text layout of its own, cut into pages with their labels, and the navigation
// targets a PDF needs (targets.hpp). The PDF export paints it page by page; the Word export lays
// out one-block documents in the plain form to picture their charts.
//
// Everything is in view pixels (96 per inch): A4 is 793.7008 × 1122.5198 px and Letter 816 × 1056.
// Units are the body blocks in document order (footnote definitions left out), then one unit per
// entry of the document's footnote order. A build checks its cancel hook before every block,
// every footnote, the pagination, every page label and every fragment of the target collection;
// a cancelled build, a failed font policy and a document whose footnotes do not hold together
// all give nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/document.hpp"
#include "core/model/footnote_index.hpp"
#include "view/export/cancel.hpp"
#include "view/export/targets.hpp"
#include "view/images/image_state.hpp"
#include "view/layout/block_record.hpp"
#include "view/layout/font_policy.hpp"
#include "view/layout/settings.hpp"
#include "view/layout/text_layout.hpp"
#include "view/pagination/page_setup.hpp"
#include "view/pagination/page_work.hpp"
#include "view/scene/decorations.hpp"
#include "view/theme.hpp"

namespace morv {

// The style fixed for a whole export.
struct ExportStyle {
    ListMarkers list_markers;
    float text_scale = 1;  // the document's text-size factor; see export_text_scale
    Palette palette = base_palette(Theme::PaperLight);
    FontChoice font = FontChoice::Inter;
};

// Remembered column widths of a tab's tables.
using ExportColumnWidths = std::unordered_map<BlockId, std::vector<float>, IdHasher>;

// Loads the image of a source text for export, no side larger than `largest`, and answers its
// pixel size; nothing when it does not load.
using ExportImageSource = std::function<std::optional<ImageSize>(std::string_view source, std::uint32_t largest)>;

// What the PDF form takes beyond the plain one.
struct ExportHooks {
    ExportFontPolicy::Accepts embeddable;  // none: the PDF's own test (pdf_embeddable)
    ExportImageSource images;              // none: no image loads
    std::uint32_t largest_image = 0;
    ExportCancel cancel;  // none: never cancelled
};

// A link over [start, end) of a field's text.
struct LinkSpan {
    std::size_t start = 0, end = 0;
    std::string_view target;
    friend bool operator==(const LinkSpan&, const LinkSpan&) = default;
};

// An inline image atom at a byte offset of a field's text.
struct InlineImageAt {
    std::size_t offset = 0;
    std::string_view source;
    friend bool operator==(const InlineImageAt&, const InlineImageAt&) = default;
};

// The text of one laid-out field as the export sees it. It borrows from the rich text it was made
// from (the layout's shared document) unless the text had to be joined from several runs.
class TextSource {
public:
    TextSource() = default;
    // Link spans over the runs (adjacent runs with one target make one span), the image atoms,
    // and the text: the one run's text, or all runs joined.
    static TextSource rich(const RichText& text);
    // A code field: its plain text, no spans and no images.
    static TextSource plain(std::string_view code);

    std::string_view text() const { return joined_ ? std::string_view(*joined_) : borrowed_; }
    const std::vector<LinkSpan>& links() const { return links_; }
    const std::vector<InlineImageAt>& images() const { return images_; }

private:
    std::string_view borrowed_;
    std::optional<std::string> joined_;
    std::vector<LinkSpan> links_;
    std::vector<InlineImageAt> images_;
};

// Where a unit comes from: a body block (its kind, in the layout's document) or a footnote.
struct UnitOrigin {
    struct Block {
        const BlockKind* kind;
    };
    struct Note {
        FootnoteTarget target;
    };
    std::variant<Block, Note> value{Block{nullptr}};

    const FootnoteTarget* note() const {
        const auto* n = std::get_if<Note>(&value);
        return n ? &n->target : nullptr;
    }
    const BlockKind* kind() const {
        const auto* b = std::get_if<Block>(&value);
        return b ? b->kind : nullptr;
    }
};

// The fields of a unit that meet a band, with their texts.
struct VisibleFields {
    std::span<const Field> fields;
    std::span<const TextSource> texts;
    std::size_t first = 0, end = 0;  // field indices
};

// One block or one footnote, laid out.
struct Unit {
    CachedBlockLayout layout;
    std::vector<TextSource> texts;  // one per field of `layout`
    UnitOrigin origin;
    BlockId block;  // for a note, the block holding its definition
    std::optional<std::uint8_t> heading_level;
    std::optional<std::string> image_source;  // an image block whose image loaded
    // Over `layout.decorations`, only for a layout with more than 64 of them.
    std::optional<DecorationIndex> decorations;

    // The fields whose boxes meet [top, bottom] (unit coordinates): fields are ordered by top;
    // from min(a, b) to b, where a counts the fields ending above `top` and b those starting at
    // or above `bottom`.
    VisibleFields visible_fields(float top, float bottom) const;
};

// "{} / {}" shaped for one page, with the layout's unscaled metrics.
struct PageLabel {
    text::Layout layout;
    float width = 0, height = 0;
};

class ExportLayout {
public:
    const std::vector<Unit>& units() const { return units_; }
    const std::vector<pagination::Page>& pages() const { return pages_; }
    const std::vector<PageLabel>& page_labels() const { return labels_; }
    const std::vector<ExportTarget>& targets() const { return targets_; }
    const ExportBacklinks& backlinks() const { return backlinks_; }
    const pagination::PageSetup& page() const { return page_; }
    const Document& document() const { return *document_; }
    const Palette& palette() const { return palette_; }
    // The text layout that shaped everything: the painter reads its fonts.
    TextLayout& text_layout() { return *text_; }
    // The replacements the font policy made, for the report after the export.
    const std::vector<FontSubstitution>& substitutions() const;

    // The column edges (running sums of the widths) of the table the body unit of `block` was
    // laid out with; none without such a unit or table.
    std::optional<std::vector<float>> table_column_widths(BlockId block) const;

private:
    friend std::optional<ExportLayout> build_export_layout(std::shared_ptr<const Document>, const SharedFonts&,
                                                           const pagination::PageSetup&, const ExportStyle&,
                                                           const ExportColumnWidths&, const ExportHooks&);
    friend bool collect_export_targets(ExportLayout& layout, const ExportCancel& cancel);

    ExportLayout() = default;

    std::vector<Unit> units_;
    std::vector<pagination::Page> pages_;
    std::vector<PageLabel> labels_;
    std::vector<ExportTarget> targets_;
    ExportBacklinks backlinks_;
    pagination::PageSetup page_;
    std::shared_ptr<const Document> document_;
    Palette palette_;
    std::unique_ptr<TextLayout> text_;
};

// The text scale an export lays out at: 1 when not finite, else clamped to [0.8, 1.5] and rounded
// to hundredths, halves away from zero.
float export_text_scale(float scale);

// The paper width less the left and right margins: 649.7008 px on A4 and 672 on Letter with the
// default margins.
float export_content_width(const pagination::PageSetup& page);

// The PDF form: the hooks' embeddability test, image source and cancel check.
std::optional<ExportLayout> build_export_layout(std::shared_ptr<const Document> document, const SharedFonts& fonts,
                                                const pagination::PageSetup& page, const ExportStyle& style,
                                                const ExportColumnWidths& widths, const ExportHooks& hooks);

// The plain form: images never load, PaperLight, default list markers, every face accepted and
// no cancellation.
std::optional<ExportLayout> build_plain_export_layout(std::shared_ptr<const Document> document,
                                                      const SharedFonts& fonts, const pagination::PageSetup& page,
                                                      FontChoice font, float text_scale,
                                                      const ExportColumnWidths& widths = {});

}  // namespace morv
