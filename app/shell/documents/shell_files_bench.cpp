// Opening and saving the large-fixture document as the shell does, next to `cp` of the same file
// in the same run. Opening is the read with its stamp, the parse and the first settle of a new
// tab's view; the parse's share is reported apart (the reader costs several times the bare
// parser and is not tuned yet). Saving is save_file_atomic and the read-back stamp: unchanged,
// the writer reuses every block's source; after one edited block it also reads its whole output
// back once to prove it, which is not tuned yet either.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "bench/fixture/fixture.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/documents/files.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

extern char** environ;

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The peer: the system's cp, started and waited for.
double cp_seconds(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::string f = from.string(), t = to.string();
    char cp[] = "cp";
    char* argv[] = {cp, f.data(), t.data(), nullptr};
    const auto t0 = Clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0)
        return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    return seconds_since(t0);
}

constexpr Rect VIEWPORT{0, 0, 1100, 800};

void BM_OpenLargeFixture(benchmark::State& state) {
    fs::ScratchFolder dir;
    const std::string text = std::string(LARGE_FIXTURE);
    fs::write_bytes(dir / "doc.md", text);
    double open = 0, parse = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto loaded = load_document(dir / "doc.md", false);
        if (!loaded) {
            state.SkipWithError(loaded.error().text.c_str());
            return;
        }
        EditorTab tab = EditorTab::create(std::move(loaded->document));
        tab.view().set_geometry(tab.engine().document(), VIEWPORT, 2);
        tab.view().settle(tab.engine().document());
        open += seconds_since(t0);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(parse_markdown(text));
        parse += seconds_since(t1);
        peer += cp_seconds(dir / "doc.md", dir / "copy.md");
    }
    state.counters["open_ms"] = 1e3 * open / double(state.iterations());
    state.counters["parse_share"] = parse / open;
    state.counters["per_cp"] = open / peer;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OpenLargeFixture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One save as save_tab makes it: the atomic write, then the stamp of what was written.
double save_seconds(const std::filesystem::path& path, const Document& document) {
    auto t0 = Clock::now();
    auto saved = save_file_atomic(path, document);
    auto stamp = fs::stamp_file(path);
    benchmark::DoNotOptimize(stamp);
    return saved ? seconds_since(t0) : -1;
}

void BM_SaveLargeFixture(benchmark::State& state) {
    const bool edited = state.range(0) != 0;
    fs::ScratchFolder dir;
    const std::string text = std::string(LARGE_FIXTURE);
    fs::write_bytes(dir / "doc.md", text);
    EditorEngine engine(parse_markdown(text));
    if (edited) {
        const auto& blocks = engine.document().blocks();
        std::size_t i = blocks.size() / 2;
        while (!blocks[i].kind.is<BlockKind::Paragraph>())
            ++i;
        engine.dispatch(EditCommand::SetSelection{Selection::caret(TextPoint{blocks[i].id, SubTarget::body(), 3})});
        engine.dispatch(EditCommand::InsertText{"edited "});
    }
    double save = 0, peer = 0;
    for (auto _ : state) {
        double s = save_seconds(dir / "doc.md", engine.document());
        if (s < 0) {
            state.SkipWithError("save failed");
            return;
        }
        save += s;
        peer += cp_seconds(dir / "doc.md", dir / "copy.md");
    }
    state.counters["save_ms"] = 1e3 * save / double(state.iterations());
    state.counters["per_cp"] = save / peer;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SaveLargeFixture)->Arg(0)->Arg(1)->ArgNames({"edited"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
}  // namespace morv
