/*
 * Turns host names into socket addresses on a thread of its own. Each request carries its own
 * reply sender, so an answer goes straight to the fetch that asked. A request that is skipped just
 * drops that sender, which ends the wait on the other side.
 */
#include "app/remote_images/resolver.hpp"

#include "app/threads/threads.hpp"

#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace morv {

ResolveReply resolve_with_system(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    // Both address families are asked for. The stream type keeps an address from being listed once
    // per socket type, and the numeric flag avoids a service name lookup, as the port is passed as
    // digits.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (code != 0)
        return std::unexpected(std::string(::gai_strerror(code)));
    std::vector<net::SocketAddress> addresses;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            std::array<std::uint8_t, 4> bytes;
            std::memcpy(bytes.data(), &in->sin_addr, 4);
            addresses.push_back({net::IpAddress::v4(bytes), port});
        } else if (a->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            std::array<std::uint8_t, 16> bytes;
            std::memcpy(bytes.data(), &in6->sin6_addr, 16);
            addresses.push_back({net::IpAddress::v6(bytes), port});
        }
    }
    ::freeaddrinfo(found);
    return addresses;
}

void run_image_resolver(const Receiver<ResolveRequest>& requests, const ResolveFunction& resolve) {
    while (std::optional<ResolveRequest> request = requests.receive()) {
        // The weak reference is locked only now, so a request whose image was given up while it
        // queued costs no lookup.
        const std::shared_ptr<RemoteImageEntry> entry = request->entry.lock();
        if (entry && entry->wanted())
            request->reply.try_send(resolve(request->host, request->port));
        // The request, and with it the reply sender, goes away here.
    }
}

Result<ResolverSender> spawn_image_resolver(ResolveFunction resolve) {
    auto [sender, receiver] = make_channel<ResolveRequest>(RESOLVER_QUEUE_CAPACITY);
    auto shared_receiver = std::make_shared<Receiver<ResolveRequest>>(std::move(receiver));
    auto thread = spawn_thread("morv-image-dns", [shared_receiver, resolve = std::move(resolve)] {
        run_image_resolver(*shared_receiver, resolve);
    });
    if (!thread)
        return std::unexpected(thread.error());
    // Nobody joins this thread, because a lookup that hangs cannot be interrupted and would hang
    // the joiner too.
    thread->detach();
    return std::move(sender);
}

}  // namespace morv
