// The remote fetch end to end against real TLS servers on 127.0.0.1 that each test starts with
// an authority it makes itself: the cache, redirects and the address policy on every hop, size
// caps, the deadline, certificate failures, recognition and decoding, and cancellation. The
// servers count connections, so a refused hop is seen never to connect, and check that only
// the User-Agent is sent. A connect guard keeps every test on the loopback endpoint.
#include "app/remote_images/cache.hpp"
#include "app/remote_images/fetch.hpp"
#include "app/remote_images/testing/tls_fixture.hpp"
#include "app/remote_images/testing/test_png.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using Kind = RemoteImageError::Kind;

// Dereferences the parse result unchecked, so the text must be a valid IP literal.
net::SocketAddress address(const char* ip, std::uint16_t port) { return {*net::parse_ip_address(ip), port}; }

// Reduces a result to one string the tests can compare: "image 480x192" on success, or the error's
// debug text such as "Http(404)" or "Tls".
std::string outcome(const RemoteResult<RemoteImage>& result) {
    if (!result)
        return remote_image_debug(result.error());
    return "image " + std::to_string(result->natural_width) + "x" + std::to_string(result->natural_height);
}

// The reference must pass validation, since value() throws otherwise. A new entry starts out
// wanted, and one release_remote_image_ticket call is enough to make its fetch end as Cancelled.
std::shared_ptr<RemoteImageEntry> entry_for(std::string_view url) {
    return std::make_shared<RemoteImageEntry>(validate_image_reference(url).value());
}

// The certificates and served files are made once and shared by all tests, while each test starts
// its own server. The server has to come first, because setup_for needs its port both for the
// resolver's answers and for the exempt endpoint.
class RemoteFetch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A proxy from the environment must change nothing.
        ::setenv("https_proxy", "http://127.0.0.1:9", 1);
        ::setenv("HTTPS_PROXY", "http://127.0.0.1:9", 1);
        ::setenv("ALL_PROXY", "socks5://127.0.0.1:9", 1);
        // Held by raw pointers so that they live exactly from here to TearDownTestSuite, whichever
        // tests run in between.
        authority_ = new testing::TestAuthority();
        files_ = new fs::ScratchFolder();
        const std::string png = testing::test_png();
        fs::write_bytes(*files_ / "image.png", png);
        std::string corrupt = png;
        // Skips the four letters of the chunk type and the first four data bytes, then flips bits
        // in up to 32 bytes of compressed data. The signature and header stay intact, so the file
        // is still recognised as PNG and fails only when decoded: the table below expects "Decode"
        // for it, not "Format".
        const std::size_t idat = corrupt.find("IDAT");
        for (std::size_t i = idat + 8; i < idat + 40 && i < corrupt.size(); ++i)
            corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
        fs::write_bytes(*files_ / "corrupt.png", corrupt);
    }
    static void TearDownTestSuite() {
        delete authority_;
        delete files_;
    }

    // A fatal failure in SetUp makes GoogleTest skip the test body, so no server is started
    // without certificates.
    void SetUp() override { ASSERT_TRUE(authority_->ok()) << "openssl could not make the certificates"; }

    // A setup whose fake resolver sends the test names to the server under test (or to the
    // addresses the policy must refuse).
    RemoteFetchSetup setup_for(std::uint16_t port, std::optional<stdfs::path> cache = std::nullopt,
                               std::shared_future<void> unblock = {}, std::promise<void>* entered = nullptr) {
        // The same endpoint is the resolver's answer and the last argument of start_for_tests.
        // Loopback is not a public address, so the fetch gets through only because this exact IP
        // and port are exempt.
        const net::SocketAddress server = address("127.0.0.1", port);
        auto resolve = [server, unblock, entered](const std::string& host, std::uint16_t url_port) -> ResolveReply {
            // Parks the resolver thread until the test fulfils `unblock`, which must therefore
            // hold a valid future whenever this host is used. `entered` can be set only once, as a
            // second set_value would throw, so one setup may resolve this host once when it is
            // given.
            if (host == "block.test") {
                if (entered != nullptr)
                    entered->set_value();
                unblock.wait();
                return std::vector{server};
            }
            if (host == "img.test" || host == "other.test")
                return std::vector{server};
            if (host == "private.test")
                return std::vector{address("10.0.0.1", url_port)};
            if (host == "loopback2.test")
                return std::vector{address("127.0.0.2", url_port)};
            // The first address is exempt and would pass alone; the private second one must sink
            // the whole host.
            if (host == "mixed.test")
                return std::vector{server, address("10.0.0.1", url_port)};
            if (host == "public.test")
                return std::vector{address("93.184.216.34", url_port)};
            // A successful lookup with no addresses, as opposed to the lookup error at the end.
            // Both must surface as Dns.
            if (host == "none.test")
                return std::vector<net::SocketAddress>{};
            return std::unexpected(std::string("Name or service not known"));
        };
        auto roots = http::TrustRoots::from_pem(authority_->ca_pem());
        EXPECT_TRUE(roots);
        // The resolver lambda holds its own copies of the endpoint and the future, so it can
        // outlive this call. `entered` is a plain pointer, and its promise has to outlive the
        // lookup.
        return RemoteFetchSetup::start_for_tests(std::move(cache), resolve, *roots, server).value();
    }

    static testing::TestAuthority* authority_;
    static fs::ScratchFolder* files_;
};

testing::TestAuthority* RemoteFetch::authority_ = nullptr;
fs::ScratchFolder* RemoteFetch::files_ = nullptr;

TEST_F(RemoteFetch, PlainSuccessIsDecodedAndStoredUnderTheDocumentsUrl) {
    testing::OpensslServer server(*authority_, files_->path());
    fs::ScratchFolder scratch;
    const stdfs::path cache = remote_image_cache_dir(scratch / "support");
    const RemoteFetchSetup setup = setup_for(server.port(), cache);
    // The fragment must reach neither the cache key nor the stored name: the file is expected
    // under the URL that ends in image.png.
    const auto result = fetch_remote_image(setup, entry_for("https://img.test/image.png#fragment"));
    ASSERT_EQ(outcome(result), "image 480x192");
    EXPECT_EQ(result->image->width, 480u);
    EXPECT_EQ(fs::read_bytes(cache_file_path(cache, "https://img.test/image.png")), testing::test_png());
}

TEST_F(RemoteFetch, CachedImageIsReturnedWithoutAConnectionAndMarkedUsed) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    fs::ScratchFolder scratch;
    const stdfs::path cache = remote_image_cache_dir(scratch / "support");
    stdfs::create_directories(cache);
    const stdfs::path file = cache_file_path(cache, "https://img.test/image.png");
    fs::write_bytes(file, testing::test_png());
    // Sets the modification time far into the past, so that the refresh made by a cache hit shows
    // up as a larger value in scan_remote_cache.
    ASSERT_EQ(std::system(("touch -d @1600000000 '" + file.string() + "'").c_str()), 0);
    const RemoteFetchSetup setup = setup_for(server.port(), cache);
    EXPECT_EQ(outcome(fetch_remote_image(setup, entry_for("https://img.test/image.png"))), "image 480x192");
    // The server could have delivered the same picture, so the outcome alone would not prove a
    // cache hit; the connection count does.
    EXPECT_EQ(server.connections(), 0);
    EXPECT_GT(scan_remote_cache(cache).value().at(0).modified_seconds, 1600000000);
}

TEST_F(RemoteFetch, CachedFileThatNoLongerDecodesFallsBackToTheNetwork) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    fs::ScratchFolder scratch;
    const stdfs::path cache = remote_image_cache_dir(scratch / "support");
    stdfs::create_directories(cache);
    // Plants a file that is recognised as PNG but cannot be decoded, under the name the fetch will
    // look up.
    fs::write_bytes(cache_file_path(cache, "https://img.test/image.png"), fs::read_bytes(*files_ / "corrupt.png"));
    const RemoteFetchSetup setup = setup_for(server.port(), cache);
    EXPECT_EQ(outcome(fetch_remote_image(setup, entry_for("https://img.test/image.png"))), "image 480x192");
    EXPECT_EQ(server.connections(), 1);
    // The download must also replace the bad file; otherwise each later fetch would fail to decode
    // it and go back to the network.
    EXPECT_EQ(fs::read_bytes(cache_file_path(cache, "https://img.test/image.png")), testing::test_png());
}

// Each route's outcome and how many connections the server saw: a hop the policy refuses never
// connects.
TEST_F(RemoteFetch, EachRouteEndsInItsOutcome) {
    // Three redirects are followed and a fourth is not. /redirect/3 takes the first request plus
    // three hops, 4 connections, and ends in the image. /redirect/4 also makes 4 connections, but
    // the last reply is one more redirect, so the outcome is "Redirect"; /loop runs into the same
    // limit. Rows with one connection and a policy error were refused at the redirect target, and
    // rows with none before the first connection.
    const struct {
        const char* url;
        const char* outcome;
        int connections;
    } rows[] = {
        {"https://img.test/redirect/3", "image 480x192", 4},
        {"https://img.test/redirect/4", "Redirect", 4},
        {"https://img.test/see-other", "image 480x192", 2},
        {"https://img.test/nolocation", "Redirect", 1},
        {"https://img.test/loop", "Redirect", 4},
        {"https://img.test/to-http", "Scheme", 1},
        {"https://img.test/to-port", "Port", 1},
        {"https://img.test/to-private", "PrivateAddress", 1},
        {"https://img.test/to-loopback2", "PrivateAddress", 1},
        {"https://img.test/missing", "Http(404)", 1},
        {"https://img.test/no-content", "Http(204)", 1},
        {"https://img.test/declared-large", "TooLarge", 1},
        // The transfer library refuses a length it cannot read before the head is complete.
        {"https://img.test/bad-length", "Network", 1},
        {"https://img.test/chunked-bomb", "TooLarge", 1},
        {"https://img.test/exact", "image 480x192", 1},
        {"https://img.test/undeclared-over", "TooLarge", 1},
        {"https://img.test/http09", "Network", 1},
        {"https://img.test/header-flood", "Network", 1},
        {"https://img.test/corrupt.png", "Decode", 1},
        {"https://img.test/tiff", "Format", 1},
        {"https://img.test/bmp", "Format", 1},
        {"https://img.test/html", "Format", 1},
        {"https://img.test/gzip", "Format", 1},
        {"https://private.test/image.png", "PrivateAddress", 0},
        {"https://mixed.test/image.png", "PrivateAddress", 0},
        {"https://none.test/image.png", "Dns", 0},
        {"https://unknown.test/image.png", "Dns", 0},
        {"https://10.0.0.1/image.png", "PrivateAddress", 0},
        {"https://[::1]/image.png", "PrivateAddress", 0},
        // The fake answer passes the policy; the connect guard keeps it off the network.
        {"https://public.test/image.png", "Network", 0},
    };
    for (const auto& r : rows) {
        // A new server for each row starts the connection count at zero, so the counts do not
        // depend on row order. The setup has no cache folder, so no row can be answered from an
        // earlier one.
        testing::ScriptedServer server(*authority_, "good", files_->path());
        const RemoteFetchSetup setup = setup_for(server.port());
        EXPECT_EQ(outcome(fetch_remote_image(setup, entry_for(r.url))), r.outcome) << r.url;
        EXPECT_EQ(server.connections(), r.connections) << r.url;
        // The server collects complaints about the requests it received, and an empty string means
        // it had none.
        EXPECT_EQ(server.violations(), "") << r.url;
    }
}

TEST_F(RemoteFetch, CertificateFailuresAreTls) {
    // Each certificate fails for a different reason, yet all must end as Tls. The single
    // connection shows that the failure came from the handshake and that it was not retried.
    for (const char* cert : {"wrong-name", "untrusted", "expired"}) {
        testing::ScriptedServer server(*authority_, cert, files_->path());
        const RemoteFetchSetup setup = setup_for(server.port());
        EXPECT_EQ(outcome(fetch_remote_image(setup, entry_for("https://img.test/image.png"))), "Tls") << cert;
        EXPECT_EQ(server.connections(), 1) << cert;
    }
}

TEST_F(RemoteFetch, BuiltInRootsDoNotTrustTheTestAuthority) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    // Checks that the built-in list is really populated. With an empty list the fetch would end in
    // Tls too, and the test would prove nothing.
    ASSERT_GT(http::TrustRoots::built_in()->size(), 100u);
    const net::SocketAddress endpoint = address("127.0.0.1", server.port());
    const RemoteFetchSetup setup = RemoteFetchSetup::start_for_tests(
                                       std::nullopt, [endpoint](const std::string&, std::uint16_t) -> ResolveReply {
                                           // Built by hand rather than with setup_for, which would
                                           // install the test authority as a trusted root.
                                           return std::vector{endpoint};
                                       },
                                       http::TrustRoots::built_in(), endpoint)
                                       .value();
    EXPECT_EQ(outcome(fetch_remote_image(setup, entry_for("https://img.test/image.png"))), "Tls");
}

TEST_F(RemoteFetch, ServerSilentPastTheDeadlineTimesOut) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    const RemoteFetchSetup setup = setup_for(server.port());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(outcome(fetch_remote_image(setup, entry_for("https://img.test/silent"))), "Timeout");
    // Bounded by the deadline, not by the server's 12 s of silence.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(12));
}

TEST_F(RemoteFetch, ReleasingTheLastHolderWhileTheBodyStreamsCancels) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    const RemoteFetchSetup setup = setup_for(server.port());
    const auto entry = entry_for("https://img.test/stream");
    // Waits until the server notes that the body has started, so the release lands in
    // mid-transfer. Released earlier, the entry could be cancelled before connecting, which is the
    // case UnwantedEntryIsCancelledBeforeAnything covers.
    std::thread releaser([&] {
        while (server.note("streaming").empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        release_remote_image_ticket(*entry);
    });
    EXPECT_EQ(outcome(fetch_remote_image(setup, entry)), "Cancelled");
    // The thread refers to `server` and `entry` on this stack, so it must end before they do.
    releaser.join();
    // The server would note "complete" had it sent the whole body, so its absence shows that the
    // transfer was cut short.
    EXPECT_EQ(server.note("streaming").find("complete"), std::string::npos);
}

// The fetch answers before its connection is closed; the connection is closed soon after all
// the same, so the server's next write fails long before the body would have ended.
TEST_F(RemoteFetch, CancelledStreamsConnectionIsClosedAfterwards) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    const RemoteFetchSetup setup = setup_for(server.port());
    const auto entry = entry_for("https://img.test/stream");
    std::thread releaser([&] {
        while (server.note("streaming").empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        release_remote_image_ticket(*entry);
    });
    EXPECT_EQ(outcome(fetch_remote_image(setup, entry)), "Cancelled");
    releaser.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The note is written by the server at some point after the fetch has returned, so it is
    // polled for up to 5 seconds instead of being checked once.
    while (server.note("streaming").find("aborted") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The exact text also rules out a completed body: one first chunk, then a failed write, and
    // nothing else.
    EXPECT_EQ(server.note("streaming"), "first chunk\naborted\n");
}

TEST_F(RemoteFetch, UnwantedEntryIsCancelledBeforeAnything) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    const RemoteFetchSetup setup = setup_for(server.port());
    const auto entry = entry_for("https://img.test/image.png");
    // Drops the only holder before the fetch starts, so the fetch must notice this before it
    // resolves or connects.
    release_remote_image_ticket(*entry);
    EXPECT_EQ(outcome(fetch_remote_image(setup, entry)), "Cancelled");
    EXPECT_EQ(server.connections(), 0);
}

// The resolver thread takes one request at a time and queues one more; a fetch whose request
// does not fit gives up at once, and a queued request whose entry nobody wants is dropped.
TEST_F(RemoteFetch, ResolverQueueHoldsOneRequest) {
    testing::ScriptedServer server(*authority_, "good", files_->path());
    // `entered` tells the test that the resolver has picked up the first request, and `unblock`
    // lets it go on. Together they hold the resolver busy for as long as the test needs.
    std::promise<void> unblock, entered;
    const RemoteFetchSetup setup = setup_for(server.port(), std::nullopt, unblock.get_future().share(), &entered);
    const auto first = entry_for("https://block.test/image.png");
    const auto queued = entry_for("https://img.test/image.png");
    std::string first_outcome, queued_outcome;
    std::thread a([&] { first_outcome = outcome(fetch_remote_image(setup, first)); });
    // Without this wait the first request might still sit in the queue, and the second fetch would
    // then be the one that does not fit.
    entered.get_future().wait();  // the resolver is busy with the first request
    std::thread b([&] { queued_outcome = outcome(fetch_remote_image(setup, queued)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // lets the second request queue
    // The resolver is still blocked here, so this result can only come from the full queue. It is
    // reported as Timeout although no deadline has to pass.
    EXPECT_EQ(outcome(fetch_remote_image(setup, entry_for("https://img.test/image.png"))), "Timeout");
    // Must come before unblock.set_value(): once the resolver is free it could answer the queued
    // request, and that fetch would then return the image.
    release_remote_image_ticket(*queued);
    unblock.set_value();
    // Both strings are written by the threads, so they may be read only after the joins.
    a.join();
    b.join();
    EXPECT_EQ(first_outcome, "image 480x192");
    EXPECT_EQ(queued_outcome, "Cancelled");
    // Only the first fetch connected; the rejected one and the dropped one never reached the
    // server.
    EXPECT_EQ(server.connections(), 1);
}

TEST_F(RemoteFetch, ContentLengthRules) {
    // The limit is 16 MiB, 16 * 1024 * 1024 = 16777216, and is itself allowed; one byte more is
    // too large. A single leading plus is accepted, while a value that isn't a plain number is
    // skipped rather than treated as an error. One oversized value among several is enough, in
    // either position: both {"abc", "16777217"} and {"5", "16777217"} are too large.
    const struct {
        // The no-break space row writes its literal in two pieces because in "\xA07" the 7 would
        // be read as one more hex digit.
        std::vector<std::string> values;
        bool too_large;
    } rows[] = {
        {{"16777216"}, false},
        {{"16777217"}, true},
        {{"+16777217"}, true},
        {{"++16777217"}, false},
        {{"-16777217"}, false},
        {{"abc", "16777217"}, true},
        {{"16777217x"}, false},
        {{"99999999999999999999999"}, false},  // overflows 64 bits: ignored
        {{"1\xC2\xA0" "7"}, false},
        {{""}, false},
        {{}, false},
        {{"5", "16777217"}, true},
    };
    for (const auto& r : rows) {
        http::ResponseHead head;
        head.status = 200;
        head.content_lengths = r.values;
        // Only the last value is printed on failure, and the guard keeps back() from being called
        // on the row with no values.
        EXPECT_EQ(content_length_too_large(head), r.too_large) << (r.values.empty() ? "" : r.values.back());
    }
}

// Stopped becomes Network here, not Cancelled: the failure kind alone does not say that the entry
// was released. Tls, TimedOut and TooLarge keep their meaning, and the rest falls together as
// Network.
TEST_F(RemoteFetch, TransferFailuresAreClassified) {
    const struct {
        http::FailureKind kind;
        Kind expected;
    } rows[] = {
        {http::FailureKind::TimedOut, Kind::Timeout}, {http::FailureKind::Tls, Kind::Tls},
        {http::FailureKind::TooLarge, Kind::TooLarge}, {http::FailureKind::Stopped, Kind::Network},
        {http::FailureKind::Other, Kind::Network},
    };
    for (const auto& r : rows)
        EXPECT_EQ(classify_fetch_io_error(http::Failure{r.kind, "x"}), RemoteImageError(r.expected));
}

}  // namespace
}  // namespace morv
