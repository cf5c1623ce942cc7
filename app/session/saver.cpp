// The saver thread and its handle: starting it, its loop over the snapshots in sending order,
// and letting it go.
#include "app/session/saver.hpp"

#include "base/check.hpp"

#include <pthread.h>

#include <random>
#include <system_error>
#include <thread>

#include <fmt/format.h>

namespace morv {
namespace {

// Runs the thread that writes snapshots and manages the handle that owns it. spawn_session_saver
// makes a request and a result channel and gives the thread its ends; session_saver_main then
// writes snapshots one at a time and answers on the snapshot's own reply channel or else on the
// shared one. Closing the request channel is what ends the loop, so a handle closes it before it
// joins. dismantle closes it as well but detaches instead of waiting.
constexpr std::string_view SAVER_THREAD_NAME = "morv-session";

std::uint64_t random_seed() {
    std::random_device device;
    return (std::uint64_t(device()) << 32) ^ device();
}

}  // namespace

// The steps can be undone one by one, so different ids keep different 64-bit values, while
// neighbouring ids end up far apart. The seed changes the layout from one set to the next.
std::size_t SeededIdHash::operator()(std::uint64_t id) const noexcept {
    // splitmix64's finaliser over the seeded id
    std::uint64_t z = id ^ seed;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return static_cast<std::size_t>(z ^ (z >> 31));
}

SessionSaver::SessionSaver()
    : written_buffers_(0, SeededIdHash{random_seed()}),
      pending_stage_removals_(0, SeededIdHash{random_seed()}),
      rescued_tabs_(0, SeededIdHash{random_seed()}) {}

// The exchanges leave the other handle without a request channel and with empty callbacks. Its
// destructor then has nothing to join, and a send through it reports a stopped saver.
SessionSaver::SessionSaver(SessionSaver&& other) noexcept
    : results_(std::move(other.results_)),
      requests_(std::exchange(other.requests_, std::nullopt)),
      thread_(std::exchange(other.thread_, {})),
      folder_(std::move(other.folder_)),
      written_buffers_(std::move(other.written_buffers_)),
      pending_stage_removals_(std::move(other.pending_stage_removals_)),
      rescued_tabs_(std::move(other.rescued_tabs_)),
      consecutive_failures_(other.consecutive_failures_) {}

SessionSaver& SessionSaver::operator=(SessionSaver&& other) noexcept {
    if (this != &other) {
        // The thread this handle already runs must finish before its channels and callbacks are
        // overwritten.
        stop_and_wait();
        results_ = std::move(other.results_);
        requests_ = std::exchange(other.requests_, std::nullopt);
        thread_ = std::exchange(other.thread_, {});
        folder_ = std::move(other.folder_);
        written_buffers_ = std::move(other.written_buffers_);
        pending_stage_removals_ = std::move(other.pending_stage_removals_);
        rescued_tabs_ = std::move(other.rescued_tabs_);
        consecutive_failures_ = other.consecutive_failures_;
    }
    return *this;
}

SessionSaver::~SessionSaver() { stop_and_wait(); }

void SessionSaver::stop_and_wait() {
    requests_.reset();  // the thread writes what is queued, then sees the channel closed
    // The callback is empty in a handle that never had a thread, was moved from, or has stopped
    // already, so a repeated stop does nothing.
    if (thread_.join)
        thread_.join();
    thread_ = {};
}

// Lets the first save after a restore name the files just read instead of writing them again, as
// long as the revision is the same. The ids of rescued drafts go into a set that send counts as
// live.
void SessionSaver::adopt_restored(const RestoredSession& restored) {
    written_buffers_.clear();
    for (const auto& [id, buffer] : restored.read_buffers)
        written_buffers_[id] = buffer;
    for (const RescuedDraft& draft : restored.rescued)
        rescued_tabs_.insert(draft.tab_id);
}

// Lets the thread go without waiting for it: with the request channel closed, its loop ends by
// itself once the queue is empty.
void SessionSaver::dismantle() {
    requests_.reset();
    results_ = {};
    if (thread_.detach)
        thread_.detach();
    thread_ = {};
    folder_.clear();
    written_buffers_ = WrittenBuffers(0, SeededIdHash{random_seed()});
    pending_stage_removals_ = TabIdSet(0, SeededIdHash{random_seed()});
}

void session_saver_main(session_channel::Receiver<SessionSnapshot> requests,
                        session_channel::Sender<SessionSaveResult> results, const StagedImagesRemoval& remove_staged) {
    while (std::optional<SessionSnapshot> snapshot = requests.receive()) {
        SessionSaveResult result;
        // A failed write is reported in the result and does not end the loop; the next snapshot is
        // tried as usual.
        if (auto saved = write_session_snapshot(*snapshot, remove_staged); !saved)
            result.error = std::move(saved.error());
        // Returned after a failure too, because apply needs the ids to clear its pending set. They
        // are moved out only after the write, which still reads the snapshot.
        result.stale_stage_ids = std::move(snapshot->stale_stage_ids);
        if (snapshot->reply) {
            snapshot->reply->send(std::move(result));
            snapshot->reply.reset();
        } else {
            (void)results.send(std::move(result));  // nobody listening: dropped
        }
    }
}

SessionSaver spawn_session_saver(std::filesystem::path folder, const SaverThreadStarter& start,
                                 StagedImagesRemoval remove_staged) {
    SessionSaver saver;
    auto [request_sender, request_receiver] = session_channel::make_channel<SessionSnapshot>();
    auto [result_sender, result_receiver] = session_channel::make_channel<SessionSaveResult>();
    // A std::function must be copyable; the channel ends are not, so they travel in a box.
    struct Ends {
        session_channel::Receiver<SessionSnapshot> requests;
        session_channel::Sender<SessionSaveResult> results;
        StagedImagesRemoval remove;
    };
    auto ends = std::make_shared<Ends>(std::move(request_receiver), std::move(result_sender), std::move(remove_staged));
    auto thread = start(SAVER_THREAD_NAME, [ends] {
        // Moved into a local so that the channel ends close when the body returns, even if a copy
        // of the callable lives on. The body can therefore run only once.
        Ends mine = std::move(*ends);
        session_saver_main(std::move(mine.requests), std::move(mine.results), mine.remove);
    });
    if (!thread)
        fatal(fmt::format("spawn Hot Exit session saver: {}", thread.error().text));
    saver.requests_ = std::move(request_sender);
    saver.results_ = std::move(result_receiver);
    saver.thread_ = std::move(*thread);
    saver.folder_ = std::move(folder);
    return saver;
}

// std::thread can't be copied, yet the join and detach callbacks both need it, so they share it
// through a pointer. Its constructor throws when no thread can be started, and that becomes the
// returned error.
Result<SaverThread> start_plain_saver_thread(std::string_view name, std::function<void()> body) {
    std::string kernel_name(name.substr(0, 15));  // the kernel keeps 15 bytes
    std::shared_ptr<std::thread> thread;
    try {
        thread = std::make_shared<std::thread>([kernel_name, body = std::move(body)] {
            (void)pthread_setname_np(pthread_self(), kernel_name.c_str());
            body();
        });
    } catch (const std::system_error& e) {
        return fail(e.code().message());
    }
    // joinable turns false after a join or a detach, so calling either callback again does
    // nothing.
    return SaverThread{[thread] {
                           if (thread->joinable())
                               thread->join();
                       },
                       [thread] {
                           if (thread->joinable())
                               thread->detach();
                       }};
}

}  // namespace morv
