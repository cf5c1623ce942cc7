// The image decode worker: one long-lived thread, "morv-images", that turns the local image
// sources a tab's view needs into pictures without the main thread ever waiting for a file or a
// decoder.
//
// The shell sends one ImageRequest per source. The worker serves them one at a time in arrival
// order: it resolves the source (resolve_local_image), decodes it for display within the
// decode limits and DISPLAY_MAX_SIDE, and answers through the event loop with up to two
// replies: AppEvent::ImageDimensions with the displayed size as soon as the header has been
// read, then exactly one AppEvent::ImageReady or AppEvent::ImageFailed. Each reply carries the
// request's source, tab and generation, so the shell can find the tab wherever it is and drop
// replies for a document it no longer shows. Nothing is shared: requests are moved in, replies
// moved out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/app_event.hpp"
#include "app/threads/threads.hpp"
#include "app/tab_id.hpp"
#include "base/error.hpp"

namespace morv {

inline constexpr std::string_view IMAGE_WORKER_NAME = "morv-images";

// One source to decode. The three paths go unchanged to resolve_local_image.
struct ImageRequest {
    std::string source;  // as the document writes it
    std::optional<std::filesystem::path> document_path;
    std::optional<std::filesystem::path> staging_folder;
    std::optional<std::filesystem::path> custom_folder;
    TabId tab;
    std::uint64_t generation = 0;
};

// How replies reach the main loop: AppProxy::post in the application (nothing once queued, the
// event given back once the loop has ended); tests read a channel of their own.
using ImageReplyPost = std::function<std::optional<AppEvent>(AppEvent)>;

// The request channel: unbounded, any number of threads send, the worker alone receives.
struct ImageRequestQueue;

// The worker's handle, owned by the application. Dropping it closes the request channel and
// joins the thread, which first finishes the request it is decoding.
class ImageWorker {
public:
    ImageWorker(ImageWorker&&) noexcept = default;
    ImageWorker& operator=(ImageWorker&& other) noexcept;
    ~ImageWorker();

    // Queues a request, from any thread; false when the worker has ended (the loop is gone), and
    // the shell then stops sending for that round.
    bool send(ImageRequest request) const;
    // The most requests that were ever sent and not yet finally answered at one time, for the
    // developer trace MORV_TRACE_IMAGES.
    std::size_t peak_in_flight() const;

private:
    friend Result<ImageWorker> spawn_image_worker(ImageReplyPost post);
    ImageWorker(std::shared_ptr<ImageRequestQueue> queue, NamedThread thread)
        : queue_(std::move(queue)), thread_(std::move(thread)) {}
    void close();

    std::shared_ptr<ImageRequestQueue> queue_;
    NamedThread thread_;
};

// Starts the thread "morv-images" with its unbounded request channel and the reply post moved
// into it. A thread that cannot be started gives the system's error, with which the shell ends
// its start-up.
Result<ImageWorker> spawn_image_worker(ImageReplyPost post);
Result<ImageWorker> spawn_image_worker(AppProxy proxy);

// The thread's body: serves requests until the channel is closed and empty, or until a final
// reply comes back because the loop has ended (that reply is dropped, silently); then the
// channel takes no more requests.
void run_image_worker(ImageRequestQueue& requests, const ImageReplyPost& post);

// Serves one request; false when its final reply could not be posted. A size report that comes
// back is dropped and decoding goes on.
bool serve_image_request(ImageRequest request, const ImageReplyPost& post);

}  // namespace morv
