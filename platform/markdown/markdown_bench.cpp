// Parse speed against two references on the same 2 MB input (the CommonMark spec repeated, with
// the repository's README between copies): md4c, an event parser like ours, with flags that
// match ours (everything off; tables, strikethrough and task lists; those plus math), and
// Debian's libcmark-gfm, which builds a tree (its extensions library is not shipped, so it
// parses core CommonMark while ours runs with every extension on). Every side only parses.
// Each *Ratio benchmark times both sides alternately in one run and prints MB/s and the ratio
// (reference time over ours: >= 1 means at least as fast). Peak heap is counted by replacing
// the global allocator for our side (md4c allocates with malloc and is not counted).
#include "platform/markdown/markdown.hpp"
#include "testing/commonmark_examples.hpp"

#include <benchmark/benchmark.h>

#ifndef MORV_NO_CMARK_GFM
#include <cmark-gfm.h>
#endif
#ifndef MORV_NO_MD4C
#include <md4c.h>
#endif

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Counting only while a peak-heap benchmark runs, so that timings pay nothing for it.
std::atomic<bool> counting{false};
std::atomic<std::int64_t> live_bytes{0}, peak_bytes{0};
std::atomic<std::size_t> allocations{0};

void* counted_alloc(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    if (!counting.load(std::memory_order_relaxed))
        return p;
    auto size_now = std::int64_t(malloc_usable_size(p));
    std::int64_t now = live_bytes.fetch_add(size_now) + size_now;
    std::int64_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    allocations.fetch_add(1);
    return p;
}

void counted_free(void* p) {
    if (!p)
        return;
    if (counting.load(std::memory_order_relaxed))
        live_bytes.fetch_sub(std::int64_t(malloc_usable_size(p)));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace {

const std::string& input() {
    static const std::string text = [] {
        std::string spec = morv::testing::read_file_bytes(morv::testing::COMMONMARK_SPEC_PATH);
        std::string readme = morv::testing::read_file_bytes(std::string(MORV_TESTDATA) + "/../README.md");
        std::string out;
        while (!spec.empty() && out.size() < 2000 * 1024)
            out += spec + "\n" + readme + "\n";
        return out;
    }();
    return text;
}

// The three flag sets, ours and md4c's alike.
enum class Flags { Off, Gfm, All };

morv::markdown::Options our_options(Flags flags) {
    morv::markdown::Options options;
    if (flags == Flags::Gfm) {
        options.tables = options.strikethrough = options.tasklists = true;
    } else if (flags == Flags::All) {
        options = morv::markdown::Options::all();
    }
    return options;
}

void parse_ours(const std::string& text, const morv::markdown::Options& options) {
    auto parsed = morv::markdown::parse(text, options);
    benchmark::DoNotOptimize(parsed.events.data());
}

#ifndef MORV_NO_MD4C
unsigned md4c_flags(Flags flags) {
    switch (flags) {
        case Flags::Off: return 0;
        case Flags::Gfm: return MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
        case Flags::All:
            return MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_LATEXMATHSPANS;
    }
    return 0;
}

// Callbacks that only count, so that md4c's work is not optimised away.
int md4c_block(MD_BLOCKTYPE, void*, void* user) { ++*static_cast<std::size_t*>(user); return 0; }
int md4c_span(MD_SPANTYPE, void*, void* user) { ++*static_cast<std::size_t*>(user); return 0; }
int md4c_text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE size, void* user) {
    *static_cast<std::size_t*>(user) += size;
    return 0;
}

void parse_md4c(const std::string& text, unsigned flags) {
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = flags;
    parser.enter_block = md4c_block;
    parser.leave_block = md4c_block;
    parser.enter_span = md4c_span;
    parser.leave_span = md4c_span;
    parser.text = md4c_text;
    std::size_t count = 0;
    md_parse(text.data(), MD_SIZE(text.size()), &parser, &count);
    benchmark::DoNotOptimize(count);
}
#endif

#ifndef MORV_NO_CMARK_GFM
void parse_cmark_gfm(const std::string& text) {
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* doc = cmark_parser_finish(parser);
    benchmark::DoNotOptimize(doc);
    cmark_node_free(doc);
    cmark_parser_free(parser);
}
#endif

void BM_MorvParse(benchmark::State& state) {
    const auto& text = input();
    auto options = our_options(Flags(state.range(0)));
    for (auto _ : state)
        parse_ours(text, options);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_MorvParse)->Arg(int(Flags::Off))->Arg(int(Flags::Gfm))->Arg(int(Flags::All))
    ->Unit(benchmark::kMillisecond);

// Peak heap of one parse with every option on, over the input size, and allocations per parse.
void BM_MorvParsePeakHeap(benchmark::State& state) {
    const auto& text = input();
    auto options = our_options(Flags::All);
    std::int64_t peak = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        std::int64_t base = live_bytes.load();
        std::size_t allocs = allocations.load();
        peak_bytes.store(base);
        counting = true;
        parse_ours(text, options);
        counting = false;
        peak = std::max(peak, peak_bytes.load() - base);
        count = allocations.load() - allocs;
    }
    state.counters["peak_heap_per_input_byte"] = double(peak) / double(text.size());
    state.counters["allocations"] = double(count);
}
BENCHMARK(BM_MorvParsePeakHeap)->Unit(benchmark::kMillisecond)->Iterations(3);

template <typename Reference>
void time_against(benchmark::State& state, const morv::markdown::Options& options, Reference reference,
                  const char* name) {
    const auto& text = input();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        parse_ours(text, options);
        auto t1 = std::chrono::steady_clock::now();
        reference(text);
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    double mb = double(text.size()) * double(state.iterations()) / 1e6;
    state.counters["morv_MB/s"] = mb / ours;
    state.counters[std::string(name) + "_MB/s"] = mb / theirs;
    state.counters["ratio"] = theirs / ours;
    state.counters["input_MB"] = double(text.size()) / 1e6;
}

#ifndef MORV_NO_MD4C
// Arg: 0 everything off, 1 tables + strikethrough + task lists, 2 those plus math (ours: all).
void BM_Md4cRatio(benchmark::State& state) {
    auto flags = Flags(state.range(0));
    unsigned theirs = md4c_flags(flags);
    time_against(state, our_options(flags), [theirs](const std::string& t) { parse_md4c(t, theirs); }, "md4c");
}
BENCHMARK(BM_Md4cRatio)->Arg(int(Flags::Off))->Arg(int(Flags::Gfm))->Arg(int(Flags::All))
    ->Unit(benchmark::kMillisecond);
#endif

#ifndef MORV_NO_CMARK_GFM
void BM_CmarkGfmParse(benchmark::State& state) {
    const auto& text = input();
    for (auto _ : state)
        parse_cmark_gfm(text);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_CmarkGfmParse)->Unit(benchmark::kMillisecond);

void BM_CmarkGfmRatio(benchmark::State& state) {
    time_against(state, our_options(Flags::All), parse_cmark_gfm, "cmark_gfm");
}
BENCHMARK(BM_CmarkGfmRatio)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
