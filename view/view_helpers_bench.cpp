// Code highlighting must stay linear in the code's length (the complexity fit below should read
// O(N)), and lookups in the block-height index of a long document must stay cheap.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "view/height_index.hpp"
#include "view/syntax.hpp"

namespace morv {
namespace {

struct Sample {
    // Passed to syntax::highlight as the language of the code.
    const char* info;
    const char* code;
};

// Typical code of each lexer, and inputs that would make a careless lexer rescan: long runs of
// openers that never close, blanks before a call, and so on.
const Sample samples[] = {
    {"rust", "#[derive(Debug)]\nfn main() -> Result<(), String> {\n    let v: Vec<u8> = vec![1, 2, 0xff];\n"
             "    println!(\"{} {}\", 'a', v.len()); /* a /* nested */ comment */ // done\n}\n"},
    {"ts", "export async function f(x: number): Promise<string> {\n  const s = `a ${x}`; // c\n"
           "  return String(x * 2.5e3);\n}\n"},
    {"python", "@decorator\ndef f(self, x=1):\n    '''Doc.'''\n    return Foo(x) if x else None  # c\n"},
    {"json", "{\"key\": \"value\", \"n\": -1.5e3, \"list\": [true, false, null], \"o\": {\"k\": 1}}\n"},
    {"toml", "[package]\nname = \"morv\"\nversion = \"0.1.0\" # c\n[[bin]]\npath = 'src/main.rs'\n"},
    {"yaml", "key: value\nlist:\n  - item: yes\n  - n: -5\n# comment\nstr: 'quoted'\n"},
    {"sh", "for f in *.md; do\n  echo \"$f\" ${HOME} $1 | grep -v x # c\ndone\n"},
    {"sql", "SELECT id, count(*) FROM t WHERE x = 'a' -- c\nGROUP BY id /* b */ LIMIT 10;\n"},
    {"html", "<!-- c --><div class=\"a\" data-x=y><p>text</p></div>\n"},
    {"css", "@media screen { .a:hover { color: #fff; width: calc(100% - 2px); } }\n"},
    {"cpp", "#include <vector>\ntemplate <typename T> int f(std::vector<T>& v) { return v.size() + 0x1F; }\n"},
    {"go", "package main\nfunc main() { fmt.Println(`raw`, \"s\", 42) }\n"},
    {"md", "# Heading\n> quote\ntext with `code` and more\n"},
    {"rust", "/*'\"#["},
    {"c", "f                                                            (\"\\"},
    {"python", "'''\"\"\"@"},
    {"html", "<<<'\"a "},
    {"toml", "[[[[[[[[ x = \n"},
    {"css", "{--a: b(#0 "},
};

// Repeats the unit and cuts at exactly size bytes, so the text may end inside a token. The 7-byte
// html opener sample needs 147 copies for 1024 bytes, 1029 in all, and loses the last 5. The unit
// must not be empty, or the loop would not end.
std::string repeated(const char* unit, std::size_t size) {
    std::string out;
    while (out.size() < size)
        out += unit;
    out.resize(size);
    return out;
}

void highlight_bench(benchmark::State& state, const Sample& sample) {
    // Built before the timed loop, so only the highlighter is measured.
    const std::string code = repeated(sample.code, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(syntax::highlight(sample.info, code));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    // N is the length of the code in bytes, the quantity that the linear fit is made against.
    state.SetComplexityN(state.range(0));
}

// One family per sample, so that each fit is that of one lexer on one kind of input.
const bool highlight_registered = [] {
    for (std::size_t s = 0; s < std::size(samples); ++s) {
        // Several languages occur twice in the list, so the index keeps the names apart.
        const std::string name = "Highlight/" + std::to_string(s) + "_" + samples[s].info;
        // Runs at 1024, 4096, 16384 and 65536 bytes, four points for the fit.
        benchmark::RegisterBenchmark(name.c_str(), highlight_bench, samples[s])
            ->RangeMultiplier(4)
            ->Range(1 << 10, 1 << 16)
            ->Complexity(benchmark::oN);
    }
    // The value itself means nothing; initialising the constant is what runs the registration
    // before main.
    return true;
}();

constexpr std::size_t blocks = 100000;

// The fixed seed gives the same document on every run. Ids run from 1 to blocks and heights from
// 18 to 417, so no block is empty.
HeightIndex long_document() {
    std::mt19937_64 rng(1);
    std::vector<std::pair<HeightIndex::Id, float>> heights;
    heights.reserve(blocks);
    for (std::size_t i = 0; i < blocks; ++i)
        heights.push_back({i + 1, 18.0f + static_cast<float>(rng() % 400)});
    return HeightIndex::from_heights(heights);
}

void BM_HeightIndexBlockAt(benchmark::State& state) {
    const HeightIndex index = long_document();
    std::mt19937_64 rng(2);
    // Drawn in advance to keep the random generator out of the timing. The size is a power of two,
    // so masking with 4095 wraps the running index around.
    std::vector<double> offsets(4096);
    for (double& y : offsets)
        y = std::uniform_real_distribution<double>(0, index.total_height())(rng);
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(index.block_at(offsets[i++ & 4095]));
}
BENCHMARK(BM_HeightIndexBlockAt);

void BM_HeightIndexTopOf(benchmark::State& state) {
    const HeightIndex index = long_document();
    std::mt19937_64 rng(3);
    std::size_t i = 0;
    // Ids from 1 to blocks are all in the index, so each lookup finds its block.
    std::vector<HeightIndex::Id> ids(4096);
    for (auto& id : ids)
        id = 1 + rng() % blocks;
    for (auto _ : state)
        benchmark::DoNotOptimize(index.top_of(ids[i++ & 4095]));
}
BENCHMARK(BM_HeightIndexTopOf);

void BM_HeightIndexInsertRemove(benchmark::State& state) {
    HeightIndex index = long_document();
    std::mt19937_64 rng(4);
    // The first id not in the document. It goes up on each pass, and since the pair of calls
    // leaves the index at its old size, the cost does not drift as iterations add up. Drawing the
    // position is part of the measured time.
    HeightIndex::Id id = blocks + 1;
    for (auto _ : state) {
        index.insert(rng() % blocks, id, 20);
        index.remove(id);
        ++id;
    }
}
BENCHMARK(BM_HeightIndexInsertRemove);

void BM_HeightIndexFromHeights(benchmark::State& state) {
    std::vector<std::pair<HeightIndex::Id, float>> heights;
    for (std::size_t i = 0; i < blocks; ++i)
        heights.push_back({i + 1, 20});
    // The index is also destroyed in each pass, so the time covers building and freeing it.
    for (auto _ : state)
        benchmark::DoNotOptimize(HeightIndex::from_heights(heights));
}
BENCHMARK(BM_HeightIndexFromHeights)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
