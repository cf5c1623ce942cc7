// Field addresses. Every place where text can be typed is a field of its block, addressed by a
// SubTarget; FieldRef is a borrowed view of one field's content. SubTargets order by variant
// (Body, ListItem, QuoteParagraph, TableCell, FootnoteChild, NestedFootnote), then by their
// numbers, which is also the order of the fields' flat indices within one block.
#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace morv {

struct RichText;

struct SubTarget {
    // The block's single field (paragraph, heading, code, and the placeholder field of breaks,
    // images, embeds, math blocks and footnote containers).
    struct Body {
        friend auto operator<=>(const Body&, const Body&) = default;
    };
    struct ListItem {
        std::size_t index = 0;
        friend auto operator<=>(const ListItem&, const ListItem&) = default;
    };
    struct QuoteParagraph {
        std::size_t index = 0;
        friend auto operator<=>(const QuoteParagraph&, const QuoteParagraph&) = default;
    };
    // Row 0 is the header; row r >= 1 is body row r - 1.
    struct TableCell {
        std::size_t row = 0;
        std::size_t col = 0;
        friend auto operator<=>(const TableCell&, const TableCell&) = default;
    };
    // Field `index` among the fields of a footnote definition's own children.
    struct FootnoteChild {
        std::size_t index = 0;
        friend auto operator<=>(const FootnoteChild&, const FootnoteChild&) = default;
    };
    // Field `field` of nested footnote definition number `note` of the block.
    struct NestedFootnote {
        std::size_t note = 0;
        std::size_t field = 0;
        friend auto operator<=>(const NestedFootnote&, const NestedFootnote&) = default;
    };

    using Value = std::variant<Body, ListItem, QuoteParagraph, TableCell, FootnoteChild, NestedFootnote>;
    Value value;

    SubTarget() = default;
    template <class T>
        requires std::is_constructible_v<Value, T>
    SubTarget(T v) : value(v) {}

    static SubTarget body() { return Body{}; }
    static SubTarget list_item(std::size_t i) { return ListItem{i}; }
    static SubTarget quote_paragraph(std::size_t i) { return QuoteParagraph{i}; }
    static SubTarget table_cell(std::size_t row, std::size_t col) { return TableCell{row, col}; }
    static SubTarget footnote_child(std::size_t i) { return FootnoteChild{i}; }
    static SubTarget nested_footnote(std::size_t note, std::size_t field) { return NestedFootnote{note, field}; }

    template <class T>
    bool is() const { return std::holds_alternative<T>(value); }
    template <class T>
    const T* as() const { return std::get_if<T>(&value); }
    // A target that reaches into a footnote definition's children or nested notes.
    bool in_note() const { return is<FootnoteChild>() || is<NestedFootnote>(); }

    friend auto operator<=>(const SubTarget&, const SubTarget&) = default;
    friend bool operator==(const SubTarget&, const SubTarget&) = default;
};

// "Body", "ListItem(2)", "TableCell { row: 1, col: 0 }", "NestedFootnote { note: 0, field: 1 }".
std::string debug_string(const SubTarget& sub);

// A borrowed view of one field: rich text, the plain code text of a code block, or an addressable
// field without text (breaks, images, embeds, math blocks, container bodies, and the slot of a
// footnote definition nested as a child).
struct FieldRef {
    struct Rich {
        const RichText* text;
    };
    struct Plain {
        const std::string* code;
    };
    struct NoText {};

    std::variant<Rich, Plain, NoText> value;

    const RichText* rich() const {
        auto* r = std::get_if<Rich>(&value);
        return r ? r->text : nullptr;
    }
    const std::string* plain() const {
        auto* p = std::get_if<Plain>(&value);
        return p ? p->code : nullptr;
    }
    bool no_text() const { return std::holds_alternative<NoText>(value); }

    // Text and boundaries (core/model/boundaries.cpp). Offsets are byte offsets into the joined
    // run texts; an atom takes its three bytes. For grapheme boundaries an atom reads as U+2028,
    // so it is always a cluster of its own; for words the real text is read (atoms as U+FFFC).
    // None of these fails: an offset past the end or inside a UTF-8 sequence gives none, false
    // or a clamped value.

    // The joined run texts, a copy of the code, or the empty text.
    std::string text() const;
    // Byte length of the field's text; 0 for a field without text.
    std::size_t length() const;
    // 0 and the length are boundaries; a field without text has no other one.
    bool is_grapheme_boundary(std::size_t offset) const;
    // The first boundary after `offset`; none at or past the end, off a character boundary, or
    // in a field without text.
    std::optional<std::size_t> next_grapheme(std::size_t offset) const;
    // The last boundary before `offset`; none at 0, past the end, off a character boundary, or
    // in a field without text.
    std::optional<std::size_t> prev_grapheme(std::size_t offset) const;
    // `offset` limited to the length, stepped back onto a character boundary, then the
    // boundary at or before it; 0 in a field without text.
    std::size_t floor_grapheme(std::size_t offset) const;
    // The boundary at or after `offset`; the length when there is none.
    std::size_t ceil_grapheme(std::size_t offset) const;
    // The end of the first word of the text from `offset` on (segmented from there); the length
    // when there is no word; none at the end. Words need not end on grapheme boundaries.
    std::optional<std::size_t> next_word(std::size_t offset) const;
    // The start of the last word before `offset`; 0 when there is none; none at 0.
    std::optional<std::size_t> prev_word(std::size_t offset) const;
};

}  // namespace morv
