// The latency cases' documents and caret spots.
#include "app/latency/latency_cases.hpp"

#include "base/check.hpp"
#include "core/markdown/read.hpp"

namespace morv::latency {

namespace {

bool paragraph(const Block& block) { return block.kind.is<BlockKind::Paragraph>(); }

// The first paragraph at or after `from`.
std::optional<std::size_t> paragraph_from(const BlockList& blocks, std::size_t from) {
    // `from` itself counts, and a start at or past the end gives nullopt.
    for (std::size_t i = from; i < blocks.size(); ++i)
        if (paragraph(blocks[i]))
            return i;
    return std::nullopt;
}

std::optional<std::size_t> last_paragraph(const BlockList& blocks) {
    // The test compares before it decrements, so the body sees size − 1 down to 0 and an empty
    // list ends at once without wrapping.
    for (std::size_t i = blocks.size(); i-- > 0;)
        if (paragraph(blocks[i]))
            return i;
    return std::nullopt;
}

// The field's middle, on a grapheme boundary.
TextPoint middle_of(const Document& document, const Block& block, const SubTarget& sub) {
    // A length of 11 gives offset 5, moved back if that falls inside a grapheme.
    std::optional<FieldRef> field = document.field(block.id, sub);
    check(field.has_value(), "live field");
    return TextPoint{block.id, sub, field->floor_grapheme(field->length() / 2), Affinity::Downstream};
}

}  // namespace

// Returning `fixture` by value copies it, so the caller can move the result into a tab and still
// use the fixture for the next case.
Document case_document(LatencyPosition position, const Document& fixture) {
    switch (position) {
    case LatencyPosition::Empty: return Document::from_kinds(false, {});
    case LatencyPosition::TrailingTable: return parse_markdown(TRAILING_TABLE);
    default: return fixture;
    }
}

// `document` must come from case_document for the same position, as the block searched for has to
// exist in it.
TextPoint case_caret(LatencyPosition position, const Document& document) {
    const BlockList& blocks = document.blocks();
    auto in_paragraph = [&](std::optional<std::size_t> at) {
        check(at.has_value(), "fixture has paragraphs in all three regions");
        check(blocks[*at].kind.field_count() > 0, "paragraph has a body");
        return middle_of(document, blocks[*at], SubTarget::body());
    };
    switch (position) {
    case LatencyPosition::Empty: return TextPoint::doc_start(document);
    case LatencyPosition::LargeTop: return in_paragraph(paragraph_from(blocks, 0));
    case LatencyPosition::LargeMiddle: return in_paragraph(paragraph_from(blocks, blocks.size() / 2));
    case LatencyPosition::LargeBottom: return in_paragraph(last_paragraph(blocks));
    case LatencyPosition::LargeTableCell:
        // More than one row is required because the caret goes to row 1, column 0.
        for (const Block& block : blocks)
            if (auto* table = block.kind.as<BlockKind::Table>(); table && table->data.rows.size() > 1)
                return middle_of(document, block, SubTarget::table_cell(1, 0));
        fatal("fixture has a GFM table near the top");
    case LatencyPosition::LargeListItem:
        // With three or more items, the index size / 2 has a neighbour on both sides: 3 items give
        // item 1, 4 give item 2.
        for (const Block& block : blocks)
            if (auto* list = block.kind.as<BlockKind::BulletList>(); list && list->items.size() > 2)
                return middle_of(document, block, SubTarget::list_item(list->items.size() / 2));
        fatal("fixture has a multi-item bullet list");
    case LatencyPosition::TrailingTable: {
        // The empty test comes first, since back() on an empty list is undefined.
        check(!blocks.empty() && blocks.back().kind.is<BlockKind::Table>(), "trailing table");
        return middle_of(document, blocks.back(), blocks.back().kind.last_sub());
    }
    }
    // Each enumerator returns or stops above, so this is reached by a value outside the enum.
    fatal("latency position out of range");
}

}  // namespace morv::latency
