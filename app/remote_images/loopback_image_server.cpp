/*
 * Serves HTTP/1.1 on a loopback socket from one background thread. `start_loopback_image_server`
 * binds, builds the PNG once and starts the thread, which accepts a connection and passes it to
 * `fixture_http_request`; that reads the request through a `LineReader`, checks its headers and
 * sends what `answer` picks by path. The stop flag and the request counter are shared between the
 * thread and the `LoopbackImageServer` object, whose destructor sets the flag before it joins. The
 * PNG is encoded here by hand, uncompressed, from computed pixels.
 */
#include "app/remote_images/loopback_image_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace morv {

namespace {

Error os_error(std::string_view what) {
    // `errno` is copied first because the calls that format the message may change it.
    int e = errno;
    return Error{fmt::format("{}: {} (os error {})", what, std::strerror(e), e)};
}

// ---- the test image ----

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0) {
    // Built on the first call and kept: entry n is byte n after eight shift steps, so the loop
    // below advances a whole byte per lookup.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, as PNG fields and the zlib checksum need: 480 is 0x1E0 and goes out
// as 00 00 01 E0.
void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void put_chunk(std::string& out, std::string_view type, std::string_view data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type);
    body.append(data);
    out.append(body);
    // The CRC covers the type and the data but not the length, hence the joined `body`.
    put_u32(out, crc32(body));
}

// A zlib stream of stored blocks: the image needs to be valid, not small.
std::string zlib_stored(std::string_view data) {
    std::string out = "\x78\x01";
    std::size_t at = 0;
    do {
        // A stored block's length field has 16 bits, so 65535 bytes is the most it holds. The test
        // image's 276672 raw bytes take five blocks: four full ones and one of 14532.
        const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
        const bool last = at + n == data.size();
        out.push_back(last ? 1 : 0);
        // The length goes low byte first, then its complement as a check for the decoder: 14532 is
        // 0x38C4 and gives C4 38 3B C7.
        out.push_back(static_cast<char>(n & 0xff));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(~n & 0xff));
        out.push_back(static_cast<char>((~n >> 8) & 0xff));
        out.append(data.substr(at, n));
        at += n;
    } while (at < data.size());
    // Adler-32 over the uncompressed data. Reducing at each byte keeps both sums below 65521, so
    // `b << 16` fits in 32 bits and does not overlap `a`.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_u32(out, (b << 16) | a);
    return out;
}

// ---- reading a request ----

class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // One line with its line feed (without one at the end of the stream; empty there). A line
    // longer than the buffer is refused: a peer that never sends a line feed grows nothing.
    Result<std::string> line() {
        std::string out;
        for (;;) {
            // Bytes left by the previous call are used up before the socket is read again. If one
            // `recv` brings "GET / HTTP/1.1\r\nHo", the first call takes 16 bytes and "Ho" waits
            // for the next.
            if (start_ == end_) {
                ssize_t n;
                do
                    n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
                while (n < 0 && errno == EINTR);
                if (n < 0)
                    return std::unexpected(os_error("read"));
                // At the end of the stream a partial line comes back as it is; the next call then
                // gives the empty string.
                if (n == 0)
                    return out;
                start_ = 0;
                end_ = static_cast<std::size_t>(n);
            }
            const char* from = buffer_.data() + start_;
            const void* lf = std::memchr(from, '\n', end_ - start_);
            const std::size_t take = lf ? static_cast<const char*>(lf) - from + 1 : end_ - start_;
            // Checked before appending, so `out` stays within the limit. A line of exactly 8192
            // bytes with its line feed passes; one byte more fails.
            if (out.size() + take > LOOPBACK_LINE_LIMIT)
                return fail("request line too long");
            out.append(from, take);
            start_ += take;
            if (lf)
                return out;
        }
    }

private:
    int fd_;
    std::array<char, LOOPBACK_LINE_LIMIT> buffer_{};
    std::size_t start_ = 0, end_ = 0;
};

Result<std::string> read_text_line(LineReader& reader) {
    auto line = reader.line();
    // The check sees the complete line, so a character split across two `recv` calls is still
    // judged whole.
    if (line && !utf8::is_valid(*line))
        return fail("stream did not contain valid UTF-8");
    return line;
}

bool unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

// The second word of the request line.
std::string request_path(std::string_view line) {
    // "GET /missing HTTP/1.1\r\n" splits into three words and "/missing" is returned; CR and LF
    // count as spaces. A line with fewer than two words gives an empty path, which `answer` treats
    // like an unlisted one.
    std::vector<std::string_view> words;
    std::size_t at = 0, word = std::string_view::npos;
    while (at < line.size()) {
        auto d = utf8::decode(line, at);
        if (unicode_space(d.cp)) {
            if (word != std::string_view::npos)
                words.push_back(line.substr(word, at - word));
            word = std::string_view::npos;
        } else if (word == std::string_view::npos) {
            word = at;
        }
        at += d.size;
    }
    if (word != std::string_view::npos)
        words.push_back(line.substr(word));
    return words.size() > 1 ? std::string(words[1]) : std::string();
}

std::string_view trim_ascii_space(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

constexpr std::array<std::string_view, 6> REFUSED_HEADERS = {"Cookie",        "Accept",          "Referer",
                                                             "Authorization", "Accept-Encoding", "Proxy-Authorization"};

// ---- answering ----

Result<void> send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // With MSG_NOSIGNAL a peer that has closed gives an error here; the default SIGPIPE would
        // end the process.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::unexpected(os_error("write"));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::string head(std::string_view status, std::initializer_list<std::string> headers) {
    std::string out = fmt::format("HTTP/1.1 {}\r\n", status);
    for (const auto& h : headers)
        out += h + "\r\n";
    out += "\r\n";
    return out;
}

Result<void> answer(int fd, std::string_view path, std::string_view png, std::string_view self) {
    if (path == "/missing")
        return send_all(fd, head("404 Not Found", {"Content-Length: 0"}));
    if (path == "/heic") {
        // The explicit length is needed because the text starts with a zero byte, where the plain
        // constructor would stop: 4 + 8 + 4 + 8 = 24.
        static const std::string body("\0\0\0\x18" "ftypheic" "\0\0\0\0" "mif1heic", 24);
        return send_all(fd, head("200 OK", {"Content-Type: image/png", "Content-Length: 24"}) + body);
    }
    if (path == "/corrupt")
        return send_all(fd, head("200 OK", {"Content-Type: image/png", "Content-Length: 11"}) +
                                "\x89PNG\r\n\x1a\nBAD");
    if (path == "/chunked") {
        if (auto ok = send_all(fd, head("200 OK", {"Transfer-Encoding: chunked"})); !ok)
            return ok;
        // Hex 8000 is 32768 bytes a chunk, and 513 chunks make 16809984 bytes, 32 KiB past 16 MiB.
        // No total is announced, so a client learns it only by counting.
        std::string chunk = "8000\r\n";
        chunk.append(32768, '\0');
        chunk += "\r\n";
        for (int i = 0; i < 513; ++i)
            if (auto ok = send_all(fd, chunk); !ok)
                return ok;
        return send_all(fd, "0\r\n\r\n");
    }
    // Only the header is sent; it announces 16 MiB plus one byte.
    if (path == "/oversized")
        return send_all(fd, head("200 OK", {"Content-Type: image/png", fmt::format("Content-Length: {}", 16777217)}));
    if (path == "/downgrade")
        return send_all(fd, head("302 Found", {fmt::format("Location: http://{}/harbor.png", self), "Content-Length: 0"}));
    if (path == "/private-hop")
        return send_all(fd, head("302 Found", {"Location: https://127.0.0.1/harbor.png", "Content-Length: 0"}));
    // Other paths, the empty one included, get the PNG labelled text/plain, so a client must tell
    // the format from the bytes.
    return send_all(fd, head("200 OK", {"Content-Type: text/plain", fmt::format("Content-Length: {}", png.size())}) +
                            std::string(png));
}

struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
};

}  // namespace

namespace {

struct Rgb8 {
    std::uint8_t r, g, b;
};

// The harbour at dawn: a sky gradient above row 91, the sea below in one flat colour that the
// self-tests look for, a sun disc, a pier and a few highlights on the water.
Rgb8 harbour_pixel(std::uint32_t x, std::uint32_t y) {
    constexpr Rgb8 sea{47, 133, 150}, pier{84, 62, 46}, highlight{214, 236, 240}, sun{255, 214, 120};
    const auto dx = int(x) - 372, dy = int(y) - 52;
    if (dx * dx + dy * dy <= 24 * 24)
        return sun;
    const bool deck = x >= 36 && x < 220 && y >= 84 && y < 96;
    // Piles start at x = 40, 76, 112, 148 and 184, each six pixels wide. `x >= 40` comes first
    // because `x - 40` would wrap for smaller x.
    const bool pile = x >= 40 && x < 216 && (x - 40) % 36 < 6 && y >= 96 && y < 132;
    if (deck || pile)
        return pier;
    if (y < 91) {
        // `t` runs from 0 in row 0 to 255 in row 90, taking the colour from 118, 168, 222 to 242,
        // 208, 172.
        const auto t = y * 255 / 90;
        return {std::uint8_t(118 + t * 124 / 255), std::uint8_t(168 + t * 40 / 255), std::uint8_t(222 - t * 50 / 255)};
    }
    const bool glint = (y == 150 || y == 168 || y == 181) && x >= 250 && x < 460 && (x / 14) % 3 == 0;
    return glint ? highlight : sea;
}

}  // namespace

std::string loopback_test_png() {
    const std::uint32_t w = LOOPBACK_IMAGE_WIDTH, h = LOOPBACK_IMAGE_HEIGHT;
    std::string raw;
    raw.reserve((w * 3 + 1) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        for (std::uint32_t x = 0; x < w; ++x) {
            const Rgb8 p = harbour_pixel(x, y);
            raw.push_back(static_cast<char>(p.r));
            raw.push_back(static_cast<char>(p.g));
            raw.push_back(static_cast<char>(p.b));
        }
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put_u32(ihdr, w);
    put_u32(ihdr, h);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", zlib_stored(raw));
    put_chunk(png, "IEND", {});
    return png;
}

Result<void> fixture_http_request(int connection, std::string_view png, std::string_view self) {
    // Declared before the first return, so each way out closes the connection; the caller must not
    // close it again.
    Closer closer{connection};
    // The server thread takes one connection at a time, so a silent client would hold it up for
    // good without these limits on a single wait.
    timeval read_timeout{1, 0}, write_timeout{2, 0};
    if (::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &read_timeout, sizeof read_timeout) != 0 ||
        ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &write_timeout, sizeof write_timeout) != 0)
        return std::unexpected(os_error("set time-out"));

    LineReader reader(connection);
    auto request = read_text_line(reader);
    if (!request)
        return std::unexpected(request.error());
    const std::string path = request_path(*request);

    bool agent_accepted = false;
    for (std::size_t count = 0;; ++count) {
        // Tested before the read, so the blank line must be among the first 100 lines after the
        // request line: 99 headers pass, 100 do not.
        if (count >= LOOPBACK_HEADER_LIMIT)
            return fail("too many header lines");
        auto line = read_text_line(reader);
        if (!line)
            return std::unexpected(line.error());
        // The end of the stream also ends the headers. A bare "\n" does not: it has no colon and
        // is skipped.
        if (line->empty() || *line == "\r\n")
            break;
        const auto colon = line->find(':');
        if (colon == std::string::npos)
            continue;
        const std::string_view name = std::string_view(*line).substr(0, colon);
        for (auto refused : REFUSED_HEADERS)
            if (equal_ignoring_ascii_case(name, refused))
                return send_all(connection, head("400 Bad Request", {"Content-Length: 0"}));
        // The value still carries its leading space and "\r\n", hence the trim. With several
        // User-Agent lines the last one decides.
        if (equal_ignoring_ascii_case(name, "User-Agent"))
            agent_accepted = trim_ascii_space(std::string_view(*line).substr(colon + 1)) == "Morv/0.4";
    }
    if (!agent_accepted)
        return send_all(connection, head("400 Bad Request", {"Content-Length: 0"}));
    return answer(connection, path, png, self);
}

LoopbackImageServer::~LoopbackImageServer() {
    // `stop` is null in a default-made or moved-from server, which has no flag to set.
    if (stop)
        stop->store(true, std::memory_order_release);
    thread.join();
}

Result<LoopbackImageServer> start_loopback_image_server() {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return std::unexpected(os_error("socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; `getsockname` then writes the chosen port into `address`.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // Taken before `close`, which may overwrite `errno`.
        Error error = os_error("bind 127.0.0.1");
        ::close(listener);
        return std::unexpected(error);
    }

    LoopbackImageServer server;
    server.port = ntohs(address.sin_port);
    server.stop = std::make_shared<std::atomic<bool>>(false);
    server.requests = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::string png = loopback_test_png();
    std::string self = fmt::format("127.0.0.1:{}", server.port);
    // The thread shares ownership of the flag and the counter, so they stay valid when the
    // `LoopbackImageServer` object is moved. The listener passes to the thread, which closes it
    // after its loop.
    server.thread = spawn_thread_or_fatal(
        std::nullopt,
        [listener, stop = server.stop, requests = server.requests, png = std::move(png), self = std::move(self)] {
            // Woken every 50 ms to look at the stop flag; connections are taken one at a time.
            while (!stop->load(std::memory_order_acquire)) {
                pollfd waiting{listener, POLLIN, 0};
                if (::poll(&waiting, 1, 50) <= 0)
                    continue;
                int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0)
                    continue;
                if (stop->load(std::memory_order_acquire)) {
                    ::close(connection);
                    break;
                }
                // Counted before the request is read, so refused and broken requests count too. A
                // failed request does not end the loop.
                requests->fetch_add(1, std::memory_order_relaxed);
                (void)fixture_http_request(connection, png, self);
            }
            ::close(listener);
        },
        "failed to spawn thread");
    return server;
}

}  // namespace morv
