// Inside the clipboard layer: what each back end does, and the choice of targets that both make
// from what the owner offers. Only this folder includes it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard/clipboard.hpp"

namespace morv::clipboard::detail {

class Backend {
public:
    virtual ~Backend() = default;
    virtual Result<void> write(Offer offer) = 0;
    virtual void read(ReadRequest request, ReadDone done) = 0;
    virtual std::size_t outstanding() const = 0;
    virtual void dispatch_pending() {}
    virtual void store_at_quit() {}
};

// The targets a read fetches, from the names the owner offers.
struct TargetChoice {
    std::optional<std::string> image;  // one of IMAGE_TARGETS
    bool html = false;
    std::optional<std::string> text;   // a UTF-8 text target
    bool other_text = false;           // only a text target that needs converting (STRING, TEXT ...)
};

// The UTF-8 text targets, in order of preference.
inline constexpr std::string_view UTF8_TEXT_TARGETS[] = {"UTF8_STRING", "text/plain;charset=utf-8"};
// Text targets that GTK converts into UTF-8 for us.
inline constexpr std::string_view OTHER_TEXT_TARGETS[] = {"STRING", "TEXT", "COMPOUND_TEXT", "text/plain"};

TargetChoice choose_targets(const std::vector<std::string>& offered, const ReadRequest& request);

std::unique_ptr<Backend> make_memory_backend(std::shared_ptr<MemoryOwner> owner);
Result<std::unique_ptr<Backend>> make_gtk_backend();

}  // namespace morv::clipboard::detail
