// The state of one run of parse_html and its operations: the element walk (walk.cpp), inline
// formatting and text (inline.cpp), lists, word-processor list paragraphs and tables
// (lists_tables.cpp). Internal to the HTML reader; tests reach build_table through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clipboard/html/html.hpp"
#include "core/model/block_kind.hpp"

namespace morv::clipboard {

// The declarations of a "style" attribute: (property, value), trimmed and ASCII-lower-cased.
class StyleDeclarations {
public:
    StyleDeclarations() = default;
    explicit StyleDeclarations(std::string_view style);

    // The value of the property's last declaration.
    std::optional<std::string_view> last(std::string_view property) const;

private:
    std::vector<std::pair<std::string, std::string>> declarations_;
};

// The code language of a "class" value: the rest of its first "language-" or "lang-" word,
// reduced to ASCII letters, digits and "#+-._", at most 32 characters.
std::string language_from_class(std::string_view value);

// The words of a text between runs of (Unicode) white space.
std::vector<std::string_view> split_white_space(std::string_view text);

enum class ElementKind : std::uint8_t {
    Inline, Block, Skipped, List, ListItem, Quote, Preformatted, Heading, Table, Row, Cell
};

enum class Switch : std::uint8_t { Inherit, On, Off };

// What an element does to the link of its content.
struct LinkRule {
    enum class Mode : std::uint8_t { Inherit, None, Target };
    Mode mode = Mode::Inherit;
    std::string target;
};

struct Open {
    std::string name;
    LinkRule link;
    bool strike = false;
    bool code = false;
    Switch bold = Switch::Inherit;
    Switch italic = Switch::Inherit;
    ElementKind kind = ElementKind::Inline;
    std::uint8_t level = 0;  // headings
};

enum class Task : std::uint8_t { None, Unchecked, Checked };

struct PendingItem {
    RichText text;
    std::uint8_t depth = 0;
    Task task = Task::None;
};

struct Cell {
    RichText text;
    std::size_t span = 1;  // 1 to MAX_COLUMN_SPAN
    ColumnAlign align = ColumnAlign::None;
};

// A table being collected. The caps of build_table are enforced here already, so that a hostile
// table never holds more than about MAX_TABLE_CELLS cells: a row that build_table would drop is
// never stored (nor any row after it), and a cell beyond the 256th column is dropped with its
// text. What build_table makes of the stored rows equals what it would make of all of them.
class PendingTable {
public:
    enum class CellState : std::uint8_t { None, Open, Dropped };

    // "tr": the next cell begins a new row.
    void start_row();
    // "td"/"th": a new cell at the end of the current row, or dropped past the caps.
    void start_cell(std::size_t span, ColumnAlign align);
    void end_cell() { cell_ = CellState::None; }
    bool in_cell() const { return cell_ != CellState::None; }
    // The cell that takes content, or none (outside cells, or a dropped cell).
    Cell* open_cell();

    std::vector<std::vector<Cell>> take_rows() { return std::move(rows_); }

private:
    std::vector<std::vector<Cell>> rows_;
    bool row_open_ = false;  // the last stored row takes cells
    bool row_dropped_ = false;
    bool closed_ = false;    // no further row is taken
    std::size_t widest_ = 0;
    std::size_t row_columns_ = 0;
    CellState cell_ = CellState::None;
};

// The Table block of collected rows, or none without cells. The caps: at most 256 columns,
// spans of 64 and 10,000 cells (rows times the widest row).
std::optional<BlockKind> build_table(std::vector<std::vector<Cell>> rows);

class HtmlBuilder {
public:
    void start_tag(const StartTag& tag);
    void end_tag(const EndTag& tag);
    void text(std::string_view raw);
    void conditional(std::string_view marker);
    std::vector<BlockKind> finish();

private:
    std::vector<BlockKind> blocks_;
    std::vector<InlineRun> runs_;
    std::vector<Open> open_;
    std::vector<PendingItem> items_;
    std::vector<RichText> quote_paragraphs_;
    std::string code_language_;
    std::string list_marker_;
    std::optional<PendingTable> table_;
    std::optional<std::string> word_list_;
    std::optional<std::string> word_list_next_;
    std::size_t word_level_ = 0;
    std::size_t skip_depth_ = 0;
    std::size_t list_depth_ = 0;
    std::size_t item_depth_ = 0;
    std::size_t quote_depth_ = 0;
    std::size_t pre_depth_ = 0;
    std::size_t nested_tables_ = 0;
    std::uint32_t list_start_ = 1;
    bool ordered_ = false;
    bool last_was_space_ = false;
    bool in_list_marker_ = false;
    std::string decode_buffer_;

    // walk.cpp
    void start_element(const StartTag& tag, const StyleDeclarations& style);
    bool implicit_close(std::string_view name);
    void void_element(const StartTag& tag);
    void apply_style(Open& element, const StyleDeclarations& style) const;
    void kind_action(Open& element, const StartTag& tag, const StyleDeclarations& style);
    void close_to(std::size_t length);
    void close_element(ElementKind kind);
    void line_break();
    void rule();
    void emit_code_block();
    bool in_open_cell() const { return table_ && table_->in_cell(); }

    // inline.cpp
    struct Style {
        MarkSet marks;
        std::optional<std::string> link;
    };
    Style current_style() const;
    void push_text(std::string text);
    RichText take_rich_text();
    void collapse_text(std::string_view text);
    void preformatted_text(std::string_view text);
    bool footnote_reference(const StartTag& tag);
    void flush_paragraph();
    void push_block(BlockKind block);
    void append_quote();

    // lists_tables.cpp
    void start_list(const StartTag& tag);
    void start_list_item(const StartTag& tag);
    void end_list();
    void checkbox(const StartTag& tag);
    void add_to_item(RichText text);
    void announce_word_list(bool is_block, const StyleDeclarations& style);
    void add_word_list_item(std::string identity, RichText text, std::string marker);
    void flush_list();
    void start_table();
    void start_row();
    void start_cell(const StartTag& tag, const StyleDeclarations& style);
    void end_cell();
    void end_table();
    void add_to_cell(RichText text);
};

// RichText append at the end, merging the seam the normalising way, in time linear in `tail`.
void append_runs(RichText& text, const RichText& tail);

}  // namespace morv::clipboard
