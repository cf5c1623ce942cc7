/*
 * Finds the target under a point and decides whether two targets are the same control, so that
 * leftover payload fields a kind does not use cannot make equal controls differ.
 */
#include "app/ui/paint/hit_target.hpp"

namespace morv::ui {
namespace {

bool same_drawer(const DrawerRef& x, const DrawerRef& y) {
    // Equal presence is settled first, so the dereference of y.command below always has a value.
    if (x.action != y.action || x.command.has_value() != y.command.has_value())
        return false;
    if (x.command)
        return *x.command == *y.command;
    return x.value == y.value;
}

}  // namespace

bool same_hit_target(const HitTarget& x, const HitTarget& y) {
    if (x.kind != y.kind)
        return false;
    switch (x.kind) {
    case HitKind::Tab:
    case HitKind::CloseTab:
    case HitKind::BlockStyleButton:
    case HitKind::BlockStyleRow:
    case HitKind::SlashRow:
    case HitKind::PaletteRow:
        return x.index == y.index;
    case HitKind::RunCommand:
        return x.command == y.command;
    case HitKind::Drawer:
        return same_drawer(x.drawer, y.drawer);
    case HitKind::SpellingRow:
        // The second byte counts only when the first is 0: (3,1) equals (3,2), but (0,1) differs
        // from (0,2).
        return x.a == y.a && (x.a != 0 || x.b == y.b);
    case HitKind::InsertTable:
        return x.a == y.a && x.b == y.b;
    case HitKind::SettingsControl:
        return x.control == y.control && x.index == y.index && x.a == y.a && x.b == y.b;
    case HitKind::ExportControl:
        return x.a == y.a && ((x.a != 7 && x.a != 8) || x.b == y.b);
    default:
        return true;
    }
}

bool same_hit_target(const std::optional<HitTarget>& x, const HitTarget& y) {
    return x && same_hit_target(*x, y);
}

std::optional<HitTarget> hit_test(std::span<const HitRegion> regions, float x, float y) {
    for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
        const Rect& r = it->rect;
        // Right and bottom edges are excluded, so with x 10 and width 5, 15 belongs to the
        // neighbour.
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return it->target;
    }
    return std::nullopt;
}

}  // namespace morv::ui
