/*
 * Settles equality for the chrome's cached keys and theme labels, and tells which export controls
 * respond. Both key comparisons go member by member and send optional hit targets through one
 * helper, so targets match by same_hit_target. Labels compare by their text, so a DrawerModel
 * inside OverlayInputs stays equal when its label strings were merely allocated anew.
 */
#include "app/ui/chrome/panels.hpp"

#include <cmath>

namespace morv::ui {
namespace {

bool same_text(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
    // The same pointer, or null on both sides, is equal without reading text; after this a single
    // null means different.
    if (a == b)
        return true;
    return a && b && *a == *b;
}

bool same_target(const std::optional<HitTarget>& a, const std::optional<HitTarget>& b) {
    // Two absent targets are equal, and the dereference below needs both present.
    if (!a || !b)
        return a.has_value() == b.has_value();
    return same_hit_target(*a, *b);
}

}  // namespace

bool operator==(const CustomThemeLabels& a, const CustomThemeLabels& b) {
    return same_text(a.name, b.name) && same_text(a.author, b.author) && same_text(a.id, b.id);
}

bool export_control_enabled(const ExportDialog& dialog, std::uint8_t control) {
    // Word turns off both theme controls; any other number, even an unknown one, counts as
    // enabled.
    if (dialog.kind == ExportKind::Word)
        return control != export_control::THEME_DROPDOWN && control != export_control::THEME_CHOICE;
    return true;
}

bool HeaderKey::matches(const HeaderKey& o) const {
    // A new HeaderKey member must be added here by hand, or its change leaves a stale header.
    // Scrolls of 12.000 and 12.005 match, 12.000 and 12.020 do not.
    return width == o.width && height == o.height && theme == o.theme && same_target(hovered, o.hovered) &&
           same_target(pressed, o.pressed) && title == o.title && drawer_open == o.drawer_open &&
           dimmed == o.dimmed && tab_strip_shown == o.tab_strip_shown && title_edited == o.title_edited &&
           header_metric == o.header_metric && spelling == o.spelling && scrolled == o.scrolled &&
           classic == o.classic && content_width == o.content_width && dragged_tab == o.dragged_tab &&
           marked_tab == o.marked_tab && tabs == o.tabs && buttons == o.buttons &&
           std::abs(tab_scroll - o.tab_scroll) <= 0.01f;
}

bool OverlayInputs::same_as(const OverlayInputs& o) const {
    // Opacity is compared in 64ths, so a fade from 0.500 to 0.505 stays at 32 and counts as equal.
    return same_target(hovered, o.hovered) && same_target(pressed, o.pressed) && same_target(tooltip, o.tooltip) &&
           width == o.width && height == o.height && revision == o.revision && pill == o.pill &&
           math_anchor == o.math_anchor && table == o.table && placeholder == o.placeholder &&
           slash_anchor == o.slash_anchor && content_width == o.content_width && opacity == o.opacity &&
           caret_phase == o.caret_phase && theme == o.theme && drawer == o.drawer && colors == o.colors &&
           header_metric == o.header_metric && hover_anchor == o.hover_anchor;
}

}  // namespace morv::ui
