// The self-tests' image server on the loopback interface: answers one request per connection
// with the test image or one of a few hostile answers, and refuses requests that carry
// credentials or lack the program's own User-Agent.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/threads/threads.hpp"
#include "base/error.hpp"

namespace morv {

inline constexpr std::size_t LOOPBACK_LINE_LIMIT = 8192;
inline constexpr std::size_t LOOPBACK_HEADER_LIMIT = 100;
inline constexpr std::uint32_t LOOPBACK_IMAGE_WIDTH = 480, LOOPBACK_IMAGE_HEIGHT = 192;

struct LoopbackImageServer {
    std::uint16_t port = 0;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<std::atomic<std::uint64_t>> requests;
    NamedThread thread;

    LoopbackImageServer() = default;
    LoopbackImageServer(LoopbackImageServer&&) = default;
    LoopbackImageServer& operator=(LoopbackImageServer&&) = default;
    // Sets the stop flag and joins the serving thread.
    ~LoopbackImageServer();
};

// The 480 × 192 RGB test image, as PNG.
std::string loopback_test_png();

// Binds 127.0.0.1 on a port the system chooses and starts serving; a bind failure is an error,
// a thread that cannot start is fatal ("failed to spawn thread").
Result<LoopbackImageServer> start_loopback_image_server();

// Answers one request on an accepted connection and closes it. `self` is the server's own
// address ("127.0.0.1:port") for the redirect answer.
Result<void> fixture_http_request(int connection, std::string_view png, std::string_view self);

}  // namespace morv
