// The shared record of one remote URL's fetch: the URL, how many image sources still want it,
// and the transfer in progress, which the last holder to let go shuts down.
#pragma once

#include "app/remote_images/address_policy.hpp"
#include "platform/http/http.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace morv {

struct RemoteImageEntry {
    explicit RemoteImageEntry(RemoteUrl remote_url) : url(std::move(remote_url)) {}

    const RemoteUrl url;
    // 1 when made; once it reaches 0 it never rises again, and the fetch ends with `Cancelled`.
    std::atomic<std::uint32_t> holders{1};
    // The agent of the hop in progress, guarded by `mutex`. The fetch installs it only after
    // seeing `holders` above 0 under the mutex; a release takes it out under the mutex after
    // setting 0, so an abandoned transfer is either never started or shut down.
    std::mutex mutex;
    std::shared_ptr<http::Agent> agent;

    bool wanted() const { return holders.load(std::memory_order_acquire) != 0; }
};

// Releases one hold; the last one shuts the transfer in progress down.
void release_remote_image_ticket(RemoteImageEntry& entry);

// One image source's hold on an entry, and whether the user asked for the image explicitly.
// Made only with a hold already taken; dropping it, by any path, releases that hold.
class RemoteImageTicket {
public:
    RemoteImageTicket(std::shared_ptr<RemoteImageEntry> held, bool user) : entry_(std::move(held)), user_(user) {}
    RemoteImageTicket(RemoteImageTicket&& other) noexcept = default;
    RemoteImageTicket& operator=(RemoteImageTicket&& other) noexcept {
        if (this != &other) {
            release();
            entry_ = std::move(other.entry_);
            user_ = other.user_;
        }
        return *this;
    }
    ~RemoteImageTicket() { release(); }

    const std::shared_ptr<RemoteImageEntry>& entry() const { return entry_; }
    bool user() const { return user_; }
    void mark_user() { user_ = true; }

private:
    void release() {
        if (entry_)
            release_remote_image_ticket(*std::exchange(entry_, nullptr));
    }
    std::shared_ptr<RemoteImageEntry> entry_;
    bool user_ = false;
};

}  // namespace morv
