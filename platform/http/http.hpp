// An HTTPS client for single GET requests that adds nothing its caller did not decide: it
// connects only to the socket addresses it is given (no name resolution, no proxy, none taken
// from the environment), speaks HTTP/1.1 over TLS 1.2 or later (plain HTTP only for a request
// that asks, which only the self-tests' loopback server does) with the peer certificate and
// host name verified against a fixed set of root certificates (not the system's trust
// settings), never follows a redirect, never asks for compression, keeps no connection, cookie
// or credential, and sends only its User-Agent.
//
// Each request runs on its own `Agent`, which another thread may shut down to end the transfer
// at once. The caller sees the response head once, at the end of the headers, and then the body
// in chunks of at most 16 KiB; either callback can stop the transfer.
#pragma once

#include "base/error.hpp"
#include "platform/net/net.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morv::http {

inline constexpr std::string_view USER_AGENT = "Morv/0.4";
inline constexpr std::size_t BODY_CHUNK_BYTES = 16'384;
// More header bytes than this in one response end the transfer.
inline constexpr std::size_t MAX_HEADER_BYTES = 65'536;

// Opens and sets up the library for the process, from any thread; later calls do nothing. The
// first agent calls it, so only a process that transfers something loads the library.
void global_init();

// A set of trusted root certificates, shared by every request that uses it.
class TrustRoots {
public:
    // Debian's public root certificates, embedded in the program when it was built and loaded
    // once per process.
    static std::shared_ptr<const TrustRoots> built_in();
    // Roots from PEM text (tests bring their own authority). Fails when no certificate reads.
    static Result<std::shared_ptr<const TrustRoots>> from_pem(std::string_view pem);

    TrustRoots(const TrustRoots&) = delete;
    TrustRoots& operator=(const TrustRoots&) = delete;
    ~TrustRoots();

    // How many certificates the set holds.
    std::size_t size() const { return count_; }
    // The library's certificate store, for the layer's own use.
    void* native() const { return store_; }

private:
    TrustRoots(void* store, std::size_t count) : store_(store), count_(count) {}
    void* store_;
    std::size_t count_;
};

// What the caller learns of a response before its body: the status, the raw bytes of the first
// `Location` header and every `Content-Length` value as sent (surrounding white space removed).
struct ResponseHead {
    std::uint16_t status = 0;
    std::optional<std::string> location;
    std::vector<std::string> content_lengths;
};

enum class Verdict { Continue, Stop };

struct Request {
    // An "https" URL in its serialised form.
    std::string url;
    // The URL is "http" instead, and nothing but plain HTTP is spoken: only the self-tests'
    // fixture server on the loopback interface is asked this way.
    bool plain_http = false;
    // The URL's host as serialised ("example.com", "192.0.2.1", "[2001:db8::1]") and port.
    std::string host;
    std::uint16_t port = 443;
    // The only addresses the request may connect to, tried in order; all with the same port
    // (the port connected to, which may differ from the URL's).
    std::vector<net::SocketAddress> addresses;
    // For the whole request, and for one connection attempt.
    std::chrono::milliseconds timeout{10'000};
    std::chrono::milliseconds connect_timeout{5'000};
    // A declared body above this fails the transfer as too large.
    std::uint64_t max_body_bytes = 16'777'216;
    std::shared_ptr<const TrustRoots> roots;
    // At the end of the final response's headers (not those of an interim 1xx response).
    std::function<Verdict(const ResponseHead&)> on_head;
    // Each chunk of the body, as received (nothing is decoded).
    std::function<Verdict(std::span<const char>)> on_body;
};

enum class FailureKind : std::uint8_t {
    TimedOut,  // the request's time-out passed
    Tls,       // the handshake or the certificate verification failed
    TooLarge,  // the declared body exceeds the request's limit
    Stopped,   // a callback stopped the transfer, or the agent was shut down
    Other,     // any other transport or protocol failure, a refused address included
};

struct Failure {
    FailureKind kind = FailureKind::Other;
    std::string text;  // the library's description; never shown to the user
};

// One request's transfer. Made per request and dropped after it. A transfer shut down, or
// stopped by the body callback, before it finished is closed after `get` has returned, on a
// thread of this layer's own, which keeps the agent alive until then.
class Agent : public std::enable_shared_from_this<Agent> {
public:
    static std::shared_ptr<Agent> create();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;
    ~Agent();

    // Sends the GET and delivers the response through the request's callbacks; the head of the
    // final response when the transfer ended normally or a callback stopped it after the head.
    // At most one call per agent.
    std::expected<ResponseHead, Failure> get(const Request& request);

    // From any thread: the transfer in progress, or the next one, ends promptly with `Stopped`
    // (`get` returns without waiting for the connection to close).
    void shutdown();
    bool is_shut_down() const { return shut_down_.load(std::memory_order_acquire); }

private:
    Agent();
    void* multi_;
    int wake_fd_ = -1;  // written by shutdown to end the wait for the transfer's sockets
    std::atomic<bool> shut_down_{false};
};

// Tests: a process-wide check every connection must pass before the request's own list, so
// that no test can reach an address off the machine whatever its fake resolver answers. An
// empty function removes the guard.
void set_connect_guard(std::function<bool(const net::SocketAddress&)> guard);

}  // namespace morv::http
