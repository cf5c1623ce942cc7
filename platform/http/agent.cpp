/*
 * Performs HTTP GET requests through libcurl's multi interface, on the calling thread, connecting
 * only to addresses the request lists. Agent::get puts a Call on the heap, lets configure set its
 * options, then alternates between performing and polling while the callbacks check addresses,
 * parse the head and hand body chunks to the caller. The callbacks note what happened in the
 * shared Transfer; outcome turns those notes into the answer, and dispose frees the call. shutdown
 * sets a flag and then wakes the poll, so that a running get notices it soon.
 */
#include "platform/http/http.hpp"

#include "base/check.hpp"
#include "platform/http/detail/closer.hpp"
#include "platform/http/detail/curl_library.hpp"
#include "platform/http/detail/head_parser.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morv::http {
namespace {

// The library, once an agent has opened it: only code behind a made agent calls it.
const detail::CurlLibrary& curl() {
    // The load happens once and its result is kept, so this is only a lookup.
    auto lib = detail::curl_library();
    check(lib.has_value(), "the transfer library is used before an agent opened it");
    return **lib;
}

std::mutex& guard_mutex() {
    static std::mutex m;
    return m;
}
// To be touched only with guard_mutex held, as guard_allows and set_connect_guard do.
std::function<bool(const net::SocketAddress&)>& connect_guard() {
    static std::function<bool(const net::SocketAddress&)> guard;
    return guard;
}

// With no guard set, every address passes. The guard runs under the lock, so it must not call
// set_connect_guard itself: the mutex is not recursive and that would deadlock.
bool guard_allows(const net::SocketAddress& address) {
    std::lock_guard lock(guard_mutex());
    return !connect_guard() || connect_guard()(address);
}

// The address bytes stay in network order while the port is turned into host order: port bytes
// 0x01 0xBB give 443. Other families yield none, which open_socket treats as a refusal.
std::optional<net::SocketAddress> socket_address_of(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        std::array<std::uint8_t, 4> bytes;
        std::memcpy(bytes.data(), &in->sin_addr, 4);
        return net::SocketAddress{net::IpAddress::v4(bytes), ntohs(in->sin_port)};
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        std::array<std::uint8_t, 16> bytes;
        std::memcpy(bytes.data(), &in6->sin6_addr, 16);
        return net::SocketAddress{net::IpAddress::v6(bytes), ntohs(in6->sin6_port)};
    }
    return std::nullopt;
}

// Brackets keep the colons of an IPv6 address apart from those that separate the fields of a
// resolve entry.
std::string address_text(const net::IpAddress& ip) {
    return ip.is_v4() ? net::to_string(ip) : "[" + net::to_string(ip) + "]";
}

// Everything one transfer's callbacks share. `request` is none once the call has returned: a
// transfer closed after that refuses whatever the library still asks of it.
struct Transfer {
    const Request* request = nullptr;
    std::vector<net::SocketAddress> allowed;
    detail::HeadParser parser;
    bool head_seen = false;
    bool stopped = false;        // a callback asked to stop
    bool invalid_head = false;
    bool refused_address = false;

    // Both must agree: the process-wide guard can narrow a request's list but not widen it.
    bool allows(const net::SocketAddress& address) const {
        return guard_allows(address) && std::find(allowed.begin(), allowed.end(), address) != allowed.end();
    }
};

// libcurl calls this for a socket it is about to open. A refusal fails that one attempt, and
// libcurl may go on to another address, so refused_address alone does not mean that the transfer
// failed.
curl_socket_t open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(user);
    const auto target = socket_address_of(&address->addr);
    if (!t->request || purpose != CURLSOCKTYPE_IPCXN || !target || !t->allows(*target)) {
        t->refused_address = true;
        return CURL_SOCKET_BAD;
    }
    // Close-on-exec keeps the connection from leaking into programs this process starts.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Checked again once connected, before the request goes out.
int before_request(void* user, char* primary_ip, char*, int primary_port, int) {
    auto* t = static_cast<Transfer*>(user);
    const auto ip = net::parse_ip_address(primary_ip);
    // The port range is tested before the narrowing cast; without that, 65616 would be taken for
    // 80.
    if (!t->request || !ip || primary_port < 0 || primary_port > 65535 ||
        !t->allows(net::SocketAddress{*ip, static_cast<std::uint16_t>(primary_port)})) {
        t->refused_address = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // libcurl takes any return value other than n as a failure, which is how the zeros below end
    // the transfer.
    const std::size_t n = size * count;
    if (!t->request)
        return 0;
    if (t->head_seen)
        return n;  // trailers
    switch (t->parser.feed(std::string_view(data, n))) {
    case detail::HeadParser::Step::More:
        return n;
    case detail::HeadParser::Step::Invalid:
        t->invalid_head = true;
        return 0;
    case detail::HeadParser::Step::Complete:
        // Set before on_head runs, so that a stop requested there still leaves outcome with a
        // complete head to return.
        t->head_seen = true;
        if (t->request->on_head && t->request->on_head(t->parser.head()) == Verdict::Stop) {
            // Returning 0 makes libcurl report a write error, but outcome looks at stopped first
            // and answers with the head instead.
            t->stopped = true;
            return 0;
        }
        return n;
    }
    return 0;
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (!t->request)
        return 0;
    // Body bytes before a complete head mean that the parser never saw its end, so there is no
    // head to judge them by.
    if (!t->head_seen) {
        t->invalid_head = true;
        return 0;
    }
    if (t->request->on_body && t->request->on_body(std::span<const char>(data, n)) == Verdict::Stop) {
        // Paused rather than failed: failing would close the connection before the call could
        // return; a paused transfer is closed afterwards, off the caller's thread.
        t->stopped = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    return n;
}

CURLcode on_ssl_context(CURL*, void* ssl_context, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->request)
        return CURLE_ABORTED_BY_CALLBACK;
    auto* ctx = static_cast<SSL_CTX*>(ssl_context);
    // Our roots replace whatever the library loaded; no roots at all trusts nothing.
    X509_STORE* store = t->request->roots ? static_cast<X509_STORE*>(t->request->roots->native()) : X509_STORE_new();
    // The two calls differ in ownership. set1 takes a reference of its own, leaving the request's
    // roots intact for other transfers; the plain form takes over the store just created. Swapped,
    // the first would free roots still in use and the second would leak.
    if (t->request->roots)
        SSL_CTX_set1_cert_store(ctx, store);
    else
        SSL_CTX_set_cert_store(ctx, store);
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    return CURLE_OK;
}

// Codes not listed count as Other. outcome comes here only after its own flags, so an abort by
// before_request is reported as a refused address and not as Stopped.
FailureKind kind_of(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return FailureKind::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return FailureKind::Tls;
    case CURLE_FILESIZE_EXCEEDED:
        return FailureKind::TooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
        return FailureKind::Stopped;
    default:
        return FailureKind::Other;
    }
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl().easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// One call's transfer and everything the library points into while it runs, together on the
// heap, so that an abandoned transfer can be closed after the call has returned.
struct Call {
    EasyHandle easy;
    Transfer transfer;
    // libcurl keeps pointers to these lists without copying them, so they have to last as long as
    // the transfer.
    List headers, resolve, connect_to;
    // Starts out empty, so a zero first byte tells outcome that libcurl wrote no message of its
    // own.
    char error_buffer[CURL_ERROR_SIZE] = {};
};

// Takes the transfer out of the multi handle and frees it. A finished transfer has closed its
// connection already and goes at once; an abandoned one (shut down, or paused by a callback)
// still holds it open and goes on the closing thread, with `owner` keeping the multi handle.
void dispose(std::unique_ptr<Call> call, CURLM* multi, std::shared_ptr<Agent> owner) {
    // The request belongs to the caller of get and may be gone once get returns. The callbacks
    // test for null, so clearing it here keeps them off it while the connection closes.
    call->transfer.request = nullptr;
    // No owner means the transfer finished. It has to leave the multi handle before the call, and
    // with it the easy handle, is destroyed on return.
    if (!owner) {
        curl().multi_remove_handle(multi, call->easy.get());
        return;
    }
    // The order inside matters: the transfer leaves the multi handle, then its easy handle is
    // freed, and the agent is let go last, because that may be the final reference and its
    // destructor frees the multi handle.
    std::move_only_function<void()> close = [owner = std::move(owner), multi, call = std::move(call)]() mutable {
        curl().multi_remove_handle(multi, call->easy.get());
        call.reset();
        owner.reset();
    };
    // When the work cannot be handed over it is done here, and the caller waits for the close.
    if (!detail::close_in_background(close))
        close();
}

// What the call answers, from what the transfer recorded and how it ended.
std::expected<ResponseHead, Failure> outcome(const Call& call, bool shut, bool finished, CURLcode code) {
    const Transfer& transfer = call.transfer;
    // The tests run from the most specific cause to the least. Shutdown comes first, so it wins
    // even over a head that had already arrived.
    if (shut)
        return std::unexpected(Failure{FailureKind::Stopped, "the agent was shut down"});
    // A stop asked for by the caller is a success. Both callbacks that set the flag do so after
    // the head is complete, so there is one to return.
    if (transfer.stopped)
        return transfer.parser.head();
    if (transfer.invalid_head)
        return std::unexpected(Failure{FailureKind::Other, "invalid response head"});
    // If one address was refused but another one worked, the code is CURLE_OK and the refusal is
    // no failure.
    if (transfer.refused_address && code != CURLE_OK)
        return std::unexpected(Failure{FailureKind::Other, "connection to an address not allowed"});
    if (!finished)
        return std::unexpected(Failure{FailureKind::Other, "the transfer did not finish"});
    // The buffer holds the detailed message; the generic text for the code is used when it is
    // empty.
    if (code != CURLE_OK)
        return std::unexpected(
            Failure{kind_of(code), call.error_buffer[0] ? call.error_buffer : curl().easy_strerror(code)});
    if (!transfer.head_seen)
        return std::unexpected(Failure{FailureKind::Other, "no response head"});
    return transfer.parser.head();
}

// slist_append returns the head to keep, which is a new one for an empty list, so ownership is
// released going in and taken again coming out.
void append(List& list, const std::string& text) { list.reset(curl().slist_append(list.release(), text.c_str())); }

// Every option of a request; a failing option is a programming error of the build's library.
bool configure(CURL* easy, const Request& request, Transfer& transfer, List& headers, List& resolve,
               List& connect_to, char* error_buffer) {
    // Once one option fails, ok stays false and the remaining ones are skipped. easy_setopt is
    // variadic and converts nothing, so each value must already have the type libcurl reads; that
    // is why numbers are written as long or curl_off_t.
    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl().easy_setopt(easy, option, value) == CURLE_OK; };
    set(CURLOPT_ERRORBUFFER, error_buffer);
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, request.plain_http ? "http" : "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, request.plain_http ? "http" : "https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_HTTP09_ALLOWED, 0L);
    set(CURLOPT_USERAGENT, USER_AGENT.data());
    append(headers, "Accept:");  // removes the default header
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    set(CURLOPT_AUTOREFERER, 0L);
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(request.timeout.count(), 1)));
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(request.connect_timeout.count(), 1)));
    set(CURLOPT_BUFFERSIZE, static_cast<long>(BODY_CHUNK_BYTES));
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, on_ssl_context);
    set(CURLOPT_SSL_CTX_DATA, &transfer);
    set(CURLOPT_OPENSOCKETFUNCTION, open_socket);
    set(CURLOPT_OPENSOCKETDATA, &transfer);
    set(CURLOPT_PREREQFUNCTION, before_request);
    set(CURLOPT_PREREQDATA, &transfer);
    set(CURLOPT_HEADERFUNCTION, on_header);
    set(CURLOPT_HEADERDATA, &transfer);
    set(CURLOPT_WRITEFUNCTION, on_write);
    set(CURLOPT_WRITEDATA, &transfer);
    // Pinning: the host name answers with the given addresses only; a connection port other
    // than the URL's is reached through a connect-to entry that keeps the name for TLS.
    if (!transfer.allowed.empty() && !request.host.starts_with('[') && !net::parse_ip_address(request.host)) {
        // For host h and addresses a and b on port 8443, the entry reads h:8443:a,b. A host that
        // is itself an address needs no lookup and so gets no entry; open_socket still holds it to
        // the list.
        const std::uint16_t target = transfer.allowed.front().port;
        std::string entry = request.host + ":" + std::to_string(target) + ":";
        for (std::size_t i = 0; i < transfer.allowed.size(); ++i)
            entry += (i ? "," : "") + address_text(transfer.allowed[i].ip);
        append(resolve, entry);
        set(CURLOPT_RESOLVE, resolve.get());
        // With 443 in the URL and 8443 pinned, the entry reads h:443:h:8443. The lookup that
        // follows is for port 8443, which is the port the resolve entry above was made for.
        if (target != request.port) {
            append(connect_to, request.host + ":" + std::to_string(request.port) + ":" + request.host + ":" +
                                   std::to_string(target));
            set(CURLOPT_CONNECT_TO, connect_to.get());
        }
    }
    return ok;
}

}  // namespace

// The result can be dropped because curl_library keeps it; a failed load comes up again as the
// error of get.
void global_init() { (void)detail::curl_library(); }

void set_connect_guard(std::function<bool(const net::SocketAddress&)> guard) {
    // Applies to all agents, from the next address check on; an empty function lifts the
    // restriction.
    std::lock_guard lock(guard_mutex());
    connect_guard() = std::move(guard);
}

// Agents must be held by a shared_ptr, since get calls shared_from_this to keep one alive behind
// an abandoned transfer.
std::shared_ptr<Agent> Agent::create() { return std::shared_ptr<Agent>(new Agent()); }

Agent::Agent() : multi_(nullptr) {
    // If the library did not load, multi_ stays null and get reports why. curl() may only be
    // called once this test has passed.
    if (detail::curl_library())
        multi_ = curl().multi_init();
    // Quicker to signal than the library's own wake-up, which goes through a socket pair; the
    // library's serves when there is none.
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    detail::agent_started();
}

Agent::~Agent() {
    // No abandoned transfer can still be attached here, as each holds a reference to the agent
    // until it has been removed.
    if (multi_ != nullptr)
        curl().multi_cleanup(static_cast<CURLM*>(multi_));
    if (wake_fd_ >= 0)
        ::close(wake_fd_);
    detail::agent_ended();
}

void Agent::shutdown() {
    // The flag must be set before the wake-up. The other way round, get could wake, find the flag
    // unset and go back to sleep.
    shut_down_.store(true, std::memory_order_release);
    if (wake_fd_ >= 0) {
        const std::uint64_t one = 1;
        // get does not read the counter back, so a signal sent before its poll begins still ends
        // that poll at once.
        if (::write(wake_fd_, &one, sizeof one) == sizeof one)
            return;
    }
    if (multi_ != nullptr)
        curl().multi_wakeup(static_cast<CURLM*>(multi_));
}

// Blocks until the transfer ends, is stopped or the agent is shut down. The request need only live
// that long.
std::expected<ResponseHead, Failure> Agent::get(const Request& request) {
    auto* multi = static_cast<CURLM*>(multi_);
    if (multi == nullptr) {
        auto lib = detail::curl_library();
        return std::unexpected(Failure{FailureKind::Other, lib ? "could not start a transfer" : lib.error().text});
    }
    // On the heap the Call keeps its address when the pointer moves into dispose, so what libcurl
    // was given stays valid.
    auto call = std::make_unique<Call>();
    call->easy.reset(curl().easy_init());
    if (!call->easy)
        return std::unexpected(Failure{FailureKind::Other, "could not start a transfer"});
    Transfer& transfer = call->transfer;
    transfer.request = &request;
    // One port for every pinned address: the first one's.
    for (const auto& a : request.addresses)
        if (a.port == request.addresses.front().port)
            transfer.allowed.push_back(a);
    // Empty only if the request listed no address, since the first one matches its own port. Of
    // ports 443, 8443 and 443, the first and third are kept.
    if (transfer.allowed.empty())
        return std::unexpected(Failure{FailureKind::Other, "no address to connect to"});
    if (!configure(call->easy.get(), request, transfer, call->headers, call->resolve, call->connect_to,
                   call->error_buffer))
        return std::unexpected(Failure{FailureKind::Other, "the transfer library refused an option"});
    if (curl().multi_add_handle(multi, call->easy.get()) != CURLM_OK)
        return std::unexpected(Failure{FailureKind::Other, "could not start a transfer"});

    bool shut = false;
    // Starts at 1 so that the loop is entered; multi_perform then stores the real count.
    int running = 1;
    while (running > 0) {
        // Tested before each perform, so an agent already shut down sends nothing.
        if (is_shut_down()) {
            shut = true;
            break;
        }
        // A paused transfer still counts as running, so without the look at stopped the loop would
        // go on until the timeout.
        if (curl().multi_perform(multi, &running) != CURLM_OK || transfer.stopped)
            break;
        // Joins libcurl's own sockets in the poll, so that shutdown can interrupt the wait. The
        // 1000 ms cap bounds the delay should a wake-up fail.
        curl_waitfd wake{wake_fd_, CURL_WAIT_POLLIN, 0};
        if (running > 0 && curl().multi_poll(multi, wake_fd_ >= 0 ? &wake : nullptr, wake_fd_ >= 0 ? 1 : 0, 1000,
                                           nullptr) != CURLM_OK)
            break;
    }
    CURLcode code = CURLE_OK;
    bool finished = false;
    int queued = 0;
    // Read after a break too: a stop in on_head ends the transfer with an error and leaves a
    // message here, while a pause in on_body leaves none. That difference decides how dispose
    // frees the call.
    while (CURLMsg* message = curl().multi_info_read(multi, &queued))
        if (message->msg == CURLMSG_DONE) {
            code = message->data.result;
            finished = true;
        }
    // Has to come before dispose, which takes the call along with its parsed head and error text.
    auto result = outcome(*call, shut, finished, code);
    dispose(std::move(call), multi, finished ? nullptr : shared_from_this());
    return result;
}

}  // namespace morv::http
