// The clipboard's front: one handle over either back end, and the choice of targets.
#include "platform/clipboard/clipboard.hpp"

#include <algorithm>
#include <utility>

#include "platform/clipboard/detail/backend.hpp"

namespace morv::clipboard {

// The first pair with the name wins. The bytes are returned as a copy, so they outlast a later
// offer() or clear().
std::optional<std::string> MemoryOwner::bytes(std::string_view target) const {
    for (const auto& [name, data] : targets_)
        if (name == target)
            return data;
    return std::nullopt;
}

SystemClipboard::SystemClipboard(std::unique_ptr<detail::Backend> backend) : backend_(std::move(backend)) {}
// The moves and the destructor are defaulted here because unique_ptr needs the complete
// detail::Backend to delete it, and the header only declares that class.
SystemClipboard::SystemClipboard(SystemClipboard&&) noexcept = default;
SystemClipboard& SystemClipboard::operator=(SystemClipboard&&) noexcept = default;
SystemClipboard::~SystemClipboard() = default;

Result<SystemClipboard> SystemClipboard::open_gtk() {
    Result<std::unique_ptr<detail::Backend>> backend = detail::make_gtk_backend();
    if (!backend)
        return std::unexpected(backend.error());
    return SystemClipboard(std::move(*backend));
}

SystemClipboard SystemClipboard::open_memory(std::shared_ptr<MemoryOwner> owner) {
    return SystemClipboard(detail::make_memory_backend(std::move(owner)));
}

// These calls go through backend_ unchecked. It is null after a move, so a moved-from clipboard
// may only be assigned to or destroyed.
Result<void> SystemClipboard::write(Offer offer) { return backend_->write(std::move(offer)); }
void SystemClipboard::read(ReadRequest request, ReadDone done) { backend_->read(request, std::move(done)); }
std::size_t SystemClipboard::outstanding() const { return backend_->outstanding(); }
void SystemClipboard::dispatch_pending() { backend_->dispatch_pending(); }
void SystemClipboard::store_at_quit() { backend_->store_at_quit(); }

namespace detail {

TargetChoice choose_targets(const std::vector<std::string>& offered, const ReadRequest& request) {
    auto has = [&](std::string_view name) { return std::find(offered.begin(), offered.end(), name) != offered.end(); };
    TargetChoice choice;
    if (request.image) {
        // The order of IMAGE_TARGETS decides, not the owner's: with JPEG listed before PNG in the
        // offer, PNG is still chosen.
        for (std::string_view target : IMAGE_TARGETS)
            if (has(target)) {
                choice.image = std::string(target);
                return choice;  // an image is pasted as an image, whatever else is offered
            }
    }
    // Reached also when an image was wanted but none is offered. HTML and text are chosen
    // independently, so both can be set.
    choice.html = request.html && has("text/html");
    if (request.text) {
        for (std::string_view target : UTF8_TEXT_TARGETS)
            if (!choice.text && has(target))
                choice.text = std::string(target);
        // A fallback for owners without a UTF-8 target. It records only that some other text
        // target exists, not which one.
        if (!choice.text)
            for (std::string_view target : OTHER_TEXT_TARGETS)
                choice.other_text = choice.other_text || has(target);
    }
    return choice;
}

}  // namespace detail
}  // namespace morv::clipboard
