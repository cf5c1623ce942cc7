// Presses, motion, releases and the wheel of a window. A press goes, in a fixed order, to the
// window drag of the drawn title area, the scroll bar, the drawn interface, table column
// borders, footnote numbers, images and math, and then the text; motion continues the drag a
// press started and keeps the hover state; the wheel scrolls.
#include <cmath>

#include "base/overloaded.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/chrome/wheel.hpp"
#include "core/snapshot/snapshot.hpp"
#include "app/shell/tab/footnotes.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/input/pointer.hpp"
#include "app/shell/tab/table_widths.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {

namespace {

constexpr float LINE = 36;  // points a wheel line scrolls
// Delay between two autoscroll steps. With at most 60 points a step, that is about 3750 points a
// second.
constexpr auto AUTOSCROLL_STEP = std::chrono::milliseconds(16);
// Heights in content points, compared strictly: a dragged tab at y = 70 or y = -30 has left the
// strip, one at y = 68 has not.
constexpr float TEAR_OFF_BELOW = 68, TEAR_OFF_ABOVE = -28;

// Half-open: the left and top edges belong to the rectangle, the right and bottom ones do not, so
// two that share an edge cannot both claim a point, and an empty one contains nothing.
bool inside(const Rect& r, float x, float y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// The scroll bar's track contains the point (left and top edges included).
bool on_track(const EditorView& view, float x, float y) {
    auto bar = view.scrollbar();
    return bar && inside(bar->first, x, y);
}

// An empty result means no drawn interface lies at the point, which is what the callers test
// before they treat the point as scroll bar or document.
std::optional<ui::HitTarget> region_at(const EditorWindow& window, float x, float y) {
    return ui::hit_test(window.chrome->hit_regions, x, y);
}

void close_menu(EditorWindow& window) {
    if (window.chrome->panels().menu) {
        window.chrome->panels().menu.reset();
        window.chrome->bump();
        request_window_redraw(window);
    }
}

// Selection changes take the same edit-command route as the real edits in these handlers instead
// of being written to the engine directly.
void apply_selection(EditorWindow& window, const Selection& selection, Instant now) {
    apply_edit_command(window, EditCommand::SetSelection{selection}, false, true, now, DispatchMode::Plain);
}

// Cancels a composition the input method left open.
void end_composition(EditorWindow& window, Instant now) { end_ime_composition(window, now); }

void title_bar_double_click(EditorWindow& window) {
    switch (window.window.title_bar_double_click_action()) {
    case window::TitleBarAction::DoNothing: break;
    case window::TitleBarAction::Minimize: window.window.set_minimized(true); break;
    case window::TitleBarAction::ToggleMaximize: window.window.set_maximized(!window.window.maximized()); break;
    }
}

// A press on the document: the gaps around it, table borders, check boxes, notes, images and
// math, then the text.
void document_press(EditorWindow& window, float x, float y, Instant now,
                    std::optional<BorderRelease> border_release) {
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    const std::uint32_t mods = window.modifiers();
    const bool shift = mods & modifier::SHIFT;
    auto& p = window.pointer;
    std::optional<HitTarget> hit = tab.view().hit_test(document, true, x, y);

    // A press in a gap changes nothing yet. It leaves a BlockGap drag, and finish_pointer_drag
    // inserts the paragraph on release if the pointer stayed within the slop, so a press can still
    // be called off by moving away.
    if (mods == 0) {
        if (auto* gap = hit ? hit->as<HitTarget::TrailingGap>() : nullptr) {
            p.drag = PointerDrag{PointerDrag::BlockGap{gap->block, true, x, y, false}};
            p.last_click.reset();
            return;
        }
        // The emptiness test guards front() below, which needs at least one block. The first block
        // is noted with `after` false, so the release inserts before it.
        if (tab.view().above_first_block(document, x, y) && !document.blocks().empty()) {
            p.drag = PointerDrag{PointerDrag::BlockGap{document.blocks().front().id, false, x, y, false}};
            p.last_click.reset();
            return;
        }
    }
    if (hit) {
        // With Shift held the border is passed over and the press goes on to the text, where it
        // reaches click_selection with `shift` set.
        if (auto* border = hit->as<HitTarget::TableBorder>(); border && !shift) {
            p.last_click.reset();
            // The second press must hit the same border of the same table. After a release at 1000
            // ms, a press at 1400 ms resets the widths and one at 1600 ms starts a new resize.
            // Unlike in click counting, a clock that went back does not count as no time: the
            // press is then an ordinary one.
            if (border_release && border_release->table == border->block && border_release->column == border->border &&
                now - border_release->at <= CLICK_INTERVAL && now >= border_release->at) {
                set_table_widths_active(window, border->block, std::nullopt);
                request_window_redraw(window);
                return;
            }
            p.drag = PointerDrag{PointerDrag::ColumnResize{border->block, border->border, x, y, false}};
            if (tab.view().begin_column_resize(document, border->block, border->border, x))
                window.window.set_cursor(window::PointerShape::ColumnResize);
            request_window_redraw(window);
            return;
        }
        // The toggle happens on the press itself and starts no drag. Dropping the last click keeps
        // a quick press on nearby text from counting as a double click.
        if (auto* box = hit->as<HitTarget::TaskBox>()) {
            p.last_click.reset();
            apply_edit_command(window, EditCommand::ToggleTaskItem{box->block, box->item}, false, true, now,
                               DispatchMode::Plain);
            request_window_redraw(window);
            return;
        }
        if (auto* back = hit->as<HitTarget::BackLink>()) {
            p.last_click.reset();
            footnote_target(window, back->target, now);
            return;
        }
        // Needs Command and no other modifier. When navigate_footnote returns false, nothing is
        // consumed and the press ends up as a click selection below.
        if (auto* chip = hit->as<HitTarget::FootnoteChip>(); chip && mods == modifier::COMMAND) {
            if (navigate_footnote(window, chip->key,
                                  TextPoint{chip->block, chip->sub, chip->offset, Affinity::Downstream}, now)) {
                p.last_click.reset();
                return;
            }
        }
        if (auto* image = hit->as<HitTarget::ImageAction>(); image && mods == 0) {
            window.actions.post({ShellAction::FetchImage{tab.id(), image->source}});
            request_window_redraw(window);
            return;
        }
        // A press on a formula puts the caret at its place in the text and starts no drag, so
        // moving on with the button held does not select.
        if (auto* math = hit->as<HitTarget::InlineMath>(); math && !shift) {
            p.last_click.reset();
            apply_selection(window, Selection::caret(TextPoint{math->block, math->sub, math->offset}), now);
            request_window_redraw(window);
            return;
        }
        if (auto* block = hit->as<HitTarget::MathBlock>(); block && !shift) {
            p.last_click.reset();
            apply_selection(window, Selection::caret(TextPoint{block->block, SubTarget::body(), 0}), now);
            request_window_redraw(window);
            return;
        }
    }
    // Click selection: the count decides caret, word or line.
    const unsigned count = update_click_count(p.last_click, now, x, y);
    // Stored whether or not a selection results, so the next press can continue the run: presses
    // at 0, 300 and 600 ms on one spot give 1, 2 and 3, since each is measured from the one
    // before.
    p.last_click = PressMemory{now, x, y, count};
    auto selection = tab.view().click_selection(document, tab.engine().selection(), count, shift, x, y);
    // The whole clicked selection becomes the anchor, not just the pressed point, and drag_select
    // hands it back to the view with each new pointer position. Without a selection no drag
    // starts.
    if (selection) {
        p.drag = PointerDrag{PointerDrag::Selecting{*selection, x, y, false}};
        apply_selection(window, *selection, now);
    }
    request_window_redraw(window);
}

// The order of the tests is the precedence: a table border wins over the scroll bar's track, the
// track over an embed, and an embed over what the hit test found. The text shape is what remains.
window::PointerShape document_shape(EditorWindow& window, const std::optional<HitTarget>& hit, bool border,
                                    bool track, bool embed) {
    if (border)
        return window::PointerShape::ColumnResize;
    if (track)
        return window::PointerShape::Default;
    if (embed)
        return window::PointerShape::Pointer;
    if (hit) {
        if (hit->as<HitTarget::BackLink>() || hit->as<HitTarget::ImageAction>() || hit->as<HitTarget::InlineMath>() ||
            hit->as<HitTarget::MathBlock>())
            return window::PointerShape::Pointer;
        // The hand shows only while a Command press could jump: exactly Command is held and the
        // document's notes have a winner for the chip's key.
        if (auto* chip = hit->as<HitTarget::FootnoteChip>(); chip && window.modifiers() == modifier::COMMAND &&
                                                              window.active().engine().document().notes().winner(chip->key))
            return window::PointerShape::Pointer;
    }
    return window::PointerShape::Text;
}

// What the pointer shows and previews where it is, whatever the drag.
void hover_work(EditorWindow& window, float x, float y) {
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    auto& p = window.pointer;
    const bool dragging = p.drag.has_value();
    auto region = region_at(window, x, y);
    // Stays empty during a drag and over the interface, so update_footnote_preview is then told
    // that no note is under the pointer.
    std::optional<HitTarget> hit;
    if (!dragging && !region && inside(tab.view().viewport(), x, y))
        hit = tab.view().hit_test(document, true, x, y);
    const bool track = on_track(tab.view(), x, y);
    std::optional<std::pair<BlockId, std::size_t>> border;
    if (!dragging && !region && !track)
        border = tab.view().table_border_at(document, x, y);
    const bool embed = !region && tab.view().embed_at(document, x, y);
    update_footnote_preview(window, hit);

    const bool resizing = dragging && std::holds_alternative<PointerDrag::ColumnResize>(p.drag->value);
    // While a drag runs, `border` is empty. Without the test for a resize, the first motion would
    // take the active mark off the very border being dragged.
    if (!resizing && tab.view().tables().active_border != border) {
        tab.view().set_active_border(border);
        request_window_redraw(window);
    }
    // A resize keeps its cursor even when the pointer strays from the border. Other drags leave
    // the cursor as it was.
    if (resizing)
        window.window.set_cursor(window::PointerShape::ColumnResize);
    else if (!dragging) {
        if (region)
            window.window.set_cursor(ui::cursor_at(*window.chrome, x, y) == 1 ? window::PointerShape::Pointer
                                                                              : window::PointerShape::Default);
        else
            window.window.set_cursor(document_shape(window, hit, border.has_value(), track, embed));
    }
    update_scrollbar_hover(window);
}

// The strict counterpart of the `<=` in continues_press: a pointer exactly 5 points away on an
// axis still counts as not having moved.
bool beyond_slop(float x, float y, float px, float py) {
    return std::fabs(x - px) > CLICK_SLOP || std::fabs(y - py) > CLICK_SLOP;
}

}  // namespace

namespace {

// Where a window made from a dragged tab goes: its corner 60 points left of and 20 points above
// the pointer, in physical pixels; none while the window's position is unknown.
std::optional<window::PhysicalPosition> tear_off_position(const EditorWindow& window, float x, float y) {
    auto outer = window.window.outer_position();
    if (!outer)
        return std::nullopt;
    double s = window.window.scale_factor();
    // Written as a negation so that NaN fails it too; with the finite test, zero, negative, NaN
    // and infinite scales all fall back to 1.
    if (!(s > 0) || !std::isfinite(s))
        s = 1;
    // The outer position is already physical, so only the pointer and the offsets are scaled. With
    // the window at (100, 50), scale 2 and the pointer at (200, 10), the result is (100 + 400 -
    // 120, 50 + 20 - 40) = (380, 30).
    return window::PhysicalPosition{std::int32_t(outer->x + std::lround(x * s) - std::int32_t(60 * s)),
                                    std::int32_t(outer->y + std::lround(y * s) - std::int32_t(20 * s))};
}

// Called on motion after motion, so it redraws only when the marked index changes.
void mark_dragged_tab(EditorWindow& window, std::size_t index) {
    if (window.chrome->dragged_tab() != index) {
        window.chrome->set_dragged_tab(index);
        request_window_redraw(window);
    }
}

// A pressed tab followed by the pointer: torn off below or above the strip (separate windows),
// or dragged out toward another window (tabs in one window); inside the strip it changes places
// with a neighbour whose centre it passed, one swap per motion.
void drag_tab(EditorWindow& window, PointerDrag::TabDrag& d, float x, float y) {
    auto& p = window.pointer;
    d.current_x = x;
    d.current_y = y;
    if (!window.always_show_tabs()) {
        // A window's last tab is not torn off; it goes on to the reordering code below, which has
        // no neighbour to swap it with.
        if ((y > TEAR_OFF_BELOW || y < TEAR_OFF_ABOVE) && window.tabs.size() > 1) {
            window.actions.post({ShellAction::Tabs{WindowAction{WindowAction::Detach{d.tab, tear_off_position(window, x, y)}}}});
            // `d` refers into p.drag, so it must not be touched after this reset; the action above
            // has already taken what it needs. With the drag gone, the later release finds nothing
            // to finish.
            p.drag.reset();
            window.chrome->set_dragged_tab(std::nullopt);
            window.chrome->bump();
            request_window_redraw(window);
            return;
        }
    } else {
        const Rect viewport = window.active().view().viewport();
        const bool outside = y > TEAR_OFF_BELOW || y < TEAR_OFF_ABOVE || x < 0 || x > viewport.width ||
                             y > viewport.height;
        // Outside, each motion posts the new position, while `outside` remembers that state so
        // that coming back posts a single DragOver with false. Setting `moved` as well lets
        // reordering resume on return without a new slop test.
        if (outside) {
            mark_dragged_tab(window, d.tab);
            window.actions.post({ShellAction::Tabs{WindowAction{WindowAction::DragOver{true, x, y}}}});
            request_window_redraw(window);
            d.moved = true;
            d.outside = true;
            return;
        }
        if (d.outside) {
            window.actions.post({ShellAction::Tabs{WindowAction{WindowAction::DragOver{false, x, y}}}});
            request_window_redraw(window);
            d.outside = false;
        }
    }
    // Only sideways distance from the press starts a reorder, as tabs change places along x. Once
    // `moved` is set it stays set, so the tab keeps following even back at its starting point.
    if (!d.moved && std::fabs(x - d.x) <= CLICK_SLOP)
        return;
    d.moved = true;
    if (window.tabs.size() > 1 && d.tab < window.tabs.size()) {
        const ui::HeaderGeometry strip = window_tab_strip(window);
        // With tab 2 dragged and the centre of tab 1 at x = 150, a pointer at 149 swaps them and
        // `d.tab` becomes 1. The index has to follow the swap, because the next motion and the
        // release use it to find the tab. A jump across two neighbours takes two motions to catch
        // up.
        if (d.tab > 0 && ui::tab_center_x(strip, d.tab - 1) > x) {
            reorder_tabs(window, d.tab, d.tab - 1);
            --d.tab;
        } else if (d.tab + 1 < window.tabs.size() && ui::tab_center_x(strip, d.tab + 1) < x) {
            reorder_tabs(window, d.tab, d.tab + 1);
            ++d.tab;
        }
    }
    mark_dragged_tab(window, d.tab);
}

}  // namespace

// Turns the stored physical pixels into points: 300 pixels at scale 1.5 give 200. Empty until a
// first motion has been recorded, so the press handlers have to cope with having no position. An
// unusable scale counts as 1.
std::optional<std::pair<float, float>> pointer_point(const EditorWindow& window) {
    if (!window.pointer.cursor_position)
        return std::nullopt;
    double scale = window.window.scale_factor();
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    return std::pair{float(window.pointer.cursor_position->first / scale),
                     float(window.pointer.cursor_position->second / scale)};
}

// Both memories are dropped so that a left press before and one after a secondary press do not add
// up to a double click.
void handle_secondary_press(EditorWindow& window) {
    window.pointer.last_title_bar_press.reset();
    window.pointer.last_click.reset();
    // The spelling popover at the pointer opens with live spelling.
}

void close_tab_under_pointer(EditorWindow& window) {
    auto point = pointer_point(window);
    if (!point)
        return;
    auto region = region_at(window, point->first, point->second);
    // The tab's body and its close button both count. The close is posted for the window-action
    // step, so the tab list does not change under this handler.
    if (region && (region->kind == ui::HitKind::Tab || region->kind == ui::HitKind::CloseTab)) {
        window.actions.post({ShellAction::Tabs{WindowAction{WindowAction::Close{std::size_t(region->index)}}}});
        request_window_redraw(window);
    }
}

void handle_mouse_input(EditorApp& app, EditorWindow& window, Instant now) {
    auto& p = window.pointer;
    EditorTab& tab = window.active();
    auto point = pointer_point(window);
    // Control with the left button stands in for a secondary press, but only over the document
    // itself and with no drag running; over the interface or the scroll bar the press goes on as
    // an ordinary one.
    if (window.modifiers() == modifier::CONTROL && point && !p.drag &&
        !region_at(window, point->first, point->second) && inside(tab.view().viewport(), point->first, point->second) &&
        !on_track(tab.view(), point->first, point->second)) {
        handle_secondary_press(window);
        open_spelling_popover(app, window.window.id(), now);
        return;
    }
    // Without a known position nothing can be hit, so the press does no more than close an open
    // menu.
    if (!point) {
        close_menu(window);
        return;
    }
    const auto [x, y] = *point;
    if (window.chrome->panels().hover_status) {
        window.chrome->panels().hover_status.reset();
        window.set_footnote_card_anchor(std::nullopt);
        window.chrome->bump();
        request_window_redraw(window);
    }
    // Taken out before anything else is decided: a press that lands elsewhere thereby breaks a
    // title-bar double click. Only the title branch below stores a new one.
    auto title_press = std::exchange(p.last_title_bar_press, std::nullopt);

    auto region = region_at(window, x, y);
    // A title press returns from this branch before the composition is ended and the view settled,
    // and it forgets the other press memories so that no run of clicks spans the title area and
    // the content.
    if (window.modifiers() == 0 && !window.window.fullscreen() && ui::press_starts_window_drag(*window.chrome, x, y)) {
        close_menu(window);
        p.last_click.reset();
        p.last_chrome_press.reset();
        p.last_border_release.reset();
        // The second press acts and stores nothing, so a quick third press counts as a first one
        // again.
        if (title_press && continues_press(*title_press, now, x, y)) {
            title_bar_double_click(window);
            return;
        }
        p.last_title_bar_press = PressMemory{now, x, y, 1};
        p.title_bar_held = std::pair{x, y};
        return;
    }

    // The order matters: the composition ends first, then the view settles on the document as that
    // left it, and the scroll bar and document hit tests below read the settled view.
    end_composition(window, now);
    window.mark_ime_area_stale();
    tab.view().settle(tab.engine().document());
    // Taken by the press that follows, wherever it lands, so a press on the interface or the
    // scroll bar in between cancels the width reset.
    auto border_release = std::exchange(p.last_border_release, std::nullopt);

    if (!region) {
        if (auto bar = tab.view().scrollbar(); bar && inside(bar->first, x, y)) {
            close_menu(window);
            p.last_click.reset();
            const Rect& thumb = bar->second;
            // On the thumb, the pointer keeps its place within it, so nothing jumps. Elsewhere on
            // the track the grab is half the thumb, 20 points for one 40 high, and drag_scrollbar
            // at once centres the thumb on the pointer.
            const float grab = inside(thumb, x, y) ? y - thumb.y : thumb.height / 2;
            p.drag = PointerDrag{PointerDrag::Scrollbar{grab}};
            drag_scrollbar(window, y, grab);
            update_scrollbar_hover(window);
            return;
        }
    }
    // The drawn interface: a tab pressed may start a tab drag.
    std::optional<std::size_t> pressed_tab;
    if (region && region->kind == ui::HitKind::Tab)
        pressed_tab = std::size_t(region->index);
    // The interface counts its clicks apart from the document. A press taken by one side clears
    // the other's memory, so a click on a button followed by one on the text is not a double
    // click.
    const unsigned chrome_count = update_click_count(p.last_chrome_press, now, x, y);
    const EditorSnapshot snapshot = snapshot::editor(tab.engine());
    ui::UiResponse response = ui::press_at(*window.chrome, window.modifiers() & modifier::SHIFT, chrome_count,
                                           tab.engine().document(), tab.engine().selection(), snapshot, x, y);
    if (response.taken) {
        if (ui::has_open_overlay(*window.chrome))
            tab.engine().clear_input_rules();
        p.last_click.reset();
        p.last_chrome_press = PressMemory{now, x, y, chrome_count};
        execute_ui_action(app, window, std::move(response), now);
        // Checked after the action has run, because the action decides whether a text drag or a
        // slider began; those come before a tab drag. The tab index was noted before the action,
        // so it is compared with the current number of tabs.
        if (window.chrome->panels().text_drag != ui::TextDrag::None || window.chrome->slider)
            p.drag = PointerDrag{PointerDrag::ChromeDrag{}};
        else if (pressed_tab && *pressed_tab < window.tabs.size())
            p.drag = PointerDrag{PointerDrag::TabDrag{*pressed_tab, x, y, x, y, false, false}};
        window.restart_caret(now);
        request_window_redraw(window);
        return;
    }
    p.last_chrome_press.reset();
    ui::dismiss_on_document_click(*window.chrome);
    // Presses beside the document view still dismiss what dismiss_on_document_click closes, but
    // reach no text.
    if (!inside(tab.view().viewport(), x, y))
        return;
    document_press(window, x, y, now, border_release);
}

void handle_cursor_moved(EditorApp& app, EditorWindow& window, Instant now, double px, double py) {
    auto& p = window.pointer;
    // Has to be stored before pointer_point is read: that is why the result can be dereferenced on
    // the next line without a test.
    p.cursor_position = std::pair{px, py};
    const auto [x, y] = *pointer_point(window);
    // Past the slop the window manager takes over. The title press is forgotten too, so a press
    // soon after the move is not taken for a double click, and neither drag nor hover work runs
    // for this motion.
    if (p.title_bar_held && beyond_slop(x, y, p.title_bar_held->first, p.title_bar_held->second)) {
        p.title_bar_held.reset();
        p.last_title_bar_press.reset();
        window.window.begin_move_drag();
        return;
    }
    EditorTab& tab = window.active();
    if (p.drag) {
        std::visit(Overloaded{
                       [&](PointerDrag::Selecting& d) {
                           // A hand that trembles 3 points during a click leaves the clicked
                           // selection alone. Once `moved` is set, the drag also follows the
                           // pointer back inside the slop.
                           if (!d.moved && !beyond_slop(x, y, d.x, d.y))
                               return;
                           d.moved = true;
                           // A press that became a drag no longer counts as a click, so the next
                           // one starts at 1.
                           p.last_click.reset();
                           drag_select(window, d, x, y, now);
                           arm_drag_autoscroll(window, y, now);
                       },
                       [&](PointerDrag::Scrollbar& d) { drag_scrollbar(window, y, d.grab); },
                       [&](PointerDrag::ChromeDrag&) {
                           execute_ui_action(app, window, ui::drag_pointer(*window.chrome, x, y), now);
                       },
                       [&](PointerDrag::ColumnResize& d) {
                           // The width follows the pointer from the first motion on. `moved` only
                           // tells the release whether this was a click on the border, which may
                           // begin a width reset.
                           if (beyond_slop(x, y, d.x, d.y))
                               d.moved = true;
                           if (tab.view().drag_column_resize(tab.engine().document(), x)) {
                               tab.view().settle(tab.engine().document());
                               request_window_redraw(window);
                           }
                       },
                       [&](PointerDrag::BlockGap& d) {
                           // Leaving the slop calls off the paragraph that the release would
                           // insert; returning does not bring it back.
                           if (beyond_slop(x, y, d.x, d.y))
                               d.moved = true;
                       },
                       [&](PointerDrag::TabDrag& d) { drag_tab(window, d, x, y); },
                   },
                   p.drag->value);
    } else if (window.chrome->tick_fade(now, x, y)) {
        request_window_redraw(window);
    }
    // Runs after the drag's own work and looks at p.drag afresh, since drag_tab may just have
    // ended the drag.
    hover_work(window, x, y);
}

void drag_scrollbar(EditorWindow& window, float y, float grab) {
    EditorTab& tab = window.active();
    auto bar = tab.view().scrollbar();
    if (!bar)
        return;
    const Rect& track = bar->first;
    const Rect& thumb = bar->second;
    const float travel = track.height - thumb.height;
    // A thumb as tall as its track has no travel, and the division below would have nothing to
    // divide by.
    if (!(travel > 0))
        return;
    const double max_scroll = std::max(0.0, tab.view().max_scroll());
    // Maps the thumb's top to a scroll position. With the track at y = 0 and 500 high, a thumb of
    // 100, max_scroll 2000, a grab of 20 and the pointer at 220, it is 2000 × 200 / 400 = 1000. A
    // pointer past the track's ends gives a value outside 0 to max_scroll, which is passed on as
    // it is.
    tab.view().scroll_to(max_scroll * (y - track.y - grab) / travel);
    tab.view().settle(tab.engine().document());
    request_window_redraw(window);
}

void update_scrollbar_hover(EditorWindow& window) {
    EditorTab& tab = window.active();
    auto& p = window.pointer;
    // A thumb being dragged stays hot even when the pointer leaves the track sideways.
    bool hot = p.drag && std::holds_alternative<PointerDrag::Scrollbar>(p.drag->value);
    if (!hot)
        if (auto point = pointer_point(window))
            hot = on_track(tab.view(), point->first, point->second);
    // Both copies are compared because one belongs to the window and the other to the active tab's
    // view: after a change of tab they can differ although the pointer has not moved.
    if (hot != p.scrollbar_hot || tab.view().scrollbar_hover() != hot) {
        p.scrollbar_hot = hot;
        tab.view().set_scrollbar_hover(hot);
        request_window_redraw(window);
    }
}

void drag_select(EditorWindow& window, const PointerDrag::Selecting& drag, float x, float y, Instant now) {
    EditorTab& tab = window.active();
    auto selection = tab.view().drag_selection(tab.engine().document(), drag.anchor, x, y);
    // Many motions stay within the same character, so an unchanged selection is neither applied
    // nor redrawn.
    if (selection && !(*selection == tab.engine().selection())) {
        apply_selection(window, *selection, now);
        request_window_redraw(window);
    }
}

namespace {

// The band at the view's top edge, under the top bar (and the changed-on-disk banner), and the
// zone at its bottom edge, in which a resting selection drag scrolls the view.
std::pair<float, float> autoscroll_limits(const EditorWindow& window) {
    const Rect viewport = window.active().view().viewport();
    // A view 600 high starting at y = 0 scrolls above 40, or 78 with the banner, and below 584.
    // The zone shrinks to half the height in views lower than 32 points.
    const float zone = std::min(viewport.height / 2, 16.0f);
    const bool banner = window.chrome && window.chrome->conflict_banner();
    return {viewport.y + std::max(zone, banner ? 78.0f : 40.0f), viewport.y + viewport.height - zone};
}

}  // namespace

void drag_autoscroll_step(EditorWindow& window, Instant now) {
    auto& deadline = window.pointer.drag_autoscroll_deadline;
    if (!deadline || now < *deadline)
        return;
    // Cleared before the checks, so an early return ends the autoscroll. It also has to be empty
    // for arm_drag_autoscroll below, which leaves a deadline that is already set alone.
    deadline.reset();
    const auto* drag = window.pointer.drag ? std::get_if<PointerDrag::Selecting>(&window.pointer.drag->value) : nullptr;
    const auto point = pointer_point(window);
    const double scale = window.window.scale_factor();
    if (!drag || !point || !std::isfinite(scale) || scale <= 0)
        return;
    EditorTab& tab = window.active();
    const auto [top, bottom] = autoscroll_limits(window);
    const float y = point->second;
    // Signed distance: negative above the top limit, positive below the bottom one, zero between
    // them.
    const float d = y < top ? y - top : std::max(y - bottom, 0.0f);
    // 50 points above the limit give -(50 × 0.28 + 3) = -17; 300 points below give 87, cut to 60.
    // For a distance of zero the formula would still yield 3, hence the test of `d` that follows.
    const double step = std::copysign(std::min(std::abs(d) * 0.28 + 3.0, 60.0), d);
    if (d != 0 && std::isfinite(step)) {
        tab.view().scroll_to(tab.view().scroll() + step);
        tab.view().settle(tab.engine().document());
    }
    // A copy, so that the anchor does not depend on the window's drag state while drag_select
    // applies a selection to that same window.
    const PointerDrag::Selecting selecting = *drag;
    drag_select(window, selecting, point->first, y, now);
    arm_drag_autoscroll(window, y, now);
    request_window_redraw(window);
}

void arm_drag_autoscroll(EditorWindow& window, float y, Instant now) {
    EditorTab& tab = window.active();
    const auto [top, bottom] = autoscroll_limits(window);
    // Arms only if there is still room to scroll that way, so at either end of the document the
    // steps stop instead of repeating without effect.
    const bool up = y < top && tab.view().scroll() > 0;
    const bool down = y > bottom && tab.view().scroll() < tab.view().max_scroll();
    auto& deadline = window.pointer.drag_autoscroll_deadline;
    if (up || down) {
        // A pending deadline is kept. If each motion moved it on, a pointer in constant motion
        // could hold the next step off indefinitely.
        if (!deadline)
            deadline = now + AUTOSCROLL_STEP;
    } else {
        deadline.reset();
    }
}

void finish_pointer_drag(EditorWindow& window, Instant now) {
    auto& p = window.pointer;
    if (!p.drag)
        return;
    EditorTab& tab = window.active();
    // The drag stays set in this branch: end_pointer_drags is what ends the view's resize and
    // clears it. Here the release is only noted, as a possible first half of a width reset, when
    // the pointer did not move.
    if (auto* resize = std::get_if<PointerDrag::ColumnResize>(&p.drag->value)) {
        if (resize->moved)
            p.last_border_release.reset();
        else
            p.last_border_release = BorderRelease{now, resize->table, resize->column};
    } else if (auto* gap = std::get_if<PointerDrag::BlockGap>(&p.drag->value)) {
        // Copied because the reset on the next line destroys what `gap` points to. The drag is
        // over before the edit is applied.
        const PointerDrag::BlockGap g = *gap;
        p.drag.reset();
        if (!g.moved && window.modifiers() == 0) {
            EditCommand edit = g.after ? EditCommand(EditCommand::InsertParagraphAfter{g.block})
                                       : EditCommand(EditCommand::InsertParagraphBefore{g.block});
            apply_edit_command(window, std::move(edit), true, true, now, DispatchMode::Plain);
            request_window_redraw(window);
        }
    } else if (auto* tabdrag = std::get_if<PointerDrag::TabDrag>(&p.drag->value)) {
        const PointerDrag::TabDrag t = *tabdrag;
        p.drag.reset();
        window.chrome->set_dragged_tab(std::nullopt);
        window.chrome->bump();
        // Inside the strip the tab already changed places during the motion, so only a release
        // outside needs an action.
        if (t.outside)
            window.actions.post({ShellAction::Tabs{WindowAction{
                WindowAction::Drop{t.tab, tear_off_position(window, t.current_x, t.current_y), t.current_x, t.current_y}}}});
        request_window_redraw(window);
    }
    (void)tab;
}

void end_pointer_drags(EditorWindow& window) {
    auto& p = window.pointer;
    if (p.drag) {
        // A tab drag that went through finish_pointer_drag is already cleared by now; this serves
        // one that ends without it.
        if (std::holds_alternative<PointerDrag::TabDrag>(p.drag->value)) {
            window.chrome->set_dragged_tab(std::nullopt);
            window.chrome->bump();
        } else if (std::holds_alternative<PointerDrag::ChromeDrag>(p.drag->value)) {
            window.chrome->slider.reset();
            window.chrome->panels().text_drag = ui::TextDrag::None;
            window.chrome->release_press();
        }
    }
    EditorTab& tab = window.active();
    if (auto widths = tab.view().end_column_resize()) {
        // The drag is over: the widths are remembered (or wait for the document's save).
        save_table_widths_after_resize(window);
        if (auto point = pointer_point(window))
            tab.view().set_active_border(tab.view().table_border_at(tab.engine().document(), point->first, point->second));
        request_window_redraw(window);
    }
    // The drag has to be gone before the hover update, which would otherwise see a scroll bar drag
    // and keep the bar hot.
    p.drag.reset();
    p.drag_autoscroll_deadline.reset();
    update_scrollbar_hover(window);
}

void handle_mouse_wheel(EditorWindow& window, double dx, double dy, bool precise, Instant now) {
    (void)precise;  // smooth deltas are fractions of lines, as notches are whole ones
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    EditorTab& tab = window.active();
    // Moved on with each finite wheel event, including those the interface takes, so it falls due
    // 120 ms after the last one.
    tab.followup_deadline = now + std::chrono::milliseconds(120);
    if (ui::dismiss_transient(*window.chrome))
        request_window_redraw(window);
    // The interface under the pointer takes the wheel first, in points growing with the motion.
    if (const auto at = pointer_point(window))
        if (ui::scroll_wheel(*window.chrome, std::llround(dy * LINE / 30), at->first, at->second,
                             static_cast<float>(dx * LINE), static_cast<float>(dy * LINE))) {
            // The interface used the step, so neither the sideways pan nor the document scroll
            // below sees it.
            request_window_redraw(window);
            return;
        }
    // A page wider than the window pans sideways; a step to the right shows more of its right.
    if (dx != 0 && tab.view().layout_mode() == LayoutMode::Classic) {
        const float pan = tab.view().classic().pan;
        tab.view().pan_pages(static_cast<float>(dx * LINE));
        // Compared with the earlier pan so that a step that moves nothing costs no settling and no
        // redraw.
        if (tab.view().classic().pan != pan) {
            tab.view().settle(tab.engine().document());
            request_window_redraw(window);
        }
    }
    // Positive scrolls toward the top: the device's downward steps are negative here.
    const double up = -dy * LINE;
    // A purely sideways step ends here and leaves the click memory alone.
    if (up == 0)
        return;
    // Other text now lies under the same point, so the next press there must not continue the
    // earlier click.
    window.pointer.last_click.reset();
    // One line down, dy = 1, makes `up` -36, so the scroll position grows by 36.
    tab.view().scroll_to(tab.view().scroll() - up);
    tab.view().settle(tab.engine().document());
    auto& p = window.pointer;
    // Scrolling during a selection drag moves the text under a resting pointer, so the selection
    // is extended to what is there now. A press that has not left the slop keeps its clicked
    // selection.
    if (p.drag)
        if (auto* sel = std::get_if<PointerDrag::Selecting>(&p.drag->value); sel && sel->moved)
            if (auto point = pointer_point(window)) {
                drag_select(window, *sel, point->first, point->second, now);
                arm_drag_autoscroll(window, point->second, now);
            }
    // The pointer can be at rest while the view changes, so the hover state is worked out again
    // here and not left to the next motion.
    update_scrollbar_hover(window);
    request_window_redraw(window);
}

}  // namespace morv
