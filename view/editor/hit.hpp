// What lies under a point of the viewport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/model/block_id.hpp"
#include "core/model/footnote_index.hpp"
#include "core/model/sub_target.hpp"
#include "core/model/text_point.hpp"
#include "view/editor/view_state.hpp"
#include "view/rect.hpp"

namespace morv {

// The answer of a hit test: a caret position, or the object a press acts on.
struct HitTarget {
    // Also the fallback answer: a point above the first block or below the last, or on an object
    // in a test that is not interactive, still gives a caret position.
    struct Text {
        TextPoint point;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct TaskBox {
        BlockId block;
        std::size_t item = 0;
        friend bool operator==(const TaskBox&, const TaskBox&) = default;
    };
    struct FootnoteChip {
        std::optional<std::size_t> number;  // none for an unnumbered label
        SubTarget sub;
        std::string key;
        BlockId block;
        std::size_t offset = 0;  // in the document field
        Rect rect;               // viewport
        friend bool operator==(const FootnoteChip&, const FootnoteChip&) = default;
    };
    struct BackLink {
        FootnoteTarget target;
        std::string key;
        friend bool operator==(const BackLink&, const BackLink&) = default;
    };
    struct TableBorder {
        BlockId block;
        std::size_t border = 0;
        friend bool operator==(const TableBorder&, const TableBorder&) = default;
    };
    // Answers a point below the last block when that block is of a closed kind, such as a table or
    // an image, and no projected notes follow it.
    struct TrailingGap {
        BlockId block;
        friend bool operator==(const TrailingGap&, const TrailingGap&) = default;
    };
    // Given only where a remote image is on offer or its load has failed; in other states the
    // point gives a caret position.
    struct ImageAction {
        SubTarget sub;
        std::string source;
        BlockId block;
        friend bool operator==(const ImageAction&, const ImageAction&) = default;
    };
    struct InlineMath {
        SubTarget sub;
        std::string tex;
        BlockId block;
        // Counted in the document field, with the text of a running composition taken out.
        std::size_t offset = 0;
        Rect rect;
        bool display = false;
        friend bool operator==(const InlineMath&, const InlineMath&) = default;
    };
    struct MathBlock {
        std::string tex;
        BlockId block;
        Rect rect;
        friend bool operator==(const MathBlock&, const MathBlock&) = default;
    };

    std::variant<Text, TaskBox, FootnoteChip, BackLink, TableBorder, TrailingGap, ImageAction, InlineMath, MathBlock> value;

    template <class T>
    const T* as() const { return std::get_if<T>(&value); }
    friend bool operator==(const HitTarget&, const HitTarget&) = default;
};

// Which display block a point falls in, and where inside it.
struct BlockHit {
    struct Above {};
    struct Below {};
    struct In {
        Placement placement;
        // Display position, which also counts projected notes; source_block_at turns it into the
        // document's block.
        std::size_t index = 0;
        // Measured before the placement's scale: the distance from the viewport's top is the
        // placement's top plus scale times y.
        float x = 0, y = 0;  // block-local
    };
    std::variant<Above, Below, In> value;

    template <class T>
    const T* as() const { return std::get_if<T>(&value); }
};

}  // namespace morv
