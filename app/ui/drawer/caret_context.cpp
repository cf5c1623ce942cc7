/*
 * Sorts the block at the caret into one case of CaretContext, mostly by copying fields out of the
 * snapshot's caret kind. Charts are the exception: their facts come from parsing the block's
 * source in the document, and the caller keeps the last result in `summary` between calls.
 */
#include "app/ui/drawer/caret_context.hpp"

#include "app/ui/pill/block_styles.hpp"
#include "core/model/document.hpp"
#include "view/chart.hpp"

namespace morv::ui {
namespace {

using C = CaretContext;

C chart_context(const EditorSnapshot& snap, const Document& document, std::string_view info,
                std::optional<ChartSummary>& summary) {
    if (summary && summary->block == snap.focus_block && summary->revision == snap.revision)
        return {C::Chart{summary->points, summary->line}};
    std::string_view source;
    // If the block is gone or is no fenced embed, the source stays empty and the parser gets an
    // empty string.
    if (const Block* block = document.block(snap.focus_block))
        if (auto* embed = std::get_if<BlockKind::FencedEmbed>(&block->kind.value))
            source = embed->source;
    C::Chart out;
    if (const std::optional<Chart> chart = chart::parse(info, source)) {
        out.points = chart->data.size();
        out.line = chart->kind == ChartKind::Line;
    } else {
        // Without a parsed chart the point count stays absent and the info string alone decides
        // the type: "line" anywhere in it counts.
        out.line = info.find("line") != std::string_view::npos;
    }
    // A failed parse is stored too, so a broken chart isn't parsed again until the block or
    // revision changes.
    summary = ChartSummary{snap.focus_block, snap.revision, out.line, out.points};
    return {out};
}

}  // namespace

std::string image_file_name(std::string_view source) {
    // "a/b\c.png" gives "c.png"; a source ending in a separator gives an empty name.
    const std::size_t cut = source.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? source : source.substr(cut + 1));
}

CaretContext caret_context(const EditorSnapshot& snap, const Document& document, std::optional<ImageSize> image_size,
                           std::optional<ChartSummary>& summary) {
    // Tested first, so a plain-text document overrides whatever the caret kind says.
    if (snap.plain)
        return {C::PlainText{}};
    const CaretKind& kind = snap.caret_kind;
    const bool in_link = snap.link.has_value();
    if (auto* callout = kind.as<CaretKind::Callout>())
        return {C::Callout{in_link, callout->kind, snap.marks}};
    if (auto* code = kind.as<CaretKind::CodeBlock>())
        return {C::Code{code->lang}};
    if (auto* image = kind.as<CaretKind::Image>())
        return {C::Image{image_file_name(image->src), image_size}};
    if (auto* table = kind.as<CaretKind::Table>())
        return {C::Table{table->cols, table->rows, snap.marks, table->align, in_link}};
    if (auto* embed = kind.as<CaretKind::FencedEmbed>()) {
        if (chart::is_chart(embed->kind))
            return chart_context(snap, document, embed->kind, summary);
        return {C::Embed{embed->kind}};
    }
    if (kind.is<CaretKind::MathBlock>())
        return {C::Math{}};
    return {C::Text{block_style_row_of(kind), snap.marks, in_link}};
}

}  // namespace morv::ui
