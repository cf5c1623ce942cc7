// Building the export layout: the body pass, the footnote pass, pagination, page labels, then the
// navigation targets.
#include "view/export/export_layout.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "view/classic/paged_blocks.hpp"
#include "view/export/font_preset.hpp"
#include "view/pagination/pagination.hpp"
#include "view/tables.hpp"

namespace morv {
namespace {

constexpr TextStyle PAGE_LABEL_STYLE{11, 16, 400, color_role::MUTED, FontChoice::Inter, FontRole::Interface};

// One build's working state.
struct Build {
    Build(const Document& document, const ExportColumnWidths& widths, const ExportHooks& hooks, TextLayout& text)
        : document(document), widths(widths), hooks(hooks), text(text) {}

    // The four references are borrowed, so what they refer to must outlive the build. When the
    // finished layout takes over the document and text layout pointers, the objects themselves
    // stay where they are.
    const Document& document;
    const ExportColumnWidths& widths;
    const ExportHooks& hooks;
    TextLayout& text;
    FontChoice preset = FontChoice::Inter;
    float width = 0, scale = 1;
    std::vector<pagination::BreakUnit> breaks;
    // Scratch for `add`, emptied after each piece; `breaks` and `units` instead grow over both
    // passes.
    std::vector<classic::PagedItem> items;
    std::vector<Unit> units;

    // A check between two steps: false when the build is to stop.
    bool go_on() {
        // Both passes and the label loop run this before each shaping. A text layout with no
        // policy attached stops the build just as an unresolved policy does.
        if (export_cancelled(hooks.cancel))
            return false;
        const ExportFontPolicy* policy = text.policy();
        return policy && !policy->unresolved();
    }

    // `loaded` is set only when the hook answers a size with both sides above zero. An answer of 0
    // × 20 counts as not loaded: the status is Remote or Missing with size 0 × 0, and `loaded`
    // stays empty.
    ImageStatus image_status(const BlockKind::Image& image, std::optional<std::string>& loaded) const {
        if (hooks.images) {
            const auto size = hooks.images(image.src, hooks.largest_image);
            if (size && size->width > 0 && size->height > 0) {
                loaded = image.src;
                return ImageStatus{ImageStatus::Kind::Ready, size->width, size->height};
            }
        }
        return ImageStatus{images::is_remote_image(image.src) ? ImageStatus::Kind::Remote : ImageStatus::Kind::Missing, 0, 0};
    }

    // Registers a laid-out piece: its break unit to the list, the rest into a unit. `holder` owns
    // the fields the layout addresses.
    Unit& add(CachedBlockLayout layout, UnitOrigin origin, const Block& holder) {
        // Null for a footnote, whose origin carries a target instead of a block kind.
        const BlockKind* kind = origin.kind();
        classic::break_units_of_blocks(breaks, items, holder.id, kind, std::move(layout));
        // The call above leaves the new piece last in `items`. This reference ends at the `clear`
        // below, so everything needed from the item is moved out before that.
        classic::PagedItem& item = items.back();
        Unit& unit = units.emplace_back();
        unit.layout = std::move(item.block);
        unit.decorations = std::move(item.decorations);
        if (item.heading)
            unit.heading_level = item.level;
        unit.origin = std::move(origin);
        unit.block = holder.id;
        items.clear();
        unit.texts.reserve(unit.layout.fields.size());
        // Every field pushes exactly one text, an empty one when the holder has no rich or plain
        // text for it, so `texts[i]` always belongs to `fields[i]`. The texts may borrow from the
        // document, which the layout therefore has to keep alive.
        for (const Field& field : unit.layout.fields) {
            const auto ref = holder.kind.field(field.sub);
            if (ref && ref->rich())
                unit.texts.push_back(TextSource::rich(*ref->rich()));
            else if (ref && ref->plain())
                unit.texts.push_back(TextSource::plain(*ref->plain()));
            else
                unit.texts.emplace_back();
        }
        return unit;
    }

    bool body_pass() {
        ShapeContext context;
        context.notes = &document.notes();
        for (const Block& block : document.blocks()) {
            if (!go_on())
                return false;
            // Definitions get their units in `footnote_pass`, in display order rather than where
            // they stand in the document.
            if (block.kind.is<BlockKind::FootnoteDefinition>())
                continue;
            // A fresh copy for each block, so one image's status does not carry over to the blocks
            // after it.
            ShapeContext here = context;
            std::optional<std::string> loaded;
            if (const auto* image = block.kind.as<BlockKind::Image>())
                here.image = image_status(*image, loaded);
            // The widths travel through a member of the shared text layout, not an argument. They
            // are set just before shaping a table and reset right after; otherwise the next table
            // without remembered widths would be shaped with these.
            if (auto pinned = widths.find(block.id); pinned != widths.end() && block.kind.is<BlockKind::Table>())
                text.column_widths = pinned->second;
            CachedBlockLayout layout = text.shape(block.kind, preset, nullptr, here, width, scale);
            text.column_widths.reset();
            Unit& unit = add(std::move(layout), UnitOrigin{UnitOrigin::Block{&block.kind}}, block);
            unit.image_source = std::move(loaded);
        }
        return true;
    }

    // False when cancelled or when a footnote's definition is not where the index says.
    bool footnote_pass() {
        const FootnoteIndex& notes = document.notes();
        const std::vector<FootnoteTarget>& order = notes.display_order();
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (!go_on())
                return false;
            const FootnoteTarget& target = order[i];
            const Block* block = document.block(target.block());
            // A nested target may sit in a block of another kind, so only a target that is not
            // nested must point at a definition block.
            if (!block || (!target.nested() && !block->kind.is<BlockKind::FootnoteDefinition>()))
                return false;
            const FootnoteDef* def = block->kind.note(target.nested());
            if (!def)
                return false;
            ShapeContext context;
            context.notes = &notes;
            // True for the first entry of the display order only.
            context.first_note = i == 0;
            CachedBlockLayout layout = text.shape_footnote(*def, target, preset, nullptr, context, width, scale);
            add(std::move(layout), UnitOrigin{UnitOrigin::Note{target}}, *block);
        }
        return true;
    }

    PageLabel page_label(std::size_t n, std::size_t count) {
        // Labels ignore the text scale.
        const LayoutMetrics kept = text.metrics;
        // The text layout is shared with the rest of the build, so its metrics are swapped for
        // default ones while the label is shaped and then put back. Page 3 of 12 reads "3 / 12".
        text.metrics = LayoutMetrics{};
        text::Layout shaped = text.shape_styled(fmt::format("{} / {}", n, count), PAGE_LABEL_STYLE, std::nullopt);
        text.metrics = kept;
        PageLabel label;
        // The sizes are read before `shaped` is moved from.
        label.width = shaped.width();
        label.height = shaped.height();
        label.layout = std::move(shaped);
        return label;
    }
};

}  // namespace

float export_text_scale(float scale) {
    // This comes before the clamp, which would let not-a-number through and turn infinity into 1.5
    // instead of 1.
    if (!std::isfinite(scale))
        return 1.f;
    // In double, so that hundredths round predictably: 0.5 gives 0.8, 2 gives 1.5, and 1.125
    // becomes 112.5, then 113, so 1.13.
    const double clamped = std::clamp(double(scale), 0.8, 1.5);
    return float(std::round(clamped * 100.0) / 100.0);
}

float export_content_width(const pagination::PageSetup& page) {
    return pagination::paper_dimensions(page.paper).width - page.margin_left - page.margin_right;
}

const std::vector<FontSubstitution>& ExportLayout::substitutions() const {
    // Gives the returned reference something lasting to refer to when there is no text layout or
    // policy.
    static const std::vector<FontSubstitution> none;
    const ExportFontPolicy* policy = text_ ? text_->policy() : nullptr;
    return policy ? policy->substitutions() : none;
}

std::optional<std::vector<float>> ExportLayout::table_column_widths(BlockId block) const {
    for (const Unit& unit : units_) {
        // A footnote unit carries the id of the block holding its definition, so it could match
        // `block` without being that block's own layout.
        if (unit.origin.note() || unit.block != block)
            continue;
        // One column needs two edges.
        if (!unit.layout.table || unit.layout.table->edges.size() < 2)
            return std::nullopt;
        return column_edges(column_widths_from_edges(unit.layout.table->edges));
    }
    return std::nullopt;
}

std::optional<ExportLayout> build_export_layout(std::shared_ptr<const Document> document, const SharedFonts& fonts,
                                                const pagination::PageSetup& page, const ExportStyle& style,
                                                const ExportColumnWidths& widths, const ExportHooks& hooks) {
    if (!document || export_cancelled(hooks.cancel))
        return std::nullopt;

    auto text = std::make_unique<TextLayout>(fonts);
    // An empty hook falls back to the PDF's test. The policy must be attached before the passes,
    // since `go_on` refuses a text layout without one.
    text->attach_policy(ExportFontPolicy(hooks.embeddable ? hooks.embeddable : ExportFontPolicy::Accepts(pdf_embeddable)));
    text->list_markers = style.list_markers;
    Build build(*document, widths, hooks, *text);
    build.preset = active_preset(*text, style.font);
    build.scale = export_text_scale(style.text_scale);
    build.width = export_content_width(page);
    // An upper bound, as definitions are counted here but skipped by the body pass: 10 blocks with
    // 2 definitions and 2 notes reserve 12 and fill 10.
    build.units.reserve(document->blocks().size() + document->notes().display_order().size());

    // Body units must come before footnote units, in `units` and `breaks` alike. The last check
    // catches a font failure in the final piece shaped, which no later step of the passes would
    // see.
    if (!build.body_pass() || !build.footnote_pass() || !build.go_on())
        return std::nullopt;

    ExportLayout out;
    // Pagination precedes the labels because each label states the total page count.
    out.pages_ = pagination::paginate_all(page, build.breaks);
    out.labels_.reserve(out.pages_.size());
    for (std::size_t n = 1; n <= out.pages_.size(); ++n) {
        if (!build.go_on())
            return std::nullopt;
        out.labels_.push_back(build.page_label(n, out.pages_.size()));
    }
    // Labels are shaped text too, so the last one needs a check after it.
    if (!build.go_on())
        return std::nullopt;

    // The layout is filled in before the targets are collected, because the collection works on
    // `out` itself.
    out.units_ = std::move(build.units);
    out.page_ = page;
    out.document_ = std::move(document);
    out.palette_ = style.palette;
    out.text_ = std::move(text);
    if (!collect_export_targets(out, hooks.cancel))
        return std::nullopt;
    return out;
}

std::optional<ExportLayout> build_plain_export_layout(std::shared_ptr<const Document> document,
                                                      const SharedFonts& fonts, const pagination::PageSetup& page,
                                                      FontChoice font, float text_scale,
                                                      const ExportColumnWidths& widths) {
    ExportStyle style;
    style.font = font;
    style.text_scale = text_scale;
    ExportHooks hooks;
    // Set explicitly, since an empty hook would select the PDF's test instead of accepting every
    // face.
    hooks.embeddable = [](const text::FontFace&, std::string_view) { return true; };
    return build_export_layout(std::move(document), fonts, page, style, widths, hooks);
}

}  // namespace morv
