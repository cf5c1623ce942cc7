// Small widgets several panels share: the tool button, the rows and the placement of the
// spelling-suggestions menu, and the change detectors of the chrome's top bar.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "app/preferences/preferences.hpp"
#include "app/ui/icons/icons.hpp"
#include "app/ui/chrome/panels.hpp"
#include "app/ui/paint/painter.hpp"

namespace morv::ui {

// A glyph of the chrome's glyph painter, by its byte.
struct ToolGlyph {
    std::uint8_t glyph = 0;
};

struct ToolButton {
    std::variant<std::shared_ptr<const UiLabel>, ToolGlyph, Icon> content;
    HitTarget target;
    std::uint8_t style = 0;  // 0 plain, 1 outlined, 2 danger
    bool active = false;     // shows a state that is on
    bool enabled = true;     // a disabled button is dimmed and registers no region
    bool chevron = false;    // a ChevronDown at the right end
};

void draw_tool_button(const ToolButton& button, Painter& p, const Rect& rect);

// ---- the spelling menu ----

inline constexpr LabelStyle SPELLING_STYLE{13, 450, 19};
inline constexpr float SPELLING_ROW_HEIGHT = 28;

// The menu's row types; a keyboard selection of NO_SPELLING_ROW is none.
inline constexpr std::uint8_t SPELLING_SUGGESTION = 0, SPELLING_IGNORE = 1, SPELLING_LEARN = 2,
                              NO_SPELLING_ROW = 255;

struct SpellingRowId {
    std::uint8_t type = NO_SPELLING_ROW;
    std::uint8_t index = 0;  // suggestions only
    friend bool operator==(const SpellingRowId&, const SpellingRowId&) = default;
};

// The menu's rows in order: the suggestions, "Ignore Word", then "Add to Dictionary" when the
// word can be learned.
std::vector<SpellingRowId> spelling_menu_rows(std::size_t suggestions, bool can_learn);


// One 28-point row at (x, y) of the given width, highlighted for the keyboard selection or
// the hovered row, with its region.
void draw_spelling_row(Painter& p, SpellingRowId row, SpellingRowId selection,
                       const std::shared_ptr<const UiLabel>& label, float x, float y, float width);

// A menu of `height` near `anchor` inside `bounds`, 8 points from every edge: above the anchor
// unless that leaves the bounds, then below; at most 324 wide.
Rect place_popup_menu(const Rect& bounds, const Rect& anchor, float height);

// ---- change detectors (true when nothing differs) ----

bool same_chrome_colors(const ChromeColors& a, const ChromeColors& b);
bool same_topbar_buttons(const TopbarButtons& a, const TopbarButtons& b);
bool same_tab_labels(std::span<const TabItem> a, std::span<const TabItem> b);

}  // namespace morv::ui
