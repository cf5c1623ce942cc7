// Stand-in until the note layout lands: the children stacked in the note's column.
#include "view/editor/note_shaping.hpp"

#include <algorithm>

namespace morv {

// Shapes each child of a footnote definition separately and moves its fields down by the heights
// before it: children 40 and 20 tall give a note of 60, with the second child's fields 40 lower.
CachedBlockLayout shape_projected_note(TextLayout& layout, const FootnoteDef& def, const FootnoteTarget&,
                                       FontChoice font, CachedBlockLayout*, const ShapeContext& context,
                                       float width, float scale) {
    CachedBlockLayout out;
    // The 34 and 64 here match FIRST_NOTE_EXTRA and NOTE_INDENT in notes.cpp, so change them
    // together.
    float y = context.first_note ? 34 * scale : 0.f;
    const float inner = std::max(width - 64 * scale, 1.f);
    for (const BlockKind& child : def.children) {
        CachedBlockLayout part = layout.shape(child, font, nullptr, context, inner, scale);
        for (Field& field : part.fields) {
            field.box.y += y;
            field.origin_y += y;
            out.fields.push_back(std::move(field));
        }
        y += part.height;
    }
    out.height = y;
    out.revision = next_layout_revision();
    return out;
}

}  // namespace morv
