// The remote image worker: one background thread, "morv-remote-images", that fetches remote
// images one at a time from a bounded queue, reports the cache's size and clears it.
//
// The main thread owns the `RemoteImageWorker` handle: the job queue it shares with the thread
// and the pending map from remote URL to the entry of the fetch that is queued, running or
// finished but not yet delivered. An image source asks for its URL through
// `queue_remote_image_if_needed`, which joins a pending fetch of the same URL (so every image
// and tab that names it shares one fetch) or queues a new one, and hands back a ticket, the
// source's hold on the entry (requests.hpp). When the last ticket goes, the transfer in
// progress is shut down and the fetch ends with `Cancelled`.
//
// Results come back as `RemoteWorkerEvent`s through the post function the worker was started
// with: `AppProxy::post` in the application, a channel the test reads in the self-tests.
#pragma once

#include "app/remote_images/cache.hpp"
#include "app/remote_images/channel.hpp"
#include "app/remote_images/entry.hpp"
#include "app/remote_images/errors.hpp"
#include "app/remote_images/fetch.hpp"
#include "app/remote_images/io_error.hpp"
#include "app/threads/threads.hpp"
#include "base/error.hpp"
#include "platform/net/net.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace morv {

inline constexpr std::string_view REMOTE_WORKER_NAME = "morv-remote-images";
// Jobs queued through `enqueue_remote_image` (Shutdown is exempt), and URLs in the pending map.
inline constexpr std::size_t REMOTE_QUEUE_LIMIT = 64;
inline constexpr std::size_t REMOTE_PENDING_LIMIT = 64;

// One element of the worker's queue.
struct RemoteJob {
    struct Fetch {
        std::shared_ptr<RemoteImageEntry> entry;
    };
    struct ReportCacheStatus {};
    struct ClearCache {};
    struct Shutdown {};
    std::variant<Fetch, ReportCacheStatus, ClearCache, Shutdown> value;
};

// What the worker posts. A fetch's result: the shared entry and the image or the error.
struct RemoteImageLoaded {
    std::shared_ptr<RemoteImageEntry> entry;
    RemoteResult<RemoteImage> result;
};
// The cache's figures; after a clear also its outcome.
struct RemoteCacheReport {
    std::optional<IoResult<void>> clear;
    RemoteCacheStats stats;
};
using RemoteWorkerEvent = std::variant<RemoteImageLoaded, RemoteCacheReport>;
// Posts one event to whoever reads the worker's results; false when it was refused (the loop
// has ended), and the event is then dropped.
using RemoteWorkerPost = std::function<bool(RemoteWorkerEvent)>;

// The double-ended job queue between the main thread and the worker. Its mutex is held only to
// push, pop, promote or look; never during a fetch.
class RemoteJobQueue {
public:
    // At the front or the back; `Busy` when REMOTE_QUEUE_LIMIT jobs wait already.
    RemoteResult<void> enqueue(RemoteJob job, bool front);
    // At the back, past the limit.
    void push_shutdown();
    // The worker's blocking take of the next job from the front.
    RemoteJob wait();
    // Moves the queued fetch of this very entry (not merely of its URL) to the front; the worker
    // is not woken, the job was queued already.
    void promote(const RemoteImageEntry& entry);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<RemoteJob> jobs_;
};

// The handle on the worker, owned by the application. Dropping it queues `Shutdown`: the
// worker finishes the fetch in progress and the jobs queued before, then ends. The
// application's thread is detached (a fetch nobody holds ends at its next check, but a
// resolution may still be waiting); a worker started over a caller's setup is joined.
class RemoteImageWorker {
public:
    RemoteImageWorker(RemoteImageWorker&&) noexcept = default;
    RemoteImageWorker& operator=(RemoteImageWorker&&) noexcept = delete;
    ~RemoteImageWorker();

    RemoteJobQueue& queue() { return *queue_; }
    // How many URLs the pending map holds (stale entries included until they are replaced).
    std::size_t pending_count() const { return pending_.size(); }

private:
    friend Result<RemoteImageWorker> start_remote_worker(RemoteFetchSetup setup, RemoteWorkerPost post, bool joined);
    friend RemoteResult<RemoteImageTicket> queue_remote_image_if_needed(RemoteImageWorker& worker,
                                                                       std::string_view source, bool front);
    friend void remote_image_entry_done(RemoteImageWorker& worker, const std::shared_ptr<RemoteImageEntry>& entry);
    RemoteImageWorker(std::shared_ptr<RemoteJobQueue> queue, NamedThread thread)
        : queue_(std::move(queue)), thread_(std::move(thread)) {}

    std::shared_ptr<RemoteJobQueue> queue_;
    std::map<std::string, std::weak_ptr<RemoteImageEntry>, std::less<>> pending_;
    NamedThread thread_;  // joined on drop; not joinable when detached
};

// Queues a job: `Busy` when the queue is full.
RemoteResult<void> enqueue_remote_image(RemoteJobQueue& queue, RemoteJob job, bool front);
// Moves an entry's queued fetch to the front.
void promote_remote_image(RemoteJobQueue& queue, const RemoteImageEntry& entry);
// Asks the thread to end after the jobs queued before (also done when the handle is dropped).
void shutdown_remote_image_worker(RemoteImageWorker& worker);

// Starts the resolver and the worker thread with the application's fetch setup (the system
// resolver, the built-in roots, no exempt endpoint); the error of a thread that cannot start.
Result<RemoteImageWorker> spawn_remote_image_worker(std::optional<std::filesystem::path> cache_dir,
                                                    RemoteWorkerPost post);
// The same over a fetch setup of the caller's (tests bring their own resolver and roots).
Result<RemoteImageWorker> spawn_remote_image_worker(RemoteFetchSetup setup, RemoteWorkerPost post);

// The worker thread's body: takes jobs until Shutdown.
void remote_worker_loop(RemoteJobQueue& queue, const RemoteFetchSetup& setup, const RemoteWorkerPost& post);

// The self-tests' worker: its events go into a channel the test reads, the loopback endpoint of
// the fixture server is the exempt endpoint (any other address stops the program), a hop to
// REMOTE_TEST_HOST is sent to it as plain HTTP, and no name is ever resolved. Dropping it shuts
// the worker down and joins its thread.
struct TestRemoteImageWorker {
    Receiver<RemoteWorkerEvent> events;
    RemoteImageWorker worker;  // declared last: dropped, and joined, first
};

Result<TestRemoteImageWorker> spawn_test_remote_image_worker(net::SocketAddress endpoint,
                                                             std::optional<std::filesystem::path> cache_dir);

// The self-tests' check that a worker fetches nothing on its own: queues ReportCacheStatus and
// waits up to 2 s for the first event, which must be a cache report ("offline mode enqueued a
// fetch" otherwise); no event at all fails with the channel's own error.
Result<void> m17_offline_fetch_check(TestRemoteImageWorker& worker);

// Finds or queues the fetch of a source's remote URL and takes one hold on its entry: the
// reference check's error; a pending entry still held, promoted to the front when asked; else
// a new entry queued at the front or back, or `Busy` when the pending map or the queue is full.
RemoteResult<RemoteImageTicket> queue_remote_image_if_needed(RemoteImageWorker& worker, std::string_view source,
                                                             bool front);
// Forgets a delivered entry in the pending map, unless a newer entry took its URL since.
void remote_image_entry_done(RemoteImageWorker& worker, const std::shared_ptr<RemoteImageEntry>& entry);

}  // namespace morv
