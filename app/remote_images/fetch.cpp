/*
 * Carries out a whole fetch: fetch_remote_image tries the cache, then fetch_body repeats run_hop
 * until a hop yields a body instead of a redirect, and the body is sniffed, decoded and stored.
 * During a transfer the callbacks record their findings in a HopState on run_hop's stack, which
 * run_hop judges once the transfer has returned. The entry's holder count is checked between the
 * steps, so an abandoned fetch ends as `Cancelled`. Bodies travel as open file handles, duplicated
 * where a decoder consumes one and the caller still needs the file.
 */
#include "app/remote_images/fetch.hpp"

#include "app/images.hpp"
#include "app/remote_images/cache.hpp"
#include "app/remote_images/sniff.hpp"
#include "base/check.hpp"

#include <charconv>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

namespace morv {
namespace {

using Kind = RemoteImageError::Kind;
using Clock = std::chrono::steady_clock;

bool is_redirect(std::uint16_t status) {
    // Other 3xx codes are final: a 304 ends as an `Http` error with that status.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Negative once the deadline has passed. The cast cuts towards zero, so 0.7 ms left becomes 0,
// which the callers' `<= 0` tests count as expired.
std::chrono::milliseconds time_left(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

// The hop's addresses: an IP literal as it is (it must be public), a name through the resolver
// thread and the address policy.
RemoteResult<AddressList> hop_addresses(const RemoteFetchSetup& setup, const std::shared_ptr<RemoteImageEntry>& entry,
                                        const RemoteUrl& url, Clock::time_point deadline) {
    if (auto literal = ip_literal_addresses(url))
        return *literal;
    auto [reply_sender, replies] = make_channel<ResolveReply>(1);
    // The reply sender is moved, not copied: a counted copy kept here would hold the channel open,
    // and a request dropped unanswered would show only as a time-out.
    ResolveRequest request{url.host().text, url.port(), entry, std::move(reply_sender)};
    // Never waits for room: a full request queue, or a resolver that is gone, is reported as
    // `Timeout`.
    if (setup.resolver().try_send(std::move(request)) != SendOutcome::Sent)
        return std::unexpected(Kind::Timeout);
    const auto left = time_left(deadline);
    if (left <= std::chrono::milliseconds::zero())
        return std::unexpected(Kind::Timeout);
    // With 8 s left this waits 5 s, with 2 s left only 2 s. After a time-out the receiver is
    // destroyed, so a late answer finds the channel closed.
    auto reply = replies.receive_for(std::min<Clock::duration>(left, RESOLVE_WAIT_LIMIT));
    if (std::holds_alternative<ChannelTimedOut>(reply))
        return std::unexpected(Kind::Timeout);
    // The request was destroyed without an answer.
    if (std::holds_alternative<ChannelClosed>(reply))
        return std::unexpected(Kind::Cancelled);
    const ResolveReply& resolved = std::get<ResolveReply>(reply);
    if (!resolved)
        return std::unexpected(Kind::Dns);
    return filter_resolved_addresses(*resolved, setup.exempt());
}

// What one hop ended with: the next URL after a redirect, or the whole body in a file at 0.
using HopEnd = std::variant<RemoteUrl, fs::File>;

// What the callbacks of one transfer leave for run_hop. `outcome` is a final error; `stopped_head`
// is a response other than 200 that is still to be judged. The callbacks hold a reference to it,
// so it must outlive the transfer.
struct HopState {
    const RemoteImageEntry* entry;
    Clock::time_point deadline;
    std::optional<RemoteImageError> outcome;  // our own verdict wins over the transfer's code
    std::optional<http::ResponseHead> stopped_head;
    fs::File body;
    std::uint64_t total = 0;
};

http::Verdict on_head(HopState& s, const http::ResponseHead& head) {
    if (head.status != 200) {
        s.stopped_head = head;  // a redirect or a failure, decided after the transfer
        return http::Verdict::Stop;
    }
    // Refuses an announced oversize before a file is made. A missing or unreadable length passes,
    // since on_body counts the real bytes.
    if (content_length_too_large(head)) {
        s.outcome = Kind::TooLarge;
        return http::Verdict::Stop;
    }
    // Anonymous: no name remains on disk, and the file goes when its last handle closes.
    s.body = fs::File(::open(std::filesystem::temp_directory_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!s.body) {
        s.outcome = Kind::Storage;
        return http::Verdict::Stop;
    }
    return http::Verdict::Continue;
}

// The tests run in order, and the first that applies sets the outcome. The chunk is counted before
// it is written, so the file never grows past the cap; a body of exactly 16,777,216 bytes still
// passes.
http::Verdict on_body(HopState& s, std::span<const char> chunk) {
    if (!s.entry->wanted())
        s.outcome = Kind::Cancelled;
    else if (time_left(s.deadline) <= std::chrono::milliseconds::zero())
        s.outcome = Kind::Timeout;
    else if ((s.total += chunk.size()) > MAX_REMOTE_IMAGE_BYTES)
        s.outcome = Kind::TooLarge;
    else if (!fs::write_all(s.body, std::string_view(chunk.data(), chunk.size())))
        s.outcome = Kind::Storage;
    return s.outcome ? http::Verdict::Stop : http::Verdict::Continue;
}

// The self-tests' fixture server speaks plain HTTP on its loopback socket: a hop to the reserved
// test host goes there, never through a resolver.
bool is_fixture_hop(const RemoteFetchSetup& setup, const RemoteUrl& url) {
    return setup.exempt() && url.host().text == REMOTE_TEST_HOST;
}

std::string fixture_url(const net::SocketAddress& endpoint, const RemoteUrl& url) {
    std::string path;
    for (const std::string& segment : url.url().path())
        path += "/" + segment;
    const auto query = url.url().query();
    return fmt::format("http://{}:{}{}{}{}", net::to_string(endpoint.ip), endpoint.port, path, query ? "?" : "",
                       query.value_or(""));
}

RemoteResult<HopEnd> run_hop(const RemoteFetchSetup& setup, const std::shared_ptr<RemoteImageEntry>& entry,
                             const RemoteUrl& url, Clock::time_point deadline, int redirects) {
    const bool fixture = is_fixture_hop(setup, url);
    auto addresses = fixture ? RemoteResult<AddressList>(AddressList{*setup.exempt()})
                             : hop_addresses(setup, entry, url, deadline);
    if (!addresses)
        return std::unexpected(addresses.error());
    // Measured again because resolving used up part of the time: if it took 3 s of a fresh 10 s,
    // the transfer gets at most 7 s.
    const auto left = time_left(deadline);
    if (left <= std::chrono::milliseconds::zero())
        return std::unexpected(Kind::Timeout);

    HopState state{entry.get(), deadline, {}, {}, {}, 0};
    http::Request request;
    request.url = url.href();
    request.host = url.host().text;
    request.port = url.port();
    request.addresses = std::move(*addresses);
    request.timeout = left;
    request.connect_timeout = REMOTE_CONNECT_TIMEOUT;
    request.max_body_bytes = MAX_REMOTE_IMAGE_BYTES;
    request.roots = setup.roots();
    request.on_head = [&state](const http::ResponseHead& head) { return on_head(state, head); };
    request.on_body = [&state](std::span<const char> chunk) { return on_body(state, chunk); };
    // Replaces the URL, host and port set above; the address list already holds just the endpoint.
    if (fixture) {
        const net::SocketAddress endpoint = *setup.exempt();
        request.url = fixture_url(endpoint, url);
        request.host = net::to_string(endpoint.ip);
        request.port = endpoint.port;
        request.plain_http = true;
    }

    const std::shared_ptr<http::Agent> agent = http::Agent::create();
    {
        std::lock_guard lock(entry->mutex);
        // The test and the installation share one lock scope, so the last release cannot fall
        // between them. The agent stays in the entry after its transfer, until the next hop
        // replaces it or the last release takes it, so a shutdown may reach a finished agent.
        if (!entry->wanted())
            return std::unexpected(Kind::Cancelled);
        entry->agent = agent;
    }
    const auto response = agent->get(request);
    // The order of these tests matters. A callback's stop or a release's shutdown can also make
    // `response` a failure, which would be classified as `Network`; so our own outcome, the
    // cancellation and the stopped head are looked at first.
    if (state.outcome)
        return std::unexpected(*state.outcome);
    if (!entry->wanted())
        return std::unexpected(Kind::Cancelled);
    if (state.stopped_head) {
        const http::ResponseHead& head = *state.stopped_head;
        if (!is_redirect(head.status))
            return std::unexpected(RemoteImageError::http(head.status));
        // `redirects` counts those already followed: the first hop has 0, and a redirect answered
        // to the fourth hop, at 3, fails. One without a location fails at once.
        if (redirects >= MAX_REMOTE_REDIRECTS || !head.location)
            return std::unexpected(Kind::Redirect);
        // Checked against the URL of this hop, not the entry's first URL.
        auto next = check_redirect_target(*head.location, url);
        if (!next)
            return std::unexpected(next.error());
        return HopEnd(std::move(*next));
    }
    if (!response)
        return std::unexpected(classify_fetch_io_error(response.error()));
    // Writing left the offset at the end of the body; the file is handed on at its start.
    if (!state.body || ::lseek(state.body.fd(), 0, SEEK_SET) != 0)
        return std::unexpected(Kind::Storage);
    return HopEnd(std::move(state.body));
}

RemoteResult<fs::File> fetch_body(const RemoteFetchSetup& setup, const std::shared_ptr<RemoteImageEntry>& entry) {
    // Set once for all hops, so a redirect does not gain more time.
    const Clock::time_point deadline = Clock::now() + REMOTE_FETCH_DEADLINE;
    RemoteUrl current = entry->url;
    for (int redirects = 0;; ++redirects) {
        if (!entry->wanted())
            return std::unexpected(Kind::Cancelled);
        auto end = run_hop(setup, entry, current, deadline, redirects);
        if (!end)
            return std::unexpected(end.error());
        if (auto* body = std::get_if<fs::File>(&*end))
            return std::move(*body);
        current = std::get<RemoteUrl>(std::move(*end));
    }
}

// Every failure here is a miss that sends the caller to the network. A cached file that does not
// decode is one too, and a successful fetch then stores a new body under the same URL.
std::optional<RemoteImage> from_cache(const std::filesystem::path& cache_dir, const RemoteUrl& url) {
    auto hit = lookup_remote_image_cache(cache_dir, url.href());
    if (!hit)
        return std::nullopt;
    // Decoding consumes its handle, while `hit->file` is still needed for the mark below.
    const int second = ::fcntl(hit->file.fd(), F_DUPFD_CLOEXEC, 0);
    if (second < 0)
        return std::nullopt;
    auto image = decode_remote_image(fs::File(second), hit->extension);
    if (!image)
        return std::nullopt;
    // Marked only after decoding, so a broken file is not kept as recently used.
    mark_cache_file_used(hit->file);
    return std::move(*image);
}

}  // namespace

Result<RemoteFetchSetup> RemoteFetchSetup::start(std::optional<std::filesystem::path> cache_dir) {
    // The transfer library opens with the first fetch, not with the launch.
    auto resolver = spawn_image_resolver();
    if (!resolver)
        return std::unexpected(resolver.error());
    return RemoteFetchSetup(std::move(cache_dir), std::move(*resolver), nullptr, std::nullopt);
}

Result<RemoteFetchSetup> RemoteFetchSetup::start_for_tests(std::optional<std::filesystem::path> cache_dir,
                                                           ResolveFunction resolve,
                                                           std::shared_ptr<const http::TrustRoots> roots,
                                                           net::SocketAddress loopback) {
    check(loopback.ip.is_v4() && loopback.ip.bytes()[0] == 127, "the tests' exempt endpoint must be on loopback");
    http::global_init();
    http::set_connect_guard([loopback](const net::SocketAddress& address) { return address == loopback; });
    auto resolver = spawn_image_resolver(std::move(resolve));
    if (!resolver)
        return std::unexpected(resolver.error());
    return RemoteFetchSetup(std::move(cache_dir), std::move(*resolver), std::move(roots), loopback);
}

RemoteResult<RemoteImage> fetch_remote_image(const RemoteFetchSetup& setup,
                                             const std::shared_ptr<RemoteImageEntry>& entry) {
    if (!entry->wanted())
        return std::unexpected(Kind::Cancelled);
    const RemoteUrl& url = entry->url;
    // Stands before the cache lookup, so a private IP literal is refused even if a body is cached
    // for it. A host name is checked later, when its addresses are known.
    if (url.host().address && !setup.exempt() && !is_public_ip(*url.host().address))
        return std::unexpected(Kind::PrivateAddress);
    if (setup.cache_dir())
        if (auto cached = from_cache(*setup.cache_dir(), url))
            return std::move(*cached);

    auto body = fetch_body(setup, entry);
    if (!body)
        return std::unexpected(body.error());
    auto extension = sniff_remote_image(*body);
    // An unrecognised body is `Format`; any other failure while sniffing our own file is
    // `Storage`.
    if (!extension)
        return std::unexpected(extension.error().remote() == RemoteImageError(Kind::Format) ? Kind::Format
                                                                                           : Kind::Storage);
    // The decoder takes the duplicate, leaving `body` for the store. Both share one file offset,
    // which does not matter there because the store reads from offset 0.
    const int second = ::fcntl(body->fd(), F_DUPFD_CLOEXEC, 0);
    if (second < 0)
        return std::unexpected(Kind::Storage);
    // Decoding comes before storing, so a body that fails to decode never enters the cache.
    auto image = decode_remote_image(fs::File(second), *extension);
    if (!image)
        return std::unexpected(image.error());
    if (!entry->wanted())
        return std::unexpected(Kind::Cancelled);
    // Stored under the entry's own URL, not the redirect's target, so the next lookup of the same
    // link finds it. A failed store fails the whole fetch, although the image is decoded.
    if (setup.cache_dir() && !store_remote_image(*setup.cache_dir(), url.href(), *body))
        return std::unexpected(Kind::Storage);
    return image;
}

RemoteResult<RemoteImage> decode_remote_image(fs::File file, std::string_view extension) {
    RemoteImage result;
    // The callback delivers the natural size, which the fitted pixels no longer tell.
    auto decoded = decode_image_file(std::move(file), extension, MAX_DECODE_PIXELS, DISPLAY_MAX_SIDE,
                                     [&](std::uint32_t width, std::uint32_t height) {
                                         result.natural_width = width;
                                         result.natural_height = height;
                                     });
    // The kind hangs on the decoder's exact wording: if that text changes, an unsupported format
    // turns into `Decode`.
    if (!decoded)
        return std::unexpected(decoded.error().text == "Unsupported image format" ? Kind::Format : Kind::Decode);
    result.image = std::make_shared<const DecodedImage>(std::move(*decoded));
    return result;
}

RemoteImageError classify_fetch_io_error(const http::Failure& failure) {
    switch (failure.kind) {
    case http::FailureKind::TimedOut:
        return Kind::Timeout;
    case http::FailureKind::Tls:
        return Kind::Tls;
    case http::FailureKind::TooLarge:
        return Kind::TooLarge;
    // Stops made by our own callbacks do not get this far, since run_hop returns their outcome or
    // judges the head first.
    case http::FailureKind::Stopped:
    case http::FailureKind::Other:
        return Kind::Network;
    }
    return Kind::Network;
}

bool content_length_too_large(const http::ResponseHead& head) {
    for (std::string_view value : head.content_lengths) {
        // std::from_chars accepts no "+", so one is removed here; a second one fails the digit
        // test below.
        if (value.starts_with('+'))
            value.remove_prefix(1);
        if (value.empty() || value.front() < '0' || value.front() > '9')
            continue;
        std::uint64_t length = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        // Skips values with trailing text, such as "12abc", and those beyond 64 bits. Later values
        // are still examined: "100" followed by "16777217" gives true.
        if (error != std::errc() || end != value.data() + value.size())
            continue;
        if (length > MAX_REMOTE_IMAGE_BYTES)
            return true;
    }
    return false;
}

}  // namespace morv
