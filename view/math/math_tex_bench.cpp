// parse_tex on the four hostile formulas of the math self-test (its budget: all four refused in
// under 25 ms together) and on a realistic formula of about 2,000 characters, each beside the
// same formula parsed by KaTeX, the TeX math parser that Debian packages (libjs-katex, run by
// Node in the same benchmark run); "ratio" is KaTeX's time over ours (above 1: we are faster).
// No C or C++ TeX math parser is packaged in Debian, so the peer runs as JavaScript; its time is
// taken inside Node, without the process start. On the hostile formulas KaTeX parses what we
// refuse, so there the ratio says what the limits save.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "view/math/ast.hpp"

namespace morv {
namespace {

std::string repeat(std::string_view unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += unit;
    return out;
}

// A display derivation of the kind a long math block holds.
const char* const REALISTIC = R"tex(\begin{aligned}
\mathcal{L}(\theta) &= -\frac{1}{N}\sum_{i=1}^{N}\left[ y_i \log \hat{y}_i + (1-y_i)\log\left(1-\hat{y}_i\right) \right] + \frac{\lambda}{2}\left\|\theta\right\|_2^2 \\
\hat{y}_i &= \sigma\left( \mathbf{w}^\top \mathbf{x}_i + b \right), \quad \sigma(z) = \frac{1}{1+e^{-z}} \\
\nabla_{\mathbf{w}} \mathcal{L} &= \frac{1}{N}\sum_{i=1}^{N} \left(\hat{y}_i - y_i\right)\mathbf{x}_i + \lambda \mathbf{w} \\
\Sigma &= \begin{pmatrix} \sigma_{11} & \sigma_{12} & \cdots & \sigma_{1n} \\ \sigma_{21} & \sigma_{22} & \cdots & \sigma_{2n} \\ \vdots & \vdots & \ddots & \vdots \\ \sigma_{n1} & \sigma_{n2} & \cdots & \sigma_{nn} \end{pmatrix} \\
p(\mathbf{x}) &= \frac{1}{\sqrt{(2\pi)^n \det \Sigma}} \exp\left( -\frac{1}{2} (\mathbf{x}-\boldsymbol{\mu})^\top \Sigma^{-1} (\mathbf{x}-\boldsymbol{\mu}) \right) \\
f(x) &= \begin{cases} \displaystyle\int_0^x e^{-t^2}\,dt & x \ge 0 \\ -\displaystyle\int_x^0 e^{-t^2}\,dt & x < 0 \end{cases} \\
\zeta(s) &= \sum_{n=1}^\infty \frac{1}{n^s} = \prod_{p\ \text{prime}} \frac{1}{1-p^{-s}}, \qquad \Re(s) > 1 \\
\oint_{\partial\Omega} \mathbf{F}\cdot d\mathbf{s} &= \iint_{\Omega} \left(\nabla\times\mathbf{F}\right)\cdot\hat{\mathbf{n}}\,dA \\
\binom{n}{k} &= \frac{n!}{k!\,(n-k)!}, \quad \lim_{n\to\infty}\left(1+\frac{x}{n}\right)^n = e^x \\
x_{1,2} &= \frac{-b \pm \sqrt{b^2-4ac}}{2a}, \quad \sqrt[3]{\frac{a}{b}} \approx \overline{z}\,\tilde{w} \\
\mathbb{E}\left[X\right] &= \int_{-\infty}^{\infty} x\,f_X(x)\,dx, \quad \operatorname{Var}(X) = \mathbb{E}\left[X^2\right] - \left(\mathbb{E}[X]\right)^2 \\
\frac{\partial^2 u}{\partial t^2} &= c^2\left( \frac{\partial^2 u}{\partial x^2} + \frac{\partial^2 u}{\partial y^2} \right), \quad u(x, y, 0) = g(x, y) \\
\mathbf{J} &= \begin{bmatrix} \frac{\partial f_1}{\partial x_1} & \cdots & \frac{\partial f_1}{\partial x_n} \\ \vdots & \ddots & \vdots \\ \frac{\partial f_m}{\partial x_1} & \cdots & \frac{\partial f_m}{\partial x_n} \end{bmatrix} \\
\int_{0}^{2\pi} \frac{d\theta}{a + b\cos\theta} &= \frac{2\pi}{\sqrt{a^2-b^2}}, \quad a > |b|
\end{aligned})tex";

struct Sample {
    std::string name;
    std::string source;
};

const std::vector<Sample>& samples() {
    static const std::vector<Sample> s = {
        {"hostile_oversized", repeat("x + ", 5000)},
        {"hostile_braces", repeat("{", 64) + "x" + repeat("}", 64)},
        {"hostile_fractions", repeat("\\frac{1}{", 64) + "x" + repeat("}", 64)},
        {"hostile_long_sum", repeat("a+", 2600) + "a"},
        {"realistic", REALISTIC},
    };
    return s;
}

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

// KaTeX's parse of each sample, timed inside Node: nanoseconds per parse, or none.
const std::vector<double>& katex_times(std::string& problem) {
    static std::string failure;
    static const std::vector<double> times = [] {
        std::vector<double> out;
        if (!std::filesystem::exists(KATEX)) {
            failure = "KaTeX not found (Debian package libjs-katex)";
            return out;
        }
        const std::filesystem::path dir = std::filesystem::temp_directory_path();
        const std::filesystem::path input = dir / ("math-tex-bench-" + std::to_string(getpid()) + ".json");
        const std::filesystem::path script = dir / ("math-tex-bench-" + std::to_string(getpid()) + ".js");
        {
            std::ofstream f(input);
            f << "[";
            for (std::size_t i = 0; i < samples().size(); ++i)
                f << (i ? "," : "") << json_string(samples()[i].source);
            f << "]";
        }
        {
            std::ofstream f(script);
            // a formula KaTeX refuses is timed as a refusal, like ours
            f << "const katex = require(process.argv[2]);\n"
                 "const formulas = JSON.parse(require('fs').readFileSync(process.argv[3], 'utf8'));\n"
                 "const times = formulas.map((f) => {\n"
                 "  const parse = () => { try { katex.__parse(f, {throwOnError: true}); } catch (e) {} };\n"
                 "  for (let i = 0; i < 20; ++i) parse();\n"
                 "  let n = 0; const t0 = process.hrtime.bigint(); let t = t0;\n"
                 "  while (t - t0 < 500000000n) { parse(); ++n; t = process.hrtime.bigint(); }\n"
                 "  return Number(t - t0) / n;\n"
                 "});\n"
                 "console.log(times.join(' '));\n";
        }
        const std::string command = "node '" + script.string() + "' " + KATEX + " '" + input.string() + "'";
        FILE* p = popen(command.c_str(), "r");
        std::string text;
        if (p) {
            char buf[1024];
            while (const std::size_t n = fread(buf, 1, sizeof buf, p))
                text.append(buf, n);
            if (pclose(p) != 0)
                text.clear();
        }
        std::filesystem::remove(input);
        std::filesystem::remove(script);
        std::istringstream in(text);
        double t = 0;
        while (in >> t)
            out.push_back(t);
        if (out.size() != samples().size()) {
            failure = "KaTeX did not run (Node.js and Debian's libjs-katex are needed)";
            out.clear();
        }
        return out;
    }();
    problem = failure;
    return times;
}

void parse_sample(benchmark::State& state, std::size_t index) {
    const Sample& sample = samples()[index];
    bool refused = false;
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const Result<MathNode> r = parse_tex(sample.source);
        spent += std::chrono::steady_clock::now() - t0;
        refused = !r;
        benchmark::DoNotOptimize(r);
    }
    const double ours = std::chrono::duration<double, std::nano>(spent).count() / static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(sample.source.size());
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["morv_us"] = ours / 1000;
    std::string problem;
    const std::vector<double>& katex = katex_times(problem);
    if (katex.empty()) {
        state.SetLabel(problem);
        return;
    }
    state.counters["katex_us"] = katex[index] / 1000;
    state.counters["ratio"] = katex[index] / ours;
}

// The four hostile formulas together, as the self-test times them against its 25 ms budget.
void BM_HostileSuite(benchmark::State& state) {
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < 4; ++i)
            benchmark::DoNotOptimize(parse_tex(samples()[i].source));
        spent += std::chrono::steady_clock::now() - t0;
    }
    const double ms = std::chrono::duration<double, std::milli>(spent).count() / static_cast<double>(state.iterations());
    state.counters["suite_ms"] = ms;
    state.counters["share_of_25ms_budget"] = ms / 25;
}
BENCHMARK(BM_HostileSuite)->Unit(benchmark::kMicrosecond);

const bool registered = [] {
    for (std::size_t i = 0; i < samples().size(); ++i)
        benchmark::RegisterBenchmark(("ParseTex/" + samples()[i].name).c_str(), parse_sample, i)
            ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
}  // namespace morv
