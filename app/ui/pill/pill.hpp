// The selection pill: the small floating toolbar next to a text selection. It toggles the four
// inline marks, opens the link field and restyles the blocks under the selection, through one
// "Style" menu button (compact) or a tray of six style buttons (expanded). While the link field
// is open the same pill is a link editor: the field, "Apply" and, over an existing link, "Remove".
//
// The pill has no state of its own: it is drawn from a `SelectionPillState` on every overlay
// build, and its presses are decided by `press_pill` on the targets it pushed.
//
// Geometry is in window points. The pill sits 8 points above the selection, or below it when
// that would reach into the top 45 points, centred at most 130 points right of the selection's
// left edge and kept 8 points inside the window. A window too small for it narrows the panel
// (the items keep their places) and clamps every position at x 8 and y 45; menu rows shrink to
// fit but never to a negative height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "app/ui/fields/input_field.hpp"
#include "app/ui/icons/icons.hpp"
#include "app/ui/paint/painter.hpp"
#include "core/model/marks.hpp"
#include "platform/flex/flex.hpp"

namespace morv::ui {

// The open style menu, by the byte the chrome keeps (none is 255).
enum class PillMenu : std::uint8_t { AllStyles = 0, HeadingLevels = 1, Lists = 2, None = 255 };
PillMenu pill_menu_of(std::optional<std::uint8_t> byte);

// The link editor is open; `refused` after an Apply the link check turned down.
struct PillLinkMode {
    bool refused = false;
};

struct SelectionPillState {
    bool has_style = false;
    std::uint8_t style_row = 0;  // a row of BLOCK_STYLE_ROWS, with has_style
    InputField* link_field = nullptr;  // the chrome's link field; needed in link mode
    std::optional<PillLinkMode> link_mode;
    bool has_link = false;
    bool expanded = false;
    bool caret_on = false;
    PillMenu open_menu = PillMenu::None;
    MarkSet marks;
};

inline constexpr LabelStyle PILL_BUTTON_STYLE{12, 525, 18};
inline constexpr LabelStyle PILL_CODE_STYLE{11, 450, 17, INTERFACE_FACE, true};
inline constexpr LabelStyle PILL_FIELD_STYLE{13, 450, 19};
inline constexpr LabelStyle PILL_MENU_HEADER_STYLE{10, 690, 16};
inline constexpr LabelStyle PILL_MENU_SHORT_STYLE{10.5f, 450, 16.5f, INTERFACE_FACE, true};
inline constexpr LabelStyle PILL_MENU_LONG_STYLE{12, 525, 18};
inline constexpr LabelStyle PILL_MENU_SHORTCUT_STYLE{11, 450, 17, INTERFACE_FACE, true};

inline constexpr float PILL_BUTTON_HEIGHT = 28;
inline constexpr float PILL_DIVIDER_WIDTH = 7;

// One element of a pill row.
struct PillItem {
    enum class Kind : std::uint8_t { Label, Icon, LabelMin };
    enum class Trailer : std::uint8_t { None, Chevron, Divider };
    Kind kind = Kind::Icon;
    Icon icon = Icon::Bold;
    std::shared_ptr<const UiLabel> label;
    HitTarget target;
    float size = 28;
    std::uint8_t style = 0;  // 0 plain, 2 destructive
    bool active = false;
    bool enabled = true;
    Trailer trailer = Trailer::None;

    static PillItem divider();
    // Label: label + 16; Icon: size; LabelMin: max(label + 12, size); a chevron adds 12; a
    // divider is 7.
    float width() const;
};

struct PillRow {
    float end_x = 0;
    bool open_found = false;  // a button's target was the open target
    Rect open_rect;           // that button's rectangle
};
// Paints the first `count` items left to right from (x, y): a divider advances 9, a button its
// width + 2.
PillRow draw_pill_row(Painter& p, std::span<const PillItem> items, std::size_t count,
                      const std::optional<HitTarget>& open_target, float x, float y);

// Where a pill of natural size (w, h) goes for a selection at `anchor`; its width is cut to
// usable_width − 30.
Rect place_pill(const Rect& anchor, float w, float h, float usable_width, float window_height);

struct PillDrawn {
    Rect pill;
    std::optional<Rect> link_text;  // in link mode: where the field's text is drawn
    std::optional<Rect> menu;       // the open style menu
};
// Draws the pill for a selection at `anchor` (window points), laying the link editor out in
// `tree`. usable_width is the smaller of the window's width and the document area's.
PillDrawn draw_selection_pill(Painter& p, flex::Tree& tree, const Rect& anchor, const SelectionPillState& state,
                              float usable_width, float window_height);

// The style menu that `open` names, against the button that opens it at `button` and the pill
// at `pill`; `current` is the caret block's row. Answers the menu's rectangle.
Rect draw_style_menu(Painter& p, PillMenu open, const Rect& button, const Rect& pill, std::optional<std::uint8_t> current,
                     float usable_width, float window_height);

}  // namespace morv::ui
