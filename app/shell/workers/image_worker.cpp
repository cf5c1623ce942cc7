#include "app/shell/workers/image_worker.hpp"

#include <limits>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "app/assets/resolve.hpp"
#include "app/images.hpp"

namespace morv {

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

ImageWorker::~ImageWorker() {
    // The thread ends once the last sender is gone; it may still finish a decode first.
    sender_.reset();
    thread_.join();
}

bool ImageWorker::send(ImageRequest request) const {
    if (!sender_)
        return false;
    return sender_->try_send(std::move(request)) == SendOutcome::Sent;
}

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

void run_image_worker(Receiver<ImageRequest> requests, const ImageReplyPost& post) {
    while (auto request = requests.receive()) {
        if (!serve_image_request(std::move(*request), post))
            return;  // the loop has ended: nobody will read another reply
    }
}

Result<ImageWorker> spawn_image_worker(ImageReplyPost post) {
    auto [sender, receiver] = make_channel<ImageRequest>(std::numeric_limits<std::size_t>::max());
    // The receiving end and the post live on the thread and go with it.
    auto shared_receiver = std::make_shared<Receiver<ImageRequest>>(std::move(receiver));
    auto thread = spawn_thread(IMAGE_WORKER_NAME, [shared_receiver, post = std::move(post)]() mutable {
        Receiver<ImageRequest> requests = std::move(*shared_receiver);
        shared_receiver.reset();
        run_image_worker(std::move(requests), post);
        post = nullptr;
    });
    if (!thread)
        return std::unexpected(thread.error());
    return ImageWorker(std::move(sender), std::move(*thread));
}

Result<ImageWorker> spawn_image_worker(AppProxy proxy) {
    return spawn_image_worker([proxy = std::move(proxy)](AppEvent event) { return proxy.post(std::move(event)); });
}

}  // namespace morv
