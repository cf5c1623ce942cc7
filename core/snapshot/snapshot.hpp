// Read-only summaries for the interface: the statistics of a document (words, characters,
// blocks, reading time) and the per-frame snapshot of one editor's caret and selection (the
// style and link at the caret, the kind of block it is in, and the flags that enable interface
// commands). Neither changes anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/model/block_id.hpp"
#include "core/model/block_kind.hpp"
#include "core/model/marks.hpp"
#include "core/snapshot/text_counter.hpp"

namespace morv {

class Document;
struct Block;

struct DocumentStats {
    std::size_t words = 0;    // stretches between White_Space and U+FEFF, never across fields
    std::size_t chars = 0;    // scalar values, line feeds excluded
    std::size_t blocks = 0;
    std::size_t minutes = 0;  // words / 200, rounded up

    friend bool operator==(const DocumentStats&, const DocumentStats&) = default;
};

namespace snapshot {
// Counts every field of every block, footnotes included, with inline objects spelled out.
DocumentStats stats(const Document& document);

// The words and characters of one block's fields as stats counts them, handed to `counter`
// field by field.
void count_block_text(const Block& block, TextCounter& counter);
// The same for one field of rich text, already begun with counter.next_field(): its runs, or
// with inline objects its accessible text.
void count_rich_text(const RichText& text, TextCounter& counter);

// The same statistics gathered block by block, for a caller that walks the blocks anyway and
// would rather count each while it is at hand: stats(document) is a StatsCounter given every
// block of the document in order.
class StatsCounter {
public:
    void add_block(const Block& block);
    DocumentStats result() const;

private:
    TextCounter text_;
    std::size_t blocks_ = 0;
};
}  // namespace snapshot

// The kind of block at the caret; inside a footnote, the child block that holds it.
struct CaretKind {
    struct Paragraph {
        friend bool operator==(const Paragraph&, const Paragraph&) = default;
    };
    struct Heading {
        std::uint8_t level = 1;
        friend bool operator==(const Heading&, const Heading&) = default;
    };
    struct BulletList {
        std::uint8_t depth = 0;
        friend bool operator==(const BulletList&, const BulletList&) = default;
    };
    struct OrderedList {
        std::uint32_t start = 1;
        std::uint8_t depth = 0;
        friend bool operator==(const OrderedList&, const OrderedList&) = default;
    };
    struct TaskList {
        std::uint8_t depth = 0;
        bool checked = false;
        friend bool operator==(const TaskList&, const TaskList&) = default;
    };
    struct BlockQuote {
        friend bool operator==(const BlockQuote&, const BlockQuote&) = default;
    };
    struct Callout {
        CalloutKind kind = CalloutKind::Note;
        friend bool operator==(const Callout&, const Callout&) = default;
    };
    struct CodeBlock {
        std::string lang;
        friend bool operator==(const CodeBlock&, const CodeBlock&) = default;
    };
    struct ThematicBreak {
        friend bool operator==(const ThematicBreak&, const ThematicBreak&) = default;
    };
    struct Image {
        std::string src, alt, title;
        friend bool operator==(const Image&, const Image&) = default;
    };
    // row 0 is the header; rows counts it.
    struct Table {
        std::size_t row = 0, col = 0, rows = 0, cols = 0;
        ColumnAlign align = ColumnAlign::None;
        friend bool operator==(const Table&, const Table&) = default;
    };
    // A footnote container reports as an embed of kind "raw-markdown".
    struct FencedEmbed {
        std::string kind;
        friend bool operator==(const FencedEmbed&, const FencedEmbed&) = default;
    };
    struct MathBlock {
        std::string tex;
        friend bool operator==(const MathBlock&, const MathBlock&) = default;
    };

    using Value = std::variant<Paragraph, Heading, BulletList, OrderedList, TaskList, BlockQuote, Callout, CodeBlock,
                               ThematicBreak, Image, Table, FencedEmbed, MathBlock>;
    Value value;

    template <class T>
    bool is() const { return std::holds_alternative<T>(value); }
    template <class T>
    const T* as() const { return std::get_if<T>(&value); }

    friend bool operator==(const CaretKind&, const CaretKind&) = default;
};

struct EditorSnapshot {
    std::optional<std::string> link;
    CaretKind caret_kind;
    BlockId focus_block;
    std::uint64_t revision = 0;
    bool plain = false;
    bool has_selection = false;
    bool in_empty_paragraph = false;
    bool single_rich_field = false;
    bool near_footnote = false;
    bool can_undo = false;
    bool can_redo = false;
    bool dirty = false;
    MarkSet marks;
};

class EditorEngine;

namespace snapshot {
// The caret and selection of one editor, for every frame. Stops the program with "focus block"
// when the focus names no live block.
EditorSnapshot editor(const EditorEngine& engine);
}  // namespace snapshot

}  // namespace morv
