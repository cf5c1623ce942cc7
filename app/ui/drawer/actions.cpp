// The drawer's actions as hit targets and what a press on one does to the drawer.
#include <cmath>

#include "base/overloaded.hpp"
#include "app/ui/drawer/drawer.hpp"
#include "app/custom_themes/theme_template.hpp"
#include "core/model/document.hpp"

namespace morv::ui {
namespace {

namespace A = drawer_action;

// Derived from the last enumerator, so it holds only while Caution stays last; drawer_action_of
// relies on it before casting a number to CalloutKind.
constexpr std::uint64_t CALLOUT_KIND_COUNT = std::uint64_t(CalloutKind::Caution) + 1;
// Must agree with STARTER_THEME_ROWS in bodies.hpp, since perform_drawer_action splits the theme
// list's row numbers by it.
constexpr std::uint64_t STARTER_THEME_COUNT = 5;

bool inside(const std::optional<Rect>& r, float x, float y) {
    // Half-open on both axes: a point on the right or bottom edge is outside. An absent rectangle
    // contains no point.
    return r && x >= r->x && x < r->x + r->width && y >= r->y && y < r->y + r->height;
}

}  // namespace

// Packs an action into a target as the variant's index plus one 64-bit value, with a Run's command
// carried beside them. drawer_action_of unpacks the same fields, so the two functions must change
// together.
HitTarget drawer_target(const DrawerAction& action) {
    HitTarget t = HitTarget::of(HitKind::Drawer);
    t.drawer.action = std::uint8_t(action.index());
    // The generic last lambda gives 0 to every alternative not named above it. A new action with a
    // payload would still compile without its own lambda, but its payload would be lost here.
    t.drawer.value = std::visit(Overloaded{
                                    [](const A::ShowTab& a) { return std::uint64_t(a.tab); },
                                    [](const A::SetBlockStyle& a) { return a.row; },
                                    [](const A::SetCodeLanguage& a) { return a.index; },
                                    [](const A::SetChartType& a) { return std::uint64_t(a.type); },
                                    [](const A::SetCalloutKind& a) { return std::uint64_t(a.kind); },
                                    [](const A::ChooseFont& a) { return std::uint64_t(a.font); },
                                    [](const A::ChooseTheme& a) { return a.index; },
                                    [](const A::SetLayout& a) { return std::uint64_t(a.classic); },
                                    [](const A::SetPaper& a) { return std::uint64_t(a.paper); },
                                    [](const A::JumpToHeading& a) { return a.index; },
                                    [](const auto&) { return std::uint64_t(0); },
                                },
                                action);
    if (auto* run = std::get_if<A::Run>(&action))
        t.drawer.command = run->command;
    return t;
}

// The case numbers are the positions of the alternatives in DrawerAction, as written by
// action.index(). Reordering or inserting alternatives there without renumbering here turns one
// control's press into another's action. Values that become an enum or a flag are range-checked
// here; row, language, theme and heading numbers pass through unchecked, because their limits
// aren't known at this point.
std::optional<DrawerAction> drawer_action_of(const HitTarget& t) {
    if (t.kind != HitKind::Drawer)
        return std::nullopt;
    const std::uint64_t v = t.drawer.value;
    // Keeps only the low eight bits, so callers check v first: 256 would otherwise arrive as 0 and
    // pass for a valid choice.
    const auto byte = [v]() { return std::uint8_t(v); };
    switch (t.drawer.action) {
    case 0:
        if (v >= DRAWER_TAB_COUNT)
            return std::nullopt;
        return A::ShowTab{DrawerTab(v)};
    case 1:
        // A Run target is useless without its command, so it yields no action rather than a
        // default one.
        if (!t.drawer.command)
            return std::nullopt;
        return A::Run{*t.drawer.command};
    case 2: return A::SetBlockStyle{v};
    case 3: return A::SetCodeLanguage{v};
    case 4: return A::CopyCode{};
    case 5:
        if (v > 1)
            return std::nullopt;
        return A::SetChartType{byte()};
    case 6:
        if (v >= CALLOUT_KIND_COUNT)
            return std::nullopt;
        return A::SetCalloutKind{CalloutKind(v)};
    case 7: return A::OpenTablePicker{};
    case 8: return A::ToggleFontList{};
    case 9:
        if (v >= std::uint64_t(FONT_CHOICE_COUNT))
            return std::nullopt;
        return A::ChooseFont{FontChoice(v)};
    case 10: return A::ToggleThemeList{};
    case 11: return A::ChooseTheme{v};
    case 12:
        if (v > 1)
            return std::nullopt;
        return A::SetLayout{byte()};
    case 13:
        if (v > 1)
            return std::nullopt;
        return A::SetPaper{byte()};
    case 14: return A::Scale{};
    case 15: return A::JumpToHeading{v};
    case 16: return A::ToggleDrawer{};
    default: return std::nullopt;
    }
}

// Turns the effect's fields into interface actions. The fields are tested independently, so one
// effect may give several actions, and they come out in the order of the tests below; an effect
// with nothing set gives an empty list.
std::vector<UiAction> drawer_effect_actions(const DrawerEffect& e) {
    std::vector<UiAction> out;
    if (e.run)
        out.push_back({UiAction::RunCommand{*e.run}});
    // The link field opens with the command that opens it from the menu.
    if (e.open_link_field)
        out.push_back({UiAction::RunCommand{CommandKind::Link}});
    if (e.rescan_themes)
        out.push_back({UiAction::RefreshThemeList{}});
    if (e.builtin_theme)
        out.push_back({UiAction::ApplySetting{SettingChange::of(SettingChange::Kind::Theme, std::uint32_t(*e.builtin_theme))}});
    if (e.starter_theme) {
        const auto& starters = starter_themes();
        // The index comes from a row number, so it is checked against the actual starter list;
        // past its end nothing is applied.
        if (*e.starter_theme < starters.size())
            out.push_back({UiAction::UseCustomTheme{starters[*e.starter_theme].id}});
    }
    if (e.custom_theme)
        out.push_back({UiAction::UseCustomTheme{*e.custom_theme}});
    if (e.paper)
        out.push_back({UiAction::SetPaperSize{*e.paper == PaperSize::Letter}});
    // The jump is an ordinary selection edit: a caret at offset 0 of the heading's body.
    if (e.jump_to_heading)
        out.push_back({UiAction::Edit{EditCommand::SetSelection{
            Selection::caret(TextPoint{*e.jump_to_heading, SubTarget::body(), 0, Affinity::Downstream})}}});
    return out;
}

// Each open list is judged by its own rectangle, so a press inside one list keeps that one open. A
// list that is open but has no rectangle yet closes on any press.
void close_lists_outside(DrawerState& s, float x, float y) {
    if (s.font_list_open && !inside(s.font_list_rect, x, y))
        s.font_list_open = false;
    if (s.theme_list_open && !inside(s.theme_list_rect, x, y))
        s.theme_list_open = false;
}

// Changes that concern only the drawer are made in `s` at once; whatever reaches beyond it is
// returned in the effect, which drawer_effect_actions translates. An action that can't be carried
// out returns an effect with nothing set.
DrawerEffect perform_drawer_action(DrawerState& s, const Document& document, const DrawerAction& action) {
    DrawerEffect out;
    std::visit(Overloaded{
                   [&](const A::ShowTab& a) { show_drawer_tab(s, a.tab, document); },
                   [&](const A::Run& a) {
                       // Link sets a flag in place of `run`, never both, because
                       // drawer_effect_actions turns either one into a command and would otherwise
                       // issue Link twice.
                       if (a.command.kind() == CommandKind::Link)
                           out.open_link_field = true;
                       else
                           out.run = a.command;
                   },
                   [&](const A::ToggleFontList&) {
                       // The two lists exclude each other: toggling one closes the other. Scroll
                       // goes back to the top on opening only.
                       s.font_list_open = !s.font_list_open;
                       s.theme_list_open = false;
                       if (s.font_list_open)
                           s.font_list_scroll = 0;
                   },
                   [&](const A::ChooseFont& a) {
                       s.font_list_open = false;
                       out.run = Command::set_font(a.font);
                   },
                   [&](const A::ToggleThemeList&) {
                       s.theme_list_open = !s.theme_list_open;
                       s.font_list_open = false;
                       // The rescan is asked for on opening only, so closing the list costs no
                       // refresh.
                       if (s.theme_list_open) {
                           s.theme_list_scroll = 0;
                           out.rescan_themes = true;
                       }
                   },
                   [&](const A::ChooseTheme& a) {
                       s.theme_list_open = false;
                       // Rows number straight through the three groups: 0 to 3 are built-in, 4 to
                       // 8 starters, 9 and up custom. Row 6 is starter 2, and row 11 is custom
                       // theme 11 - 4 - 5 = 2.
                       if (a.index < 4) {
                           out.builtin_theme = ThemeChoice(a.index);
                       } else if (a.index < 4 + STARTER_THEME_COUNT) {
                           out.starter_theme = std::size_t(a.index - 4);
                       } else {
                           const std::uint64_t i = a.index - 4 - STARTER_THEME_COUNT;
                           // The custom list can be absent or shorter than the row number implies;
                           // the list then just closes and no theme changes.
                           if (s.custom_themes && i < s.custom_themes->size())
                               out.custom_theme = (*s.custom_themes)[std::size_t(i)].id;
                       }
                   },
                   [&](const A::SetLayout& a) {
                       out.run = a.classic ? CommandKind::LayoutClassic : CommandKind::LayoutResponsive;
                   },
                   [&](const A::SetPaper& a) { out.paper = a.paper ? PaperSize::Letter : PaperSize::A4; },
                   [&](const A::JumpToHeading& a) {
                       // The outline, its list and the index are checked in that order, as each
                       // test reads through the one before. The return leaves this lambda only, so
                       // the caller still gets its effect, with no jump in it.
                       if (!s.outline || !s.outline->second || a.index >= s.outline->second->size())
                           return;
                       const BlockId block = (*s.outline->second)[std::size_t(a.index)].block;
                       // The outline is held in the drawer's state apart from the document, so its
                       // block is looked up again and a heading that is gone causes no jump.
                       if (document.index_of(block))
                           out.jump_to_heading = block;
                   },
                   [&](const A::ToggleDrawer&) {
                       toggle_drawer(s, document);
                       out.close_table_picker = true;
                   },
                   // The Format tab's edits, the table picker and the slider act through
                   // the caret block's card and the chrome's slider drag.
                   [](const auto&) {},
               },
               action);
    return out;
}

}  // namespace morv::ui
