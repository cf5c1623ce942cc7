/*
 * Builds the state of the math and source popovers from a block or an inline formula and puts it
 * in the active document's panels. The openers that can refuse make their checks before they touch
 * the chrome, so a false result leaves the open panels as they were. The document is only read
 * here.
 */
#include "app/ui/panels/popover_openers.hpp"

#include "core/markdown/write.hpp"

namespace morv::ui {

std::optional<SourcePopover> source_popover_for_block(const Document& document, BlockId id) {
    const Block* block = document.block(id);
    if (!block)
        return std::nullopt;
    if (const auto* image = block->kind.as<BlockKind::Image>())
        return source_popover_state(image_markdown(image->src, image->alt, image->title), SourceKind::Image,
                                    std::nullopt, id);
    if (const auto* container = block->kind.as<BlockKind::FootnoteContainer>())
        return source_popover_state(container->source, SourceKind::FootnoteContainer, std::string("Markdown"), id);
    // The embed's kind is handed on as it stands, except that "raw-markdown" becomes "Markdown".
    if (const auto* embed = block->kind.as<BlockKind::FencedEmbed>())
        return source_popover_state(embed->source, SourceKind::FencedEmbed,
                                    embed->kind == "raw-markdown" ? std::string("Markdown") : embed->kind, id);
    return std::nullopt;
}

bool open_math_block_editor(Chrome& chrome, const Document& document, BlockId id, Rect anchor) {
    if (document.plain())
        return false;
    const Block* block = document.block(id);
    const auto* math = block ? block->kind.as<BlockKind::MathBlock>() : nullptr;
    if (!math)
        return false;
    chrome.close_transients();
    chrome.panels().math_popover = math_popover_state(math->tex, MathHost{id}, true, anchor);
    chrome.bump();
    return true;
}

// Nothing is checked here: `at` and `tex` must describe the same formula, because
// math_popover_commit looks up `at` again and calls the edit stale when the TeX there differs from
// the opened one.
void open_inline_math_editor(Chrome& chrome, const TextPoint& at, std::string_view tex, bool display, Rect anchor) {
    chrome.close_transients();
    chrome.panels().math_popover = math_popover_state(tex, MathHost{at}, display, anchor);
    chrome.bump();
}

bool open_source_editor(Chrome& chrome, const Document& document, BlockId id) {
    if (document.plain())
        return false;
    std::optional<SourcePopover> sheet = source_popover_for_block(document, id);
    if (!sheet)
        return false;
    chrome.close_transients();
    if (chrome.panels().find_bar) {
        chrome.panels().find_bar.reset();
        chrome.bump();
    }
    chrome.panels().source_popover = std::move(*sheet);
    // A drag begun in an earlier sheet would otherwise go on in the new one's text.
    chrome.panels().text_drag = TextDrag::None;
    chrome.bump();
    return true;
}

}  // namespace morv::ui
