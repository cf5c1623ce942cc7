// The export benchmark: its worker's reference images, cancelling, the worker's end with the
// run, the report's gates, and the m13b stage of the real program under Xvfb.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>

#include <regex>
#include <sstream>
#include <thread>

#include "app/diagnostics/native/export_benchmark.hpp"
#include "bench/fixture/fixture.hpp"
#include "app/image_fixtures.hpp"
#include "app/shell/tab/editor_tab.hpp"
#include "testing/x_session.hpp"

namespace morv::diagnostics {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using morv::testing::read_text;

// Tests the export benchmark at three levels. The image writer, the worker and the Word export run
// against real files in a temporary folder that each test gets anew. The report is checked on runs
// filled in by hand, so that one gate at a time can be failed without waiting for an export. Last,
// the real program runs both export stages in an X session, and its printed lines are matched with
// the timings left open.
class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The random number keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / fmt::format("morv-export-bench-{}", random());
        fs::create_directories(dir_ / "assets");
    }
    void TearDown() override {
        std::error_code ec;
        // With the error code a failed removal is ignored instead of throwing out of the teardown.
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

using BenchExportWorker = Scratch;

// Linux lists one directory per live thread of the process here, so threads started by libraries
// count as well; tests compare two counts instead of expecting a fixed one.
std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

TEST_F(BenchExportWorker, FortyReferenceImagesInOrder) {
    auto fixtures = write_fixture_images(dir_ / "fixtures");
    ASSERT_TRUE(fixtures) << fixtures.error().text;
    std::atomic<bool> cancel{false};
    auto images = write_smoke_images(dir_ / "assets", *fixtures, cancel);
    ASSERT_TRUE(images) << images.error().text;
    ASSERT_EQ(images->names.size(), SMOKE_IMAGES);
    // Thirty drawn images of 1200 × 780 = 936000 pixels and ten copies of 256 × 104 = 26624 make
    // 28346240, the pixel figure the real program must print as well.
    EXPECT_EQ(images->pixels, 30u * 936000 + 10u * 26624);
    std::uint64_t bytes = 0;
    std::size_t png = 0, jpeg = 0;
    for (std::size_t n = 0; n < SMOKE_IMAGES; ++n) {
        const fs::path path = dir_ / "assets" / images->names[n];
        // The size is added before the JPEG XL skip below, so the sum covers all forty files.
        bytes += fs::file_size(path);
        if (n >= SMOKE_GENERATED) {
            // The fixture is picked by the image's own number, not by its place among the copies:
            // with four fixtures, image 30 would copy fixture 2.
            const fs::path& fixture = (*fixtures)[n % fixtures->size()];
            EXPECT_EQ(path.extension(), fixture.extension()) << n;
            EXPECT_EQ(read_text(path), read_text(fixture)) << n;
            if (path.extension() == ".jxl")
                continue;  // ImageMagick here reads no JPEG XL; the copy is the fixture's bytes
        }
        // Errors are merged into the answer, so a failing identify shows its reason in the message
        // below.
        std::string command = fmt::format("identify -format '%w %h %m' '{}' 2>&1", path.string());
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[256] = {};
        const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, pipe);
        EXPECT_EQ(pclose(pipe), 0) << path << ": " << std::string(buffer, got);
        const std::string answer(buffer, got);
        if (n < SMOKE_GENERATED) {
            const std::string format = n % 3 == 0 ? "PNG" : "JPEG";
            EXPECT_EQ(answer, "1200 780 " + format) << n;
            ++(n % 3 == 0 ? png : jpeg);
            EXPECT_EQ(images->names[n], fmt::format("report-{}.{}", n, n % 3 == 0 ? "png" : "jpg"));
        } else {
            EXPECT_TRUE(answer.starts_with("256 104 ")) << n << ": " << answer;
        }
    }
    // Of the numbers 0 to 29, the ten multiples of 3 are PNG and the other twenty JPEG.
    EXPECT_EQ(png, 10u);
    EXPECT_EQ(jpeg, 20u);
    EXPECT_EQ(images->bytes, bytes);
}

TEST_F(BenchExportWorker, ACancelBeforeTheJobWritesNoImage) {
    auto fixtures = write_fixture_images(dir_ / "fixtures");
    ASSERT_TRUE(fixtures);
    // The flag is up before the call, so the writer must look at it before its first file, not
    // only between files.
    std::atomic<bool> cancel{true};
    auto images = write_smoke_images(dir_ / "assets", *fixtures, cancel);
    ASSERT_FALSE(images);
    EXPECT_EQ(images.error().text, "PDF benchmark cancelled");
    EXPECT_TRUE(fs::is_empty(dir_ / "assets"));

    SmokeShared shared;
    shared.cancel = true;
    auto job = run_export_smoke_job(process_fonts(), shared);
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error().text, "PDF benchmark cancelled");
    // A job cancelled this early must not report itself as started.
    EXPECT_FALSE(shared.started.load());
}

TEST_F(BenchExportWorker, TheWorkerEndsWithItsRun) {
    // The run checks the fixture, whose hashing thread, once started, stays for the program:
    // started before the count, it is not taken for the worker.
    ASSERT_TRUE(check_large_fixture(LARGE_FIXTURE));
    const std::size_t before = thread_count();
    {
        // The run lives in this inner scope so that it is gone before the last count: its
        // destructor raises the cancel flag and the worker is joined.
        auto clock = std::make_shared<InputClock>(std::chrono::steady_clock::now());
        auto run = start_export_benchmark(process_fonts(), false, clock, window::Clock::now());
        ASSERT_TRUE(run) << run.error().text;
        // A PDF run adds exactly one thread, the worker.
        EXPECT_EQ(thread_count(), before + 1);
        auto polled = poll_export_benchmark(**run, window::Clock::now());
        ASSERT_TRUE(polled) << polled.error().text;
        EXPECT_EQ(*polled, ExportPoll::NotDone);
        // Past its deadline the stage gives up with the export kind's text.
        auto late = poll_export_benchmark(**run, (*run)->deadline);
        // The poll takes the time as an argument, so no waiting is needed; it compares with >=,
        // which makes the deadline itself already late.
        ASSERT_FALSE(late);
        EXPECT_EQ(late.error().text, "Pdf export benchmark timed out");
    }
    EXPECT_EQ(thread_count(), before) << "the worker was joined when its run was dropped";
}

TEST_F(BenchExportWorker, ADoneWorkerWithoutAnswerStoppedUnexpectedly) {
    ExportBenchmarkRun run;
    run.shared = std::make_shared<SmokeShared>();
    // The sender stays alive in this test, so the channel is open but empty: the `done` flag alone
    // must lead to the error.
    auto [sender, receiver] = session_channel::make_channel<SmokeOutcome>();
    run.outcome = std::move(receiver);
    run.deadline = window::Clock::now() + 1h;
    run.shared->done = true;
    auto polled = poll_export_benchmark(run, window::Clock::now());
    ASSERT_FALSE(polled);
    EXPECT_EQ(polled.error().text, "Pdf export benchmark stopped unexpectedly");
    // A message wins over the `done` flag, because the poll looks into the channel before it acts
    // on the flag; the worker's text comes back unchanged.
    sender.send(std::string("Could not finish PDF: disk full"));
    polled = poll_export_benchmark(run, window::Clock::now());
    ASSERT_FALSE(polled);
    EXPECT_EQ(polled.error().text, "Could not finish PDF: disk full");
}

TEST_F(BenchExportWorker, AMissingImageFailsTheWordExport) {
    std::vector<BlockKind> blocks = {BlockKind::Paragraph{}, BlockKind::Image{"assets/gone.png", "gone", ""}};
    // The document pointer can be null because the blocks are passed beside the job. The image's
    // relative path is resolved from the folder of reference.md, which is why the copy further
    // down goes to assets/gone.png.
    WordJob job{nullptr, dir_ / "out.docx", dir_ / "reference.md", process_fonts(), std::chrono::steady_clock::now(), {}};
    std::atomic<bool> cancel{false};
    const WordReply reply = run_benchmark_word_export(blocks, job, cancel, nullptr);
    // The reply holds a text on failure and the time taken on success.
    ASSERT_TRUE(std::holds_alternative<std::string>(reply));
    EXPECT_TRUE(std::get<std::string>(reply).starts_with("M16 reference images were skipped: ")) << std::get<std::string>(reply);
    EXPECT_NE(std::get<std::string>(reply).find("gone.png"), std::string::npos) << std::get<std::string>(reply);
    // With the image in place the same export answers its time.
    fs::copy_file((*write_fixture_images(dir_ / "fixtures"))[0], dir_ / "assets" / "gone.png");
    EXPECT_TRUE(std::holds_alternative<std::chrono::nanoseconds>(run_benchmark_word_export(blocks, job, cancel, nullptr)));
}

std::string report_of(const ExportBenchmarkRun& run, bool* passed, Gates gates = {}) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    *passed = report_export_benchmark(run, "Fifo, latency=2", out, gates);
    // `data` and `size` may be read only after the stream is closed.
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

// A finished run: six exports, `keys` keys of 1 ms edit and 3 ms to present.
std::unique_ptr<ExportBenchmarkRun> finished_run(std::size_t keys) {
    auto run = std::make_unique<ExportBenchmarkRun>();
    // The first run is the cold one and is printed but not gated, so its 3 s do no harm. The other
    // five are warm, and their slowest, 2 s, sits exactly on the limit.
    run->report = ExportSmokeReport{57, 50400, 12345678, 28346240, {3s, 1500ms, 1900ms, 2s, 1200ms, 1100ms}};
    // The keys go through the same function as real ones, so edit times, latencies and drops stay
    // consistent.
    for (std::size_t k = 0; k < keys; ++k)
        record_export_key(*run, 1ms, 3ms, window::Clock::now());
    return run;
}

TEST(BenchExportReport, LinesAndGates) {
    bool passed = false;
    auto run = finished_run(40);
    EXPECT_EQ(report_of(*run, &passed),
              "M13B export: 50400 words / 40 local images (12345678 input bytes, 28346240 input pixels) / 57 A4 pages; "
              "cold 3.000 s, warm p95 2.000 s (\u2264 2.000, 5 runs)\n"
              "  Typing during export: 40 keys (Fifo, latency=2), editLayout p95 1.000 ms (< 2), key\u2192present p95 "
              "3.000 ms (< 4), 0 drops\n"
              "M13B PDF export: PASS\n");
    EXPECT_TRUE(passed) << "a warm p95 of exactly 2.000 s passes";

    struct Row {
        const char* what;
        std::function<void(ExportBenchmarkRun&)> change;
    };
    // Each row breaks one rule of a run that otherwise passes. The edit and present limits are
    // strict, so exactly 2 ms and 4 ms fail, while the warm limit includes its end and needs 2001
    // ms.
    const std::vector<Row> fails = {
        {"23 keys", [](ExportBenchmarkRun& r) { r.edit_times.resize(23), r.present_latencies.resize(23); }},
        {"edit p95 of exactly 2 ms", [](ExportBenchmarkRun& r) { r.edit_times.assign(40, 2ms); }},
        {"key to present of exactly 4 ms", [](ExportBenchmarkRun& r) { r.present_latencies.assign(40, 4ms); }},
        {"a warm export past 2 s", [](ExportBenchmarkRun& r) { r.report->runs[3] = 2001ms; }},
        {"one drop", [](ExportBenchmarkRun& r) { record_export_key(r, 1ms, std::nullopt, window::Clock::now()); }},
    };
    for (const Row& row : fails) {
        // Every row starts from a fresh run, so changes do not add up.
        auto changed = finished_run(40);
        row.change(*changed);
        report_of(*changed, &passed);
        EXPECT_FALSE(passed) << row.what;
    }
    // No presented frame at all.
    auto none = std::make_unique<ExportBenchmarkRun>();
    none->report = run->report;
    // With no latency recorded there is no percentile, which prints as n/a and fails the gate.
    for (int k = 0; k < 30; ++k)
        record_export_key(*none, 1ms, std::nullopt, window::Clock::now());
    EXPECT_NE(report_of(*none, &passed).find("key\u2192present p95 n/a ms (< 4), 30 drops"), std::string::npos);
    EXPECT_FALSE(passed);
    // Under the report profile the times only report; counts still gate.
    auto slow = finished_run(40);
    slow->edit_times.assign(40, 5ms);
    report_of(*slow, &passed, Gates{GateProfile::Report, false});
    EXPECT_TRUE(passed);
    // Thirty drops are a count, not a time, so the report profile does not excuse them.
    report_of(*none, &passed, Gates{GateProfile::Report, true});
    EXPECT_FALSE(passed);
    // Word runs type exactly 96 keys, some of them while a job's copy was under way.
    auto word = finished_run(96);
    word->word = true;
    // Set by hand, since a key is counted here only while a job is being copied; the remaining 96
    // - 10 = 86 are the export worker's.
    word->snapshot_keys = 10;
    const std::string text = report_of(*word, &passed);
    EXPECT_TRUE(passed) << text;
    EXPECT_NE(text.find("/ 57 word/media parts;"), std::string::npos) << text;
    EXPECT_NE(text.find("  Production snapshot slices / export worker: 10 / 86 keys\nM16 DOCX export: PASS\n"),
              std::string::npos)
        << text;
    // Both phases must have seen typing: 0 means no key fell into a copy, 96 that none came
    // outside one.
    for (std::size_t slices : {std::size_t{0}, std::size_t{96}}) {
        word->snapshot_keys = slices;
        report_of(*word, &passed);
        EXPECT_FALSE(passed) << slices << " keys during the copies";
    }
    // 95 keys would do for a PDF run, where 40 already pass, but a Word run needs the exact
    // number.
    word = finished_run(95);
    word->word = true;
    word->snapshot_keys = 10;
    report_of(*word, &passed);
    EXPECT_FALSE(passed) << "95 keys";
    // Without the worker's report nothing is printed.
    ExportBenchmarkRun empty;
    // Without a report the function returns before its first print, so even the FAIL line is
    // absent.
    EXPECT_EQ(report_of(empty, &passed), "");
    EXPECT_FALSE(passed);
}

// The settings are made in the constructor because GoogleTest runs it before SetUp, so they are in
// place when the session is set up.
class BenchExportX11 : public morv::testing::XSession {
protected:
    BenchExportX11() {
        screen_ = "1920x1200x24";
        checked_app_ = false;
    }
};

TEST_F(BenchExportX11, M13bAndM16TypeWhileTheReferenceExports) {
    start_session_bus();
    // A fatal failure inside the helper returns only from the helper, so the test has to ask for
    // it and stop itself.
    ASSERT_FALSE(HasFatalFailure());
    auto env = environment();
    // Under this profile the time limits do not decide the result, while drops, key counts and run
    // counts still do. LP_NUM_THREADS caps the threads of Mesa's software rasterizer, which would
    // otherwise compete with the export.
    env.push_back("MORV_GATE_PROFILE=report");
    env.push_back("LP_NUM_THREADS=2");
    env.push_back("MESA_SHADER_CACHE_DISABLE=true");
    morv::testing::Child app;
    ASSERT_TRUE(app.start({MORV_APP_BINARY, "--self-test", "--only", "no-headless,m13b,m16"}, env,
                          dir_ / "m13b.out", dir_ / "m13b.err"));
    auto status = app.wait(std::chrono::minutes(4));
    // The output is read before the status is asserted, so a run that did not end in time still
    // shows how far it came.
    const std::string out = read_text(dir_ / "m13b.out"), err = read_text(dir_ / "m13b.err");
    ASSERT_TRUE(status) << "the stage did not end: " << out << err;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << out << err;
    // Words, bytes, pages and times may vary; the image count, the pixel sum and the five warm
    // runs may not.
    EXPECT_TRUE(std::regex_search(out, std::regex("M13B export: [0-9]+ words / 40 local images \\([0-9]+ input bytes, "
                                                  "28346240 input pixels\\) / [0-9]+ A4 pages; cold [0-9.]+ s, warm "
                                                  "p95 [0-9.]+ s \\(\u2264 2.000, 5 runs\\)\n")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("  Typing during export: [0-9]+ keys \\([A-Za-z]+, latency=[0-9]+\\), "
                                                  "editLayout p95 [0-9.]+ ms \\(< 2\\), key\u2192present p95 [0-9.]+ ms "
                                                  "\\(< 4\\), 0 drops\n")))
        << out;
    EXPECT_NE(out.find("M13B PDF export: PASS\n"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("M16 export: [0-9]+ words / 40 local images \\([0-9]+ input bytes, "
                                                  "28346240 input pixels\\) / [0-9]+ word/media parts; cold [0-9.]+ s, "
                                                  "warm p95 [0-9.]+ s \\(\u2264 2.000, 5 runs\\)\n")))
        << out;
    // The leading [1-9] demands at least one key in each phase, the same rule the Word gate
    // applies.
    EXPECT_TRUE(std::regex_search(out, std::regex("  Production snapshot slices / export worker: [1-9][0-9]* / [1-9][0-9]* "
                                                  "keys\nM16 DOCX export: PASS\n")))
        << out;
    EXPECT_NE(out.find("  Typing during export: 96 keys"), std::string::npos) << out;
    EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace morv::diagnostics
