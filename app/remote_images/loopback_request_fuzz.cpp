// The loopback image server's request reader on arbitrary bytes: whatever arrives, it answers
// or closes, never reads past its line and header bounds, and never hangs.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/remote_images/loopback_image_server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string png = morv::loopback_test_png();
    // The request fits the socket's buffer; larger inputs add nothing the bounds do not cover.
    if (size > 64 * 1024)
        return 0;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return 0;
    int buffer = 256 * 1024;
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    std::size_t at = 0;
    while (at < size) {
        ssize_t n = ::send(pair[1], data + at, size - at, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        at += static_cast<std::size_t>(n);
    }
    // The client is gone once its request is sent: the reader sees the end of the stream and an
    // answer fails at its first write.
    ::close(pair[1]);
    (void)morv::fixture_http_request(pair[0], png, "127.0.0.1:1");
    return 0;
}
