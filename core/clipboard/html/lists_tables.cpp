// Structures that span many elements: HTML lists with task checkboxes, the list paragraphs of
// word-processor HTML, and tables with their caps.
#include <algorithm>
#include <limits>

#include "core/clipboard/html/builder.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv::clipboard {
namespace {

// An unsigned decimal number after trimming, with an optional leading "+"; none for anything
// else. Saturates at `max` + 1 so that a caller's cap still applies to an overlong number, or
// gives none on overflow when `refuse_overflow`.
std::optional<std::uint64_t> read_unsigned(std::string_view text, std::uint64_t max, bool refuse_overflow) {
    text = unicode::trim_white_space(text);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // With a `max` of 1000000, "99999999" gives 1000001. The loop still reads on after
        // saturating, so "99999999x" gives none.
        if (value > max) {
            if (refuse_overflow)
                return std::nullopt;
            value = max + 1;
        }
    }
    return value;
}

std::optional<std::uint64_t> read_count(const std::string* text) {
    if (!text)
        return std::nullopt;
    return read_unsigned(*text, 1'000'000, false);
}

ColumnAlign alignment_word(std::string_view word) {
    if (word == "left" || word == "start")
        return ColumnAlign::Left;
    if (word == "center")
        return ColumnAlign::Center;
    if (word == "right" || word == "end")
        return ColumnAlign::Right;
    return ColumnAlign::None;
}

// `lower` has to be lower case already; only `a` is folded.
bool equals_ascii_nocase(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
        if (c != lower[i])
            return false;
    }
    return true;
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A word-processor marker such as "1.", "iv)" or "a." numbers its list; a bullet does not.
bool is_number_marker(std::string_view marker) {
    marker = unicode::trim_white_space(marker);
    // The four bytes include the closing character: "100." numbers a list.
    if (marker.empty() || marker.size() > 4 || (marker.back() != '.' && marker.back() != ')'))
        return false;
    return std::all_of(marker.begin(), marker.end() - 1, is_ascii_alnum);
}

// The cap comes before the narrowing; a depth of 256 cast first would wrap to 0.
std::uint8_t capped_depth(std::uint64_t depth) {
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(depth, MAX_LIST_DEPTH));
}

}  // namespace

// ---- lists

void HtmlBuilder::start_list(const StartTag& tag) {
    flush_paragraph();
    // Only an outermost list with no items pending sets kind and start; a nested list takes over
    // those of the outer one.
    if (list_depth_ == 0 && items_.empty()) {
        ordered_ = tag.name == "ol";
        list_start_ = 1;
        // A start that is unreadable or above the 32-bit range leaves 1 in place, while one that
        // is readable but large is cut to MAX_LIST_START.
        if (const std::string* start = tag.attr("start"))
            if (std::optional<std::uint64_t> n = read_unsigned(*start, std::numeric_limits<std::uint32_t>::max(), true))
                list_start_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(*n, MAX_LIST_START));
    }
    ++list_depth_;
}

void HtmlBuilder::start_list_item(const StartTag& tag) {
    flush_paragraph();
    // Depths count from 0 but aria-level from 1: an item in the second nested list gets depth 1,
    // and an aria-level of "3" overrides that with 2.
    std::uint64_t depth = list_depth_ == 0 ? 0 : list_depth_ - 1;
    if (std::optional<std::uint64_t> level = read_count(tag.attr("aria-level")))
        depth = *level == 0 ? 0 : *level - 1;
    // An item outside any list starts a bullet list of its own.
    if (list_depth_ == 0 && items_.empty()) {
        ordered_ = false;
        list_start_ = 1;
    }
    // A pending quote precedes this item, so it is written out before the list begins to collect.
    append_quote();
    items_.push_back(PendingItem{RichText{}, capped_depth(depth), Task::None});
    ++item_depth_;
}

void HtmlBuilder::end_list() {
    flush_paragraph();
    std::size_t was = list_depth_;
    if (list_depth_ > 0)
        --list_depth_;
    // A list nested in an open item of another list does not end the outer list.
    if (was <= 1 && item_depth_ == 0)
        flush_list();
}

void HtmlBuilder::checkbox(const StartTag& tag) {
    const std::string* type = tag.attr("type");
    if (!type || !equals_ascii_nocase(*type, "checkbox") || item_depth_ == 0 || items_.empty())
        return;
    // The presence of "checked" decides, whatever its value. With several checkboxes in one item
    // the last one counts.
    items_.back().task = tag.attr("checked") ? Task::Checked : Task::Unchecked;
}

// Needs a non-empty `items_`, which flush_paragraph checks. Further paragraphs of an item follow
// on a new line of its text.
void HtmlBuilder::add_to_item(RichText text) {
    PendingItem& item = items_.back();
    if (!item.text.empty())
        append_runs(item.text, RichText::plain("\n"));
    append_runs(item.text, text);
}

void HtmlBuilder::announce_word_list(bool is_block, const StyleDeclarations& style) {
    // Dropped first, so that an announcement whose paragraph stayed empty does not reach a later
    // one.
    word_list_next_.reset();
    if (!is_block || table_ || item_depth_ > 0)
        return;
    std::optional<std::string_view> declaration = style.last("mso-list");
    if (!declaration)
        return;
    std::vector<std::string_view> words = split_white_space(*declaration);
    if (words.empty())
        return;
    // For "l0 level2 lfo1" the identity is "l0" and the level becomes 1, counted from 0. Without a
    // level word nothing is announced.
    for (std::string_view word : words) {
        if (!word.starts_with("level"))
            continue;
        std::string_view number = word.substr(5);
        if (number.starts_with('+'))
            number.remove_prefix(1);
        if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return;
        // `number` holds one or more digits and overflow saturates here, so `level` has a value
        // and may be dereferenced.
        std::optional<std::uint64_t> level = read_unsigned(number, 1'000'000, false);
        word_list_next_ = std::string(words[0]);
        word_level_ = static_cast<std::size_t>(*level == 0 ? 0 : *level - 1);
        return;
    }
}

void HtmlBuilder::add_word_list_item(std::string identity, RichText text, std::string marker) {
    if (!word_list_ || *word_list_ != identity) {
        flush_list();
        // Assigned after the flush, because flush_list clears `word_list_`.
        word_list_ = std::move(identity);
    }
    // The first item's marker decides for the whole list; later markers are not looked at.
    if (items_.empty()) {
        ordered_ = is_number_marker(marker);
        list_start_ = 1;
    }
    items_.push_back(PendingItem{std::move(text), capped_depth(word_level_), Task::None});
}

void HtmlBuilder::flush_list() {
    if (items_.empty())
        return;
    word_list_.reset();
    append_quote();
    // One checkbox turns the whole list into a task list: items without one become unchecked
    // tasks, and the numbering is dropped.
    bool tasks = std::any_of(items_.begin(), items_.end(), [](const PendingItem& i) { return i.task != Task::None; });
    if (tasks) {
        BlockKind::TaskList list;
        for (PendingItem& item : items_)
            list.items.push_back(TaskItem{item.depth, item.task == Task::Checked, std::move(item.text)});
        blocks_.push_back(std::move(list));
    } else {
        std::vector<ListItem> list;
        for (PendingItem& item : items_)
            list.push_back(ListItem{item.depth, std::move(item.text)});
        if (ordered_)
            blocks_.push_back(BlockKind::OrderedList{list_start_, std::move(list)});
        else
            blocks_.push_back(BlockKind::BulletList{std::move(list)});
    }
    // The items' texts were moved out above. Emptying the vector also makes a second flush do
    // nothing.
    items_.clear();
}

// ---- tables

void PendingTable::start_row() {
    // No row is stored yet; the first cell does that, so a row without cells leaves no trace.
    cell_ = CellState::None;
    row_open_ = false;
    row_dropped_ = false;
}

void PendingTable::start_cell(std::size_t span, ColumnAlign align) {
    if (!row_open_ && !row_dropped_) {
        // The row's first cell decides whether build_table would take the row.
        std::size_t rows = rows_.size();
        // At a widest row of 256 columns, the 39th row still fits (39 * 256 = 9984) and the 40th
        // does not (10240). `widest_` does not shrink, so once a row is refused, `closed_` refuses
        // the rest too.
        if (closed_ || rows >= MAX_TABLE_CELLS || (rows + 1) * std::max<std::size_t>(widest_, 1) > MAX_TABLE_CELLS) {
            closed_ = true;
            row_dropped_ = true;
        } else {
            rows_.emplace_back();
            row_open_ = true;
            row_columns_ = 0;
        }
    }
    if (row_dropped_ || row_columns_ >= MAX_TABLE_COLUMNS) {
        cell_ = CellState::Dropped;
        return;
    }
    // A span that crosses the column cap is cut: at 250 columns, a span of 64 covers 6.
    std::size_t covered = std::min(span, MAX_TABLE_COLUMNS - row_columns_);
    rows_.back().push_back(Cell{RichText{}, covered, align});
    row_columns_ += covered;
    widest_ = std::max(widest_, row_columns_);
    cell_ = CellState::Open;
}

// The pointer is good until the next cell is added, which may move the cells in memory. A dropped
// cell gives null.
Cell* PendingTable::open_cell() {
    if (cell_ != CellState::Open)
        return nullptr;
    return &rows_.back().back();
}

void HtmlBuilder::start_table() {
    flush_paragraph();
    if (table_) {
        // Nested tables are only counted. Their rows and cells are ignored, so their text goes
        // into the outer cell that is open.
        ++nested_tables_;
        return;
    }
    flush_list();
    append_quote();
    table_.emplace();
}

void HtmlBuilder::start_row() {
    // Must run before the row starts: start_row closes the open cell, and the collected text still
    // belongs to it.
    flush_paragraph();
    if (nested_tables_ == 0 && table_)
        table_->start_row();
}

void HtmlBuilder::start_cell(const StartTag& tag, const StyleDeclarations& style) {
    flush_paragraph();
    if (nested_tables_ > 0 || !table_)
        return;
    ColumnAlign align = ColumnAlign::None;
    // The attribute wins over the style even if its word is unknown; the result is then None.
    if (const std::string* attr = tag.attr("align")) {
        std::string lower(*attr);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + ('a' - 'A'));
        align = alignment_word(lower);
    } else if (std::optional<std::string_view> text_align = style.last("text-align")) {
        align = alignment_word(*text_align);
    }
    // A missing or unreadable colspan counts as 1, "0" is raised to 1, and "1000" is cut to
    // MAX_COLUMN_SPAN.
    std::size_t span = 1;
    if (std::optional<std::uint64_t> n = read_count(tag.attr("colspan")))
        span = static_cast<std::size_t>(std::clamp<std::uint64_t>(*n, 1, MAX_COLUMN_SPAN));
    table_->start_cell(span, align);
}

void HtmlBuilder::add_to_cell(RichText text) {
    Cell* cell = table_->open_cell();
    if (!cell)
        return;  // outside every cell's reach: a dropped cell takes its text with it
    if (!cell->text.empty())
        append_runs(cell->text, RichText::plain(" "));
    append_runs(cell->text, RichText::flatten_breaks(std::move(text)));
}

void HtmlBuilder::end_cell() {
    flush_paragraph();
    if (nested_tables_ == 0 && table_)
        table_->end_cell();
}

void HtmlBuilder::end_table() {
    // Puts the last text into its cell before the rows are taken, which matters when the cell was
    // not closed.
    flush_paragraph();
    if (nested_tables_ > 0) {
        --nested_tables_;
        return;
    }
    if (!table_)
        return;
    std::optional<BlockKind> table = build_table(table_->take_rows());
    table_.reset();
    if (table)
        push_block(std::move(*table));
}

// Turns the collected rows into a table block: the first non-empty row becomes the header and sets
// the alignments. Gives none when no row has a cell.
std::optional<BlockKind> build_table(std::vector<std::vector<Cell>> rows) {
    TableData data;
    std::vector<std::vector<RichText>> taken;
    std::size_t widest = 0;
    for (std::vector<Cell>& row : rows) {
        if (row.empty())
            continue;
        // The same test as in PendingTable::start_cell, measured against the rows taken so far.
        if (taken.size() >= MAX_TABLE_CELLS || (taken.size() + 1) * std::max<std::size_t>(widest, 1) > MAX_TABLE_CELLS)
            break;
        const bool first = taken.empty();
        std::vector<RichText> cells;
        std::size_t columns = 0;
        for (Cell& cell : row) {
            if (columns >= MAX_TABLE_COLUMNS)
                break;
            std::size_t covered = std::min(cell.span, MAX_TABLE_COLUMNS - columns);
            if (covered == 0)
                break;
            cells.push_back(std::move(cell.text));
            // A spanning cell keeps its text in the first column and is followed by empty cells: a
            // span of 3 adds 2.
            cells.resize(cells.size() + covered - 1);
            if (first) {
                data.alignments.push_back(cell.align);
                data.alignments.resize(data.alignments.size() + covered - 1, ColumnAlign::None);
            }
            columns += covered;
        }
        widest = std::max(widest, columns);
        taken.push_back(std::move(cells));
    }
    if (taken.empty())
        return std::nullopt;
    // A late wide row can push the table over the cap after many narrow ones were taken: 5000 rows
    // of one column and then one of 256 give a `keep` of 39, so the first 39 rows stay.
    std::size_t keep = MAX_TABLE_CELLS / std::max<std::size_t>(widest, 1);
    if (taken.size() >= keep)
        taken.resize(std::max<std::size_t>(keep, 1));
    data.header = std::move(taken.front());
    data.rows.assign(std::make_move_iterator(taken.begin() + 1), std::make_move_iterator(taken.end()));
    return BlockKind::Table{TableData::rectangularize(std::move(data))};
}

}  // namespace morv::clipboard
