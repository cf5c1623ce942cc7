/*
 * Gives back one hold on an entry; the last one takes the agent out under the entry's mutex and
 * shuts it down after unlocking.
 */
#include "app/remote_images/entry.hpp"

#include "base/check.hpp"

namespace morv {

void release_remote_image_ticket(RemoteImageEntry& entry) {
    // fetch_sub returns the count before the subtraction, so 1 marks the last hold.
    const std::uint32_t before = entry.holders.fetch_sub(1, std::memory_order_acq_rel);
    check(before != 0, "released a remote image entry nobody holds");
    if (before != 1)
        return;
    std::shared_ptr<http::Agent> agent;
    {
        std::lock_guard lock(entry.mutex);
        agent = std::move(entry.agent);
    }
    // Null when no hop has installed an agent yet.
    if (agent)
        agent->shutdown();
}

}  // namespace morv
