/*
 * Wraps each AppEvent in a Carried, the one type the window loop's queue sees, and unwraps it
 * again on receipt or when the loop refuses it.
 */
#include "app/shell/app_event.hpp"

#include "base/check.hpp"

namespace morv {

namespace {

struct Carried final : window::UserEvent {
    explicit Carried(AppEvent e) : event(std::move(e)) {}
    AppEvent event;
};

}  // namespace

std::optional<AppEvent> AppProxy::post(AppEvent event) const {
    auto back = proxy_.post(std::make_unique<Carried>(std::move(event)));
    if (!back)
        return std::nullopt;
    // What comes back is the object posted just above, so its type is known.
    return std::move(static_cast<Carried&>(*back).event);
}

AppEvent AppProxy::take(std::unique_ptr<window::UserEvent> event) {
    auto* carried = dynamic_cast<Carried*>(event.get());
    check(carried != nullptr, "a user event that no application proxy posted");
    return std::move(carried->event);
}

}  // namespace morv
