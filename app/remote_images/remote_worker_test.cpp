// The remote image worker and the requests around it, with real views over small documents
// and real TLS servers on 127.0.0.1 that each test starts with an authority of its own: one
// fetch shared by every source of a URL, a transfer aborted when its last holder goes, the
// in-flight limit of a tab, the limits of the queue and the pending map, the preference, the
// user's click at the front of the queue, the cache clear, shutdown and the thread's name.
#include "app/remote_images/requests.hpp"
#include "app/remote_images/testing/test_png.hpp"
#include "app/remote_images/testing/tls_fixture.hpp"
#include "app/remote_images/worker.hpp"
#include "core/markdown/read.hpp"
#include "view/editor/testing/view_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using Kind = RemoteImageError::Kind;

// One tab as the shell keeps it: a document, its view and its remote requests.
struct Tab {
    // The viewport is 4000 high so that the placeholders of a small document are all on screen, as
    // automatic fetching asks for what the view needs. Settling lays the document out before a
    // test reads any state.
    explicit Tab(const std::string& markdown) : doc(parse_markdown(markdown)), view(testing::view_of(doc)) {
        view.set_geometry(doc, Rect{0, 0, 800, 4000}, 1);
        view.settle(doc);
    }
    // This also removes the implicit move, so a Tab stays at one address while tests hand out
    // pointers to it.
    Tab(const Tab&) = delete;
    RemoteView remote() { return RemoteView{view, doc}; }
    // Flattens the view's load state into one string, so a test can check state, message and size
    // in a single comparison, such as "ready 480x192". A source the view has no state for gives
    // "unknown".
    std::string state(std::string_view source) {
        const LoadState* s = view.image_status(source);
        if (!s)
            return "unknown";
        if (std::holds_alternative<LoadState::RemoteOffered>(s->value))
            return "offered";
        if (std::holds_alternative<LoadState::RemoteLoading>(s->value))
            return "loading";
        if (const auto* failed = std::get_if<LoadState::RemoteFailed>(&s->value))
            return "failed: " + failed->message;
        if (std::holds_alternative<LoadState::Ready>(s->value)) {
            const auto size = view.image_dimensions(source);
            return size ? "ready " + std::to_string(size->width) + "x" + std::to_string(size->height) : "ready";
        }
        return "other";
    }

    // The order matters: view is built from doc, so doc comes first. On destruction requests goes
    // first and drops its tickets while the view and document still exist.
    Document doc;
    EditorView view;
    RemoteRequests requests;
};

// The blank line after each image puts it in a paragraph of its own. Sources go in as they are, so
// they must not contain characters that end a Markdown link.
std::string images(std::initializer_list<std::string> sources) {
    std::string markdown;
    for (const std::string& source : sources)
        markdown += "![i](" + source + ")\n\n";
    return markdown;
}

// Reads the name of each thread in this process from Linux's /proc and wants an exact match. A
// thread that ends during the scan leaves an unreadable file, hence an empty line and no match.
bool thread_named(std::string_view name) {
    for (const auto& task : stdfs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line == name)
            return true;
    }
    return false;
}

// The certificates and picture files are shared by the suite and only read by its tests. The
// promises, receiver and reports are new for each test, so one test's blocking or events cannot
// reach the next.
class RemoteWorker : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        authority_ = new testing::TestAuthority();
        files_ = new fs::ScratchFolder();
        fs::write_bytes(*files_ / "image.png", testing::test_png());
        // a1.png to a10.png hold the same picture under different URLs, so each needs a fetch of
        // its own.
        for (int i = 1; i <= 10; ++i)
            fs::write_bytes(*files_ / ("a" + std::to_string(i) + ".png"), testing::test_png());
    }
    static void TearDownTestSuite() {
        delete authority_;
        delete files_;
    }
    // A fatal failure in SetUp keeps the test body from running, so no server is started without
    // certificates.
    void SetUp() override { ASSERT_TRUE(authority_->ok()) << "openssl could not make the certificates"; }

    // A worker whose fake resolver sends img.test and block.test to the server (block.test only
    // once `unblock` is ready), and whose events go into `events`.
    RemoteImageWorker worker_for(std::uint16_t port, std::optional<stdfs::path> cache = std::nullopt) {
        const net::SocketAddress server{*net::parse_ip_address("127.0.0.1"), port};
        // get_future may be called once per promise, so a test can call worker_for only once; a
        // second call would throw.
        std::shared_future<void> unblock = unblock_.get_future().share();
        // The lambda takes its own handle to the promise instead of the fixture's this pointer.
        // With a shared_ptr and a shared_future as captures it stays copyable, which a plain
        // promise or future would prevent.
        auto entered = entered_;
        auto resolve = [server, unblock, entered](const std::string& host, std::uint16_t) -> ResolveReply {
            if (host == "block.test") {
                // Tells the test that the worker has taken the job and is inside name resolution.
                // A promise can be set only once, so a test may resolve block.test one time, and
                // it must set unblock_ before the worker is destroyed or the thread never leaves
                // the wait.
                entered->set_value();
                unblock.wait();
            }
            if (host == "img.test" || host == "block.test")
                return std::vector{server};
            // Other hosts, such as none.test, fail here without a connection, which lets tests
            // fill the queue without loading the server.
            return std::unexpected(std::string("Name or service not known"));
        };
        auto roots = http::TrustRoots::from_pem(authority_->ca_pem());
        EXPECT_TRUE(roots);
        auto setup = RemoteFetchSetup::start_for_tests(std::move(cache), resolve, *roots, server).value();
        auto [sender, receiver] = make_channel<RemoteWorkerEvent>(1024);
        // next_loaded reads from this receiver, so worker_for must run first.
        events_.emplace(std::move(receiver));
        RemoteWorkerPost post = [sender = std::move(sender)](RemoteWorkerEvent event) {
            return sender.try_send(std::move(event)) == SendOutcome::Sent;
        };
        return spawn_remote_image_worker(std::move(setup), std::move(post)).value();
    }

    // The next fetch result (cache reports are kept aside); fails the test after 15 s.
    std::optional<RemoteImageLoaded> next_loaded() {
        // Each wait has its own 15 s, so a cache report that arrives in between starts the time
        // again.
        for (;;) {
            auto got = events_->receive_for(15s);
            if (!std::holds_alternative<RemoteWorkerEvent>(got)) {
                ADD_FAILURE() << "no result from the worker";
                return std::nullopt;
            }
            auto& event = std::get<RemoteWorkerEvent>(got);
            if (auto* loaded = std::get_if<RemoteImageLoaded>(&event))
                return std::move(*loaded);
            reports_.push_back(std::get<RemoteCacheReport>(std::move(event)));
        }
    }
    // As the shell does on a result: forgotten by the worker, given to every tab.
    std::optional<RemoteImageLoaded> deliver(RemoteImageWorker& worker, std::initializer_list<Tab*> tabs) {
        // On a timeout the tabs stay untouched and the caller gets nullopt; next_loaded has
        // already recorded the failure.
        auto loaded = next_loaded();
        if (!loaded)
            return std::nullopt;
        remote_image_entry_done(worker, loaded->entry);
        for (Tab* tab : tabs) {
            // Each tab gets the same result by reference, since one fetch may serve several.
            // Settling afterwards brings the layout up to date with the new image state before the
            // test reads it.
            apply_remote_image_result(tab->requests, *loaded, tab->remote());
            tab->view.settle(tab->doc);
        }
        return loaded;
    }

    static testing::TestAuthority* authority_;
    static fs::ScratchFolder* files_;
    std::promise<void> unblock_;
    std::shared_ptr<std::promise<void>> entered_ = std::make_shared<std::promise<void>>();
    // The fixture outlives the locals of a test body, so the receiver is still there when the
    // worker is destroyed.
    std::optional<Receiver<RemoteWorkerEvent>> events_;
    std::vector<RemoteCacheReport> reports_;
};

testing::TestAuthority* RemoteWorker::authority_ = nullptr;
fs::ScratchFolder* RemoteWorker::files_ = nullptr;

TEST_F(RemoteWorker, TwoTabsNamingOneUrlShareOneFetchAndBothGetTheImage) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    RemoteImageWorker worker = worker_for(server.port());
    Tab a(images({"https://img.test/image.png#one"}));
    // The sources differ from tab a's in host case and fragment only. Neither makes a different
    // fetch, yet each spelling stays a separate key in the tab's requests.
    Tab b(images({"https://IMG.test/image.png#two", "https://img.test/image.png#one"}));
    ASSERT_TRUE(maybe_fetch_remote_images(a.requests, true, worker, a.remote()));
    ASSERT_TRUE(maybe_fetch_remote_images(b.requests, true, worker, b.remote()));
    EXPECT_EQ(worker.pending_count(), 1u);
    EXPECT_EQ(b.requests.size(), 2u);
    EXPECT_EQ(a.requests.begin()->second.entry(), b.requests.begin()->second.entry());
    // Holders count tickets, not tabs: one from a and two from b.
    EXPECT_EQ(a.requests.begin()->second.entry()->holders.load(), 3u);
    EXPECT_EQ(a.state("https://img.test/image.png#one"), "loading");

    deliver(worker, {&a, &b});
    EXPECT_EQ(a.state("https://img.test/image.png#one"), "ready 480x192");
    EXPECT_EQ(b.state("https://IMG.test/image.png#two"), "ready 480x192");
    EXPECT_EQ(b.state("https://img.test/image.png#one"), "ready 480x192");
    EXPECT_TRUE(a.requests.empty());
    EXPECT_TRUE(b.requests.empty());
    EXPECT_EQ(worker.pending_count(), 0u);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.violations(), "");
}

TEST_F(RemoteWorker, ClosingTheOnlyTabThatWantsAnImageAbortsTheTransferAndDropsTheResult) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    RemoteImageWorker worker = worker_for(server.port());
    // Held by pointer so that the test can destroy this tab in mid-transfer while the other one
    // lives on.
    auto closing = std::make_unique<Tab>(images({"https://img.test/stream"}));
    Tab other(images({"https://img.test/image.png"}));
    ASSERT_TRUE(maybe_fetch_remote_images(closing->requests, true, worker, closing->remote()));
    // One deadline serves both polling loops, so together they wait 10 s at most.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (server.note("streaming").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(server.note("streaming"), "first chunk\n");

    closing.reset();  // the tab closes: its ticket goes, and with it the last hold
    // An abandoned fetch still posts a result. The shell needs it to take the entry off the
    // pending map.
    auto loaded = next_loaded();
    ASSERT_TRUE(loaded);
    ASSERT_FALSE(loaded->result);
    // The test fixes that the transfer fails, not which of these two kinds reports the stop.
    EXPECT_TRUE(loaded->result.error() == Kind::Cancelled || loaded->result.error() == Kind::Network)
        << remote_image_debug(loaded->result.error());
    // Nobody holds the entry: the result goes nowhere.
    remote_image_entry_done(worker, loaded->entry);
    // The other tab holds no ticket for this entry, so the answer is false and its own image keeps
    // its state.
    EXPECT_FALSE(apply_remote_image_result(other.requests, *loaded, other.remote()));
    EXPECT_EQ(other.state("https://img.test/image.png"), "offered");
    EXPECT_EQ(worker.pending_count(), 0u);
    // The server notices the closed connection on its own time, possibly after the worker's
    // result, so its note is polled.
    while (server.note("streaming").find("aborted") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(server.note("streaming"), "first chunk\naborted\n") << "the server saw the connection close early";
}

TEST_F(RemoteWorker, TenImagesAreAskedForFourAtATimeAndTheRestAsResultsArrive) {
    testing::OpensslServer server(*authority_, files_->path());
    RemoteImageWorker worker = worker_for(server.port());
    std::vector<std::string> sources;
    for (int i = 1; i <= 10; ++i)
        sources.push_back("https://img.test/a" + std::to_string(i) + ".png");
    std::string markdown;
    for (const auto& s : sources)
        markdown += "![i](" + s + ")\n\n";
    Tab tab(markdown);
    ASSERT_EQ(tab.view.needed_remote_images(tab.doc).size(), 10u) << "every placeholder is on screen";

    ASSERT_TRUE(maybe_fetch_remote_images(tab.requests, true, worker, tab.remote()));
    EXPECT_EQ(tab.requests.size(), 4u);
    // Images are asked for in document order: index 3 is the fourth and last of the first batch,
    // index 4 the first left waiting.
    EXPECT_EQ(tab.state(sources[3]), "loading");
    EXPECT_EQ(tab.state(sources[4]), "offered");
    EXPECT_FALSE(maybe_fetch_remote_images(tab.requests, true, worker, tab.remote())) << "4 in flight: nothing more";

    std::size_t most = tab.requests.size();
    // Each result frees one slot and the next call fills it. The first 4 plus one after each of
    // the first 6 results make 10; the last 4 rounds find nothing left to ask for, so the return
    // value is not checked.
    for (int delivered = 0; delivered < 10; ++delivered) {
        ASSERT_TRUE(deliver(worker, {&tab}));
        maybe_fetch_remote_images(tab.requests, true, worker, tab.remote());
        most = std::max(most, tab.requests.size());
    }
    EXPECT_EQ(most, 4u);
    EXPECT_TRUE(tab.requests.empty());
    for (const auto& s : sources)
        EXPECT_EQ(tab.state(s), "ready 480x192") << s;
}

TEST_F(RemoteWorker, FullPendingMapAndFullQueueAnswerBusy) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    RemoteImageWorker worker = worker_for(server.port());
    std::vector<RemoteImageTicket> held;
    // The first fetch holds the worker in its name resolution until the test lets it go.
    held.push_back(queue_remote_image_if_needed(worker, "https://block.test/image.png", false).value());
    // Waits until the worker has taken the first job off the queue. Otherwise that job could still
    // be counted there and the sizes below would vary.
    entered_->get_future().wait();
    for (int i = 1; i < 64; ++i)
        held.push_back(queue_remote_image_if_needed(worker, "https://none.test/" + std::to_string(i), false).value());
    // The running fetch stays pending though it has left the queue: 1 + 63 = 64 pending, 63
    // queued.
    EXPECT_EQ(worker.pending_count(), 64u);
    EXPECT_EQ(worker.queue().size(), 63u);

    // The queue still has one free place here, so it is the full pending map that refuses this
    // URL.
    auto busy = queue_remote_image_if_needed(worker, "https://none.test/65", false);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), Kind::Busy);
    // A URL already pending still joins its fetch.
    auto joined = queue_remote_image_if_needed(worker, "https://none.test/7#again", false);
    ASSERT_TRUE(joined);
    // held[0] is the block.test ticket, so held[7] belongs to /7. The fragment does not count, and
    // joining needs no new place in the map.
    EXPECT_EQ(joined->entry(), held[7].entry());
    // Automatic fetching stops quietly: the image still offers "Load image".
    Tab automatic(images({"https://none.test/67"}));
    EXPECT_FALSE(maybe_fetch_remote_images(automatic.requests, true, worker, automatic.remote()));
    EXPECT_EQ(automatic.state("https://none.test/67"), "offered");
    // After a click the image says so.
    Tab tab(images({"https://none.test/66"}));
    prioritize_remote_image(tab.requests, worker, tab.remote(), "https://none.test/66");
    EXPECT_EQ(tab.state("https://none.test/66"), "failed: Image worker is busy · try again");
    EXPECT_TRUE(tab.requests.empty());

    // The queue's own limit: one more job fits, the next does not; Shutdown is exempt.
    EXPECT_TRUE(enqueue_remote_image(worker.queue(), RemoteJob{RemoteJob::ReportCacheStatus{}}, false));
    // The last argument asks for the front of the queue; even so a full queue refuses the job and
    // stays at 64.
    const auto full = enqueue_remote_image(worker.queue(), RemoteJob{RemoteJob::ReportCacheStatus{}}, true);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), Kind::Busy);
    EXPECT_EQ(worker.queue().size(), 64u);

    // Must come before the worker's destructor at the end of the test, as the worker's thread is
    // still waiting on this promise.
    unblock_.set_value();
    held.clear();
}

TEST_F(RemoteWorker, WithThePreferenceOffOnlyAClickFetchesAndAFailedImageIsFetchedAgainFirst) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    RemoteImageWorker worker = worker_for(server.port());
    const std::string missing = "https://img.test/missing", picture = "https://img.test/image.png";
    Tab tab(images({missing, picture}));
    EXPECT_FALSE(maybe_fetch_remote_images(tab.requests, false, worker, tab.remote()));
    EXPECT_TRUE(tab.requests.empty());
    EXPECT_EQ(worker.pending_count(), 0u);
    EXPECT_EQ(tab.state(missing), "offered");

    prioritize_remote_image(tab.requests, worker, tab.remote(), missing);
    EXPECT_EQ(tab.state(missing), "loading");
    EXPECT_EQ(tab.state(picture), "offered") << "a click asks for that image only";
    // The ticket remembers that a click made it, unlike one from automatic fetching.
    ASSERT_TRUE(tab.requests.at(missing).user());
    deliver(worker, {&tab});
    EXPECT_EQ(tab.state(missing), "failed: " + remote_image_message(RemoteImageError::http(404)));
    EXPECT_EQ(tab.view.needed_remote_images(tab.doc), std::vector<std::string>{picture}) << "failures are not retried";

    // The worker is busy with another fetch and one more waits: the click goes first.
    RemoteImageTicket blocking = queue_remote_image_if_needed(worker, "https://block.test/image.png", false).value();
    // The blocking fetch must have left the queue first, or the click would be placed ahead of it
    // and the order below would change.
    entered_->get_future().wait();
    RemoteImageTicket waiting = queue_remote_image_if_needed(worker, picture, false).value();
    // A click on a failed image starts it again. At this point block.test is running and picture
    // is queued, so missing goes in front of picture.
    prioritize_remote_image(tab.requests, worker, tab.remote(), missing);
    EXPECT_EQ(tab.state(missing), "loading");
    unblock_.set_value();
    std::vector<std::string> order;
    for (int i = 0; i < 3; ++i) {
        auto loaded = deliver(worker, {&tab});
        ASSERT_TRUE(loaded);
        order.push_back(loaded->entry->url.href());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"https://block.test/image.png", missing, picture}));
    EXPECT_EQ(tab.state(missing), "failed: " + remote_image_message(RemoteImageError::http(404)));
    // One connection per fetch: missing twice, the block.test image once and picture once.
    EXPECT_EQ(server.connections(), 4);
}

TEST_F(RemoteWorker, ClearingTheCacheUnloadsEveryImageAndTheyAreFetchedAgain) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    fs::ScratchFolder support;
    const stdfs::path cache = remote_image_cache_dir(support.path());
    RemoteImageWorker worker = worker_for(server.port(), cache);
    const std::string shown = "https://img.test/image.png", broken = "https://img.test/missing";
    Tab tab(images({shown, broken}));
    ASSERT_TRUE(maybe_fetch_remote_images(tab.requests, true, worker, tab.remote()));
    // Two results are due, one picture and one 404, and the test does not depend on which comes
    // first.
    deliver(worker, {&tab});
    deliver(worker, {&tab});
    EXPECT_EQ(tab.state(shown), "ready 480x192");
    // Only the picture is stored; the failed fetch leaves no file.
    EXPECT_EQ(remote_cache_stats(cache).files, 1u);

    ASSERT_TRUE(enqueue_remote_image(worker.queue(), RemoteJob{RemoteJob::ClearCache{}}, false));
    // Resetting drops the tab's requests, while unloading turns loaded and failed images back into
    // offers. Both are needed before the images can be asked for again.
    reset_tab_remote_images(tab.requests, tab.remote());
    unload_remote_images(tab.remote());
    EXPECT_EQ(tab.state(shown), "offered");
    EXPECT_EQ(tab.state(broken), "offered");
    tab.view.settle(tab.doc);
    // The clear's report: success, and an empty cache.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Reports without a clear outcome may come first. The loop stops at the first one that has it,
    // so the last report in the list is the one to check.
    while (std::none_of(reports_.begin(), reports_.end(), [](const auto& r) { return r.clear.has_value(); }) &&
           std::chrono::steady_clock::now() < deadline) {
        auto got = events_->receive_for(1s);
        // Only cache reports can arrive here, as both fetch results were delivered above; a fetch
        // result would make std::get throw.
        if (auto* event = std::get_if<RemoteWorkerEvent>(&got))
            reports_.push_back(std::get<RemoteCacheReport>(std::move(*event)));
    }
    ASSERT_TRUE(reports_.back().clear);
    EXPECT_TRUE(*reports_.back().clear);
    EXPECT_EQ(reports_.back().stats, (RemoteCacheStats{0, 0}));

    ASSERT_TRUE(maybe_fetch_remote_images(tab.requests, true, worker, tab.remote()));
    deliver(worker, {&tab});
    deliver(worker, {&tab});
    EXPECT_EQ(tab.state(shown), "ready 480x192");
    // Two connections before the clear and two after. A picture still served from the cache would
    // leave the count at 3.
    EXPECT_EQ(server.connections(), 4) << "both images went to the network again";
}

TEST_F(RemoteWorker, ResettingATabDropsItsHoldsAndAStaleResultIsDropped) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    RemoteImageWorker worker = worker_for(server.port());
    const std::string source = "https://img.test/image.png";
    Tab tab(images({source}));
    ASSERT_TRUE(maybe_fetch_remote_images(tab.requests, true, worker, tab.remote()));
    // A copy that outlives the ticket. It keeps the old entry alive, so the new one cannot have
    // the same address and the comparison below means something. It is not a ticket, so holders
    // still falls to 0.
    const auto entry = tab.requests.at(source).entry();
    reset_tab_remote_images(tab.requests, tab.remote());
    EXPECT_EQ(entry->holders.load(), 0u);
    EXPECT_EQ(tab.state(source), "offered");
    tab.view.settle(tab.doc);
    // Asked again before the old result came: a new entry, and the old result is not taken.
    ASSERT_TRUE(maybe_fetch_remote_images(tab.requests, true, worker, tab.remote()));
    // An entry without holders is not joined, even while its result is still to come.
    EXPECT_NE(tab.requests.at(source).entry(), entry);
    // Both entries post a result. The tab takes only the one whose entry it holds now, so the
    // first leaves it loading and the second makes it ready.
    for (int i = 0; i < 2; ++i)
        deliver(worker, {&tab});
    EXPECT_EQ(tab.state(source), "ready 480x192");
    EXPECT_EQ(worker.pending_count(), 0u);
}

TEST_F(RemoteWorker, ShuttingDownDuringAFetchEndsItAndJoinsTheNamedThread) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    // An optional, so that the test can destroy the worker at a chosen point and look at the
    // threads afterwards.
    auto worker = std::make_optional(worker_for(server.port()));
    // The thread names itself as it starts.
    for (int i = 0; i < 500 && !thread_named("morv-remote-ima"); ++i)
        std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(thread_named("morv-remote-ima")) << "the kernel keeps 15 bytes of the name";
    std::optional<RemoteImageTicket> ticket = queue_remote_image_if_needed(*worker, "https://img.test/stream", false).value();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (server.note("streaming").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(server.note("streaming"), "first chunk\n");
    // As at the application's end: the tabs go, then the worker.
    ticket.reset();
    // Destroying the worker joins its thread, so the next check needs no polling, unlike the
    // server's note after it.
    worker.reset();
    EXPECT_FALSE(thread_named("morv-remote-ima"));
    while (server.note("streaming").find("aborted") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(server.note("streaming"), "first chunk\naborted\n");
}

// No fixture here: without a connection there is no need for certificates or a server.
TEST(RemoteWorkerRequests, SourcesThatFailTheReferenceCheckShowTheirTextAndHoldNothing) {
    // Nothing reaches a network: every source is refused before a job is queued.
    auto worker = spawn_test_remote_image_worker({*net::parse_ip_address("127.0.0.1"), 9}, std::nullopt).value();
    Tab tab(images({"http://img.test/a.png", "https://user:pw@img.test/b.png", "https://img.test:444/c.png"}));
    // The answer is true although no ticket is kept, because three images went from offered to
    // failed.
    ASSERT_TRUE(maybe_fetch_remote_images(tab.requests, true, worker.worker, tab.remote()));
    EXPECT_TRUE(tab.requests.empty());
    EXPECT_EQ(worker.worker.pending_count(), 0u);
    // Each source breaks a different rule: plain http, a user name and password in the URL, and a
    // port other than the default. The message follows the rule that was broken.
    EXPECT_EQ(tab.state("http://img.test/a.png"), "failed: " + remote_image_message(Kind::Scheme));
    EXPECT_EQ(tab.state("https://user:pw@img.test/b.png"), "failed: " + remote_image_message(Kind::InvalidUrl));
    EXPECT_EQ(tab.state("https://img.test:444/c.png"), "failed: " + remote_image_message(Kind::Port));
    // A click on a source the view does not know, or one that is failed, or loaded, is handled
    // by its state alone.
    prioritize_remote_image(tab.requests, worker.worker, tab.remote(), "https://img.test/unknown.png");
    // The URL itself is valid, but the view has no image with that source, so the click queues
    // nothing.
    EXPECT_TRUE(tab.requests.empty());
    EXPECT_EQ(worker.worker.pending_count(), 0u);
}

}  // namespace
}  // namespace morv
