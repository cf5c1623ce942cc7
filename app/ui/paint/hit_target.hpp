// What a press on a region of the interface means, and the regions themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "app/commands/command.hpp"
#include "view/rect.hpp"

namespace morv::ui {

enum class HitKind : std::uint8_t {
    Bar,
    WindowDrag,
    Tab,
    CloseTab,
    RunCommand,
    OpenBlockFilter,
    StyleMenuToggle,
    HeadingMenuToggle,
    ListMenuToggle,
    BlockStyleButton,
    LinkToggle,
    LinkText,
    LinkApply,
    LinkRemove,
    BlockStyleRow,
    BlockFilterText,
    SlashRow,
    PaletteText,
    PaletteRow,
    PanelArea,
    FindText,
    FindCaseToggle,
    FindClose,
    TableAddRow,
    TableAddColumn,
    Drawer,
    SourceText,
    SourceCancel,
    SourceApply,
    SourceClose,
    SpellingRow,
    MathText,
    MathApply,
    InsertTable,
    SettingsControl,
    ExportControl,
    ExportCancel,
    KeepMine,
    ReloadFromDisk,
};
inline constexpr std::uint8_t HIT_KIND_COUNT = 39;

// A drawer control: the action code and its payload (a byte or a 64-bit value, by action).
struct DrawerRef {
    std::uint8_t action = 0;
    std::uint64_t value = 0;
    std::optional<Command> command;  // the Run action
};

struct HitTarget {
    HitKind kind = HitKind::Bar;
    // The payload, by kind: the index of Tab, CloseTab, BlockStyleButton, BlockStyleRow,
    // SlashRow, PaletteRow; the two bytes of SpellingRow, InsertTable and ExportControl; the
    // control code and value of SettingsControl.
    std::uint64_t index = 0;
    std::uint8_t a = 0, b = 0;
    std::uint32_t control = 0;
    Command command = CommandKind::NewTab;  // RunCommand
    DrawerRef drawer;

    static HitTarget of(HitKind kind) {
        HitTarget t;
        t.kind = kind;
        return t;
    }
    static HitTarget indexed(HitKind kind, std::uint64_t i) {
        HitTarget t = of(kind);
        t.index = i;
        return t;
    }
    static HitTarget run(Command c) {
        HitTarget t = of(HitKind::RunCommand);
        t.command = c;
        return t;
    }
};

// Whether two targets are the same control, comparing only the payload the kind names.
bool same_hit_target(const HitTarget& x, const HitTarget& y);
// An absent target never matches.
bool same_hit_target(const std::optional<HitTarget>& x, const HitTarget& y);

struct HitRegion {
    Rect rect;
    HitTarget target;
};

// The region a point falls in: the last pushed wins.
std::optional<HitTarget> hit_test(std::span<const HitRegion> regions, float x, float y);

}  // namespace morv::ui
