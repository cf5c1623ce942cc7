// The main thread's side of remote images: what a tab's view needs is asked of the worker while
// the preference allows it, the user may ask for one image at once, results reach every tab
// that holds their entry, and a reset (cache clear, preference off) drops a tab's tickets.
//
// A tab keeps its remote requests: image source (as written) to the ticket that holds the
// entry. Several sources naming one URL hold tickets to one entry; the map's size is the tab's
// number of remote images in flight.
#pragma once

#include "app/remote_images/worker.hpp"
#include "core/model/document.hpp"
#include "view/editor/editor_view.hpp"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace morv {

// Automatic fetching asks for more only while at most this many are in flight, and stops once
// a tab has one more.
inline constexpr std::size_t REMOTE_AUTO_IN_FLIGHT = 3;

using RemoteRequests = std::map<std::string, RemoteImageTicket, std::less<>>;

// The view a request updates, with the document it shows.
struct RemoteView {
    EditorView& view;
    const Document& document;
};

// Queues the visible remote images the view still offers, in its order, while `allowed` and
// the tab has at most REMOTE_AUTO_IN_FLIGHT in flight; a `Busy` queue stops quietly, and the
// round stops at one more. True when a source was recorded.
bool maybe_fetch_remote_images(RemoteRequests& requests, bool allowed, RemoteImageWorker& worker, RemoteView view);

// The outcome of `queue_remote_image_if_needed` for a source: an error shows on the image and
// holds nothing; a ticket marks the image loading and replaces any earlier one.
void record_remote_request(RemoteRequests& requests, std::string_view source, bool user,
                           RemoteResult<RemoteImageTicket> queued, RemoteView view);

// The user's click on a remote image: a source in flight is marked as asked for and moved to
// the front; one not loaded or failed is queued at the front (a failure, `Busy` included,
// shows on the image); any other state is left alone.
void prioritize_remote_image(RemoteRequests& requests, RemoteImageWorker& worker, RemoteView view,
                             std::string_view source);

// Delivers a result to every source whose ticket holds this very entry: the natural size and
// the shared picture, or the error's text. True when any source matched.
bool apply_remote_image_result(RemoteRequests& requests, const RemoteImageLoaded& loaded, RemoteView view);

// Drops every ticket and sets its source back to not loaded.
void reset_tab_remote_images(RemoteRequests& requests, RemoteView view);

// After the cache was cleared: every remote image of the view, loaded and failed ones too, back
// to not loaded, so that the view asks for it again.
void unload_remote_images(RemoteView view);

}  // namespace morv
