// The in-memory back end: the owner is an object in this process, and reads are answered when
// the loop asks for them, never inside read().
#include <deque>
#include <memory>
#include <utility>

#include "platform/clipboard/detail/answer.hpp"
#include "platform/clipboard/detail/backend.hpp"

namespace morv::clipboard::detail {
namespace {

class MemoryBackend final : public Backend {
public:
    explicit MemoryBackend(std::shared_ptr<MemoryOwner> owner) : owner_(std::move(owner)) {}

    Result<void> write(Offer offer) override {
        if (owner_->refuse_writes())
            return fail("the clipboard refused the data");
        MemoryOwner::Targets targets;
        if (offer.html)
            targets.emplace_back("text/html", std::move(*offer.html));
        // The text is copied because it goes under two names; the HTML is used once and can be
        // moved.
        for (std::string_view target : UTF8_TEXT_TARGETS)
            targets.emplace_back(std::string(target), offer.text);
        owner_->offer(std::move(targets));
        return {};
    }

    void read(ReadRequest request, ReadDone done) override { pending_.push_back({request, std::move(done)}); }

    std::size_t outstanding() const override { return pending_.size(); }

    void dispatch_pending() override {
        // The queue is left as it is, so the reads stay outstanding until the owner answers again.
        if (owner_->silent())
            return;
        // Answers may start new reads; those wait for the next call.
        std::deque<Pending> batch;
        // Working on a separate deque also keeps the loop valid when a callback calls read(),
        // which pushes onto pending_.
        batch.swap(pending_);
        for (Pending& p : batch)
            p.done(answer(p.request));
    }

private:
    struct Pending {
        ReadRequest request;
        ReadDone done;
    };

    // Looks at the owner at dispatch time, not when read() was called, so an offer made in between
    // is the one that gets answered.
    ReadAnswer answer(const ReadRequest& request) const {
        std::vector<std::string> names;
        for (const auto& [name, data] : owner_->targets())
            names.push_back(name);
        TargetChoice choice = choose_targets(names, request);
        ReadAnswer out;
        if (choice.image) {
            std::optional<std::string> bytes = owner_->bytes(*choice.image);
            // The view points into the local bytes, which is enough because take_image has
            // finished decoding when it returns.
            take_image(out, *choice.image, bytes ? std::optional<std::string_view>(*bytes) : std::nullopt);
            return out;
        }
        if (choice.html)
            if (std::optional<std::string> bytes = owner_->bytes("text/html"))
                out.html = decode_html_flavour(*bytes);
        // A UTF-8 target, once chosen, rules out the others, even if its bytes decode to nothing.
        if (choice.text) {
            if (std::optional<std::string> bytes = owner_->bytes(*choice.text))
                out.text = decode_text_flavour(*bytes);
        } else if (choice.other_text) {
            // Only Latin-1 STRING needs converting here; the others are read as UTF-8.
            for (std::string_view name : OTHER_TEXT_TARGETS)
                if (std::optional<std::string> bytes = owner_->bytes(name)) {
                    // The first name in the list that the owner has decides the result, also when
                    // it decodes to no text; later names aren't tried.
                    out.text = decode_text_flavour(name == "STRING" ? latin1_to_utf8(*bytes) : *bytes);
                    break;
                }
        }
        return out;
    }

    // Latin-1 byte values equal their code points, so each byte from 80 up fits in two UTF-8
    // bytes. For E9, the top two bits give C0 | 3 = C3 and the low six give 80 | 29 = A9.
    static std::string latin1_to_utf8(std::string_view bytes) {
        std::string out;
        for (char c : bytes) {
            auto b = static_cast<unsigned char>(c);
            if (b < 0x80) {
                out.push_back(c);
            } else {
                out.push_back(static_cast<char>(0xC0 | (b >> 6)));
                out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
            }
        }
        return out;
    }

    // Shared with whoever opened the clipboard, who can change the offer while reads are waiting.
    std::shared_ptr<MemoryOwner> owner_;
    // Answered in the order in which the reads were made.
    std::deque<Pending> pending_;
};

}  // namespace

std::unique_ptr<Backend> make_memory_backend(std::shared_ptr<MemoryOwner> owner) {
    return std::make_unique<MemoryBackend>(std::move(owner));
}

}  // namespace morv::clipboard::detail
