// The M17 remote-image stage.
#include "app/diagnostics/m17/m17_remote_images.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>

#include <fmt/format.h>

#include "app/diagnostics/stage_support.hpp"
#include "app/docx_export/file/export.hpp"
#include "app/docx_export/verify.hpp"
#include "app/pdf_export/export.hpp"
#include "app/remote_images/cache.hpp"
#include "app/remote_images/fetch.hpp"
#include "app/remote_images/requests.hpp"
#include "app/remote_images/loopback_image_server.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "platform/net/net.hpp"

namespace morv::diagnostics {

namespace {

using namespace std::chrono_literals;
using Kind = RemoteImageError::Kind;
namespace stdfs = std::filesystem;

constexpr std::string_view HARBOR_PATH = "/harbor.png", SOUNDING_PATH = "/sounding.png";

std::string outcome_text(const RemoteResult<RemoteImage>& result) {
    if (result)
        return "None";
    return fmt::format("Some({})", remote_image_debug(result.error()));
}

// The stage's own setup, torn down in reverse on every path: the fetcher (pending requests
// cancelled, thread joined), the folder with its cache, then the server.
struct M17Rig {
    LoopbackImageServer server;
    TempFolder folder;
    stdfs::path cache;
    TestRemoteImageWorker fetcher;

    std::uint64_t requests() const { return server.requests->load(); }
};

Result<M17Rig> start_rig() {
    auto server = start_loopback_image_server();
    if (!server)
        return std::unexpected(server.error());
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    stdfs::path cache = remote_image_cache_dir(folder->path());
    auto fetcher = spawn_test_remote_image_worker({*net::parse_ip_address("127.0.0.1"), server->port}, cache);
    if (!fetcher)
        return std::unexpected(fetcher.error());
    return M17Rig{std::move(*server), std::move(*folder), std::move(cache), std::move(*fetcher)};
}

}  // namespace

Result<void> run_remote_image_scene(std::uint8_t scene, const Document& document, EditorView& view) {
    if (scene != 2 && scene != 3)
        return {};
    auto rig = start_rig();
    if (!rig)
        return std::unexpected(rig.error());
    RemoteRequests requests;
    const RemoteView remote{view, document};
    prioritize_remote_image(requests, rig->fetcher.worker, remote, m17_test_url(HARBOR_PATH));
    auto reply = await_remote_image_reply(rig->fetcher);
    if (!reply)
        return std::unexpected(reply.error());
    if (!reply->result)
        return fail(remote_image_message(reply->result.error()));
    if (!apply_remote_image_result(requests, *reply, remote))
        return fail("preview missed its remote image");
    // The tickets go first (the fetcher drops what nobody holds), then the rig in its order.
    requests.clear();
    return {};
}

namespace {

// Every URL here must be refused at once with `kind`.
Result<void> refused_at_once(M17Rig& rig, std::span<const std::string_view> urls, Kind kind, std::string_view message) {
    for (std::string_view url : urls) {
        auto ticket = queue_remote_image_if_needed(rig.fetcher.worker, url, false);
        if (ticket || ticket.error().kind() != kind)
            return fail(std::string(message));
    }
    return {};
}

// Queues the URL and waits for its reply, holding the ticket until then (a fetch nobody holds
// is cancelled).
Result<RemoteImageLoaded> fetch_once(M17Rig& rig, std::string_view url) {
    auto ticket = queue_remote_image_if_needed(rig.fetcher.worker, url, false);
    if (!ticket)
        return fail(remote_image_message(ticket.error()));
    return await_remote_image_reply(rig.fetcher);
}

Result<void> check_schemes_and_urls(M17Rig& rig) {
    constexpr std::array<std::string_view, 5> schemes = {
        "http://example.com/harbor.png", "file:///etc/passwd", "ftp://example.com/harbor.png",
        "data:image/png;base64,iVBORw0KGgo=", "\\\\server\\share"};
    if (auto done = refused_at_once(rig, schemes, Kind::Scheme, "unsupported scheme accepted"); !done)
        return done;
    constexpr std::array<std::string_view, 3> malformed = {"https://user:secret@harbor.test/harbor.png",
                                                           "https:///harbor.png", "https://harbor.test/harbor.png\r"};
    return refused_at_once(rig, malformed, Kind::InvalidUrl, "malformed URL or credentials accepted");
}

Result<void> check_blocked_hosts(M17Rig& rig) {
    constexpr std::array<std::string_view, 19> hosts = {
        "127.0.0.1", "127.255.0.1", "[::1]",       "10.0.0.1",        "172.16.0.1", "192.168.1.1", "169.254.169.254",
        "100.64.0.1", "[::ffff:127.0.0.1]", "[fe80::1]", "[fc00::1]", "192.0.2.1", "[2001:db8::1]", "0.0.0.0",
        "255.255.255.255", "224.0.0.1", "[::]",     "[ff02::1]",       "127.1"};
    for (std::string_view host : hosts) {
        auto reply = fetch_once(rig, fmt::format("https://{}{}", host, HARBOR_PATH));
        if (!reply)
            return std::unexpected(reply.error());
        if (reply->result || reply->result.error().kind() != Kind::PrivateAddress)
            return fail("private, special or reserved IP accepted");
    }
    if (rig.requests() != 0)
        return fail("private address reached the loopback socket");
    return {};
}

Result<void> check_routes(M17Rig& rig) {
    const struct {
        std::string_view route;
        RemoteImageError expected;
    } routes[] = {
        {"downgrade", Kind::Scheme},  {"private-hop", Kind::PrivateAddress}, {"oversized", Kind::TooLarge},
        {"chunked", Kind::TooLarge},  {"corrupt", Kind::Decode},              {"heic", Kind::Format},
        {"missing", RemoteImageError::http(404)},
    };
    for (const auto& r : routes) {
        auto reply = fetch_once(rig, m17_test_url(fmt::format("/{}", r.route)));
        if (!reply)
            return std::unexpected(reply.error());
        if (reply->result || reply->result.error() != r.expected)
            return fail(fmt::format("{}: expected {}, got {}", r.route, remote_image_message(r.expected),
                                    outcome_text(reply->result)));
    }
    if (rig.requests() != 7)
        return fail("blocked redirect reached the loopback socket");
    if (remote_cache_stats(rig.cache) != RemoteCacheStats{})
        return fail("failed response entered the cache");
    return {};
}

template <class State>
bool is(const EditorView& view, std::string_view source) {
    const LoadState* state = view.image_status(source);
    return state && std::holds_alternative<State>(state->value);
}

// The offline document, the click and what it loads.
Result<void> check_document(M17Rig& rig, SuiteGpu& gpu) {
    const std::uint64_t before = rig.requests();
    const stdfs::path survey = rig.folder.path() / "survey.md";
    const std::string written = fmt::format("{}\n![Depth chart]({})\n", M17_FIXTURE, m17_test_url(SOUNDING_PATH));
    if (auto done = write_text(survey, written); !done)
        return done;
    auto text = read_text(survey);
    if (!text)
        return std::unexpected(text.error());
    EditorEngine engine{parse_markdown(*text)};
    const Document& document = engine.document();
    EditorView view = EditorView::create(document);
    view.set_geometry(document, Rect{0, 0, 600, 400}, 1);
    view.settle(document);
    const RemoteView remote{view, document};
    RemoteRequests requests;

    // Remote images are off by default: nothing is asked for, nothing connects.
    if (maybe_fetch_remote_images(requests, false, rig.fetcher.worker, remote) || !requests.empty())
        return fail("auto-fetch scheduled with preference OFF");
    if (auto quiet = m17_offline_fetch_check(rig.fetcher); !quiet)
        return quiet;
    if (auto exported = check_remote_image_exports(rig.folder.path(), engine, rig.cache, false); !exported)
        return exported;
    if (rig.requests() != before)
        return fail("opening or exporting an offline document connected");

    auto pill = probe_remote_image_hit(view, document);
    if (!pill)
        return fail("offline Load image pill is not hittable");
    prioritize_remote_image(requests, rig.fetcher.worker, remote, *pill);
    const std::string harbor = m17_test_url(HARBOR_PATH), sounding = m17_test_url(SOUNDING_PATH);
    if (!is<LoadState::RemoteLoading>(view, harbor))
        return fail("click did not start a load");
    auto reply = await_remote_image_reply(rig.fetcher);
    if (!reply)
        return std::unexpected(reply.error());
    if (!apply_remote_image_result(requests, *reply, remote))
        return fail("remote reply did not reach its document generation");
    if (!is<LoadState::Ready>(view, harbor))
        return fail("remote image did not decode");
    if (!is<LoadState::RemoteOffered>(view, sounding))
        return fail("click opted another image in");
    view.settle(document);
    if (auto pixels = check_remote_pixels(gpu, view, document); !pixels)
        return pixels;
    if (auto exported = check_remote_image_exports(rig.folder.path(), engine, rig.cache, true); !exported)
        return exported;
    if (rig.requests() != before + 1 || remote_cache_stats(rig.cache).files != 1)
        return fail("click or exports unexpectedly fetched additional images");
    auto after = read_text(survey);
    if (!after)
        return std::unexpected(after.error());
    if (*after != written || serialize_markdown(document) != written)
        return fail("remote rendering or export changed the Markdown");
    return {};
}

std::size_t occurrences(std::string_view haystack, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

}  // namespace

const std::string_view M17_FIXTURE =
    "# Harbor survey\n\n"
    "Soundings along the north pier were taken at first light, when the harbour lay still.\n\n"
    "![North pier, dawn](https://harbor.test/harbor.png)\n\n"
    "Depths are given in metres below chart datum.\n";

std::string m17_test_url(std::string_view path) { return fmt::format("https://{}{}", REMOTE_TEST_HOST, path); }

Result<RemoteImageLoaded> await_remote_image_reply(TestRemoteImageWorker& fetcher) {
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    for (;;) {
        const auto left = std::max(std::chrono::steady_clock::duration::zero(), deadline - std::chrono::steady_clock::now());
        auto got = fetcher.events.receive_for(left);
        auto* event = std::get_if<RemoteWorkerEvent>(&got);
        if (!event)
            return fail("no remote image reply");
        if (auto* loaded = std::get_if<RemoteImageLoaded>(event)) {
            remote_image_entry_done(fetcher.worker, loaded->entry);
            return std::move(*loaded);
        }
    }
}

std::optional<std::string> probe_remote_image_hit(EditorView& view, const Document& document) {
    const std::string harbor = m17_test_url(HARBOR_PATH);
    for (int y = 16; y <= 396; y += 5)
        for (int x = 16; x <= 596; x += 5)
            if (auto hit = view.hit_test(document, true, float(x), float(y)))
                if (auto* image = hit->as<HitTarget::ImageAction>(); image && image->source == harbor)
                    return image->source;
    return std::nullopt;
}

Result<void> check_remote_pixels(SuiteGpu& gpu, EditorView& view, const Document& document) {
    const Selection caret = Selection::caret(TextPoint{document.blocks()[0].id, SubTarget::body(), 0, Affinity::Downstream});
    auto frame = gpu.render(view, document, caret, 600, 400);
    if (!frame)
        return std::unexpected(frame.error());
    if (!has_pixel_near(frame->pixels, Color::rgb(0x2F8596), 2))
        return fail("GPU frame does not contain decoded remote pixels");
    return {};
}

Result<void> check_remote_image_exports(const stdfs::path& folder, const EditorEngine& engine, const stdfs::path& cache,
                                        bool loaded) {
    const stdfs::path pdf = folder / "survey.pdf", word = folder / "survey.docx", source = folder / "survey.md";
    const auto fonts = std::make_shared<const SharedFonts>();
    const std::atomic<bool> never{false};

    ExportRequest request;
    request.document = engine.document();
    request.title = "Harbor survey";
    request.destination = pdf;
    request.fonts = fonts;
    request.source = source;
    request.remote_cache = cache;
    request.text_scale = 1;
    request.font = FontChoice::Inter;
    request.letter = false;
    request.match_theme = false;
    request.page_numbers = true;
    request.palette = base_palette(Theme::PaperLight);
    auto pdf_summary = run_pdf_export(std::move(request), never);
    if (!pdf_summary)
        return std::unexpected(pdf_summary.error());

    docx::DocxExportRequest word_request;
    word_request.document = engine.document();
    word_request.title = "Harbor survey";
    word_request.destination = word;
    word_request.source = source;
    word_request.paper = docx::PaperSize::A4;
    word_request.page_numbers = true;
    word_request.font = FontChoice::Inter;
    word_request.scale = 1.0;
    word_request.remote_cache = cache;
    word_request.fonts = fonts;
    auto word_report = docx::export_docx(std::move(word_request), never);
    if (!word_report)
        return std::unexpected(word_report.error());

    const std::size_t placeholders = loaded ? 1 : 2;
    if (pdf_summary->placeholders().size() != placeholders || word_report->warnings.size() != placeholders)
        return fail("wrong export placeholder summary");
    auto package = read_text(word);
    if (!package)
        return std::unexpected(package.error());
    auto verified = docx::verify_docx_package(*package);
    if (!verified)
        return std::unexpected(verified.error());
    const std::size_t images = verified->media.size();
    if (images != (loaded ? 1u : 0u))
        return fail("Word cache embedding did not match cache contents");
    auto pdf_bytes = read_text(pdf);
    if (!pdf_bytes)
        return std::unexpected(pdf_bytes.error());
    if (occurrences(*pdf_bytes, "/Subtype/Image") != images)
        return fail("PDF cache embedding did not match cache contents");
    return {};
}

Result<void> run_m17_remote_images(SuiteGpu& gpu, std::FILE* out) {
    auto rig = start_rig();
    if (!rig)
        return std::unexpected(rig.error());
    if (auto done = check_schemes_and_urls(*rig); !done)
        return done;
    if (auto done = check_blocked_hosts(*rig); !done)
        return done;
    if (auto done = check_routes(*rig); !done)
        return done;
    if (auto done = check_document(*rig, gpu); !done)
        return done;
    fmt::print(out, "M17 remote images: PASS\n");
    return {};
}

}  // namespace morv::diagnostics
