// The M17 stage: the remote-image rules end to end against the loopback fixture server.
//
// Unsupported schemes, credentials and malformed addresses are refused before anything is
// queued; the 19 private, special and reserved hosts are refused without a packet reaching the
// server; the server's seven hostile routes (downgrade and private-hop redirects, a declared and
// a chunked oversized body, a truncated PNG, a HEIC body labelled PNG, a 404) each fail with
// their own kind and never enter the cache. Then a two-image document is opened offline: nothing
// is fetched or connected, both exports report two placeholders and embed nothing; a click on
// one "Load image" pill loads that image only, the frame shows its pixels, the exports embed
// exactly it, and the Markdown file never changes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/diagnostics/common/suite_gpu.hpp"
#include "app/remote_images/worker.hpp"
#include "base/error.hpp"
#include "core/engine/engine.hpp"
#include "view/editor/editor_view.hpp"

namespace morv::diagnostics {

// The 203-byte document of the stage: a heading, a paragraph, the image "North pier, dawn" of
// /harbor.png on the reserved test host, and a closing paragraph.
extern const std::string_view M17_FIXTURE;
// The URL of a path on the reserved test host.
std::string m17_test_url(std::string_view path);

// Runs the stage and prints "M17 remote images: PASS\n" on `out`.
Result<void> run_m17_remote_images(SuiteGpu& gpu, std::FILE* out = stdout);

// Exports the engine's document to "survey.pdf" and "survey.docx" in `folder`, with remote
// images from `cache` only, and checks that both report one placeholder per image not loaded
// (two, or one when `loaded`) and embed the same number of images, one when `loaded`.
Result<void> check_remote_image_exports(const std::filesystem::path& folder, const EditorEngine& engine,
                                        const std::filesystem::path& cache, bool loaded);

// The next fetch result within 3 s, its entry forgotten by the worker; other events are dropped.
Result<RemoteImageLoaded> await_remote_image_reply(TestRemoteImageWorker& fetcher);

// The source of the first "Load image" pill of the /harbor.png image found on a 5-point grid of
// the viewport, or none.
std::optional<std::string> probe_remote_image_hit(EditorView& view, const Document& document);

// Loads the /harbor.png image of the stage's document into `view` from the fixture server, for
// scenes 2 and 3 (nothing for the others): the view keeps the decoded picture, so the window's
// first frame shows it. "no remote image reply", "preview missed its remote image" or the
// fetch's own error.
Result<void> run_remote_image_scene(std::uint8_t scene, const Document& document, EditorView& view);

// The view drawn at 600 × 400 pixels must show the fixture picture's sea colour.
Result<void> check_remote_pixels(SuiteGpu& gpu, EditorView& view, const Document& document);

}  // namespace morv::diagnostics
