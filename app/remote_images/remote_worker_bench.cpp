// The remote image worker over loopback TLS.
//
// BM_ReleaseToTransferEnd: the time from dropping the last ticket of an image whose body is
// streaming to the worker's result of the ended fetch, against its bound of 20 ms (ratio:
// time over bound, goal at most 1).
// BM_ClickToImage: a click on a remote image (prioritize_remote_image) until the picture is in
// the view's image state, against a direct fetch_remote_image of the same URL on this thread
// (ratio: ours over the direct fetch, goal at most 1.1).
#include "app/remote_images/requests.hpp"
#include "app/remote_images/testing/test_png.hpp"
#include "app/remote_images/testing/tls_fixture.hpp"
#include "app/remote_images/worker.hpp"
#include "core/markdown/read.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double RELEASE_BOUND_MS = 20;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Fixtures shared by both benchmarks: the authority signs for the local servers, files is the
// folder they serve, and roots lets a client accept that authority's certificates.
struct Bench {
    testing::TestAuthority authority;
    fs::ScratchFolder files;
    std::shared_ptr<const http::TrustRoots> roots;

    Bench() {
        if (!authority.ok())
            std::abort();
        fs::write_bytes(files / "image.png", testing::test_png());
        roots = *http::TrustRoots::from_pem(authority.ca_pem());
    }

    RemoteFetchSetup setup(std::uint16_t port) const {
        const net::SocketAddress server{*net::parse_ip_address("127.0.0.1"), port};
        return RemoteFetchSetup::start_for_tests(
                   std::nullopt, [server](const std::string&, std::uint16_t) -> ResolveReply { return std::vector{server}; },
                   roots, server)
            .value();
    }
};

// Built on the first call and kept until the process ends, so the certificates are made once,
// outside both measured loops.
const Bench& bench() {
    static const Bench b;
    return b;
}

// A worker over the server whose events the caller reads.
struct Worker {
    // Members are destroyed in reverse order, so the worker goes before the receiver it posts to.
    // Keep events declared first.
    Receiver<RemoteWorkerEvent> events;
    RemoteImageWorker worker;

    // Skips cache reports and returns the next fetch result. The 20 s wait starts again after each
    // skipped event; if nothing comes, the run aborts rather than report a false time.
    RemoteImageLoaded next_loaded() const {
        for (;;) {
            auto got = events.receive_for(std::chrono::seconds(20));
            auto* event = std::get_if<RemoteWorkerEvent>(&got);
            if (!event)
                std::abort();
            if (auto* loaded = std::get_if<RemoteImageLoaded>(event))
                return std::move(*loaded);
        }
    }
};

Worker start_worker(const Bench& b, std::uint16_t port) {
    auto [sender, receiver] = make_channel<RemoteWorkerEvent>(1024);
    // The post owns the channel's only sender and answers true only if the event was queued.
    RemoteWorkerPost post = [sender = std::move(sender)](RemoteWorkerEvent event) {
        return sender.try_send(std::move(event)) == SendOutcome::Sent;
    };
    return Worker{std::move(receiver), spawn_remote_image_worker(b.setup(port), std::move(post)).value()};
}

void BM_ReleaseToTransferEnd(benchmark::State& state) {
    const Bench& b = bench();
    double stop = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testing::ScriptedServer server(b.authority, "good", b.files.path());
        Worker w = start_worker(b, server.port());
        std::optional<RemoteImageTicket> ticket =
            queue_remote_image_if_needed(w.worker, "https://img.test/stream", false).value();
        // The release must hit a body that is already streaming. Without this wait the ticket
        // could go while the job is still queued, and the time would describe something else.
        while (server.note("streaming").empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.ResumeTiming();
        const auto released = Clock::now();
        ticket.reset();
        const RemoteImageLoaded loaded = w.next_loaded();
        const auto ended = Clock::now();
        // A result with an image would mean the body ended by itself, so the release was not what
        // stopped it.
        if (loaded.result)
            std::abort();
        stop += seconds(ended - released);
    }
    // stop adds up seconds over the iterations. A total of 0.05 s over 5 iterations is a mean of
    // 10 ms, and 10 / 20 gives a ratio of 0.5.
    const double ms = stop / static_cast<double>(state.iterations()) * 1e3;
    state.counters["stop_ms"] = ms;
    state.counters["bound_ms"] = RELEASE_BOUND_MS;
    state.counters["ratio"] = ms / RELEASE_BOUND_MS;
}
BENCHMARK(BM_ReleaseToTransferEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ClickToImage(benchmark::State& state) {
    const Bench& b = bench();
    testing::OpensslServer server(b.authority, b.files.path());
    Worker w = start_worker(b, server.port());
    const RemoteFetchSetup direct = b.setup(server.port());
    const std::string source = "https://img.test/image.png";
    const Document doc = parse_markdown("![harbour](" + source + ")\n");
    double ours = 0, peer = 0;
    for (auto _ : state) {
        // A new view and empty requests in each iteration put the image back to its unloaded
        // state, while the server and worker stay. Layout is settled before t0 and is not timed.
        EditorView view = EditorView::with_layout(doc, TextLayout::from_fonts(testing::builtin_fonts()));
        view.set_geometry(doc, Rect{0, 0, 800, 600}, 1);
        view.settle(doc);
        RemoteRequests requests;
        const auto t0 = Clock::now();
        prioritize_remote_image(requests, w.worker, RemoteView{view, doc}, source);
        const RemoteImageLoaded loaded = w.next_loaded();
        // Takes the URL off the worker's pending map, so the next iteration's click starts a fetch
        // of its own instead of joining this one.
        remote_image_entry_done(w.worker, loaded.entry);
        apply_remote_image_result(requests, loaded, RemoteView{view, doc});
        const auto t1 = Clock::now();
        const LoadState* s = view.image_status(source);
        if (!s || !std::holds_alternative<LoadState::Ready>(s->value))
            std::abort();
        // The peer builds its own entry and calls the fetch on this thread, so it pays for neither
        // the queue nor the event channel.
        auto image = fetch_remote_image(direct, std::make_shared<RemoteImageEntry>(validate_image_reference(source).value()));
        const auto t2 = Clock::now();
        if (!image)
            std::abort();
        ours += seconds(t1 - t0);
        peer += seconds(t2 - t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["click_ms"] = ours / n * 1e3;
    state.counters["direct_fetch_ms"] = peer / n * 1e3;
    // Ratio of the two sums, which equals the ratio of the means: 0.21 s against 0.20 s gives
    // 1.05.
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_ClickToImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
}  // namespace morv
