// The block items, their ranking, the filter's keys and choices, and the block menu's edits.
#include "app/ui/panels/slash_menu/slash_menu.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/ui/pill/block_styles.hpp"
#include "base/utf8.hpp"
#include "core/model/document.hpp"
#include "core/snapshot/snapshot.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv::ui {
namespace {

// Glyph bytes of the badges.
constexpr std::uint8_t GLYPH_TABLE = 4, GLYPH_CHART = 5, GLYPH_RULE = 6, GLYPH_BULLETS = 7, GLYPH_TASK = 8,
                       GLYPH_QUOTE = 9;

// An entry's place is its item number: filter.rows holds it, block_item_command switches on it,
// and TABLE_ITEM (12), IMAGE_ITEM (14) and FOOTNOTE_ITEM (16) name it, so moving or inserting an
// entry means changing those too. The order also decides between items of equal rank. Aliases must
// be lower case, because the query is lowered before matching and the aliases are compared as they
// stand.
constexpr std::array<BlockItem, BLOCK_ITEM_COUNT> ITEMS{{
    {"Heading 1", std::string_view("H1"), {"h1", "heading1"}},
    {"Heading 2", std::string_view("H2"), {"h2", "heading2"}},
    {"Heading 3", std::string_view("H3"), {"h3", "heading3"}},
    {"Heading 4", std::string_view("H4"), {"h4", "heading4"}},
    {"Heading 5", std::string_view("H5"), {"h5", "heading5"}},
    {"Heading 6", std::string_view("H6"), {"h6", "heading6"}},
    {"Bullet List", GLYPH_BULLETS, {"ul", "bullet", "list"}},
    {"Ordered List", std::string_view("1."), {"ol", "numbered", "list"}},
    {"Task List", GLYPH_TASK, {"todo", "check", "checkbox"}},
    {"Quote", GLYPH_QUOTE, {"quote", "bq", "blockquote"}},
    {"Callout (Note)", std::string_view("!"), {"note", "callout", "admonition"}},
    {"Code Block", std::string_view("</>"), {"code", "fence"}},
    {"Table", GLYPH_TABLE, {"tbl", "grid"}},
    {"Chart", GLYPH_CHART, {"graph", "plot"}},
    {"Image", Icon::Image, {"img", "photo", "picture"}},
    {"Divider", GLYPH_RULE, {"hr", "rule", "line"}},
    {"Footnote", Icon::Footnote, {"fn", "note"}},
    {"Display Math", Icon::Math, {"math", "equation", "formula", "latex", "$$"}},
    {"Inline Math", Icon::Math, {"inline-math", "math", "latex", "eq", "$"}},
}};

// Bytes outside A-Z pass through unchanged, so the bytes of multi-byte UTF-8 characters stay whole
// and the length stays the same.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

// An empty prefix matches any text; slash_item_rank relies on this to keep every item for an empty
// query.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(text[i]) != ascii_lower(prefix[i]))
            return false;
    return true;
}

bool contains_ci(std::string_view text, std::string_view word) {
    return ascii_lowered(text).find(ascii_lowered(word)) != std::string::npos;
}

// The views point into q, which must outlive them. A run of spaces yields no empty words: " task
// list" gives "task" and "list", and a text of spaces alone gives none.
std::vector<std::string_view> words_of(std::string_view q) {
    std::vector<std::string_view> words;
    std::size_t i = 0, start = 0;
    bool in_word = false;
    while (i < q.size()) {
        // Decoding whole characters lets white space outside ASCII separate words too.
        const utf8::Decoded d = utf8::decode(q, i);
        const bool space = unicode::is_white_space(d.cp);
        if (space && in_word)
            words.push_back(q.substr(start, i - start));
        if (!space && !in_word)
            start = i;
        in_word = !space;
        i += d.size;
    }
    // The last word has no space after it to close it in the loop.
    if (in_word)
        words.push_back(q.substr(start));
    return words;
}

// The block-kind rows' edit: (kind, extra) of SetBlockType.
std::optional<EditCommand::SetBlockType> kind_row(std::size_t row) { return block_style_edit(row); }

bool caret_has_row_kind(const CaretKind& k, std::size_t row) { return block_style_row_of(k) == row; }

// The response is "taken", so the key that closed the filter goes no further. The filter is
// destroyed here; callers must not touch a reference into the slot afterwards.
UiResponse close_filter(std::optional<BlockFilter>& slot, Redraw& redraw) {
    slot.reset();
    redraw.raise();
    return UiResponse::taken_with();
}

}  // namespace

// The last line has no break because the markdown of the block puts its own before the closing
// fence.
const std::string_view CHART_TEMPLATE =
    "type: bar\n"
    "title: \"Untitled chart\"\n"
    "data:\n"
    "  - { label: A, value: 3 }\n"
    "  - { label: B, value: 5 }\n"
    "  - { label: C, value: 2 }";

const std::array<BlockItem, BLOCK_ITEM_COUNT>& block_items() { return ITEMS; }

// The lowest rank wins: 0 for an alias equal to the query, 1 for a label or alias that begins with
// it, 2 when each word occurs somewhere in the label or an alias. For "list", Bullet List and
// Ordered List get 0 through their alias, while Task List only has the word in its label and gets
// 2.
std::optional<std::pair<std::uint8_t, std::size_t>> slash_item_rank(std::string_view q, std::size_t n,
                                                                    const BlockItem& item) {
    // Unused alias slots are empty and would equal an empty query, so they are skipped here and
    // below.
    for (std::string_view a : item.aliases)
        if (!a.empty() && a == q)
            return std::pair{std::uint8_t(0), n};
    // An empty query ends here for every item: all get rank 1 and so keep the table's order.
    if (starts_with_ci(item.label, q))
        return std::pair{std::uint8_t(1), n};
    for (std::string_view a : item.aliases)
        if (!a.empty() && a.starts_with(q))
            return std::pair{std::uint8_t(1), n};
    // The words may match in any order and in different places, but one word found nowhere drops
    // the item. A query of spaces alone has no words, so it keeps every item with rank 2.
    for (std::string_view w : words_of(q)) {
        bool found = contains_ci(item.label, w);
        for (std::string_view a : item.aliases)
            found = found || (!a.empty() && a.find(w) != std::string_view::npos);
        if (!found)
            return std::nullopt;
    }
    return std::pair{std::uint8_t(2), n};
}

// The query field does not filter by itself, so this must run after each change of its text.
// row_count repeats rows.size() for the list helpers and has to be set along with it.
void filter_block_rows(BlockFilter& filter) {
    const std::string q = ascii_lowered(filter.query.text());
    std::vector<std::pair<std::uint8_t, std::size_t>> kept;
    for (std::size_t i = 0; i < ITEMS.size(); ++i)
        if (auto r = slash_item_rank(q, i, ITEMS[i]))
            kept.push_back(*r);
    // Pairs compare by rank, then by item number. For "h" the headings and Divider (alias "hr")
    // come first with rank 1, then items 8, 13, 14, 17 and 18 with rank 2.
    std::stable_sort(kept.begin(), kept.end());
    filter.rows.clear();
    for (auto [rank, item] : kept)
        filter.rows.push_back(item);
    filter.row_count = filter.rows.size();
    // The old selection and scroll position counted rows of the previous list and could lie past
    // the end of the new one.
    filter.selected = 0;
    filter.first_visible = 0;
}

// Items 0-5 become heading levels 1-6, so item 2 gives level 3. Image and numbers past the table
// answer none, so a caller must rule them out before it dereferences the result.
std::optional<EditCommand> block_item_command(std::size_t item) {
    if (item <= 5)
        return EditCommand::SetBlockType::of(BlockType::Heading, std::uint8_t(item + 1));
    switch (item) {
    case 6: return EditCommand::SetBlockType::of(BlockType::BulletList);
    case 7: return EditCommand::SetBlockType::of(BlockType::OrderedList);
    case 8: return EditCommand::SetBlockType::of(BlockType::TaskList);
    case 9: return EditCommand::SetBlockType::of(BlockType::BlockQuote);
    case 10: return EditCommand::SetBlockType::of(BlockType::Callout, std::uint8_t(CalloutKind::Note));
    case 11: return EditCommand::SetBlockType::of(BlockType::CodeBlock);
    case 12: return EditCommand::InsertTable{3, 3};
    case 13: return EditCommand::InsertBlock{BlockKind::fenced("chart", std::string(CHART_TEMPLATE))};
    case 15: return EditCommand::InsertBlock{BlockKind::ThematicBreak{}};
    case 16: return EditCommand::InsertFootnote{};
    case 17: return EditCommand::InsertMathBlock{""};
    case 18: return EditCommand::InsertInlineMath{"", false};
    default: return std::nullopt;
    }
}

BlockFilter new_block_filter(const EditorSnapshot& snapshot) {
    BlockFilter filter;
    filter.block = snapshot.focus_block;
    filter_block_rows(filter);
    // Ten is only a starting value; layout_slash_menu replaces it with the number of rows that
    // fit.
    filter.visible_rows = 10;
    return filter;
}

// The row is a place in the filtered list, not an item number. Without an open filter the key
// still counts as taken, but nothing happens.
BlockFilterChoice commit_block_filter(std::optional<BlockFilter>& slot, Redraw& redraw,
                                      std::optional<std::size_t> explicit_row) {
    if (!slot)
        return {UiResponse::taken_with()};
    // The filter is moved out first because its rows and query are still needed after the slot is
    // emptied.
    BlockFilter filter = std::move(*slot);
    slot.reset();
    redraw.raise();
    const std::size_t row = explicit_row.value_or(filter.selected);
    // With the query "list" the rows are 6, 7, 8, so row 2 means item 8, Task List. When nothing
    // matches, selected is 0 and the list is empty, so control falls through to typing the text.
    if (row < filter.rows.size()) {
        const std::size_t item = filter.rows[row];
        // This must come before the general case: block_item_command has no edit for Image, and
        // that case dereferences its result.
        if (item == IMAGE_ITEM)
            return {UiResponse::taken_with({UiAction{UiAction::RunCommand{CommandKind::InsertImage}}})};
        // No edit is made yet; the flag asks the caller to open the picker, which settles the
        // table's size.
        if (item == TABLE_ITEM)
            return {UiResponse::taken_with(), true};
        return {UiResponse::taken_with({UiAction{UiAction::EditThenOpenMath{*block_item_command(item)}}})};
    }
    // The query does not contain the slash that opened the filter, so it is put back in front:
    // "xyz" is typed as "/xyz".
    if (!filter.query.text().empty())
        return {UiResponse::taken_with({UiAction{UiAction::EditThenOpenMath{EditCommand::InsertText{fmt::format("/{}", filter.query.text())}}}})};
    return {UiResponse::taken_with()};
}

UiResponse after_block_filter_edit(std::optional<BlockFilter>& slot, Redraw& redraw) {
    redraw.raise();
    if (slot)
        filter_block_rows(*slot);
    return UiResponse::taken_with();
}

// Both ends of the selection are compared, so a range that merely starts or ends in the empty
// paragraph does not open the filter.
bool slash_opens_block_filter(const ChromeKey& key, const EditorSnapshot& snapshot, const Selection& selection) {
    return key.name == KeyName::Text && key.text == "/" && !key.command && !snapshot.plain &&
           snapshot.in_empty_paragraph && selection.anchor.block == selection.focus.block &&
           selection.anchor.sub == selection.focus.sub && selection.anchor.offset == 0 && selection.focus.offset == 0;
}

// The slot must hold a filter. Keys that steer the menu are dealt with first, and the rest go to
// the query field. The reference points into the slot, so each path that closes the filter returns
// without using it again.
BlockFilterChoice block_filter_handle_key(std::optional<BlockFilter>& slot, Redraw& redraw, const ChromeKey& key) {
    BlockFilter& filter = *slot;
    switch (key.name) {
    case KeyName::Enter:
    case KeyName::Tab: return commit_block_filter(slot, redraw, std::nullopt);
    case KeyName::Escape: return close_filter(slot, redraw);
    case KeyName::Up:
    case KeyName::Down:
        // The step wraps round and scrolls along: Up from row 0 of 19 selects row 18, and with
        // five visible rows the first one becomes 14.
        list_step({filter.selected, filter.first_visible, filter.row_count, filter.visible_rows},
                  key.name == KeyName::Down);
        redraw.raise();
        return UiResponse::taken_with();
    case KeyName::Backspace:
        // Backspace closes the filter only once the query is empty; before that the field deletes
        // a character.
        if (filter.query.text().empty())
            return close_filter(slot, redraw);
        break;
    case KeyName::Text:
        // A space ends the attempt only when nothing matches. While rows remain it belongs to the
        // query, so "task list" can be typed.
        if (!key.command && key.text == " " && filter.rows.empty()) {
            // The text is built before closing, which destroys the query.
            std::string text = fmt::format("/{} ", filter.query.text());
            close_filter(slot, redraw);
            return UiResponse::taken_with({UiAction{UiAction::EditThenOpenMath{EditCommand::InsertText{std::move(text)}}}});
        }
        break;
    default: break;
    }
    switch (filter.query.handle_key(key)) {
    case FieldResult::Changed: return after_block_filter_edit(slot, redraw);
    // The text is the same, so the rows and the selection are kept and only the panel is drawn
    // again.
    case FieldResult::Unchanged:
        redraw.raise();
        return UiResponse::taken_with();
    case FieldResult::NotHandled: break;
    }
    // An unhandled key with Command is passed on so that shortcuts such as Command-S still work;
    // other keys stop here.
    return key.command ? UiResponse::none() : UiResponse::taken_with();
}

// CODE_LANGUAGES must have no more than the eleven entries that the array holds. Matching uses the
// listed name, not the shown label, so the language "text" selects no row although row 0 is
// labelled that way. An unknown language selects none either.
std::array<CodeLanguageRow, 11> code_language_rows(std::string_view language) {
    const std::string given = ascii_lowered(language.empty() ? std::string_view("Plain text") : language);
    std::array<CodeLanguageRow, 11> rows;
    for (std::size_t i = 0; i < CODE_LANGUAGES.size(); ++i) {
        rows[i].index = std::uint8_t(i);
        rows[i].selected = ascii_lowered(CODE_LANGUAGES[i]) == given;
        rows[i].enabled = true;
        rows[i].label = i == 0 ? std::string_view("text") : CODE_LANGUAGES[i];
    }
    return rows;
}

// In a level 2 heading, row 2 answers a paragraph and row 1 a level 1 heading.
std::optional<EditCommand> block_kind_choice(const EditorSnapshot& snapshot, std::size_t row) {
    if (snapshot.plain)
        return std::nullopt;
    std::optional<EditCommand::SetBlockType> target = kind_row(row);
    if (!target)
        return std::nullopt;
    if (caret_has_row_kind(snapshot.caret_kind, row))
        target = EditCommand::SetBlockType::of(BlockType::Paragraph);
    return EditCommand{*target};
}

// Row 0 stands for an empty language, so it clears "rust" but answers none for a block without a
// language. The comparison is exact, including case.
std::optional<EditCommand> code_language_choice(const EditorSnapshot& snapshot, std::size_t index) {
    const auto* code = snapshot.caret_kind.as<CaretKind::CodeBlock>();
    if (!code || index >= CODE_LANGUAGES.size())
        return std::nullopt;
    const std::string_view wanted = index == 0 ? std::string_view{} : CODE_LANGUAGES[index];
    if (code->lang == wanted)
        return std::nullopt;
    return EditCommand::SetCodeLanguage{std::string(wanted), snapshot.focus_block};
}

// Kinds past Caution, the highest accepted value, answer none. Unlike block_kind_choice, repeating
// the present kind changes nothing instead of making a paragraph.
std::optional<EditCommand> callout_kind_choice(const EditorSnapshot& snapshot, std::uint8_t kind) {
    if (kind > std::uint8_t(CalloutKind::Caution))
        return std::nullopt;
    if (auto* c = snapshot.caret_kind.as<CaretKind::Callout>(); c && std::uint8_t(c->kind) == kind)
        return std::nullopt;
    return EditCommand::SetBlockType::of(BlockType::Callout, kind);
}

// The snapshot tells that the caret is in a code block, but the text comes from the document, so
// the block is looked up and its kind checked again. The result is a copy that later edits do not
// touch.
std::optional<std::string> code_to_copy(const EditorSnapshot& snapshot, const Document& document) {
    if (!snapshot.caret_kind.is<CaretKind::CodeBlock>())
        return std::nullopt;
    const Block* block = document.block(snapshot.focus_block);
    if (!block)
        return std::nullopt;
    if (auto* code = block->kind.as<BlockKind::CodeBlock>())
        return code->code;
    return std::nullopt;
}

}  // namespace morv::ui
