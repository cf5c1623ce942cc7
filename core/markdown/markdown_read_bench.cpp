// Reading whole documents with parse_markdown beside the bare event parser over the same text,
// so that the reader's own cost (segmenting, blocks, inline runs, settling and the source cut)
// shows, and beside the references the parse benchmark uses: md4c (every flag) and cmark-gfm
// building its tree. Inputs: the CommonMark spec repeated and Node.js's Markdown reference
// (testing/bench_inputs.hpp), and a document of every fixture and styled prose sections.
//
// BM_ReadRatio times the sides alternately and prints `per_bare_parse` (the time of the
// parse_markdown call over the bare parse's; the goal is 2.5 or less), `per_bare_parse_median`
// (the median of the iterations' own ratios, steadier on a busy machine), `per_bare_parse_with_free`
// (the same with the document freed after it, as a closed tab frees it), `md4c_ratio` (md4c's
// time over the call's; md4c builds nothing) and `cmark_gfm_ratio` (cmark-gfm's time, building
// and freeing its tree, over the call and the free).
// Each side pays for the heap work its own frees leave. BM_ReadPeakHeap prints the peak heap of
// one parse_markdown over the input size. The doubling benchmarks print the time ratio of n and
// 2n (about 2 when linear).
// BM_ReadInstructions runs this program again under `valgrind --tool=callgrind`, once per side and
// input, and prints `per_bare_parse` in instructions, which the machine's load does not move.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/markdown/read.hpp"
#include "core/markdown/testing/bench_documents.hpp"
#include "platform/markdown/testing/peers.hpp"
#include "testing/bench_inputs.hpp"
#include "testing/counting_heap.hpp"

namespace {

// Every fixture, then prose sections with marks, links, lists, tables and code, repeated.
const std::string& document_text() {
    static const std::string text = [] {
        const std::string section =
            "## Section heading with `code`\n\n"
            "A paragraph of ordinary prose that runs over a few lines, the way notes are\n"
            "written, with a **bold phrase**, an *emphasised word*, a [link](https://example.com/page)\n"
            "and a footnote call[^1] before it ends.\n\n"
            "- first item with plain words\n- second item with `code`\n  - nested item\n\n"
            "1. ordered one\n2. ordered two\n\n"
            "- [ ] open task\n- [x] done task\n\n"
            "> A quoted paragraph that spans\n> two lines.\n\n"
            "| name | value |\n|:-----|------:|\n| alpha | 1 |\n| beta | 2 |\n\n"
            "```cpp\nint main() { return 0; }\n```\n\n"
            "Inline math $x^2 + y^2$ and plain sentences without any markup at all, which is most text.\n\n"
            "[^1]: The note text.\n\n";
        return morv::testing::fixtures_then_repeated(section, 1'500'000);
    }();
    return text;
}

void BM_ParseMarkdown(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        morv::Document document = morv::parse_markdown(text);
        benchmark::DoNotOptimize(&document.blocks().front());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMarkdown)->Unit(benchmark::kMillisecond);

void BM_ParseBlocksWithoutSettling(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        std::vector<morv::Segment> segments = morv::parse_blocks(text, morv::LabelScope{}, false, true);
        benchmark::DoNotOptimize(segments.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseBlocksWithoutSettling)->Unit(benchmark::kMillisecond);

void BM_BareParser(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        morv::markdown::Parsed parsed = morv::markdown::parse(text, morv::markdown::Options::all());
        benchmark::DoNotOptimize(parsed.events.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareParser)->Unit(benchmark::kMillisecond);

using morv::markdown::testing::PeerFlags;

// 0 and 1: the inputs of testing/bench_inputs.hpp; 2: the fixtures and sections.
const std::string* input_or_skip(benchmark::State& state) {
    if (state.range(0) == 2) {
        state.SetLabel("fixtures_and_sections");
        return &document_text();
    }
    auto input = morv::testing::BenchInput(state.range(0));
    const std::string& text = morv::testing::bench_input(input);
    if (text.empty()) {
        state.SkipWithError("the input's package is not installed");
        return nullptr;
    }
    state.SetLabel(morv::testing::bench_input_name(input));
    return &text;
}

// Each side pays for the heap work its own frees leave behind: glibc merges freed small chunks
// at the next large request, which would otherwise fall on whichever side runs next.
void settle_heap() {
    static void* (*volatile allocate)(std::size_t) = std::malloc;
    std::free(allocate(4096));
}

void BM_ReadRatio(benchmark::State& state) {
    const std::string* text = input_or_skip(state);
    if (!text)
        return;
    const morv::markdown::Options options = morv::markdown::Options::all();
    bool md4c = morv::markdown::testing::have_md4c(), cmark = morv::markdown::testing::have_cmark_gfm();
    double read = 0, read_free = 0, bare = 0, md4c_time = 0, cmark_time = 0;
    auto timed = [](double& into, const std::function<void()>& f) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        settle_heap();
        into += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    std::vector<double> ratios;  // each iteration's read over its bare parse
    for (auto _ : state) {
        std::optional<morv::Document> document;
        double read_before = read, bare_before = bare;
        timed(read, [&] {
            document = morv::parse_markdown(*text);
            benchmark::DoNotOptimize(&document->blocks().front());
        });
        timed(read_free, [&] { document.reset(); });
        timed(bare, [&] {
            morv::markdown::Parsed parsed = morv::markdown::parse(*text, options);
            benchmark::DoNotOptimize(parsed.events.data());
        });
        ratios.push_back((read - read_before) / (bare - bare_before));
        if (md4c)
            timed(md4c_time, [&] { benchmark::DoNotOptimize(morv::markdown::testing::parse_with_md4c(*text, PeerFlags::All)); });
        if (cmark)
            timed(cmark_time, [&] { benchmark::DoNotOptimize(morv::markdown::testing::parse_with_cmark_gfm(*text)); });
    }
    double mb = double(text->size()) * double(state.iterations()) / 1e6;
    state.counters["read_MB/s"] = mb / read;
    state.counters["per_bare_parse"] = read / bare;
    // A pause of the machine inflates one side of an iteration: the median of the iterations'
    // ratios moves less with them than the ratio of the sums.
    std::ranges::sort(ratios);
    if (!ratios.empty())
        state.counters["per_bare_parse_median"] = ratios[ratios.size() / 2];
    state.counters["per_bare_parse_with_free"] = (read + read_free) / bare;
    if (md4c)
        state.counters["md4c_ratio"] = md4c_time / read;
    if (cmark)
        state.counters["cmark_gfm_ratio"] = cmark_time / (read + read_free);
}
BENCHMARK(BM_ReadRatio)->DenseRange(0, 2)->ArgNames({"input"})->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ReadPeakHeap(benchmark::State& state) {
    const std::string* text = input_or_skip(state);
    if (!text)
        return;
    morv::testing::CountingHeap::Counts heap;
    for (auto _ : state) {
        morv::testing::CountingHeap::begin();
        {
            morv::Document document = morv::parse_markdown(*text);
            benchmark::DoNotOptimize(&document.blocks().front());
        }
        heap = morv::testing::CountingHeap::end();
    }
    state.counters["peak_per_input_byte"] = double(heap.peak_bytes) / double(text->size());
    state.counters["allocations"] = double(heap.allocations);
}
BENCHMARK(BM_ReadPeakHeap)->DenseRange(0, 2)->ArgNames({"input"})->Unit(benchmark::kMillisecond)->Iterations(2);

// Hostile input at n and 2n in one run: the time ratio should stay near 2 (3 or more means the
// cost grows faster than the input).
template <typename Build, typename Run>
void doubling(benchmark::State& state, Build build, Run run) {
    const std::string small = build(std::size_t(state.range(0)));
    const std::string large = build(2 * std::size_t(state.range(0)));
    double small_time = 0, large_time = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        run(small);
        auto t1 = std::chrono::steady_clock::now();
        run(large);
        auto t2 = std::chrono::steady_clock::now();
        small_time += std::chrono::duration<double>(t1 - t0).count();
        large_time += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["time_ratio_2n_over_n"] = large_time / small_time;
}

// Images nested n deep: each description holds the next image.
void BM_ReadNestedImagesDoubling(benchmark::State& state) {
    auto build = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += "![";
        s += "a";
        for (std::size_t i = 0; i < n; ++i)
            s += "](b)";
        return s + "\n";
    };
    doubling(state, build, [](const std::string& text) {
        morv::Document document = morv::parse_markdown(text);
        benchmark::DoNotOptimize(&document.blocks().front());
    });
}
BENCHMARK(BM_ReadNestedImagesDoubling)->Arg(20000)->Unit(benchmark::kMillisecond);

// ---- instructions, under callgrind ----

// The one function whose instructions callgrind collects (--toggle-collect).
[[gnu::noinline]] void morv_measured_read(bool bare, const std::string& text) {
    if (bare) {
        morv::markdown::Parsed parsed = morv::markdown::parse(text, morv::markdown::Options::all());
        benchmark::DoNotOptimize(parsed.events.data());
    } else {
        morv::Document document = morv::parse_markdown(text);
        benchmark::DoNotOptimize(&document.blocks().front());
    }
}

// `--read-once INPUT SIDE`: one read of input 0 or 1 by "read" (parse_markdown) or "bare".
int read_once(std::string_view input, std::string_view side) {
    if ((input != "0" && input != "1") || (side != "read" && side != "bare"))
        return 2;
    const std::string& text = morv::testing::bench_input(morv::testing::BenchInput(input == "1"));
    if (text.empty())
        return 3;
    morv_measured_read(side == "bare", text);
    return 0;
}

// The instructions callgrind counted in one such run, or -1.
double callgrind_instructions(int input, const char* side) {
    std::string out =
        (std::filesystem::temp_directory_path() / ("morv-read-callgrind-" + std::to_string(::getpid()))).string();
    std::string command = "valgrind --tool=callgrind --callgrind-out-file=" + out +
                          " '--toggle-collect=*morv_measured_read*' /proc/" + std::to_string(::getpid()) +
                          "/exe --read-once " + std::to_string(input) + " " + side + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(out);
    std::string line;
    double total = -1;
    while (std::getline(in, line))
        if (line.starts_with("summary:") || line.starts_with("totals:"))
            total = std::stod(line.substr(line.find(':') + 1));
    std::filesystem::remove(out);
    return status == 0 ? total : -1;
}

void BM_ReadInstructions(benchmark::State& state) {
    const std::string* text = input_or_skip(state);
    if (!text)
        return;
    if (std::system("valgrind --version >/dev/null 2>&1") != 0) {
        state.SkipWithError("valgrind is not installed");
        return;
    }
    double read = -1, bare = -1;
    for (auto _ : state) {
        read = callgrind_instructions(int(state.range(0)), "read");
        bare = callgrind_instructions(int(state.range(0)), "bare");
    }
    if (read < 0 || bare < 0) {
        state.SkipWithError("valgrind failed");
        return;
    }
    state.counters["read_per_byte"] = read / double(text->size());
    state.counters["bare_per_byte"] = bare / double(text->size());
    state.counters["per_bare_parse"] = read / bare;
}
BENCHMARK(BM_ReadInstructions)->DenseRange(0, 1)->ArgNames({"input"})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--read-once")
        return read_once(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
