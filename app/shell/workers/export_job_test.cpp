// The export job: threads "morv-pdf" and "morv-docx" that rebuild their own document, export it,
// let the staging folder go and post only their result; the remembered table widths matched by
// block position and kept only where they fit their table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/docx_export/verify.hpp"
#include "app/shell/workers/export_job.hpp"
#include "core/markdown/read.hpp"
#include "platform/image/image.hpp"
#include "platform/image/testing/fixtures.hpp"
#include "platform/zip/testing/zip_testing.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using window::EventLoop;
using zip::testing::read_bytes;
using zip::testing::ScratchFolder;
using zip::testing::write_bytes;

// Runs real export threads against a headless event loop and checks what they post and the files
// they leave. The handler starts the jobs once the loop resumes, gathers ExportFinished events and
// ends the loop at the wanted count. Each threaded test then clears its thread list, which joins
// the threads, before it looks at results. The width-matching test needs no loop and calls
// job_table_widths directly.
struct Handler : window::EventHandler {
    std::function<void(EventLoop&)> body;
    std::vector<AppEvent::ExportFinished> got;
    std::size_t wanted = 1;

    void resumed(EventLoop& loop) override {
        if (body) {
            body(loop);
            // Cleared after its first run, so another resume cannot start the jobs again.
            body = {};
        }
    }
    void user_event(EventLoop& loop, std::unique_ptr<window::UserEvent> event) override {
        AppEvent app = AppProxy::take(std::move(event));
        if (auto* f = std::get_if<AppEvent::ExportFinished>(&app.value))
            got.push_back(*f);
        // Compared after every user event, but only ExportFinished events add to the count;
        // `wanted` must be set before the loop runs.
        if (got.size() == wanted)
            loop.exit();
    }
    void window_event(EventLoop&, window::WindowId, const window::WindowEvent&) override {}
    void about_to_wait(EventLoop&) override {}
    void loop_exiting(EventLoop&) override {}
};

// Copies just the kinds out of a parsed document, as a job carries them; the parsed blocks' ids
// are left behind, and the export thread builds its own document.
std::vector<BlockKind> kinds_of(std::string_view markdown) {
    std::vector<BlockKind> kinds;
    const Document document = parse_markdown(std::string(markdown));
    for (const Block& block : document.blocks())
        kinds.push_back(block.kind);
    return kinds;
}

TEST(ExportJob, AClosedUntitledTabsStagedImagesAreEmbeddedAndTheFolderGoesAfterwards) {
    EXPECT_EQ(kernel_thread_name(PDF_EXPORT_THREAD), "morv-pdf");
    EXPECT_EQ(kernel_thread_name(DOCX_EXPORT_THREAD), "morv-docx");
    ScratchFolder folder;
    const stdfs::path staging = staged_images_dir(folder / "session", 7);
    auto assets = open_staged_assets_dir(staging, true);
    ASSERT_TRUE(assets) << assets.error().text;
    // The 64 by 48 size is what the PDF image listing is searched for at the end.
    auto png = image::encode_png(image::testing::test_pattern(64, 48, false));
    ASSERT_TRUE(png);
    // The job sets no source path or custom folder, so the relative link `assets/pic.png` has to
    // be found under the staging folder.
    write_bytes(staging / "assets" / "pic.png", std::string(png->begin(), png->end()));

    auto loop = EventLoop::open_headless();
    ASSERT_TRUE(loop);
    // Declared outside the callback so that the thread handles outlive it and can be joined after
    // the loop ends.
    std::vector<NamedThread> threads;
    Handler handler;
    // One event is expected from the Word job and one from the PDF job; with the default of 1 the
    // loop would exit after the first.
    handler.wanted = 2;
    handler.body = [&](EventLoop& l) {
        for (ExportKind kind : {ExportKind::Word, ExportKind::Pdf}) {
            ExportJob job;
            job.blocks = kinds_of("# Staged\n\n![pic](assets/pic.png)\n");
            job.kind = kind;
            job.settings.title = "Untitled";
            job.destination = folder / (kind == ExportKind::Word ? "out.docx" : "out.pdf");
            job.cancel = std::make_shared<std::atomic<bool>>(false);
            job.staging = staging;
            // Each job takes its own hold before the discard below, so the folder must survive
            // until both exports have let go.
            job.hold = retain_staged_images(staging);
            job.proxy = AppProxy(l.proxy());
            job.tab = 3;
            job.job = kind == ExportKind::Word ? 1 : 2;
            auto started = start_export_job(std::move(job));
            ASSERT_TRUE(started) << started.error().text;
            threads.push_back(std::move(*started));
        }
        // The tab closes while both exports run: the folder waits for them.
        discard_staged_images(staging);
    };
    loop->run(handler);
    threads.clear();  // joined

    ASSERT_EQ(handler.got.size(), 2u);
    for (const AppEvent::ExportFinished& f : handler.got) {
        EXPECT_EQ(f.tab, 3u);
        ASSERT_TRUE(f.report) << f.error;
        EXPECT_TRUE(f.report->placeholders.empty()) << "no image was left out";
    }
    auto package = docx::verify_docx_package(read_bytes(folder / "out.docx"));
    ASSERT_TRUE(package) << package.error().text;
    EXPECT_EQ(package->media.size(), 1u);
    EXPECT_TRUE(read_bytes(folder / "out.pdf").starts_with("%PDF-"));
    const zip::testing::Said images = zip::testing::run({"/usr/bin/pdfimages", "-list", (folder / "out.pdf").string()});
    EXPECT_NE(images.text.find(" 64    48 "), std::string::npos) << images.text;
    // Each thread releases its hold before posting, and both are joined by now, so the discard
    // requested earlier has gone through.
    EXPECT_FALSE(stdfs::exists(staging)) << "the last reader removed the discarded folder";
}

TEST(ExportJob, AJobThatFailsPostsItsErrorAndADroppedJobReleasesItsHold) {
    ScratchFolder folder;
    const stdfs::path staging = staged_images_dir(folder / "session", 9);
    ASSERT_TRUE(open_staged_assets_dir(staging, true));
    auto loop = EventLoop::open_headless();
    ASSERT_TRUE(loop);
    std::vector<NamedThread> threads;
    Handler handler;
    handler.body = [&](EventLoop& l) {
        ExportJob job;
        job.blocks = kinds_of("Words.\n");
        job.kind = ExportKind::Word;
        // The extension is wrong for a Word export, so the job starts normally and fails inside
        // the export; the error must come back as an event with its job number.
        job.destination = folder / "wrong.doc";
        job.cancel = std::make_shared<std::atomic<bool>>(false);
        job.proxy = AppProxy(l.proxy());
        job.tab = 4;
        job.job = 11;
        auto started = start_export_job(std::move(job));
        ASSERT_TRUE(started);
        threads.push_back(std::move(*started));
    };
    loop->run(handler);
    threads.clear();
    ASSERT_EQ(handler.got.size(), 1u);
    EXPECT_FALSE(handler.got[0].report.has_value());
    EXPECT_EQ(handler.got[0].error, "Choose a destination ending in .docx");
    EXPECT_EQ(handler.got[0].job, 11u);

    // Makes the spawn fail for the Word thread's name, to reach the path where a job never runs.
    set_thread_spawn_fault([](std::string_view name) { return name == DOCX_EXPORT_THREAD; });
    ExportJob dropped;
    dropped.kind = ExportKind::Word;
    // The hold comes first, so the discard is put off and the folder is still there. Only the
    // destruction of the job that failed to start lets it go.
    dropped.hold = retain_staged_images(staging);
    discard_staged_images(staging);
    EXPECT_TRUE(stdfs::exists(staging));
    EXPECT_FALSE(start_export_job(std::move(dropped)));
    // The fault hook outlasts the call that set it, so it is removed before later tests start
    // threads.
    set_thread_spawn_fault({});
    EXPECT_FALSE(stdfs::exists(staging)) << "the job that could not start released its hold";
}

TEST(ExportJob, RememberedWidthsAreMatchedByPositionAndKeptOnlyWhereTheyFit) {
    std::string wide = "|";
    std::string rule = "|";
    // Builds 65 columns, one past MAX_EXPORT_WIDTH_COLUMNS, so block 4 is refused for its size
    // although its 65 widths match and are positive.
    for (int i = 0; i < 65; ++i)
        wide += " c |", rule += "---|";
    const std::string two = "| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    // Blocks: 0 table, 1 table, 2 table, 3 paragraph, 4 wide table, 5 table, 6 table.
    const Document document = parse_markdown(two + two + two + "Words.\n\n" + wide + "\n" + rule + "\n\n" + two + two);
    ASSERT_EQ(document.blocks().size(), 7u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RememberedWidths remembered{
        {0, std::vector<float>{1, 2, 3}},  // three widths for two columns
        {1, std::vector<float>{0, 1}},     // a zero width
        {2, std::vector<float>{nan, 1}},   // not finite
        {3, std::vector<float>{1, 1}},     // a paragraph
        {4, std::vector<float>(65, 1)},    // 65 columns
        {5, std::nullopt},                 // no widths
        {6, std::vector<float>{1, 3}},
        {7, std::vector<float>{1, 3}},     // past the last block
        {99, std::vector<float>{1, 1}},
    };
    const std::vector<ExportTableWidths> entries = job_table_widths(document, remembered);
    // Tables sit at blocks 0, 1, 2, 4, 5 and 6, giving ordinals 0 to 5. The paragraph at block 3
    // takes no number, so position 6 becomes ordinal 5.
    EXPECT_EQ(entries, (std::vector<ExportTableWidths>{{5, {1, 3}}})) << "the last table is the sixth: its ordinal is 5";
    EXPECT_TRUE(job_table_widths(document, std::nullopt).empty());
    // The widths come through unscaled, so exact float comparison is sound here.
    EXPECT_EQ(job_table_widths(document, RememberedWidths{{0, std::vector<float>{0.25f, 0.75f}}}),
              (std::vector<ExportTableWidths>{{0, {0.25f, 0.75f}}}));
}

TEST(ExportJob, TheWordExportUsesTheAcceptedWidthsOfItsTable) {
    ScratchFolder folder;
    auto loop = EventLoop::open_headless();
    ASSERT_TRUE(loop);
    std::vector<NamedThread> threads;
    Handler handler;
    handler.body = [&](EventLoop& l) {
        ExportJob job;
        job.blocks = kinds_of("| a | b |\n|---|---|\n| 1 | 2 |\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
        // The first table's zero width gets its entry refused; the second table's entry must still
        // land on ordinal 1, not slide to the first table.
        job.widths = RememberedWidths{{0, std::vector<float>{0, 1}}, {1, std::vector<float>{0.25f, 0.75f}}};
        job.kind = ExportKind::Word;
        job.destination = folder / "widths.docx";
        job.cancel = std::make_shared<std::atomic<bool>>(false);
        job.proxy = AppProxy(l.proxy());
        auto started = start_export_job(std::move(job));
        ASSERT_TRUE(started);
        threads.push_back(std::move(*started));
    };
    loop->run(handler);
    threads.clear();
    ASSERT_EQ(handler.got.size(), 1u);
    ASSERT_TRUE(handler.got[0].report) << handler.got[0].error;
    auto package = docx::verify_docx_package(read_bytes(folder / "widths.docx"));
    ASSERT_TRUE(package);
    ASSERT_EQ(package->table_grids.size(), 2u);
    // Without accepted widths the two columns should come out nearly equal; had 0 and 1 been used,
    // they would be far apart.
    EXPECT_LT(std::abs(package->table_grids[0][0] - package->table_grids[0][1]), 200) << "the zero width was ignored";
    // 0.75 to 0.25 is a ratio of 3; testing against 2.9 leaves room for rounding to whole grid
    // units.
    EXPECT_GT(package->table_grids[1][1], 2.9 * double(package->table_grids[1][0]));
}

}  // namespace
}  // namespace morv
