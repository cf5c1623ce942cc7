// The remote fetch over loopback TLS beside Debian's curl program, and how quickly a fetch
// stops when its last holder lets go.
//
// BM_Fetch4MiBImage: a 4 MiB PNG fetched and decoded by us, then the same URL downloaded to a
// file by `curl` (its process start included). The ratio is curl's time over ours (goal: at
// least 0.67, that is at most 1.5 times curl's time).
// BM_StopAfterRelease: the time from releasing the entry's last holder while the body streams
// to the end of the fetch, in units of one 16 KiB chunk's read time on the same connection kind
// (goal: at most 2 chunks).
#include "app/remote_images/fetch.hpp"
#include "app/remote_images/testing/tls_fixture.hpp"
#include "app/remote_images/testing/test_png.hpp"
#include "platform/image/testing/peer.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

struct Bench {
    testing::TestAuthority authority;
    fs::ScratchFolder files;
    std::shared_ptr<const http::TrustRoots> roots;
    std::uint64_t image_bytes = 0;

    Bench() {
        ::unsetenv("https_proxy");
        ::unsetenv("HTTPS_PROXY");
        ::unsetenv("ALL_PROXY");
        if (!authority.ok())
            std::abort();
        image::Bitmap noise{1024, 1000, std::vector<std::uint8_t>(1024 * 1000 * 4)};
        std::mt19937 random(11);
        for (auto& b : noise.pixels)
            b = static_cast<std::uint8_t>(random());
        const std::string png = image::testing::peer_encode_png(noise);
        image_bytes = png.size();
        fs::write_bytes(files / "big.png", png);
        fs::write_bytes(files / "image.png", testing::test_png());
        fs::write_bytes(files / "corrupt.png", testing::test_png());
        fs::write_bytes(files / "ca.pem", authority.ca_pem());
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

const Bench& bench() {
    static const Bench b;
    return b;
}

std::shared_ptr<RemoteImageEntry> entry_for(std::string_view url) {
    return std::make_shared<RemoteImageEntry>(validate_image_reference(url).value());
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_Fetch4MiBImage(benchmark::State& state) {
    const Bench& b = bench();
    testing::OpensslServer server(b.authority, b.files.path());
    const RemoteFetchSetup setup = b.setup(server.port());
    const std::string port = std::to_string(server.port());
    const std::string curl = "curl -s -f --noproxy '*' --cacert '" + (b.files / "ca.pem").string() +
                             "' --resolve img.test:" + port + ":127.0.0.1 --connect-to img.test:443:img.test:" + port +
                             " -o '" + (b.files / "curl.out").string() + "' https://img.test/big.png";
    double mine = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto image = fetch_remote_image(setup, entry_for("https://img.test/big.png"));
        const auto t1 = Clock::now();
        if (!image || std::system(curl.c_str()) != 0)
            std::abort();
        const auto t2 = Clock::now();
        mine += seconds(t1 - t0);
        theirs += seconds(t2 - t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["MiB"] = static_cast<double>(b.image_bytes) / (1024.0 * 1024.0);
    state.counters["morv_ms"] = mine / n * 1e3;
    state.counters["curl_ms"] = theirs / n * 1e3;
    state.counters["ratio"] = theirs / mine;
}
BENCHMARK(BM_Fetch4MiBImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_StopAfterRelease(benchmark::State& state) {
    const Bench& b = bench();
    // One chunk's read time: a whole download over loopback TLS divided by its chunks.
    double chunk = 0;
    {
        testing::OpensslServer server(b.authority, b.files.path());
        const RemoteFetchSetup setup = b.setup(server.port());
        http::Request request;
        request.url = "https://img.test/big.png";
        request.host = "img.test";
        request.addresses = {net::SocketAddress{*net::parse_ip_address("127.0.0.1"), server.port()}};
        request.roots = b.roots;
        std::uint64_t bytes = 0;
        request.on_body = [&](std::span<const char> c) {
            bytes += c.size();
            return http::Verdict::Continue;
        };
        const auto t0 = Clock::now();
        if (!http::Agent::create()->get(request))
            std::abort();
        chunk = seconds(Clock::now() - t0) / (static_cast<double>(bytes) / http::BODY_CHUNK_BYTES);
    }
    double stop = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testing::ScriptedServer server(b.authority, "good", b.files.path());
        const RemoteFetchSetup setup = b.setup(server.port());
        const auto entry = entry_for("https://img.test/stream");
        Clock::time_point released;
        std::thread releaser([&] {
            while (server.note("streaming").empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            released = Clock::now();
            release_remote_image_ticket(*entry);
        });
        state.ResumeTiming();
        const auto result = fetch_remote_image(setup, entry);
        const auto ended = Clock::now();
        releaser.join();
        if (result || result.error() != RemoteImageError(RemoteImageError::Kind::Cancelled))
            std::abort();
        stop += seconds(ended - released);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["stop_ms"] = stop / n * 1e3;
    state.counters["chunk_ms"] = chunk * 1e3;
    state.counters["chunks_to_stop"] = stop / n / chunk;
}
BENCHMARK(BM_StopAfterRelease)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace morv
