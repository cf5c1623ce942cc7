// The state of the source and math popovers: the text being edited and what it edits.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/ui/fields/text_area.hpp"
#include "core/model/block_id.hpp"
#include "view/editor/view_state.hpp"
#include "view/math/layout.hpp"
#include "view/rect.hpp"

namespace morv::ui {

struct SourcePopover {
    TextArea area;
    BlockId block;
};

struct MathPopover {
    TextArea area;
    std::string opened_tex;  // the TeX it was opened with
    MathHost target;         // the math block or the inline formula it edits
    bool display = false;
    std::optional<Rect> anchor;
    std::shared_ptr<const MathLayout> preview;
    std::string preview_text;
};

}  // namespace morv::ui
