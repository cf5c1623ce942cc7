// The palette's rows, matching and keys.
#include "app/ui/panels/palette/palette.hpp"

#include <algorithm>
#include <array>

#include "app/commands/labels.hpp"
#include "base/utf8.hpp"
#include "core/snapshot/snapshot.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv::ui {
namespace {

// Recent files are numbered after the last command row, so at equal rank a command is listed
// before a recent file.
constexpr std::size_t RECENT_POSITION = COMMAND_ROW_COUNT;  // 109 + i

// The lower-cased title, menu name and shortcut label of every row, made once.
struct RowTexts {
    // `shortcut` stays empty for a row without a key.
    std::string title, menu, shortcut;
};

// Built on the first call and kept for the life of the program. Entry i belongs to
// `COMMAND_TABLE[i]`, so the two must be indexed alike.
const std::array<RowTexts, COMMAND_ROW_COUNT>& row_texts() {
    static const std::array<RowTexts, COMMAND_ROW_COUNT> texts = [] {
        std::array<RowTexts, COMMAND_ROW_COUNT> out;
        for (std::size_t i = 0; i < COMMAND_ROW_COUNT; ++i) {
            const CommandSpec& spec = COMMAND_TABLE[i];
            out[i].title = palette_lower(spec.title);
            for (char c : menu_name(spec.menu))
                out[i].menu.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
            if (spec.has_key())
                out[i].shortcut = palette_lower(shortcut_label(spec));
        }
        return out;
    }();
    return texts;
}

// The query's words, split at Unicode white space.
std::vector<std::string_view> words_of(std::string_view q) {
    // The words are views into `q`, whose text must outlive them. Runs of white space and leading
    // or trailing space produce no empty words.
    std::vector<std::string_view> words;
    std::size_t i = 0, start = 0;
    bool in_word = false;
    while (i < q.size()) {
        const utf8::Decoded d = utf8::decode(q, i);
        const bool space = unicode::is_white_space(d.cp);
        if (space && in_word) {
            words.push_back(q.substr(start, i - start));
            in_word = false;
        } else if (!space && !in_word) {
            start = i;
            in_word = true;
        }
        i += d.size;
    }
    if (in_word)
        words.push_back(q.substr(start));
    return words;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// Counts code points, not bytes: "é" counts as one although it takes two bytes in UTF-8.
std::size_t scalar_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += utf8::decode(s, i).size)
        ++n;
    return n;
}

// Ranks a row against an already lowered query, lower being better: 0 for an empty query or an
// exact keyword, 1 for a keyword's beginning, 2 for the title's beginning, 3 when each word is
// found somewhere. No value means the row is left out.
std::optional<std::uint8_t> match_row(std::string_view q, bool multi, const CommandSpec& spec, const RowTexts& t) {
    if (q.empty())
        return 0;
    for (std::string_view k : spec.keywords)
        if (k == q)
            return 0;
    // A single letter skips this rank. If it only begins a keyword, the row drops to 3 through the
    // word test below, behind the titles that start with that letter.
    if (multi)
        for (std::string_view k : spec.keywords)
            if (k.starts_with(q))
                return 1;
    if (std::string_view(t.title).starts_with(q))
        return 2;
    // Words may match in different places, for example one in the title and another in the menu
    // name. A query of nothing but white space has no words, so no row is rejected here.
    for (std::string_view w : words_of(q)) {
        bool found = contains(t.title, w) || contains(t.menu, w) || (!t.shortcut.empty() && contains(t.shortcut, w));
        for (std::string_view k : spec.keywords)
            found = found || k.starts_with(w);
        if (!found)
            return std::nullopt;
    }
    return 3;
}

}  // namespace

std::string palette_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // ASCII letters are lowered directly. Other code points go through the Unicode full
        // mapping, which can append more than one code point, so the result may be longer than the
        // input.
        const utf8::Decoded d = utf8::decode(text, i);
        if (d.cp < 0x80)
            out.push_back(d.cp >= U'A' && d.cp <= U'Z' ? char(d.cp - U'A' + U'a') : char(d.cp));
        else
            unicode::append_full_lower(out, d.cp);
        i += d.size;
    }
    return out;
}

// The query is compared as given, so the caller must pass it through `palette_lower` first.
std::optional<std::uint8_t> match_command(std::string_view query, bool multi, const CommandSpec& row) {
    return match_row(query, multi, row, row_texts()[command_row_index(row)]);
}

// Never gives 0, so a command whose keyword equals the query stays ahead of the files. The two
// fixed phrases list all recent files at rank 1.
std::optional<std::uint8_t> match_recent(std::string_view query, std::string_view label) {
    if (query == "open recent" || query == "recent")
        return 1;
    const std::string lower = palette_lower(label);
    if (std::string_view(lower).starts_with(query))
        return 2;
    // The word "recent" is ignored as a filter: "recent notes" keeps the labels that contain
    // "notes", whether or not they contain "recent".
    for (std::string_view w : words_of(query))
        if (w != "recent" && !contains(lower, w))
            return std::nullopt;
    return 3;
}

std::vector<Command> palette_rows(std::string_view query, const CommandContext& context,
                                  std::span<const std::string> recent) {
    const std::string q = palette_lower(query);
    // Counted on the lowered text, the same string the rows are matched against.
    const bool multi = scalar_count(q) > 1;
    struct Entry {
        std::uint8_t rank;
        std::size_t position;
        Command command;
    };
    std::vector<Entry> kept;
    kept.reserve(COMMAND_ROW_COUNT);
    const auto& texts = row_texts();
    for (std::size_t p = 0; p < COMMAND_ROW_COUNT; ++p) {
        const CommandSpec& spec = COMMAND_TABLE[p];
        if (!spec.in_palette || !command_enabled(context, spec.command))
            continue;
        // Clearing is offered only when there is something to clear.
        if (spec.command.kind() == CommandKind::ClearRecentFiles && recent.empty())
            continue;
        if (auto rank = match_row(q, multi, spec, texts[p]))
            kept.push_back({*rank, p, spec.command});
    }
    if (!q.empty())
        for (std::size_t i = 0; i < recent.size(); ++i)
            if (auto rank = match_recent(q, recent[i]))
                kept.push_back({*rank, RECENT_POSITION + i, Command::open_recent(i)});
    // Rows are kept in table order; an empty query ranks them all alike and matches no recent
    // file, so only a query has anything to sort.
    if (!q.empty())
        std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
            // Rank decides first and position breaks ties: a recent file at rank 2 comes before a
            // command at rank 3, but after a command at rank 2.
            return a.rank != b.rank ? a.rank < b.rank : a.position < b.position;
        });
    std::vector<Command> rows;
    rows.reserve(kept.size());
    for (const Entry& e : kept)
        rows.push_back(e.command);
    return rows;
}

CommandContext palette_context(const EditorSnapshot& snap, const PaletteWindowFacts& facts) {
    CommandContext c;
    // A count of zero is raised to one, so the context always has at least one tab and one window.
    c.tab_count = std::max<std::uint64_t>(facts.tab_count, 1);
    c.window_count = std::max<std::uint64_t>(facts.window_count, 1);
    c.has_document = true;
    c.rich_text = !snap.plain;
    c.in_table = snap.caret_kind.is<CaretKind::Table>();
    c.can_undo = snap.can_undo;
    c.can_redo = snap.can_redo;
    c.has_selection = snap.has_selection;
    c.source_at_caret = snap.caret_kind.is<CaretKind::FencedEmbed>();
    c.math_at_caret = snap.caret_kind.is<CaretKind::MathBlock>();
    c.image_at_caret = snap.caret_kind.is<CaretKind::Image>();
    c.inline_insert = snap.single_rich_field;
    c.footnote_at_caret = snap.near_footnote;
    c.find_open = false;
    c.merge_allowed = facts.merge_allowed;
    return c;
}

// The labels must be in place before the refresh, because `OpenRecent` rows refer to them by
// index.
void build_command_rows(CommandPalette& palette, RecentLabels labels) {
    palette.recent_labels = std::move(labels);
    refresh_palette_rows(palette);
}

// Rebuilds the rows from the current query and goes back to the top, since the old selection and
// scroll position referred to the previous list. Without labels an empty list stands in.
void refresh_palette_rows(CommandPalette& palette) {
    static const std::vector<std::string> none;
    const std::vector<std::string>& recent = palette.recent_labels ? *palette.recent_labels : none;
    palette.rows = palette_rows(palette.query.text(), palette.context, recent);
    palette.row_count = palette.rows.size();
    palette.selected = 0;
    palette.first_visible = 0;
}

CommandPalette new_command_palette(const CommandContext& context, RecentLabels labels) {
    CommandPalette palette;
    palette.context = context;
    // Cleared whatever the caller's context says, and before the rows are built from it.
    palette.context.find_open = false;
    build_command_rows(palette, std::move(labels));
    return palette;
}

// Gives no command for a row past the end, or for a recent file whose index is no longer covered
// by the labels: with two labels, index 2 is refused.
std::optional<Command> palette_row_command(const CommandPalette& palette, std::size_t row) {
    if (row >= palette.rows.size())
        return std::nullopt;
    const Command c = palette.rows[row];
    if (c.kind() == CommandKind::OpenRecent &&
        (!palette.recent_labels || c.recent_index() >= palette.recent_labels->size()))
        return std::nullopt;
    return c;
}

UiResponse after_palette_edit(std::optional<CommandPalette>& slot, Redraw& redraw) {
    redraw.raise();
    if (slot)
        refresh_palette_rows(*slot);
    return UiResponse::taken_with();
}

UiResponse palette_press_row(std::optional<CommandPalette>& slot, Redraw& redraw, std::size_t row) {
    // Copied out before the reset destroys the palette and its rows. The slot must be filled on
    // entry. A row without a usable command still closes the palette, and the press counts as
    // taken.
    std::optional<Command> command = palette_row_command(*slot, row);
    slot.reset();
    redraw.raise();
    if (!command)
        return UiResponse::taken_with();
    return UiResponse::taken_with({UiAction{UiAction::RunCommand{*command}}});
}

UiResponse palette_handle_key(std::optional<CommandPalette>& slot, Redraw& redraw, const ChromeKey& key) {
    // The slot must hold a palette. This reference dangles once the slot is reset, so the paths
    // that close the palette return at once; Enter passes the selected row by value for the same
    // reason.
    CommandPalette& palette = *slot;
    switch (key.name) {
    case KeyName::Up:
    case KeyName::Down:
        list_step({palette.selected, palette.first_visible, palette.row_count, palette.visible_rows},
                  key.name == KeyName::Down);
        redraw.raise();
        return UiResponse::taken_with();
    case KeyName::Enter:
        return palette_press_row(slot, redraw, palette.selected);
    case KeyName::Escape:
        slot.reset();
        redraw.raise();
        return UiResponse::taken_with();
    default: break;
    }
    // The remaining keys go to the query field, and only a changed text rebuilds the rows. Moving
    // the caret just asks for a redraw and keeps the selected row.
    switch (palette.query.handle_key(key)) {
    case FieldResult::Changed: return after_palette_edit(slot, redraw);
    case FieldResult::Unchanged:
        redraw.raise();
        return UiResponse::taken_with();
    case FieldResult::NotHandled: break;
    }
    // A command shortcut the field doesn't use is passed on, while other unused keys are swallowed
    // so that they don't reach what lies behind the palette.
    return key.command ? UiResponse::none() : UiResponse::taken_with();
}

PaletteGeometry palette_geometry(float width, float height) {
    PaletteGeometry g;
    g.top = std::round(std::min(0.16f * height, 123.0f));
    // Counts the whole 34 high rows that fit, from 1 to 10. A height of 400 puts the top at 64 and
    // leaves 237, which is 6 rows; 700 would fit 14 and is cut to 10. Too little room, even a
    // negative amount, still gives 1.
    const float rows = std::floor((height - g.top - 12 - 87) / 34);
    g.visible = rows >= 10 ? 10 : rows >= 1 ? std::size_t(rows) : 1;
    g.width = std::clamp(width - 24, 176.0f, 480.0f);
    g.x = std::round((width - g.width) * 0.5f);
    return g;
}

void apply_palette_visible_rows(CommandPalette& palette, std::size_t visible) {
    if (visible == palette.visible_rows)
        return;
    palette.visible_rows = visible;
    // Uses the new count, so a shrinking window keeps the selection in sight: with row 7 selected,
    // `first_visible` 0 and 4 rows left, the list moves to start at 4.
    list_keep_visible({palette.selected, palette.first_visible, palette.row_count, visible});
}

}  // namespace morv::ui
