/*
 * Moves a tab's remote images between offered, loading, ready and failed, keeping the view's
 * status and the ticket map in step. A source enters the map through record_remote_request,
 * reached from the automatic round or from a click, and leaves it when a result for its entry
 * arrives or the tab is reset. Results are matched by entry identity, not by source text, so
 * sources that share an entry finish together.
 */
#include "app/remote_images/requests.hpp"

#include <variant>
#include <vector>

namespace morv {

namespace {

void show_failure(RemoteView v, std::string_view source, RemoteImageError error) {
    v.view.set_remote_status(v.document, source, RemoteStatus{RemoteStatus::Failed{remote_image_message(error)}});
}

}  // namespace

bool maybe_fetch_remote_images(RemoteRequests& requests, bool allowed, RemoteImageWorker& worker, RemoteView v) {
    // The comparison is strict: with 3 tickets held a round may still add a fourth, with 4 it does
    // nothing.
    if (!allowed || requests.size() > REMOTE_AUTO_IN_FLIGHT)
        return false;
    bool recorded = false;
    for (const std::string& source : v.view.needed_remote_images(v.document)) {
        auto queued = queue_remote_image_if_needed(worker, source, false);
        if (!queued && queued.error().kind() == RemoteImageError::Kind::Busy)
            break;  // stays offered; asked for again later
        // Errors other than Busy are recorded too: the image shows the failure, no ticket is
        // added, and the round goes on to the next source.
        record_remote_request(requests, source, false, std::move(queued), v);
        recorded = true;
        if (requests.size() > REMOTE_AUTO_IN_FLIGHT)
            break;
    }
    return recorded;
}

void record_remote_request(RemoteRequests& requests, std::string_view source, bool user,
                           RemoteResult<RemoteImageTicket> queued, RemoteView v) {
    if (!queued) {
        show_failure(v, source, queued.error());
        return;
    }
    if (user)
        queued->mark_user();
    v.view.set_remote_status(v.document, source, RemoteStatus{RemoteStatus::Loading{}});
    // Assigning drops an earlier ticket of the source, which releases its hold.
    if (auto found = requests.find(source); found != requests.end())
        found->second = std::move(*queued);
    else
        requests.emplace(std::string(source), std::move(*queued));
}

void prioritize_remote_image(RemoteRequests& requests, RemoteImageWorker& worker, RemoteView v,
                             std::string_view source) {
    if (auto found = requests.find(source); found != requests.end()) {
        found->second.mark_user();
        // Has an effect only while the fetch is still queued; once the worker has taken the job,
        // promoting finds nothing to move.
        promote_remote_image(worker.queue(), *found->second.entry());
        return;
    }
    const LoadState* state = v.view.image_status(source);
    if (!state || !(std::holds_alternative<LoadState::RemoteOffered>(state->value) ||
                    std::holds_alternative<LoadState::RemoteFailed>(state->value)))
        return;
    record_remote_request(requests, source, true, queue_remote_image_if_needed(worker, source, true), v);
}

bool apply_remote_image_result(RemoteRequests& requests, const RemoteImageLoaded& loaded, RemoteView v) {
    // Matching tickets are moved out of the map before the view is touched, yet live until the
    // return, so their holds last through the updates.
    std::vector<std::pair<std::string, RemoteImageTicket>> matched;
    for (auto it = requests.begin(); it != requests.end();) {
        if (it->second.entry() == loaded.entry) {
            matched.emplace_back(it->first, std::move(it->second));
            // The iterator returned by erase already names the next element, so only the other
            // branch advances.
            it = requests.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [source, ticket] : matched) {
        if (loaded.result) {
            v.view.set_image_dimensions(v.document, source, loaded.result->natural_width, loaded.result->natural_height);
            v.view.set_image_ready_shared(v.document, source, loaded.result->image);
        } else {
            show_failure(v, source, loaded.result.error());
        }
    }
    return !matched.empty();  // the tickets go here
}

void reset_tab_remote_images(RemoteRequests& requests, RemoteView v) {
    // The map is emptied first; the tickets stay in the local copy and release their holds after
    // the last status is set.
    RemoteRequests taken = std::exchange(requests, {});
    for (const auto& [source, ticket] : taken)
        v.view.set_remote_status(v.document, source, RemoteStatus{RemoteStatus::Offered{}});
}

void unload_remote_images(RemoteView v) {
    // Names are collected first so that no status changes while the view's images are being
    // walked.
    std::vector<std::string> sources;
    v.view.images().for_each_source([&](const std::string& source, const ImageState::Entry& entry) {
        if (entry.remote)
            sources.push_back(source);
    });
    for (const std::string& source : sources)
        v.view.set_remote_status(v.document, source, RemoteStatus{RemoteStatus::Offered{}});
}

}  // namespace morv
