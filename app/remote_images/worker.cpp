/*
 * Runs remote image jobs one at a time on a worker thread and shares one entry among requests for
 * the same URL. A request is validated, looked up in the pending map and, if no live entry is
 * there, queued as a fetch; the loop takes it and posts the result as an event. The pending map
 * holds weak references, so tickets and jobs keep an entry alive, not the map. The queue has a
 * mutex but the pending map has none, so queue_remote_image_if_needed and remote_image_entry_done
 * must not run at the same time for one worker.
 */
#include "app/remote_images/worker.hpp"

#include "app/remote_images/address_policy.hpp"
#include "base/check.hpp"
#include "base/overloaded.hpp"

namespace morv {

namespace {

using Kind = RemoteImageError::Kind;

// The self-tests' worker keeps events for a test that reads them at its own pace.
inline constexpr std::size_t TEST_EVENT_CAPACITY = 1024;
inline constexpr std::chrono::seconds OFFLINE_CHECK_WAIT{2};

void post_quietly(const RemoteWorkerPost& post, RemoteWorkerEvent event) {
    (void)post(std::move(event));  // a loop that has ended takes nothing more
}

// Takes one hold while the count is above 0; an entry once released is never held again.
bool take_hold(RemoteImageEntry& entry) {
    // A failed exchange reloads the count, so 0 is checked again before each try. If the count was
    // 1 and the last holder lets go in between, the exchange fails, count becomes 0 and no hold is
    // taken.
    std::uint32_t count = entry.holders.load(std::memory_order_acquire);
    while (count != 0)
        if (entry.holders.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
            return true;
    return false;
}

}  // namespace

// ---- the queue ----

RemoteResult<void> RemoteJobQueue::enqueue(RemoteJob job, bool front) {
    {
        // The limit check and the push share one lock, so two callers cannot both take the last
        // place.
        std::lock_guard lock(mutex_);
        if (jobs_.size() >= REMOTE_QUEUE_LIMIT)
            return std::unexpected(Kind::Busy);
        if (front)
            jobs_.push_front(std::move(job));
        else
            jobs_.push_back(std::move(job));
    }
    // Notified after the lock is released, so that the woken thread does not at once block on the
    // mutex.
    ready_.notify_one();
    return {};
}

// Skips the limit, so a full queue cannot refuse a shutdown. It goes to the back, so jobs already
// queued run first.
void RemoteJobQueue::push_shutdown() {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(RemoteJob{RemoteJob::Shutdown{}});
    }
    ready_.notify_one();
}

RemoteJob RemoteJobQueue::wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups and a job that was pushed before the wait began.
    ready_.wait(lock, [&] { return !jobs_.empty(); });
    RemoteJob job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

// Finds the fetch by the entry's address, not its URL. If the worker has already taken the job,
// nothing changes.
void RemoteJobQueue::promote(const RemoteImageEntry& entry) {
    std::lock_guard lock(mutex_);
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
        const auto* fetch = std::get_if<RemoteJob::Fetch>(&it->value);
        if (fetch && fetch->entry.get() == &entry) {
            // Moved out before the erase destroys the element. The push may invalidate the
            // iterator, so the search must end right after it.
            RemoteJob job = std::move(*it);
            jobs_.erase(it);
            jobs_.push_front(std::move(job));
            return;
        }
    }
}

std::size_t RemoteJobQueue::size() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

RemoteResult<void> enqueue_remote_image(RemoteJobQueue& queue, RemoteJob job, bool front) {
    return queue.enqueue(std::move(job), front);
}

void promote_remote_image(RemoteJobQueue& queue, const RemoteImageEntry& entry) { queue.promote(entry); }

// ---- the thread ----

void remote_worker_loop(RemoteJobQueue& queue, const RemoteFetchSetup& setup, const RemoteWorkerPost& post) {
    for (;;) {
        RemoteJob job = queue.wait();
        if (std::holds_alternative<RemoteJob::Shutdown>(job.value))
            return;
        std::visit(Overloaded{
                       [&](RemoteJob::Fetch& fetch) {
                           auto result = fetch_remote_image(setup, fetch.entry);
                           // The agent of the last hop goes with the fetch.
                           std::shared_ptr<http::Agent> agent;
                           {
                               // The agent is moved out under the entry's mutex but destroyed
                               // after it is released, so nobody waits on the mutex for that.
                               std::lock_guard lock(fetch.entry->mutex);
                               agent = std::move(fetch.entry->agent);
                           }
                           agent.reset();
                           // Read before the result is moved into the event below.
                           const bool stored = result.has_value();
                           post_quietly(post, RemoteImageLoaded{std::move(fetch.entry), std::move(result)});
                           if (stored)  // the cache may have grown
                               post_quietly(post, RemoteCacheReport{std::nullopt, remote_cache_stats(setup.cache_dir())});
                       },
                       [&](RemoteJob::ReportCacheStatus&) {
                           post_quietly(post, RemoteCacheReport{std::nullopt, remote_cache_stats(setup.cache_dir())});
                       },
                       [&](RemoteJob::ClearCache&) {
                           // The statistics are taken after the attempt, so the report shows what
                           // is left even when clearing failed.
                           IoResult<void> cleared = clear_remote_cache(setup.cache_dir());
                           post_quietly(post, RemoteCacheReport{std::move(cleared), remote_cache_stats(setup.cache_dir())});
                       },
                       [&](RemoteJob::Shutdown&) {},
                   },
                   job.value);
    }
}

// Starts the thread over the setup; `joined` keeps its handle for the drop to join.
Result<RemoteImageWorker> start_remote_worker(RemoteFetchSetup setup, RemoteWorkerPost post, bool joined) {
    // The thread and the returned worker share ownership of the queue, so a detached thread still
    // has it after the worker object is gone.
    auto queue = std::make_shared<RemoteJobQueue>();
    auto thread = spawn_thread(REMOTE_WORKER_NAME, [queue, setup = std::move(setup), post = std::move(post)] {
        remote_worker_loop(*queue, setup, post);
    });
    if (!thread)
        return std::unexpected(thread.error());
    if (!joined)
        thread->detach();
    return RemoteImageWorker(std::move(queue), std::move(*thread));
}

RemoteImageWorker::~RemoteImageWorker() {
    if (!queue_)
        return;  // moved from
    // Must come before the join, since the loop returns only on a shutdown job. Jobs queued
    // earlier are still run, so the join can last as long as they do.
    queue_->push_shutdown();
    thread_.join();
}

// Only asks the thread to end and does not wait for it.
void shutdown_remote_image_worker(RemoteImageWorker& worker) { worker.queue().push_shutdown(); }

Result<RemoteImageWorker> spawn_remote_image_worker(std::optional<std::filesystem::path> cache_dir,
                                                    RemoteWorkerPost post) {
    auto setup = RemoteFetchSetup::start(std::move(cache_dir));
    if (!setup)
        return std::unexpected(setup.error());
    return start_remote_worker(std::move(*setup), std::move(post), false);
}

Result<RemoteImageWorker> spawn_remote_image_worker(RemoteFetchSetup setup, RemoteWorkerPost post) {
    return start_remote_worker(std::move(setup), std::move(post), true);
}

Result<TestRemoteImageWorker> spawn_test_remote_image_worker(net::SocketAddress endpoint,
                                                             std::optional<std::filesystem::path> cache_dir) {
    check(endpoint.ip.is_v4() && endpoint.ip.bytes()[0] == 127, "the test remote image worker takes a loopback endpoint");
    // No name is resolved: the reserved test host goes to the endpoint, every other name fails.
    auto never = [](const std::string&, std::uint16_t) -> ResolveReply {
        return std::unexpected(std::string("Name or service not known"));
    };
    auto setup = RemoteFetchSetup::start_for_tests(std::move(cache_dir), never, http::TrustRoots::built_in(), endpoint);
    if (!setup)
        return std::unexpected(setup.error());
    auto [sender, receiver] = make_channel<RemoteWorkerEvent>(TEST_EVENT_CAPACITY);
    // An event the channel does not take yields false, which the loop ignores, so that event is
    // lost.
    RemoteWorkerPost post = [sender = std::move(sender)](RemoteWorkerEvent event) {
        return sender.try_send(std::move(event)) == SendOutcome::Sent;
    };
    auto worker = start_remote_worker(std::move(*setup), std::move(post), true);
    if (!worker)
        return std::unexpected(worker.error());
    return TestRemoteImageWorker{std::move(receiver), std::move(*worker)};
}

// Shows that no fetch was queued earlier: jobs added at the back run in order, so an earlier fetch
// would post its RemoteImageLoaded before the cache report asked for here. Events posted before
// the call must have been read already, or the first one received is an old one.
Result<void> m17_offline_fetch_check(TestRemoteImageWorker& test) {
    if (!enqueue_remote_image(test.worker.queue(), RemoteJob{RemoteJob::ReportCacheStatus{}}, false))
        return fail("the remote image worker is busy");
    auto first = test.events.receive_for(OFFLINE_CHECK_WAIT);
    if (std::holds_alternative<ChannelTimedOut>(first))
        return fail("no event from the remote image worker within 2 s");
    if (std::holds_alternative<ChannelClosed>(first))
        return fail("the remote image worker's channel is closed");
    if (!std::holds_alternative<RemoteCacheReport>(std::get<RemoteWorkerEvent>(first)))
        return fail("offline mode enqueued a fetch");
    return {};
}

// ---- the pending map ----

RemoteResult<RemoteImageTicket> queue_remote_image_if_needed(RemoteImageWorker& worker, std::string_view source,
                                                             bool front) {
    auto url = validate_image_reference(source);
    if (!url)
        return std::unexpected(url.error());
    // The key is the href of the validated URL, not the source as written. It refers into url, so
    // it must not be used once url is moved into the new entry below.
    const std::string& key = url->href();
    // A reference that still locks is not enough: an entry whose holders fell to 0 may be kept
    // alive by its job. take_hold then refuses it, and a new entry is made for the URL.
    if (auto found = worker.pending_.find(key); found != worker.pending_.end())
        if (std::shared_ptr<RemoteImageEntry> entry = found->second.lock(); entry && take_hold(*entry)) {
            if (front)
                promote_remote_image(worker.queue(), *entry);
            return RemoteImageTicket(std::move(entry), false);
        }
    // A key already in the map is let through at the limit, because its element will be replaced
    // and the map does not grow.
    if (worker.pending_.size() >= REMOTE_PENDING_LIMIT && !worker.pending_.contains(key))
        return std::unexpected(Kind::Busy);
    auto entry = std::make_shared<RemoteImageEntry>(std::move(*url));
    if (auto queued = enqueue_remote_image(worker.queue(), RemoteJob{RemoteJob::Fetch{entry}}, front); !queued) {
        // No ticket will ever release this entry, so its count is set to 0 here.
        entry->holders.store(0, std::memory_order_release);
        return std::unexpected(queued.error());
    }
    // Done only after queueing succeeded, so a refused request leaves no trace in the map. It also
    // replaces a stale reference under the same URL.
    worker.pending_.insert_or_assign(entry->url.href(), entry);
    return RemoteImageTicket(std::move(entry), false);
}

// Takes the finished entry out of the map, so the next request for the URL starts a new fetch. For
// example, if entry A was released and B was queued for the same URL, A's late result finds B in
// the map and leaves it there.
void remote_image_entry_done(RemoteImageWorker& worker, const std::shared_ptr<RemoteImageEntry>& entry) {
    auto found = worker.pending_.find(entry->url.href());
    if (found == worker.pending_.end())
        return;
    // A stale reference (expired) or this entry goes; a newer entry under the URL stays.
    const std::shared_ptr<RemoteImageEntry> current = found->second.lock();
    if (!current || current == entry)
        worker.pending_.erase(found);
}

}  // namespace morv
