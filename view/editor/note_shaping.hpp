// One projected footnote note laid out for the view.
#pragma once

#include "core/model/block_kind.hpp"
#include "core/model/footnote_index.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {

CachedBlockLayout shape_projected_note(TextLayout& layout, const FootnoteDef& def, const FootnoteTarget& target,
                                       FontChoice font, CachedBlockLayout* previous, const ShapeContext& context,
                                       float width, float scale);

}  // namespace morv
