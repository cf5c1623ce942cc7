// What the drawer's Format tab knows of the block at the caret: one of nine cases, derived per
// update from the editor snapshot, the document, the image's pixel size when the caller knows
// it, and the last chart summary (a chart is parsed again only when the caret moves to another
// chart or the document changes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/model/block_id.hpp"
#include "core/model/block_kind.hpp"
#include "core/model/marks.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/images/image_state.hpp"

namespace morv {
class Document;
}

namespace morv::ui {

// An image's pixel size, as the view learnt it from decoding.
using ImageSize = morv::ImageSize;

// The parsed facts of the last chart embed that held the caret.
struct ChartSummary {
    BlockId block;
    std::uint64_t revision = 0;
    bool line = false;
    std::optional<std::uint64_t> points;
    friend bool operator==(const ChartSummary&, const ChartSummary&) = default;
};

struct CaretContext {
    // Any block of a plain-text document.
    struct PlainText {
        friend bool operator==(const PlainText&, const PlainText&) = default;
    };
    // Paragraphs, headings, lists, quotes and thematic breaks; style is a row of
    // BLOCK_STYLE_ROWS (none for a heading past level 6 and a rule).
    struct Text {
        std::optional<std::uint8_t> style;
        MarkSet marks;
        bool in_link = false;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Callout {
        bool in_link = false;
        CalloutKind kind = CalloutKind::Note;
        MarkSet marks;
        friend bool operator==(const Callout&, const Callout&) = default;
    };
    struct Table {
        std::uint64_t columns = 0;
        std::uint64_t rows = 0;  // body rows and the header row
        MarkSet marks;
        ColumnAlign align = ColumnAlign::None;  // the caret's column
        bool in_link = false;
        friend bool operator==(const Table&, const Table&) = default;
    };
    struct Code {
        std::string language;  // empty for none
        friend bool operator==(const Code&, const Code&) = default;
    };
    struct Chart {
        std::optional<std::uint64_t> points;  // none when the source does not parse
        bool line = false;
        friend bool operator==(const Chart&, const Chart&) = default;
    };
    // Any other fenced embed, by its info string.
    struct Embed {
        std::string info;
        friend bool operator==(const Embed&, const Embed&) = default;
    };
    struct Image {
        std::string file_name;  // the source after its last "/" or "\"
        std::optional<ImageSize> pixels;
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct Math {
        friend bool operator==(const Math&, const Math&) = default;
    };

    using Value = std::variant<PlainText, Text, Callout, Table, Code, Chart, Embed, Image, Math>;
    Value value;

    template <class T>
    bool is() const { return std::holds_alternative<T>(value); }
    template <class T>
    const T* as() const { return std::get_if<T>(&value); }
    friend bool operator==(const CaretContext&, const CaretContext&) = default;
};

// The context of the caret block. A chart embed reuses `summary` when it names the same block
// and revision; otherwise the block is parsed and `summary` replaced.
CaretContext caret_context(const EditorSnapshot& snapshot, const Document& document,
                           std::optional<ImageSize> image_size, std::optional<ChartSummary>& summary);

// The part of an image source after its last "/" or "\" (all of it without either).
std::string image_file_name(std::string_view source);

}  // namespace morv::ui
