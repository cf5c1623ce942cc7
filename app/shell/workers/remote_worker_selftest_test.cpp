// The self-tests' remote image worker against the loopback fixture server: the offline check,
// the reserved test host sent to the server as plain HTTP, and everything else refused before
// a connection: other names are never resolved, private literals and redirects stay blocked.
#include <gtest/gtest.h>

#include "app/remote_images/worker.hpp"
#include "app/remote_images/loopback_image_server.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using Kind = RemoteImageError::Kind;

struct Fixture {
    LoopbackImageServer server = start_loopback_image_server().value();
    fs::ScratchFolder scratch;
    std::filesystem::path cache = remote_image_cache_dir(scratch.path());
    TestRemoteImageWorker test =
        spawn_test_remote_image_worker({*net::parse_ip_address("127.0.0.1"), server.port}, cache).value();

    std::uint64_t requests() const { return server.requests->load(); }

    // Queues the URL and answers its result: "image WxH" or the error's kind.
    std::string fetch(const std::string& url) {
        auto ticket = queue_remote_image_if_needed(test.worker, url, false);
        if (!ticket)
            return "refused " + remote_image_debug(ticket.error());
        for (;;) {
            auto got = test.events.receive_for(15s);
            auto* event = std::get_if<RemoteWorkerEvent>(&got);
            if (!event)
                return "no event";
            if (auto* loaded = std::get_if<RemoteImageLoaded>(event)) {
                remote_image_entry_done(test.worker, loaded->entry);
                if (!loaded->result)
                    return remote_image_debug(loaded->result.error());
                return "image " + std::to_string(loaded->result->natural_width) + "x" +
                       std::to_string(loaded->result->natural_height);
            }
        }
    }
};

TEST(RemoteWorkerSelfTest, TheOfflineCheckSeesACacheReportAndNoConnection) {
    Fixture f;
    EXPECT_TRUE(m17_offline_fetch_check(f.test));
    EXPECT_EQ(f.requests(), 0u);
}

TEST(RemoteWorkerSelfTest, TheOfflineCheckFailsWhenAFetchWasQueuedFirst) {
    Fixture f;
    auto ticket = queue_remote_image_if_needed(f.test.worker, "https://harbor.test/harbor.png", false);
    ASSERT_TRUE(ticket);
    auto check = m17_offline_fetch_check(f.test);
    ASSERT_FALSE(check);
    EXPECT_EQ(check.error().text, "offline mode enqueued a fetch");
}

TEST(RemoteWorkerSelfTest, OnlyTheReservedHostReachesTheFixtureServer) {
    Fixture f;
    EXPECT_EQ(f.fetch("https://harbor.test/harbor.png"), "image 480x192");
    EXPECT_EQ(f.requests(), 1u);
    EXPECT_EQ(remote_cache_stats(f.cache).files, 1u);
    const struct {
        const char* url;
        const char* outcome;
        std::uint64_t requests;  // the server's count afterwards
    } cases[] = {
        {"https://harbor.test/missing", "Http(404)", 2},
        {"https://harbor.test/corrupt", "Decode", 3},
        {"https://harbor.test/heic", "Format", 4},
        {"https://harbor.test/oversized", "TooLarge", 5},
        {"https://harbor.test/downgrade", "Scheme", 6},       // the redirect to plain http is refused
        {"https://harbor.test/private-hop", "PrivateAddress", 7},  // so is the one to 127.0.0.1
        {"https://harbor.test:8443/harbor.png?size=2", "image 480x192", 8},
        {"https://other.test/harbor.png", "Dns", 8},  // never resolved
        {"https://127.0.0.1/harbor.png", "PrivateAddress", 8},
        {"http://harbor.test/harbor.png", "refused Scheme", 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.fetch(c.url), c.outcome) << c.url;
        EXPECT_EQ(f.requests(), c.requests) << c.url;
    }
    EXPECT_EQ(remote_cache_stats(f.cache).files, 2u) << "failed answers are never cached";
}

TEST(RemoteWorkerSelfTestDeathTest, AnEndpointOffLoopbackStops) {
    EXPECT_DEATH((void)spawn_test_remote_image_worker({*net::parse_ip_address("192.0.2.1"), 80}, std::nullopt),
                 "loopback");
}

}  // namespace
}  // namespace morv
