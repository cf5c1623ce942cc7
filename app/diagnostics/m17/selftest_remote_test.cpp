// The M17 stage against the loopback fixture server: the whole stage passes and cleans up, and
// its export check agrees with what pdfimages and unzip find in the files it wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/diagnostics/m17/m17_remote_images.hpp"
#include "app/diagnostics/common/testing/shared_gpu.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/remote_images/cache.hpp"
#include "app/remote_images/loopback_image_server.hpp"
#include "core/markdown/read.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/net/net.hpp"

namespace morv::diagnostics {
namespace {

namespace stdfs = std::filesystem;

// Runs the remote-image stage and its export check as tests, and holds the check's verdicts
// against outside tools. The main path writes a document, exports it with an empty cache, fetches
// one picture through a worker tied to the loopback server, and exports again over the same two
// files, so the embedded count must go from zero to one. The worker and the export check share
// only the cache folder. Small shell helpers turn a tool's listing into a number by counting a
// substring in its output.
SuiteGpu& gpu() { return testing::shared_gpu(); }

// The standard output of a shell command.
std::string run(const std::string& command) {
    // A pipe that cannot be opened gives an empty string, the same as a command that prints
    // nothing.
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::size_t count_of(const std::string& text, std::string_view needle) {
    std::size_t n = 0;
    // The search restarts one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// The images pdfimages lists (its two header lines dropped) and the media parts unzip lists.
std::size_t pdf_images(const stdfs::path& pdf) {
    // Each remaining line is one image, so counting newlines counts images: two header lines and
    // one row give 1.
    return count_of(run("pdfimages -list '" + pdf.string() + "' | tail -n +3"), "\n");
}
std::size_t word_media(const stdfs::path& docx) { return count_of(run("unzip -l '" + docx.string() + "'"), "word/media/"); }

// The second image is appended so that one can be loaded while the other stays a placeholder.
std::string survey_text() { return std::string(M17_FIXTURE) + "\n![Depth chart](" + m17_test_url("/sounding.png") + ")\n"; }

TEST(RemoteImages, TheStagePassesAndLeavesTheTemporaryFolderAsItWas) {
    fs::ScratchFolder tmp;
    const char* old = std::getenv("TMPDIR");
    // The value is copied because getenv points into the environment, which the setenv below
    // changes.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = ::open_memstream(&text, &size);
    auto done = run_m17_remote_images(gpu(), out);
    // The stream's buffer and size are final only once it is closed; the buffer then belongs to
    // the caller, hence the copy and the free.
    std::fclose(out);
    const std::string printed(text, size);
    std::free(text);
    // The variable is put back before the first assertion, since a failing ASSERT leaves the test
    // at once and later tests share the environment.
    if (old) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    ASSERT_TRUE(done) << done.error().text;
    EXPECT_EQ(printed, "M17 remote images: PASS\n");
    EXPECT_TRUE(stdfs::is_empty(tmp.path())) << "the stage's folder and cache are removed";
}

TEST(RemoteImages, TheFixtureIsTheTwoHundredAndThreeByteSurvey) {
    EXPECT_EQ(M17_FIXTURE.size(), 203u);
    EXPECT_EQ(m17_test_url("/harbor.png").size(), 30u);
}

// The export check before and after the cache holds /harbor.png, read back by the tools; the
// document's file never changes.
TEST(RemoteImages, ExportsEmbedWhatTheCacheHoldsAsTheToolsSeeIt) {
    fs::ScratchFolder folder;
    const stdfs::path cache = remote_image_cache_dir(folder.path()), survey = folder / "survey.md";
    ASSERT_TRUE(write_text(survey, survey_text()));
    // The engine is built from the text, not from the file; the file lies beside the exports to
    // show that they leave it alone.
    const EditorEngine engine{parse_markdown(survey_text())};

    ASSERT_TRUE(check_remote_image_exports(folder.path(), engine, cache, false));
    EXPECT_EQ(pdf_images(folder / "survey.pdf"), 0u);
    EXPECT_EQ(word_media(folder / "survey.docx"), 0u);
    // Claiming a load that never happened is caught.
    auto wrong = check_remote_image_exports(folder.path(), engine, cache, true);
    // With `loaded` the check expects one placeholder, but the empty cache still leaves two.
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().text, "wrong export placeholder summary");

    auto server = start_loopback_image_server();
    ASSERT_TRUE(server) << server.error().text;
    auto fetcher = spawn_test_remote_image_worker({*net::parse_ip_address("127.0.0.1"), server->port}, cache);
    ASSERT_TRUE(fetcher) << fetcher.error().text;
    auto ticket = queue_remote_image_if_needed(fetcher->worker, m17_test_url("/harbor.png"), false);
    ASSERT_TRUE(ticket);
    auto reply = await_remote_image_reply(*fetcher);
    ASSERT_TRUE(reply) << reply.error().text;
    // Two layers: `reply` says that an answer came in time, its `result` that the fetch itself
    // succeeded.
    ASSERT_TRUE(reply->result);
    EXPECT_EQ(remote_cache_stats(cache).files, 1u);

    auto loaded = check_remote_image_exports(folder.path(), engine, cache, true);
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(pdf_images(folder / "survey.pdf"), 1u);
    EXPECT_EQ(word_media(folder / "survey.docx"), 1u);
    // cmp prints nothing for equal input, so an empty answer means equal bytes. The quoted EOF
    // keeps the shell from expanding the text, whose final newline puts the closing EOF on its own
    // line.
    EXPECT_EQ(run("cmp '" + survey.string() + "' - <<'EOF'\n" + survey_text() + "EOF\n"), "");
    EXPECT_EQ(*read_text(survey), survey_text());
}

TEST(RemoteImages, AWaitWithNothingQueuedEndsAfterItsDeadline) {
    auto server = start_loopback_image_server();
    ASSERT_TRUE(server);
    auto fetcher = spawn_test_remote_image_worker({*net::parse_ip_address("127.0.0.1"), server->port}, std::nullopt);
    ASSERT_TRUE(fetcher);
    auto reply = await_remote_image_reply(*fetcher);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().text, "no remote image reply");
    // The counter shows that the worker sent no request of its own accord.
    EXPECT_EQ(server->requests->load(), 0u);
}

TEST(RemoteImages, TheProbeFindsOnlyTheHarborPill) {
    const Document with = parse_markdown(survey_text());
    EditorView view = EditorView::create(with);
    // The probe walks points of the viewport, so the view needs its size and a settled layout
    // first.
    view.set_geometry(with, Rect{0, 0, 600, 400}, 1);
    view.settle(with);
    EXPECT_EQ(probe_remote_image_hit(view, with), m17_test_url("/harbor.png"));

    // This document does have a remote image, only not /harbor.png, so the empty answer shows that
    // the probe looks at the source.
    const Document without = parse_markdown("# Survey\n\n![Depth chart](" + m17_test_url("/sounding.png") + ")\n");
    EditorView other = EditorView::create(without);
    other.set_geometry(without, Rect{0, 0, 600, 400}, 1);
    other.settle(without);
    EXPECT_EQ(probe_remote_image_hit(other, without), std::nullopt);
}

}  // namespace
}  // namespace morv::diagnostics
