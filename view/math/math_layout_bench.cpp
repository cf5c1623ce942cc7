// Formula layout over the TeX corpus in display style, cold (parse and layout of every
// formula), and one formula at 16.5 points as the math popover lays out its preview on every
// keystroke. The peer is KaTeX (Debian's libjs-katex, run by Node in the same benchmark run),
// whose renderToString also parses and lays formulas out, into HTML boxes; "ratio" is KaTeX's
// time over ours (above 1: we are faster). Its time is taken inside Node, without the process
// start.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "view/math/layout.hpp"
#include "view/math/testing/tex_corpus.hpp"

namespace morv {
namespace {

constexpr const char* POPOVER_FORMULA = R"tex(x = \frac{-b \pm \sqrt{b^2 - 4ac}}{2a})tex";

std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

constexpr const char* KATEX = "/usr/share/javascript/katex/katex.min.js";

// KaTeX's nanoseconds for the whole corpus in display style and for the popover formula.
struct PeerTimes {
    double corpus = 0;
    double popover = 0;
    std::string problem;
};

const PeerTimes& katex_times() {
    static const PeerTimes times = [] {
        PeerTimes t;
        if (!std::filesystem::exists(KATEX)) {
            t.problem = "KaTeX not found (Debian package libjs-katex)";
            return t;
        }
        const std::filesystem::path dir = std::filesystem::temp_directory_path();
        const std::string stem = "math-layout-bench-" + std::to_string(getpid());
        const std::filesystem::path input = dir / (stem + ".json");
        const std::filesystem::path script = dir / (stem + ".js");
        {
            std::ofstream f(input);
            f << "{\"popover\":" << json_string(POPOVER_FORMULA) << ",\"corpus\":[";
            bool first = true;
            for (const char* tex : testing::TEX_CORPUS) {
                f << (first ? "" : ",") << json_string(tex);
                first = false;
            }
            f << "]}";
        }
        {
            std::ofstream f(script);
            f << "const katex = require(process.argv[2]);\n"
                 "const input = JSON.parse(require('fs').readFileSync(process.argv[3], 'utf8'));\n"
                 "const render = (tex, display) => katex.renderToString(tex, {displayMode: display, throwOnError: false});\n"
                 "const time = (work) => {\n"
                 "  for (let i = 0; i < 5; ++i) work();\n"
                 "  let n = 0; const t0 = process.hrtime.bigint(); let t = t0;\n"
                 "  while (t - t0 < 1000000000n) { work(); ++n; t = process.hrtime.bigint(); }\n"
                 "  return Number(t - t0) / n;\n"
                 "};\n"
                 "const corpus = time(() => { for (const f of input.corpus) render(f, true); });\n"
                 "const popover = time(() => render(input.popover, true));\n"
                 "console.log(corpus + ' ' + popover);\n";
        }
        const std::string command = "node '" + script.string() + "' " + KATEX + " '" + input.string() + "'";
        std::string text;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[256];
            while (const std::size_t n = fread(buf, 1, sizeof buf, p))
                text.append(buf, n);
            if (pclose(p) != 0)
                text.clear();
        }
        std::filesystem::remove(input);
        std::filesystem::remove(script);
        std::istringstream in(text);
        if (!(in >> t.corpus >> t.popover))
            t.problem = "KaTeX did not run (Node.js and Debian's libjs-katex are needed)";
        return t;
    }();
    return times;
}

void report(benchmark::State& state, std::chrono::steady_clock::duration spent, double peer) {
    const double ours = std::chrono::duration<double, std::nano>(spent).count() / static_cast<double>(state.iterations());
    state.counters["morv_us"] = ours / 1000;
    const PeerTimes& katex = katex_times();
    if (!katex.problem.empty()) {
        state.SetLabel(katex.problem);
        return;
    }
    state.counters["katex_us"] = peer / 1000;
    state.counters["ratio"] = peer / ours;
}

// Every corpus formula, parsed and laid out.
void BM_CorpusCold(benchmark::State& state) {
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const char* tex : testing::TEX_CORPUS)
            benchmark::DoNotOptimize(layout_formula(tex, 16, true));
        spent += std::chrono::steady_clock::now() - t0;
    }
    state.counters["formulas"] = double(std::size(testing::TEX_CORPUS));
    report(state, spent, katex_times().corpus);
}
BENCHMARK(BM_CorpusCold)->Unit(benchmark::kMicrosecond);

// The popover's preview of a display formula, laid out again on every keystroke.
void BM_PopoverFormula(benchmark::State& state) {
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(layout_formula(POPOVER_FORMULA, 16.5f, true));
        spent += std::chrono::steady_clock::now() - t0;
    }
    report(state, spent, katex_times().popover);
}
BENCHMARK(BM_PopoverFormula)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morv
