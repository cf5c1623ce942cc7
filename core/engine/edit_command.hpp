// The edit commands: the one vocabulary in which the shell, the menus, the clipboard and the
// spelling menu ask the engine for a change. EditorEngine::dispatch consumes one at a time. The
// variant order is fixed (the index names the command in traces and tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/block_id.hpp"
#include "core/model/block_kind.hpp"
#include "core/selection/selection.hpp"

namespace morv {

// How far one caret step goes. Values 3 and above all mean DocumentEdge.
enum class MoveUnit : std::uint8_t { Grapheme = 0, Word = 1, FieldEdge = 2, DocumentEdge = 3 };

// A byte of MoveSelection read as a unit.
inline MoveUnit move_unit_of(std::uint8_t value) {
    return value >= 3 ? MoveUnit::DocumentEdge : static_cast<MoveUnit>(value);
}

// The kinds a block can be turned into, in the order of their bytes.
enum class BlockType : std::uint8_t { Paragraph, Heading, BulletList, OrderedList, TaskList, BlockQuote, Callout, CodeBlock };

struct EditCommand {
    struct InsertText { std::string text; };
    struct SplitBlock {};
    struct InsertLineBreak {};
    struct DeleteBackward {};
    struct DeleteForward {};
    struct InsertPlainText { std::string text; };
    struct InsertPair { char32_t open = 0; char32_t close = 0; };
    struct Paste { std::vector<BlockKind> fragment; };
    struct DeleteSelection {};
    struct MoveSelection { bool forward = true; bool extend = false; MoveUnit unit = MoveUnit::Grapheme; };
    struct SetSelection { Selection selection; };
    struct SelectAll {};
    struct SetMarkedText { std::optional<std::pair<std::size_t, std::size_t>> selected; std::string text; };
    struct UnmarkText {};
    struct CommitText { std::string text; };
    // mark: 0 bold, 1 italic, 2 code, 3 strikethrough.
    struct ToggleMark { std::uint8_t mark = 0; };
    struct SetLink { std::optional<std::string> target; };
    // kind: a `BlockType` as its byte (a byte past CodeBlock changes nothing); extra: the heading
    // level or the callout kind.
    struct SetBlockType {
        std::uint8_t kind = 0;
        std::uint8_t extra = 0;
        static SetBlockType of(BlockType type, std::uint8_t extra = 0) { return {std::uint8_t(type), extra}; }
    };
    struct InsertBlock { BlockKind kind; };
    struct InsertParagraphAbove {};
    struct InsertParagraphBefore { BlockId block; };
    struct InsertParagraphAfter { BlockId block; };
    struct InsertFootnote {};
    struct InsertImage { std::string src, alt, title; };
    struct SetImage { std::string src, alt, title; BlockId block; };
    struct IndentListItem {};
    struct OutdentListItem {};
    struct ToggleTaskItem { BlockId block; std::size_t item = 0; };
    struct SetCodeLanguage { std::string info; BlockId block; };
    struct SetContainerSource { std::string source; BlockId block; };
    struct InsertInlineMath { std::string tex; bool display = false; };
    struct SetInlineMath { SubTarget sub; std::string tex; BlockId block; std::size_t offset = 0; };
    struct InsertMathBlock { std::string tex; };
    struct SetMathBlockTex { std::string tex; BlockId block; };
    struct InsertTable { std::size_t rows = 0; std::size_t cols = 0; };
    struct MoveToCell { bool backward = false; };
    struct InsertRow { bool above = false; };
    struct DeleteRow {};
    struct InsertColumn { bool left = false; };
    struct DeleteColumn {};
    struct SetColumnAlign { ColumnAlign align = ColumnAlign::None; };
    struct PasteCells { std::vector<std::vector<std::string>> cells; };
    struct DeleteTable {};
    struct Undo {};
    struct Redo {};

    using Value = std::variant<InsertText, SplitBlock, InsertLineBreak,
                               DeleteBackward, DeleteForward, InsertPlainText,
                               InsertPair, Paste, DeleteSelection,
                               MoveSelection, SetSelection, SelectAll,
                               SetMarkedText, UnmarkText, CommitText,
                               ToggleMark, SetLink, SetBlockType, InsertBlock,
                               InsertParagraphAbove, InsertParagraphBefore,
                               InsertParagraphAfter, InsertFootnote, InsertImage,
                               SetImage, IndentListItem, OutdentListItem,
                               ToggleTaskItem, SetCodeLanguage, SetContainerSource,
                               InsertInlineMath, SetInlineMath, InsertMathBlock,
                               SetMathBlockTex, InsertTable, MoveToCell,
                               InsertRow, DeleteRow, InsertColumn,
                               DeleteColumn, SetColumnAlign, PasteCells,
                               DeleteTable, Undo, Redo>;
    Value value;

    EditCommand() = default;
    template <class T>
        requires std::is_constructible_v<Value, T>
    EditCommand(T v) : value(std::move(v)) {}

    template <class T>
    bool is() const { return std::holds_alternative<T>(value); }
    template <class T>
    const T* as() const { return std::get_if<T>(&value); }
    std::size_t index() const { return value.index(); }
};

static_assert(std::variant_size_v<EditCommand::Value> == 45);

}  // namespace morv
