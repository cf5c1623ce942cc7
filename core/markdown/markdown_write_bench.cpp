// Saving a document of about 1.5 MB: unchanged (the byte-for-byte path) and after one edited
// paragraph (one attempt: the whole output read back, the edited block read alone), next to
// copying the same file. Each save reports `per_copy`, its time over that of a flushed copy, so
// the writer's cost shows as a ratio; the edited save also over the bare parse of its output.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/markdown/read.hpp"
#include "core/markdown/testing/bench_documents.hpp"
#include "core/markdown/write.hpp"

namespace morv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "morv-write-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    fs::path operator/(const char* name) const { return path_ / name; }

private:
    fs::path path_;
};

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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
            "> A quoted paragraph that spans\n> two lines.\n\n"
            "| name | value |\n|:-----|------:|\n| alpha | 1 |\n| beta | 2 |\n\n"
            "```cpp\nint main() { return 0; }\n```\n\n"
            "Plain sentences without any markup at all, which is most text.\n\n"
            "[^1]: The note text.\n\n";
        return morv::testing::fixtures_then_repeated(section, 1'500'000);
    }();
    return text;
}

// The document with one paragraph in the middle edited: a word appended, its source gone.
Document edited_document() {
    Document document = parse_markdown(document_text());
    for (std::size_t b = document.blocks().size() / 2; b < document.blocks().size(); ++b) {
        const Block& block = document.blocks()[b];
        if (auto* p = block.kind.as<BlockKind::Paragraph>()) {
            RichText text = p->text;
            text.runs.push_back(InlineRun{" edited", {}, std::nullopt, std::nullopt});
            document.edit_block(block.id, [&](Block& edited) {
                edited.kind = BlockKind::Paragraph{RichText::from_runs(std::move(text.runs))};
                edited.source.reset();
            });
            break;
        }
    }
    return document;
}

// A copy of the file, flushed to the disk as a save is.
void copy_synced(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
    ::fsync(fd);
    ::close(fd);
}

// Seconds per flushed copy of the document file, measured once.
double copy_seconds() {
    static const double seconds = [] {
        TempFolder dir;
        write_bytes(dir / "doc.md", document_text());
        copy_synced(dir / "doc.md", dir / "copy.md");
        constexpr int RUNS = 20;
        Clock::time_point start = Clock::now();
        for (int i = 0; i < RUNS; ++i)
            copy_synced(dir / "doc.md", dir / "copy.md");
        return std::chrono::duration<double>(Clock::now() - start).count() / RUNS;
    }();
    return seconds;
}

// Runs `body` per iteration and reports its mean time over a flushed copy's.
template <class Body>
void run_against_copy(benchmark::State& state, Body body) {
    double copy = copy_seconds();
    Clock::duration total{};
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        body();
        total += Clock::now() - start;
    }
    if (state.iterations() == 0)
        return;
    double mean = std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
    state.counters["per_copy"] = mean / copy;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document_text().size()));
}

void BM_CopyFile(benchmark::State& state) {
    TempFolder dir;
    write_bytes(dir / "doc.md", document_text());
    run_against_copy(state, [&] { copy_synced(dir / "doc.md", dir / "copy.md"); });
}
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SerializeUnchanged(benchmark::State& state) {
    Document document = parse_markdown(document_text());
    run_against_copy(state, [&] { benchmark::DoNotOptimize(serialize_markdown(document)); });
}
BENCHMARK(BM_SerializeUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveUnchanged(benchmark::State& state) {
    TempFolder dir;
    write_bytes(dir / "doc.md", document_text());
    Document document = parse_markdown(document_text());
    run_against_copy(state, [&] {
        if (auto r = save_file_atomic(dir / "doc.md", document); !r)
            state.SkipWithError(r.error().text.c_str());
    });
}
BENCHMARK(BM_SaveUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// The edit must cost one proven attempt, not a fall back to the canonical form.
bool keeps_the_rest(const Document& edited) {
    return serialize_markdown(edited).size() == document_text().size() + std::string_view(" edited").size();
}

void BM_SerializeAfterOneEdit(benchmark::State& state) {
    Document document = edited_document();
    if (!keeps_the_rest(document))
        state.SkipWithError("the edited document was not written with its kept sources");
    run_against_copy(state, [&] { benchmark::DoNotOptimize(serialize_markdown(document)); });
}
BENCHMARK(BM_SerializeAfterOneEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The edited save against the bare event parse of what it writes, timed alternately: the
// read-back of the output is the larger part of the save, so the save should cost at most 2.5
// such parses (`per_bare_parse`).
void BM_EditedSaveRatio(benchmark::State& state) {
    Document document = edited_document();
    if (!keeps_the_rest(document))
        state.SkipWithError("the edited document was not written with its kept sources");
    const std::string output = serialize_markdown(document);
    const markdown::Options options = markdown::Options::all();
    double save = 0, parse = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(serialize_markdown(document));
        Clock::time_point t1 = Clock::now();
        markdown::Parsed parsed = markdown::parse(output, options);
        benchmark::DoNotOptimize(parsed.events.data());
        Clock::time_point t2 = Clock::now();
        save += std::chrono::duration<double>(t1 - t0).count();
        parse += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["per_bare_parse"] = save / parse;
    state.counters["save_ms"] = 1000 * save / double(state.iterations());
}
BENCHMARK(BM_EditedSaveRatio)->Unit(benchmark::kMillisecond);

void BM_SaveAfterOneEdit(benchmark::State& state) {
    TempFolder dir;
    write_bytes(dir / "doc.md", document_text());
    Document document = edited_document();
    if (!keeps_the_rest(document))
        state.SkipWithError("the edited document was not written with its kept sources");
    run_against_copy(state, [&] {
        if (auto r = save_file_atomic(dir / "doc.md", document); !r)
            state.SkipWithError(r.error().text.c_str());
    });
}
BENCHMARK(BM_SaveAfterOneEdit)->Unit(benchmark::kMillisecond)->UseRealTime();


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

// A paragraph of n bare web addresses, written out in full (every character goes through the
// escaping pass).
void BM_WriteManyUrlsDoubling(benchmark::State& state) {
    auto build = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += "http://a.example/x_y ";
        return s + "\n";
    };
    doubling(state, build, [](const std::string& text) {
        Document document = parse_markdown(text);
        std::string out = serialize_markdown_canonical(document);
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(BM_WriteManyUrlsDoubling)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
