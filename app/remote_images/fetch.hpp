// Turning one remote URL into a decoded image: the cache first; otherwise the host resolved on
// the resolver thread, every address checked by the address policy, one HTTPS GET per hop to
// those addresses only, at most three redirects each checked by the same policy, the body
// streamed to an anonymous file under the 16 MiB cap, recognised, decoded and stored in the
// cache. The network part has 10 s on the monotonic clock, and the fetch stops as soon as
// nobody wants the image any more. Runs on the remote image worker, one fetch at a time.
#pragma once

#include "app/remote_images/address_policy.hpp"
#include "app/remote_images/entry.hpp"
#include "app/remote_images/errors.hpp"
#include "app/remote_images/resolver.hpp"
#include "platform/fs/fs.hpp"
#include "platform/http/http.hpp"
#include "view/images.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace morv {

inline constexpr std::chrono::seconds REMOTE_FETCH_DEADLINE{10};
inline constexpr std::chrono::seconds RESOLVE_WAIT_LIMIT{5};
inline constexpr std::chrono::seconds REMOTE_CONNECT_TIMEOUT{5};
inline constexpr int MAX_REMOTE_REDIRECTS = 3;
// The host name reserved for the self-tests. A fetch with an exempt endpoint sends a hop to it
// as plain HTTP to that endpoint and resolves nothing; elsewhere it is a name like any other,
// which never resolves.
inline constexpr std::string_view REMOTE_TEST_HOST = "harbor.test";

// A fetched image: its natural size (after orientation, before fitting) and the pixels fitted
// to the view's budget.
struct RemoteImage {
    std::uint32_t natural_width = 0;
    std::uint32_t natural_height = 0;
    std::shared_ptr<const DecodedImage> image;
};

// What every fetch of one worker shares: the optional cache folder, the resolver, the trusted
// roots and the exempt endpoint. Only the test constructor sets a resolver function, roots or
// an exempt endpoint of its own.
class RemoteFetchSetup {
public:
    // The application's: the system resolver, the built-in public roots, no exempt endpoint.
    static Result<RemoteFetchSetup> start(std::optional<std::filesystem::path> cache_dir);
    // Tests': a fake resolver, the tests' own authority, and the loopback endpoint of the test
    // server, which is let through the address policy. It also installs a process-wide connect
    // guard that refuses every address but that endpoint. A non-loopback endpoint stops.
    static Result<RemoteFetchSetup> start_for_tests(std::optional<std::filesystem::path> cache_dir,
                                                    ResolveFunction resolve,
                                                    std::shared_ptr<const http::TrustRoots> roots,
                                                    net::SocketAddress loopback);

    const std::optional<std::filesystem::path>& cache_dir() const { return cache_dir_; }
    const ResolverSender& resolver() const { return resolver_; }
    // The application's built-in roots are read on the first fetch, on the worker's thread,
    // not while the editor launches.
    std::shared_ptr<const http::TrustRoots> roots() const { return roots_ ? roots_ : http::TrustRoots::built_in(); }
    const std::optional<net::SocketAddress>& exempt() const { return exempt_; }

private:
    RemoteFetchSetup(std::optional<std::filesystem::path> cache_dir, ResolverSender resolver,
                     std::shared_ptr<const http::TrustRoots> roots, std::optional<net::SocketAddress> exempt)
        : cache_dir_(std::move(cache_dir)), resolver_(std::move(resolver)), roots_(std::move(roots)),
          exempt_(exempt) {}

    std::optional<std::filesystem::path> cache_dir_;
    ResolverSender resolver_;
    std::shared_ptr<const http::TrustRoots> roots_;
    std::optional<net::SocketAddress> exempt_;
};

// The whole fetch of the entry's URL. Nothing is retried; every failure is one error.
RemoteResult<RemoteImage> fetch_remote_image(const RemoteFetchSetup& setup,
                                             const std::shared_ptr<RemoteImageEntry>& entry);

// Decodes an open body in its recognised format with the view's budget: `Format` when no
// decoder serves it, `Decode` for every other failure.
RemoteResult<RemoteImage> decode_remote_image(fs::File file, std::string_view extension);

// A failed transfer as a remote image error: `Timeout`, `Tls`, `TooLarge` or `Network`.
RemoteImageError classify_fetch_io_error(const http::Failure& failure);

// True when a `Content-Length` value that reads as an unsigned decimal (one leading "+" allowed,
// visible ASCII only, within 64 bits) announces more than 16 MiB; the first such value decides.
bool content_length_too_large(const http::ResponseHead& head);

}  // namespace morv
