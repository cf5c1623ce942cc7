#include "app/shell/workers/image_worker.hpp"

#include <condition_variable>
#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "app/assets/resolve.hpp"
#include "app/images.hpp"

namespace morv {

struct ImageRequestQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<ImageRequest> requests;
    bool sending = true;    // the handle is alive
    bool receiving = true;  // the worker still serves
    // Sent and not yet finally answered, and the most of those at one time.
    std::size_t in_flight = 0;
    std::size_t peak = 0;

    bool push(ImageRequest request) {
        {
            std::lock_guard lock(mutex);
            if (!receiving || !sending)
                return false;
            requests.push_back(std::move(request));
            peak = std::max(peak, ++in_flight);
        }
        ready.notify_one();
        return true;
    }
    // The next request; none once the handle is gone and nothing is left.
    std::optional<ImageRequest> pop() {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return !requests.empty() || !sending; });
        if (requests.empty())
            return std::nullopt;
        ImageRequest request = std::move(requests.front());
        requests.pop_front();
        return request;
    }
    void close_sending() {
        {
            std::lock_guard lock(mutex);
            sending = false;
        }
        ready.notify_all();
    }
    void close_receiving() {
        std::lock_guard lock(mutex);
        receiving = false;
        requests.clear();
    }
    // Before a final reply goes out, so the main thread never sees it while it still counts.
    void answered() {
        std::lock_guard lock(mutex);
        in_flight -= in_flight > 0;
    }
    std::size_t peak_in_flight() {
        std::lock_guard lock(mutex);
        return peak;
    }
};

namespace {

// What a size report needs of its request.
struct ImageReplyContext {
    const std::string& source;
    TabId tab;
    std::uint64_t generation;
    const ImageReplyPost& post;
};

void report_image_dimensions(const ImageReplyContext& context, std::uint32_t width, std::uint32_t height) {
    // A size the loop can no longer take is dropped; the final reply decides whether to go on.
    (void)context.post(AppEvent{AppEvent::ImageDimensions{context.source, context.tab.value, context.generation,
                                                          width, height}});
}

}  // namespace

void ImageWorker::close() {
    // The thread ends once the channel is closed; it may still finish a decode first.
    if (queue_)
        queue_->close_sending();
    thread_.join();
    queue_.reset();
}

ImageWorker& ImageWorker::operator=(ImageWorker&& other) noexcept {
    if (this != &other) {
        close();
        queue_ = std::move(other.queue_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

ImageWorker::~ImageWorker() { close(); }

bool ImageWorker::send(ImageRequest request) const { return queue_ && queue_->push(std::move(request)); }

std::size_t ImageWorker::peak_in_flight() const { return queue_ ? queue_->peak_in_flight() : 0; }

bool serve_image_request(ImageRequest request, const ImageReplyPost& post) {
    const ImageReplyContext context{request.source, request.tab, request.generation, post};
    auto failed = [&](std::string text) {
        return !post(AppEvent{AppEvent::ImageFailed{request.source, std::move(text), request.tab.value,
                                                    request.generation}});
    };
    auto resolved =
        resolve_local_image(request.source, request.document_path, request.staging_folder, request.custom_folder);
    if (!resolved)
        return failed(std::move(resolved.error().text));
    auto decoded = decode_image_file(std::move(resolved->file), resolved->format, MAX_DECODE_PIXELS, DISPLAY_MAX_SIDE,
                                     [&](std::uint32_t width, std::uint32_t height) {
                                         report_image_dimensions(context, width, height);
                                     });
    if (!decoded)
        return failed(std::move(decoded.error().text));
    std::string description = fmt::format("{} × {}", decoded->width, decoded->height);
    auto image = std::make_shared<const DecodedImage>(std::move(*decoded));
    return !post(AppEvent{AppEvent::ImageReady{request.source, std::move(image), std::move(description),
                                               request.tab.value, request.generation}});
}

void run_image_worker(ImageRequestQueue& requests, const ImageReplyPost& post) {
    while (auto request = requests.pop()) {
        if (!serve_image_request(std::move(*request), post))
            break;  // the loop has ended: nobody will read another reply
    }
    requests.close_receiving();
}

Result<ImageWorker> spawn_image_worker(ImageReplyPost post) {
    auto queue = std::make_shared<ImageRequestQueue>();
    // The post lives on the thread and goes with it; the channel is all the two sides share.
    auto thread = spawn_thread(IMAGE_WORKER_NAME, [queue, post = std::move(post)]() mutable {
        const ImageReplyPost counted = [&](AppEvent event) {
            if (!std::holds_alternative<AppEvent::ImageDimensions>(event.value))
                queue->answered();
            return post(std::move(event));
        };
        run_image_worker(*queue, counted);
        post = nullptr;
    });
    if (!thread)
        return std::unexpected(thread.error());
    return ImageWorker(std::move(queue), std::move(*thread));
}

Result<ImageWorker> spawn_image_worker(AppProxy proxy) {
    return spawn_image_worker([proxy = std::move(proxy)](AppEvent event) { return proxy.post(std::move(event)); });
}

}  // namespace morv
