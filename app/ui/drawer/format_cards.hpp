// The Format tab's card: its tinted or plain background, the title row with the block's kind
// and detail, a one-line note, and the controls of callouts, code, tables, charts, embeds,
// images and display math.
#pragma once

#include "app/ui/drawer/caret_context.hpp"
#include "app/ui/drawer/cursor.hpp"
#include "view/layout/settings.hpp"

namespace morv::ui {

// Paints the card into `card`; the cursor gives the painter and the visible band and does not
// move.
void paint_format_card(DrawerCursor& c, const Rect& card, const CaretContext& context, FontChoice font);

}  // namespace morv::ui
