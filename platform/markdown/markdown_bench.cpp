// The event parser beside two references on the same inputs (testing/bench_inputs.hpp: the
// CommonMark spec repeated, and Node.js's Markdown reference from Debian's nodejs package):
// md4c, an event parser like ours, with flags that match ours (everything off; tables,
// strikethrough and task lists; those and math), and Debian's libcmark-gfm, which builds a tree
// (core CommonMark only, so ours runs with every option off beside it). Every side only parses.
//
// Each *Ratio benchmark times both sides alternately in one run and prints MB/s and `ratio`,
// the reference's time over ours (1 or more: at least as fast). BM_PeakHeap counts the heap of
// one parse, ours and md4c's, over the input size (ours also for a first parse on a fresh
// thread, which has no buffers kept from earlier parses). BM_InstructionsPerByte runs this program
// under `valgrind --tool=callgrind` once per parser on the spec input and prints instructions
// per input byte and their ratio (md4c's over ours: 1 or more means no more instructions).
// BM_HostileDoubling parses each hostile input at n and 2n bytes and prints the time ratio
// (about 2 when linear; 3 or more is a fault) and the peak heap per input byte.
#include "platform/markdown/markdown.hpp"
#include "platform/markdown/testing/peers.hpp"
#include "testing/bench_inputs.hpp"
#include "testing/counting_heap.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using morv::markdown::testing::PeerFlags;
using morv::testing::BenchInput;
using morv::testing::CountingHeap;

std::size_t parse_ours(std::string_view text, const morv::markdown::Options& options) {
    morv::markdown::Parsed parsed = morv::markdown::parse(text, options);
    benchmark::DoNotOptimize(parsed.events.data());
    return parsed.events.size();
}

const std::string* input_or_skip(benchmark::State& state, BenchInput input) {
    const std::string& text = morv::testing::bench_input(input);
    if (text.empty()) {
        state.SkipWithError("the input's package is not installed");
        return nullptr;
    }
    state.SetLabel(morv::testing::bench_input_name(input));
    return &text;
}

// Times `ours` and `theirs` alternately over `text`.
void time_against(benchmark::State& state, const std::string& text, const std::function<void()>& ours,
                  const std::function<void()>& theirs, const char* name) {
    double our_seconds = 0, their_seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        ours();
        auto t1 = std::chrono::steady_clock::now();
        theirs();
        auto t2 = std::chrono::steady_clock::now();
        our_seconds += std::chrono::duration<double>(t1 - t0).count();
        their_seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    double mb = double(text.size()) * double(state.iterations()) / 1e6;
    state.counters["morv_MB/s"] = mb / our_seconds;
    state.counters[std::string(name) + "_MB/s"] = mb / their_seconds;
    state.counters["ratio"] = their_seconds / our_seconds;
    state.counters["input_MB"] = double(text.size()) / 1e6;
}

// Args: input, flags.
void BM_Md4cRatio(benchmark::State& state) {
    if (!morv::markdown::testing::have_md4c()) {
        state.SkipWithError("libmd4c-dev is not installed");
        return;
    }
    const std::string* text = input_or_skip(state, BenchInput(state.range(0)));
    if (!text)
        return;
    auto flags = PeerFlags(state.range(1));
    morv::markdown::Options options = morv::markdown::testing::options_for(flags);
    time_against(
        state, *text, [&] { parse_ours(*text, options); },
        [&] { benchmark::DoNotOptimize(morv::markdown::testing::parse_with_md4c(*text, flags)); }, "md4c");
}
BENCHMARK(BM_Md4cRatio)
    ->ArgsProduct({{int(BenchInput::Spec), int(BenchInput::DebianDocs)},
                   {int(PeerFlags::Off), int(PeerFlags::Gfm), int(PeerFlags::All)}})
    ->ArgNames({"input", "flags"})
    ->Unit(benchmark::kMillisecond);

void BM_CmarkGfmRatio(benchmark::State& state) {
    if (!morv::markdown::testing::have_cmark_gfm()) {
        state.SkipWithError("libcmark-gfm-dev is not installed");
        return;
    }
    const std::string* text = input_or_skip(state, BenchInput(state.range(0)));
    if (!text)
        return;
    morv::markdown::Options options;
    time_against(
        state, *text, [&] { parse_ours(*text, options); },
        [&] { benchmark::DoNotOptimize(morv::markdown::testing::parse_with_cmark_gfm(*text)); }, "cmark_gfm");
}
BENCHMARK(BM_CmarkGfmRatio)
    ->Arg(int(BenchInput::Spec))
    ->Arg(int(BenchInput::DebianDocs))
    ->ArgNames({"input"})
    ->Unit(benchmark::kMillisecond);

// Peak heap of one parse over the input size, every option on (md4c with every flag), and the
// allocations of ours.
void BM_PeakHeap(benchmark::State& state) {
    const std::string* text = input_or_skip(state, BenchInput(state.range(0)));
    if (!text)
        return;
    morv::markdown::Options options = morv::markdown::Options::all();
    CountingHeap::Counts ours, theirs;
    for (auto _ : state) {
        CountingHeap::begin();
        parse_ours(*text, options);
        ours = CountingHeap::end();
        CountingHeap::begin();
        benchmark::DoNotOptimize(morv::markdown::testing::parse_with_md4c(*text, PeerFlags::All));
        theirs = CountingHeap::end();
    }
    // A parse keeps its block tree's buffers for the thread's next parse, so the loop above
    // counts them only once; a first parse on a fresh thread counts everything.
    CountingHeap::Counts first;
    std::thread([&] {
        CountingHeap::begin();
        parse_ours(*text, options);
        first = CountingHeap::end();
    }).join();
    double size = double(text->size());
    state.counters["morv_peak_per_input_byte"] = double(ours.peak_bytes) / size;
    state.counters["morv_first_parse_peak_per_input_byte"] = double(first.peak_bytes) / size;
    state.counters["morv_allocations"] = double(ours.allocations);
    if (morv::markdown::testing::have_md4c())
        state.counters["md4c_peak_per_input_byte"] = double(theirs.peak_bytes) / size;
}
BENCHMARK(BM_PeakHeap)
    ->Arg(int(BenchInput::Spec))
    ->Arg(int(BenchInput::DebianDocs))
    ->ArgNames({"input"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// ---- instructions per byte, under callgrind ----

// The parsers one `--parse-once NAME` run can measure.
struct Measured {
    const char* name;
    std::function<void(std::string_view)> parse;
};

const std::vector<Measured>& measured() {
    static const std::vector<Measured> all = [] {
        std::vector<Measured> out;
        for (PeerFlags flags : {PeerFlags::Off, PeerFlags::Gfm, PeerFlags::All}) {
            morv::markdown::Options options = morv::markdown::testing::options_for(flags);
            out.push_back({flags == PeerFlags::Off ? "morv_off" : flags == PeerFlags::Gfm ? "morv_gfm" : "morv_all",
                           [options](std::string_view t) { parse_ours(t, options); }});
            out.push_back({flags == PeerFlags::Off ? "md4c_off" : flags == PeerFlags::Gfm ? "md4c_gfm" : "md4c_all",
                           [flags](std::string_view t) {
                               benchmark::DoNotOptimize(morv::markdown::testing::parse_with_md4c(t, flags));
                           }});
        }
        out.push_back({"cmark_gfm", [](std::string_view t) {
                           benchmark::DoNotOptimize(morv::markdown::testing::parse_with_cmark_gfm(t));
                       }});
        return out;
    }();
    return all;
}

// The one function whose instructions callgrind collects (--toggle-collect).
[[gnu::noinline]] void morv_measured_parse(const Measured& m, std::string_view text) { m.parse(text); }

// `input` names the text: the spec (the default, what BM_InstructionsPerByte counts) or "docs",
// for profiling by hand.
int parse_once(std::string_view name, std::string_view input = "spec") {
    const std::string& text = morv::testing::bench_input(input == "docs" ? BenchInput::DebianDocs : BenchInput::Spec);
    for (const Measured& m : measured())
        if (name == m.name) {
            morv_measured_parse(m, text);
            return 0;
        }
    return 2;
}

// The instructions callgrind counted in one run of this program, or -1.
double callgrind_instructions(const char* name) {
    std::string out = (std::filesystem::temp_directory_path() / ("morv-callgrind-" + std::to_string(::getpid()))).string();
    std::string command = "valgrind --tool=callgrind --callgrind-out-file=" + out +
                          " '--toggle-collect=*morv_measured_parse*' /proc/" + std::to_string(::getpid()) +
                          "/exe --parse-once " + name + " >/dev/null 2>&1";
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

void BM_InstructionsPerByte(benchmark::State& state) {
    const std::string& text = morv::testing::bench_input(BenchInput::Spec);
    if (std::system("valgrind --version >/dev/null 2>&1") != 0) {
        state.SkipWithError("valgrind is not installed");
        return;
    }
    std::map<std::string, double> per_byte;
    for (auto _ : state) {
        for (const Measured& m : measured()) {
            bool peer = std::string_view(m.name).starts_with("md4c") ? morv::markdown::testing::have_md4c()
                        : std::string_view(m.name).starts_with("cmark") ? morv::markdown::testing::have_cmark_gfm()
                                                                        : true;
            if (!peer)
                continue;
            double instructions = callgrind_instructions(m.name);
            if (instructions < 0) {
                state.SkipWithError("valgrind failed");
                return;
            }
            per_byte[m.name] = instructions / double(text.size());
        }
    }
    for (const auto& [name, value] : per_byte)
        state.counters[name] = value;
    for (const char* flags : {"off", "gfm", "all"})
        if (per_byte.contains(std::string("md4c_") + flags))
            state.counters[std::string("ratio_") + flags] =
                per_byte[std::string("md4c_") + flags] / per_byte[std::string("morv_") + flags];
    if (per_byte.contains("cmark_gfm"))
        state.counters["ratio_cmark_gfm"] = per_byte["cmark_gfm"] / per_byte["morv_off"];
}
BENCHMARK(BM_InstructionsPerByte)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- hostile inputs ----

std::string repeated(std::string_view piece, std::size_t times, std::string_view tail = "") {
    std::string out;
    out.reserve(piece.size() * times + tail.size());
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    out += tail;
    return out;
}

struct Hostile {
    const char* name;
    std::function<std::string(std::size_t n)> build;
    std::size_t n;  // the repeat count (or size) of the smaller input
};

// The hostile inputs of the parser's tests, each built at a repeat count.
const Hostile HOSTILE[] = {
    {"quote_markers", [](std::size_t n) { return repeated(">", n, " x"); }, 100000},
    {"list_markers", [](std::size_t n) { return repeated("- ", n, "x"); }, 100000},
    {"ordered_markers", [](std::size_t n) { return repeated("1. ", n, "x"); }, 30000},
    // Each line is indented deeper than the last, so the count here is bytes: doubling the
    // lines would quadruple the input.
    {"nested_lists",
     [](std::size_t bytes) {
         std::string out;
         for (std::size_t i = 0; out.size() < bytes; ++i)
             out += std::string(i * 2, ' ') + "- a\n";
         return out;
     },
     4000000},
    {"open_brackets", [](std::size_t n) { return repeated("[", n, "a"); }, 50000},
    {"open_links", [](std::size_t n) { return repeated("[a](", n); }, 20000},
    {"emphasis_openers", [](std::size_t n) { return repeated("*a", n); }, 50000},
    {"mixed_emphasis", [](std::size_t n) { return repeated("*a **a ", n) + repeated("a** a*", n); }, 20000},
    {"underscores", [](std::size_t n) { return repeated("_a ", n) + repeated("a_ ", n); }, 50000},
    {"backtick_run", [](std::size_t n) { return repeated("`", n, "a") + repeated("``", n / 10); }, 20000},
    {"backtick_pairs", [](std::size_t n) { return repeated("a` ``", n); }, 20000},
    {"angle_brackets", [](std::size_t n) { return repeated("<", n, "a"); }, 50000},
    {"comment_openers", [](std::size_t n) { return repeated("<!-- ", n); }, 20000},
    {"attribute_openers", [](std::size_t n) { return repeated("<a b='", n); }, 20000},
    {"table_rows", [](std::size_t n) { return repeated("| a |\n", 2) + "|-|-|\n" + repeated("| x | y | z |\n", n); }, 60000},
    {"pipe_row", [](std::size_t n) { return repeated("|", n) + "\n" + repeated("|-", n / 200) + "\n"; }, 200000},
    {"pipe_rows_1mb", [](std::size_t n) { return "|a|b|\n|-|-|\n" + repeated("|x|y|\n", n); }, 1000000 / 6},
    {"nested_links", [](std::size_t n) { return repeated("[a", n) + repeated("](b)", n); }, 30000},
    {"nested_images", [](std::size_t n) { return repeated("![", n) + repeated("](b)", n); }, 30000},
    {"math_openers", [](std::size_t n) { return repeated("$a", n); }, 50000},
    {"display_math_openers", [](std::size_t n) { return repeated("$$ ", n); }, 30000},
    {"strike_openers", [](std::size_t n) { return repeated("~~a ", n); }, 30000},
    {"footnote_calls", [](std::size_t n) { return repeated("[^a]", n) + "\n\n[^a]: x"; }, 30000},
    {"link_definitions", [](std::size_t n) { return repeated("[x]: /u\n", n); }, 30000},
    {"entities", [](std::size_t n) { return repeated("&amp", n); }, 50000},
    {"backslashes", [](std::size_t n) { return repeated("\\", n); }, 100000},
    {"hard_breaks", [](std::size_t n) { return repeated("a  \n", n); }, 50000},
    {"indented_code", [](std::size_t n) { return repeated("    a\n\n", n); }, 30000},
    {"containers_with_notes", [](std::size_t n) { return repeated("> - [^a]: ", n, "x"); }, 2000},
};

void BM_HostileDoubling(benchmark::State& state) {
    const Hostile& h = HOSTILE[state.range(0)];
    state.SetLabel(h.name);
    const std::string small = h.build(h.n);
    const std::string large = h.build(2 * h.n);
    morv::markdown::Options options = morv::markdown::Options::all();
    double small_time = 0, large_time = 0;
    CountingHeap::Counts heap;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        parse_ours(small, options);
        auto t1 = std::chrono::steady_clock::now();
        CountingHeap::begin();
        parse_ours(large, options);
        heap = CountingHeap::end();
        auto t2 = std::chrono::steady_clock::now();
        small_time += std::chrono::duration<double>(t1 - t0).count();
        large_time += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["time_ratio_2n_over_n"] = large_time / small_time;
    state.counters["peak_per_input_byte"] = double(heap.peak_bytes) / double(large.size());
}
BENCHMARK(BM_HostileDoubling)->DenseRange(0, std::size(HOSTILE) - 1)->ArgNames({"input"})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::string_view(argv[1]) == "--parse-once")
        return parse_once(argv[2], argc == 4 ? argv[3] : "spec");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
