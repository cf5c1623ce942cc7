// The self-tests' loopback image server against Debian's curl as the outside client, and raw
// connections for what curl cannot send.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/remote_images/loopback_image_server.hpp"

namespace morv {
namespace {

// The two parts come by separate ways, the status over curl's standard output (-w) and the body
// through a file (-o), so binary bodies cannot mix with the status.
struct CurlResult {
    std::string status;  // the HTTP status curl saw, "000" without an answer
    std::string body;
};

class LoopbackServer : public ::testing::Test {
protected:
    // Each test gets a server of its own. A failed ASSERT here keeps the test body from running,
    // so the tests may use `server` without a check.
    void SetUp() override {
        auto started = start_loopback_image_server();
        ASSERT_TRUE(started) << started.error().text;
        server.emplace(std::move(*started));
    }

    CurlResult curl(const std::string& path, const std::string& options) {
        // The process id keeps test programs that run side by side from sharing the file.
        const std::string body_file = ::testing::TempDir() + fmt::format("morv-loopback-{}", ::getpid());
        // A shell reads this line. `options` stands unquoted because it holds several arguments
        // with quotes of their own; `path` is quoted, so "?" is not taken as a pattern, and must
        // hold no single quote. fmt halves the doubled braces, which leaves %{http_code} for curl.
        const std::string command =
            fmt::format("curl -s -o '{}' -w '%{{http_code}}' {} 'http://127.0.0.1:{}{}'", body_file, options,
                        server->port, path);
        CurlResult result;
        // pclose waits for curl to end, so the body file is complete before it is read below.
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[64];
            while (std::fgets(buffer, sizeof buffer, pipe))
                result.status += buffer;
            ::pclose(pipe);
        }
        // Without a file the body stays empty. The file is removed after reading, or a later call
        // that writes none would return this body again.
        if (FILE* f = std::fopen(body_file.c_str(), "rb")) {
            char buffer[65536];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                result.body.append(buffer, n);
            std::fclose(f);
            std::remove(body_file.c_str());
        }
        return result;
    }

    // The caller owns the descriptor and closes it.
    int connect_raw() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(server->port);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    static void send_text(int fd, const std::string& text) {
        std::size_t at = 0;
        while (at < text.size()) {
            // send may take a part of the text, hence the loop. MSG_NOSIGNAL makes a closed
            // connection an error result; otherwise SIGPIPE would end the test program.
            ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return;  // the server may close early
            at += static_cast<std::size_t>(n);
        }
    }

    // Everything the server sends until it closes (or `wait_ms` of silence).
    static std::string receive(int fd, int wait_ms = 5000) {
        std::string out;
        char buffer[4096];
        for (;;) {
            // The time limit starts anew with each wait, so it bounds the silence and not the
            // whole answer.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, wait_ms) <= 0)
                break;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero is an orderly close. A reset gives a negative result and counts as a close too:
            // TCP can send one when the server closes with input still unread.
            if (n <= 0)
                break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

    std::optional<LoopbackImageServer> server;
};

// curl sends "Accept: */*" unless told not to, and Accept is one of the refused headers.
const char* const AGENT = "-H 'Accept:' -H 'User-Agent: Morv/0.4'";

TEST_F(LoopbackServer, AnswersByPathToTheProgramsOwnAgent) {
    EXPECT_EQ(curl("/missing", AGENT).status, "404");
    // A query is part of the path: not "/missing", so the test image.
    auto image = curl("/missing?x", AGENT);
    EXPECT_EQ(image.status, "200");
    EXPECT_EQ(image.body, loopback_test_png());
    // curl removes the chunk framing, so the size is that of the content; the next check shows
    // that it is zero bytes throughout.
    auto chunked = curl("/chunked", AGENT);
    EXPECT_EQ(chunked.status, "200");
    EXPECT_EQ(chunked.body.size(), 16'809'984u);
    EXPECT_EQ(chunked.body.find_first_not_of('\0'), std::string::npos);
    auto heic = curl("/heic", AGENT);
    // The length is given because the text holds zero bytes, at which the plain constructor would
    // stop: 4 + 8 + 4 + 8 = 24. The literal is split after \x18 since the "f" would otherwise be
    // read as another hex digit.
    EXPECT_EQ(heic.body, std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24));
    EXPECT_EQ(curl("/corrupt", AGENT).body, std::string("\x89PNG\r\n\x1a\nBAD"));
    // curl follows no redirect without -L, so it reports the 302 itself.
    EXPECT_EQ(curl("/downgrade", AGENT).status, "302");
    EXPECT_GE(server->requests->load(), 6u);
}

TEST_F(LoopbackServer, RefusesCredentialsAndForeignAgents) {
    EXPECT_EQ(curl("/x", fmt::format("{} -H 'Cookie: a=b'", AGENT)).status, "400");
    // An empty "User-Agent:" makes curl send no such header at all; the next two show that version
    // and letter case of the value must match exactly.
    EXPECT_EQ(curl("/x", "-H 'Accept:' -H 'User-Agent:'").status, "400");
    EXPECT_EQ(curl("/x", "-H 'Accept:' -H 'User-Agent: Morv/0.5'").status, "400");
    EXPECT_EQ(curl("/x", "-H 'Accept:' -H 'User-Agent: morv/0.4'").status, "400");
    // curl's own Accept header alone is refused.
    EXPECT_EQ(curl("/missing", "-H 'User-Agent: Morv/0.4'").status, "400");
}

TEST_F(LoopbackServer, ACookieIsRefusedAsSoonAsItsLineIsRead) {
    int fd = connect_raw();
    // The headers never end: the answer must come from the Cookie line alone.
    send_text(fd, "GET /x HTTP/1.1\r\nUser-Agent: Morv/0.4\r\nCOOKIE: a=b\r\n");
    // The short wait leaves the server no end of the headers to go by. The comparison covers the
    // whole answer, and the capitals in the request show that the header's name matches in any
    // case.
    auto answer = receive(fd, 900);
    EXPECT_EQ(answer, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    ::close(fd);
}

TEST_F(LoopbackServer, TheLastAgentLineDecidesWithBlanksAndAnyCaseOfItsName) {
    // `status` is what the agent rule alone would give; a 200 here stands for "accepted".
    struct Case {
        std::string headers;
        std::string status;
    } cases[] = {
        {"user-agent:  Morv/0.4 \r\n", "HTTP/1.1 200 OK"},
        {"User-Agent: curl\r\nuser-AGENT:\tMorv/0.4\r\n", "HTTP/1.1 200 OK"},
        {"User-Agent: Morv/0.4\r\nUser-Agent: curl\r\n", "HTTP/1.1 400 Bad Request"},
        {"User-Agent : Morv/0.4\r\n", "HTTP/1.1 400 Bad Request"},  // the name is not trimmed
        {"no colon here\r\nUser-Agent: Morv/0.4\r\n", "HTTP/1.1 200 OK"},
    };
    for (const auto& c : cases) {
        int fd = connect_raw();
        send_text(fd, "GET /missing HTTP/1.1\r\n" + c.headers + "\r\n");
        auto answer = receive(fd);
        // The requests ask for /missing, so an accepted one reads 404: the first case lists 200
        // and must answer "404 Not Found", while a refused one must answer its 400 as listed.
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status == "HTTP/1.1 200 OK" ? "HTTP/1.1 404 Not Found" : c.status)
            << c.headers;
        ::close(fd);
    }
}

TEST_F(LoopbackServer, BadRequestsCloseWithoutAnAnswer) {
    // The first two are oversized, one of them a single line without an end. The other two are not
    // UTF-8, in which the bytes 0xFF, 0xFE and 0xC0 do not occur.
    struct Case {
        const char* what;
        std::string request;
    } cases[] = {
        {"a line of 100,000 bytes", std::string(100'000, 'a')},
        {"1,000 header lines", "GET / HTTP/1.1\r\n" + [] {
             std::string h;
             for (int i = 0; i < 1000; ++i)
                 h += fmt::format("X-{}: y\r\n", i);
             return h;
         }()},
        {"an ill-formed request line", "GET /\xff\xfe HTTP/1.1\r\nUser-Agent: Morv/0.4\r\n\r\n"},
        {"an ill-formed header", "GET / HTTP/1.1\r\nUser-Agent: Morv/0.4\xc0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        int fd = connect_raw();
        send_text(fd, c.request);
        // A refusal such as the 400 above would show here as text; these requests must get no byte
        // back.
        EXPECT_EQ(receive(fd), "") << c.what;
        ::close(fd);
    }
    // The server still serves.
    EXPECT_EQ(curl("/missing", AGENT).status, "404");
}

TEST_F(LoopbackServer, ASilentClientIsDroppedAfterASecond) {
    int fd = connect_raw();
    // The blank line that ends the headers is left out, so the request stays incomplete.
    send_text(fd, "GET /missing HTTP/1.1\r\nUser-Agent: Morv/0.4\r\n");
    // Nothing more: the server gives up without answering and closes.
    EXPECT_EQ(receive(fd, 5000), "");
    ::close(fd);
    // Dropping that client must not stop the server from taking the next one.
    EXPECT_EQ(curl("/missing", AGENT).status, "404");
}

TEST(LoopbackImage, IsAValidPngOfTheTestSize) {
    auto png = loopback_test_png();
    // 33 bytes are the 8 of the signature and the 25 of the IHDR chunk: length 4, type 4, data 13,
    // checksum 4.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // IHDR: 480 × 192, 8-bit RGB.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\xe0\0\0\0\xc0", 8));
    // Bit depth 8, then colour type 2, which is RGB without a palette or alpha.
    EXPECT_EQ(png.substr(24, 2), std::string("\x08\x02", 2));
}

}  // namespace
}  // namespace morv
