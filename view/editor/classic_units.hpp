// The break units of a view's display blocks, as the page breaker asks for them: each block is
// laid out on demand under a budget, and its unit is kept with its cached layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "view/editor/editor_view.hpp"
#include "view/pagination/page_work.hpp"

namespace morv::classic {

class Units final : public pagination::UnitSource {
public:
    // No budgets: every unit is answered (lookups, checks).
    Units(EditorView& view, const Document& document) : view_(view), document_(document) {}
    // A step's budgets: at most `layouts` blocks laid out and `requests` units asked for.
    Units(EditorView& view, const Document& document, std::size_t layouts, std::size_t requests)
        : view_(view), document_(document), layout_budget_(layouts), request_budget_(requests) {}

    pagination::UnitReply unit(std::uint64_t index) override;

    std::size_t laid_out() const { return laid_out_; }

private:
    EditorView& view_;
    const Document& document_;
    std::optional<std::size_t> layout_budget_;
    std::optional<std::size_t> request_budget_;
    std::size_t laid_out_ = 0;
};

}  // namespace morv::classic
