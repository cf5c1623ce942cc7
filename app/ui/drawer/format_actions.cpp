/*
 * Turns a press on one of the Format tab's controls into the editor actions it asks for.
 * format_actions visits the action variant and hands each alternative it knows to a helper, which
 * checks the caret block and builds at most one edit or copy. Helpers that need only the block's
 * kind read the snapshot, while those that need its text look the focus block up in the document.
 * An empty list means the press was handled but changes nothing; no list at all means the action
 * belongs to someone else.
 */
#include "app/ui/drawer/format_actions.hpp"

#include "app/ui/drawer/format_tab.hpp"
#include "app/ui/pill/block_styles.hpp"
#include "base/overloaded.hpp"
#include "core/model/document.hpp"
#include "view/chart.hpp"

namespace morv::ui {
namespace {

namespace A = drawer_action;
using Actions = std::vector<UiAction>;

Actions edit(EditCommand command) { return {UiAction{UiAction::Edit{std::move(command)}}}; }

Actions block_style(const EditorSnapshot& snap, std::uint64_t row) {
    if (snap.plain || row >= BLOCK_STYLE_COUNT)
        return {};
    // A second press on the block's own style turns it back into a paragraph; a callout stays
    // as it is, whatever its kind.
    const bool same = block_style_row_of(snap.caret_kind) == row;
    if (same && row == STYLE_CALLOUT)
        return {};
    // With the caret in a level 2 heading, row 2 matches and becomes STYLE_PARAGRAPH, while row 3
    // makes a level 3 heading. The result is dereferenced unchecked, so every row below
    // BLOCK_STYLE_COUNT must have an edit.
    return edit(*block_style_edit(same ? STYLE_PARAGRAPH : std::size_t(row)));
}

Actions code_language(const EditorSnapshot& snap, std::uint64_t index) {
    const auto* code = snap.caret_kind.as<CaretKind::CodeBlock>();
    // The extra chip that code_language_chips adds for an unlisted language carries the index
    // CODE_LANGUAGES.size(), which is refused here.
    if (index >= CODE_LANGUAGES.size() || !code)
        return {};
    // Entry 0 stands for no language and is stored as an empty string, not as its label.
    const std::string language = index == 0 ? std::string() : std::string(CODE_LANGUAGES[index]);
    // This comparison is exact while the chips compare without case, so pressing the selected chip
    // still rewrites a tag that differs from the list in case.
    if (language == code->lang)
        return {};
    return edit(EditCommand::SetCodeLanguage{language, snap.focus_block});
}

Actions copy_code(const Document& document, const EditorSnapshot& snap) {
    const Block* block = document.block(snap.focus_block);
    const auto* code = block ? std::get_if<BlockKind::CodeBlock>(&block->kind.value) : nullptr;
    // Covers both a focus block the document no longer finds and a block that is not code.
    if (!code)
        return {};
    return {UiAction{UiAction::CopyText{code->code}}};
}

Actions chart_type(const Document& document, const EditorSnapshot& snap, std::uint8_t type) {
    const Block* block = document.block(snap.focus_block);
    const auto* embed = block ? std::get_if<BlockKind::FencedEmbed>(&block->kind.value) : nullptr;
    if (!embed || !chart::is_chart(embed->kind) || type > 1)
        return {};
    const bool line = type == 1;
    // Any parsed kind other than Line counts as bar, so type 0 on such a chart does nothing.
    // Source that does not parse goes on to the rewrite, where the text comparison decides whether
    // there is an edit.
    if (const std::optional<Chart> parsed = chart::parse(embed->kind, embed->source))
        if ((parsed->kind == ChartKind::Line) == line)
            return {};
    std::string source = chart::with_type(embed->source, line);
    if (source == embed->source)
        return {};
    return edit(EditCommand::SetContainerSource{std::move(source), snap.focus_block});
}

Actions callout_kind(const EditorSnapshot& snap, CalloutKind kind) {
    if (snap.plain)
        return {};
    if (const auto* callout = snap.caret_kind.as<CaretKind::Callout>(); callout && callout->kind == kind)
        return {};
    return edit(EditCommand::SetBlockType::of(BlockType::Callout, std::uint8_t(kind)));
}

}  // namespace

std::optional<std::vector<UiAction>> format_actions(const DrawerAction& action, const Document& document,
                                                    const EditorSnapshot& snap) {
    // The named lambdas win over the generic one, which catches the remaining alternatives. Each
    // spells out its return type because std::visit needs them all alike, and so a helper's empty
    // list stays distinct from nullopt.
    return std::visit(Overloaded{
                          [&](const A::SetBlockStyle& a) -> std::optional<Actions> { return block_style(snap, a.row); },
                          [&](const A::SetCodeLanguage& a) -> std::optional<Actions> {
                              return code_language(snap, a.index);
                          },
                          [&](const A::CopyCode&) -> std::optional<Actions> { return copy_code(document, snap); },
                          [&](const A::SetChartType& a) -> std::optional<Actions> {
                              return chart_type(document, snap, a.type);
                          },
                          [&](const A::SetCalloutKind& a) -> std::optional<Actions> {
                              return callout_kind(snap, a.kind);
                          },
                          [](const auto&) -> std::optional<Actions> { return std::nullopt; },
                      },
                      action);
}

}  // namespace morv::ui
