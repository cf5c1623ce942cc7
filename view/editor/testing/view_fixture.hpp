// Views over small documents for the view's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/markdown/read.hpp"
#include "core/model/document.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

namespace morv::testing {


// The view keeps its starting geometry and estimated heights, so a test that needs real layouts
// has to call settle itself.
inline EditorView view_of(const Document& document) {
    return EditorView::with_layout(document, TextLayout::from_fonts(builtin_fonts()));
}

inline Document paragraphs(std::size_t count, const std::string& text = "") {
    std::vector<BlockKind> kinds;
    for (std::size_t i = 0; i < count; ++i)
        kinds.push_back(BlockKind::Paragraph{RichText::plain(text)});
    return Document::from_kinds(false, std::move(kinds));
}

// Ids come out in display order, and the loop bound keeps each dereference inside the index.
inline std::vector<std::uint64_t> index_ids(const HeightIndex& index) {
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < index.len(); ++i)
        ids.push_back(*index.id_at(i));
    return ids;
}

// Only the touched list is filled; the caller has to make the matching edit on the document itself
// before syncing.
inline DispatchOutcome touched(std::vector<BlockId> ids) {
    DispatchOutcome out;
    out.touched = std::move(ids);
    return out;
}

}  // namespace morv::testing
