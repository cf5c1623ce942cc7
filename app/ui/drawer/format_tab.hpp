// The drawer's Format tab: a card describing the block at the caret with the controls that fit
// it, then four sections of chips that restyle the block, toggle inline marks and insert blocks.
// It paints from the update's `CaretContext` alone, so an unchanged caret repaints nothing.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/ui/drawer/caret_context.hpp"
#include "app/ui/drawer/controls.hpp"
#include "app/ui/pill/block_styles.hpp"

namespace morv::ui {

// The card's height for the context's case.
float format_card_height(const CaretContext& context);

// The 25 section chips in order (seven text and heading styles, three lists, five marks, ten
// blocks to insert or restyle), selected and enabled for the context.
std::vector<Chip> format_section_chips(const CaretContext& context, bool caret_in_rich_text);

// The language chips of a code card: one per language, selected by a case-insensitive match
// (an empty language selects "text"), and a twelfth, selected and disabled, for a language the
// list lacks.
std::vector<Chip> code_language_chips(std::string_view language);

// Paints the tab and leaves the cursor after its last row; nothing without a context.
void paint_format_tab(DrawerCursor& c, const std::optional<CaretContext>& context, FontChoice font,
                      bool caret_in_rich_text);

}  // namespace morv::ui
