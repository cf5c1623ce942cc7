// The interface's opacity animation, pointer hover and tooltips, and the deadlines the idle
// step sleeps until.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/commands/labels.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "app/ui/settings/settings.hpp"

namespace morv::ui {
namespace {

// Added to `now` when a fade frame is already due, so the returned deadline lies 4 ms ahead and
// the idle step does not wake in a tight loop.
constexpr auto FADE_FRAME_DUE = std::chrono::milliseconds(4);

float seconds(Duration d) { return std::chrono::duration<float>(d).count(); }

}  // namespace

std::uint16_t quantise_opacity(float opacity) {
    const float q = std::round(opacity * 64);
    // Written as a negation so that NaN gives 0 as well, since every comparison with NaN is false.
    // As an example, 0.45 becomes 28.8, rounds to 29 and is returned as 29.
    if (!(q > 0))
        return 0;
    return q >= 65535 ? 65535 : std::uint16_t(q);
}

float Chrome::opacity(Instant now) const {
    if (!animate_)
        return fade_to_;
    // A clock earlier than the fade's start counts as its start.
    const float e = now > fade_start_ ? seconds(now - fade_start_) : 0.0f;
    // A smoothstep ease: slow at both ends, and held at the target once 180 ms have passed. Fading
    // from 1.0 to 0.45, after 90 ms u is 0.5, the eased part is 0.25 × 2 = 0.5 and the opacity is
    // 0.725.
    const float u = std::min(e / seconds(FADE_TIME), 1.0f);
    return fade_from_ + (fade_to_ - fade_from_) * u * u * (3 - 2 * u);
}

void Chrome::retarget_fade(float target, Instant now) {
    // Asking again for the current target leaves a running fade alone instead of starting its 180
    // ms over.
    if (fade_to_ == target)
        return;
    // Must come before the two writes below: `opacity` reads the old start, target and time, and
    // starting from its result avoids a jump when a fade is reversed halfway.
    fade_from_ = opacity(now);
    fade_to_ = target;
    fade_start_ = now;
}

bool Chrome::built_opacity_differs(float opacity) const {
    // False before the first build, as there is nothing to compare with. Changes smaller than a
    // step of 1/64 may also count as equal, which spares rebuilds near the end of a fade.
    return overlay_inputs_ && overlay_inputs_->opacity != quantise_opacity(opacity);
}

void Chrome::forget_hover_timer() { hover_since_.reset(); }

bool Chrome::clear_hover() {
    const bool had = hovered_ || pressed_ || candidate_tooltip_ || hover_since_ || tooltip_for_ || panels_.hover_status;
    hovered_.reset();
    pressed_.reset();
    candidate_tooltip_.reset();
    hover_since_.reset();
    tooltip_for_.reset();
    // The hover card is the one part that raises the revision here; a change to the others is
    // reported through the return value alone.
    if (panels_.hover_status) {
        panels_.hover_status.reset();
        bump();
    }
    return had;
}

void Chrome::begin_typing_fade(Instant now) {
    // Set on every key, even when already dimmed, because `is_animating` holds fade frames back
    // for 180 ms after the last one.
    last_key_at_ = now;
    if (tooltip_for_) {
        tooltip_for_.reset();
        // The pointer still rests on the target, so without this `is_animating` would show the
        // tooltip again at once.
        forget_hover_timer();
    }
    if (typing_fade_)
        return;
    typing_fade_ = true;
    retarget_fade(TYPING_OPACITY, now);
}

void Chrome::set_dimmed(bool dimmed, Instant now) {
    if (dimmed == dimmed_)
        return;
    dimmed_ = dimmed;
    // During the typing dim the opacity is already at the dimmed level. `tick_fade` reads
    // `dimmed_` when typing ends and picks the right target then.
    if (!typing_fade_)
        retarget_fade(dimmed ? TYPING_OPACITY : 1.0f, now);
    bump();
}

bool Chrome::tick_fade(Instant now, float x, float y) {
    if (typing_fade_) {
        typing_fade_ = false;
        retarget_fade(dimmed_ ? TYPING_OPACITY : 1.0f, now);
    }
    std::optional<HitTarget> target = hit_test(hit_regions, x, y);
    if (target && !hoverable_target(*this, *target))
        target.reset();

    bool changed = false;
    // Moving within one target keeps `hover_since_`, so the tooltip delay counts from when the
    // pointer entered it, not from its last motion.
    if (target && hovered_ && same_hit_target(*hovered_, *target)) {
        // Still on the same target.
    } else if (!target && !hovered_) {
        return false;
    } else {
        hovered_ = target;
        candidate_tooltip_ = target ? target_tooltip(*target) : std::nullopt;
        hover_since_ = candidate_tooltip_ ? std::optional<Instant>(now) : std::nullopt;
        tooltip_for_.reset();
        changed = true;
    }
    // A grid cell of the Insert Table popover under the pointer picks the size.
    if (panels_.table_popover && target && target->kind == HitKind::InsertTable &&
        (panels_.table_popover->columns != target->a || panels_.table_popover->rows != target->b)) {
        panels_.table_popover->columns = target->a;
        panels_.table_popover->rows = target->b;
        bump();
        changed = true;
    }
    return changed;
}

void Chrome::record_press(std::optional<HitTarget> target) {
    pressed_ = std::move(target);
    forget_hover_timer();
    tooltip_for_.reset();
}

bool Chrome::is_animating(Instant now) {
    bool due = false;
    // Two brakes on fade frames: none until 180 ms after the last key, and none within 16 ms of
    // the previous one. With keys at 0 and 100 ms, the first frame can come at 280 ms.
    const bool key_frames = last_key_at_ && *last_key_at_ + FADE_TIME > now;
    const bool tick_pending = next_tick_at_ && *next_tick_at_ > now;
    if (!key_frames && !tick_pending && built_opacity_differs(opacity(now))) {
        next_tick_at_ = now + FADE_FRAME;
        due = true;
    }
    if (hover_since_ && hovered_ && !same_hit_target(tooltip_for_, *hovered_) && !pressed_ &&
        now >= *hover_since_ + TOOLTIP_DELAY) {
        tooltip_for_ = hovered_;
        due = true;
    }
    if (panels_.find_bar && panels_.find_bar->refresh_deadline && now >= *panels_.find_bar->refresh_deadline)
        due = true;
    return due;
}

std::optional<Instant> Chrome::next_animation_deadline(Instant now) const {
    std::optional<Instant> earliest;
    auto consider = [&](Instant t) {
        if (!earliest || t < *earliest)
            earliest = t;
    };
    // A finished fade still counts as unsettled while the last build shows another quantised
    // opacity, so its final frame is not lost. Without animation only that comparison matters.
    const bool unsettled = animate_ ? (now < fade_start_ + FADE_TIME || built_opacity_differs(opacity(now)))
                                    : built_opacity_differs(fade_to_);
    if (unsettled) {
        const Instant tick = next_tick_at_.value_or(now);
        const Instant key = last_key_at_ ? *last_key_at_ + FADE_TIME : now;
        const Instant next = std::min(tick, key);
        consider(next > now ? next : now + FADE_FRAME_DUE);
    }
    if (panels_.find_bar && panels_.find_bar->refresh_deadline)
        consider(*panels_.find_bar->refresh_deadline);
    if (drawer.refresh_deadline)
        consider(*drawer.refresh_deadline);
    if (hover_since_ && hovered_ && !same_hit_target(tooltip_for_, *hovered_) && !pressed_)
        consider(*hover_since_ + TOOLTIP_DELAY);
    return earliest;
}

bool hoverable_target(const Chrome& chrome, const HitTarget& target) {
    switch (target.kind) {
    case HitKind::Bar:
    case HitKind::WindowDrag:
    case HitKind::PanelArea:
        return false;
    case HitKind::ExportControl:
        if (target.a == export_control::BACKDROP)
            return false;
        // Hit regions date from the last build and can outlast the dialog. With no dialog to ask,
        // the control counts as hoverable.
        return !chrome.export_dialog || export_control_enabled(*chrome.export_dialog, target.a);
    case HitKind::SettingsControl: return !settings_inert(target);
    default:
        return true;
    }
}

std::optional<std::string> target_tooltip(const HitTarget& target) {
    switch (target.kind) {
    case HitKind::RunCommand:
        return command_tooltip(tooltip::CommandButton{target.command});
    case HitKind::HeadingMenuToggle:
        return command_tooltip(tooltip::HeadingsButton{});
    case HitKind::ListMenuToggle:
        return command_tooltip(tooltip::ListButton{});
    case HitKind::BlockStyleButton:
        return command_tooltip(tooltip::BlockKindButton{target.index});
    case HitKind::LinkToggle:
        return command_tooltip(tooltip::LinkButton{});
    default:
        return std::nullopt;
    }
}

bool top_bar_target(const HitTarget& target) {
    if (target.kind == HitKind::Tab || target.kind == HitKind::CloseTab)
        return true;
    // Command buttons also appear outside the top bar, such as the find bar's next and previous,
    // so the command itself must be checked.
    if (target.kind != HitKind::RunCommand)
        return false;
    switch (target.command.kind()) {
    case CommandKind::NewTab:
    case CommandKind::Find:
    case CommandKind::CommandPalette:
    case CommandKind::ToggleDrawer:
    case CommandKind::ToggleFocusMode:
    case CommandKind::ToggleSpellcheck:
    case CommandKind::ToggleLayoutMode:
    case CommandKind::ToggleDarkMode:
        return true;
    default:
        return false;
    }
}

}  // namespace morv::ui
