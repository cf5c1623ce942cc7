// The resolver thread "morv-image-dns": host names of remote images are resolved there, so that
// a fetch can stop waiting for a system resolver that hangs. Requests go through a channel of
// capacity 1; a fetch whose request does not fit gives up at once.
#pragma once

#include "app/remote_images/channel.hpp"
#include "app/remote_images/entry.hpp"
#include "base/error.hpp"
#include "platform/net/net.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morv {

// The socket addresses a host and port resolve to, in the resolver's order, or its error text.
using ResolveReply = std::expected<std::vector<net::SocketAddress>, std::string>;
using ResolveFunction = std::function<ResolveReply(const std::string& host, std::uint16_t port)>;

struct ResolveRequest {
    std::string host;
    std::uint16_t port = 0;
    std::weak_ptr<RemoteImageEntry> entry;
    Sender<ResolveReply> reply;
};

using ResolverSender = Sender<ResolveRequest>;

inline constexpr std::size_t RESOLVER_QUEUE_CAPACITY = 1;

// The system resolver (getaddrinfo, IPv4 and IPv6 answers in the system's order).
ResolveReply resolve_with_system(const std::string& host, std::uint16_t port);

// Starts the detached resolver thread; it ends when every sender is gone.
Result<ResolverSender> spawn_image_resolver(ResolveFunction resolve = resolve_with_system);

// The thread's body: answers each request whose entry is still wanted, and drops every reply
// sender so that a fetch still waiting sees its channel closed.
void run_image_resolver(const Receiver<ResolveRequest>& requests, const ResolveFunction& resolve);

}  // namespace morv
