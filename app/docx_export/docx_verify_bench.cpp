// The strict reader and the verifier over a Word package of 10 MB of XML and 20 MB of media,
// next to Debian's `unzip -tq` testing the same file (its process start included, as a caller
// of it pays that too). BM_VerifyRatio times both alternately in one run and prints MB/s and
// `ratio`, unzip's time over ours (goal: at least 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "app/docx_export/testing/docx_testing.hpp"
#include "app/docx_export/verify.hpp"
#include "platform/zip/testing/zip_testing.hpp"

namespace morv::docx {
namespace {

std::string package() {
    testing::Assembly a;
    a.footer = true;
    a.body.clear();
    for (int i = 0; a.body.size() < 10000000; ++i)
        a.body += "<w:p><w:pPr><w:spacing w:after=\"60\"/></w:pPr><w:r><w:t xml:space=\"preserve\">Paragraph " +
                  std::to_string(i * 7919 % 100003) + " &amp; ordinary words that repeat the way prose does.</w:t></w:r></w:p>";
    std::mt19937 random(5);
    for (int m = 0; m < 4; ++m) {
        std::string bytes(5000000, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        a.media.push_back({"media/image" + std::to_string(m + 1) + ".png", std::move(bytes)});
    }
    return testing::assemble(a);
}

void BM_VerifyRatio(benchmark::State& state) {
    const std::string bytes = package();
    zip::testing::ScratchFolder folder;
    const std::string path = (folder / "bench.docx").string();
    zip::testing::write_bytes(path, bytes);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto verified = verify_docx_package(bytes);
        auto t1 = std::chrono::steady_clock::now();
        auto said = zip::testing::run({"/usr/bin/unzip", "-tq", path});
        auto t2 = std::chrono::steady_clock::now();
        if (!verified || said.status != 0) {
            state.SkipWithError(verified ? said.text.c_str() : verified.error().text.c_str());
            return;
        }
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    double mb = double(bytes.size()) * double(state.iterations()) / 1e6;
    state.counters["morv_MB/s"] = mb / ours;
    state.counters["unzip_MB/s"] = mb / theirs;
    state.counters["ratio"] = theirs / ours;
    state.counters["package_MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_VerifyRatio)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace morv::docx
