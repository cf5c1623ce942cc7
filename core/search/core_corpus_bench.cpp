// The core on real documents (platform/markdown/testing/real_documents.hpp: the Markdown files of
// the installed test packages and the npm packages' READMEs, concatenated), each operation timed
// alternately with its peer in one run, md4c (an event parser like ours, every flag) and cmark-gfm
// (building and freeing its tree) beside it:
//
// - BM_CorpusParse: the event parser (options matched to md4c's flags); `md4c_ratio` is md4c's
//   time over ours (goal: 1 or more), `cmark_gfm_ratio` likewise.
// - BM_CorpusRead: parse_markdown over the bare parse of the same text (`per_bare_parse`, goal
//   2.5 or less, and the median of the iterations' ratios).
// - BM_CorpusEditedSave: serialize_markdown of the document with one paragraph in the middle
//   edited, over the bare parse of what it writes (goal 2.5 or less).
// - BM_CorpusSearch: search for "e" over std::string_view::find counting 'e' in the fields' texts
//   joined (goal 3 or less), case-insensitive and case-sensitive; `first_search_ms` is the first
//   search of a freshly read document, which joins the texts it keeps.
//
// The last benchmark prints every ratio with its goal and verdict, so one run shows them together.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "core/model/document.hpp"
#include "core/search/search.hpp"
#include "platform/markdown/testing/peers.hpp"
#include "platform/markdown/testing/real_documents.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;
using markdown::testing::PeerFlags;

const std::string* corpus_or_skip(benchmark::State& state) {
    const auto& corpus = markdown::testing::real_documents();
    if (corpus.text.size() < 2'000'000) {
        state.SkipWithError("fewer than 2 MB of installed Markdown (run scripts/install-deps)");
        return nullptr;
    }
    state.counters["input_MB"] = double(corpus.text.size()) / 1e6;
    state.counters["files"] = double(corpus.files);
    return &corpus.text;
}

// glibc merges freed small chunks at the next large request; each side pays for its own.
void settle_heap() {
    static void* (*volatile allocate)(std::size_t) = std::malloc;
    std::free(allocate(4096));
}

double seconds_of(const auto& f) {
    const auto t0 = Clock::now();
    f();
    settle_heap();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::ranges::sort(v);
    return v[v.size() / 2];
}

// The ratios of the run, printed together by BM_CorpusSummary.
struct Goal {
    double value = 0;
    double goal = 0;
    bool at_least = false;  // the value must reach the goal (a speed ratio), else stay below it
};
std::map<std::string, Goal>& goals() {
    static std::map<std::string, Goal> g;
    return g;
}

void BM_CorpusParse(benchmark::State& state) {
    const std::string* text = corpus_or_skip(state);
    if (!text)
        return;
    const auto flags = PeerFlags(state.range(0));
    const markdown::Options options = markdown::testing::options_for(flags);
    const bool md4c = markdown::testing::have_md4c();
    const bool cmark = markdown::testing::have_cmark_gfm() && flags == PeerFlags::Off;
    double ours = 0, theirs = 0, cmark_time = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double o = seconds_of([&] {
            markdown::Parsed parsed = markdown::parse(*text, options);
            benchmark::DoNotOptimize(parsed.events.data());
        });
        ours += o;
        if (md4c) {
            const double t = seconds_of(
                [&] { benchmark::DoNotOptimize(markdown::testing::parse_with_md4c(*text, flags)); });
            theirs += t;
            ratios.push_back(t / o);
        }
        if (cmark)
            cmark_time += seconds_of([&] { benchmark::DoNotOptimize(markdown::testing::parse_with_cmark_gfm(*text)); });
    }
    const double mb = double(text->size()) * double(state.iterations()) / 1e6;
    state.counters["morv_MB/s"] = mb / ours;
    if (md4c) {
        state.counters["md4c_MB/s"] = mb / theirs;
        state.counters["md4c_ratio"] = theirs / ours;
        state.counters["md4c_ratio_median"] = median(ratios);
        goals()[std::string("parser_speed_over_md4c_") + markdown::testing::peer_flags_name(flags)] = {
            theirs / ours, 1.0, true};
    }
    if (cmark)
        state.counters["cmark_gfm_ratio"] = cmark_time / ours;
}
BENCHMARK(BM_CorpusParse)
    ->Arg(int(PeerFlags::Off))
    ->Arg(int(PeerFlags::Gfm))
    ->Arg(int(PeerFlags::All))
    ->ArgNames({"flags"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

void BM_CorpusRead(benchmark::State& state) {
    const std::string* text = corpus_or_skip(state);
    if (!text)
        return;
    const markdown::Options options = markdown::Options::all();
    const bool md4c = markdown::testing::have_md4c(), cmark = markdown::testing::have_cmark_gfm();
    double read = 0, read_free = 0, bare = 0, md4c_time = 0, cmark_time = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        std::optional<Document> document;
        const double r = seconds_of([&] {
            document = parse_markdown(*text);
            benchmark::DoNotOptimize(&document->blocks().front());
        });
        read += r;
        read_free += seconds_of([&] { document.reset(); });
        const double b = seconds_of([&] {
            markdown::Parsed parsed = markdown::parse(*text, options);
            benchmark::DoNotOptimize(parsed.events.data());
        });
        bare += b;
        ratios.push_back(r / b);
        if (md4c)
            md4c_time += seconds_of(
                [&] { benchmark::DoNotOptimize(markdown::testing::parse_with_md4c(*text, PeerFlags::All)); });
        if (cmark)
            cmark_time += seconds_of([&] { benchmark::DoNotOptimize(markdown::testing::parse_with_cmark_gfm(*text)); });
    }
    const double mb = double(text->size()) * double(state.iterations()) / 1e6;
    state.counters["read_MB/s"] = mb / read;
    state.counters["per_bare_parse"] = read / bare;
    state.counters["per_bare_parse_median"] = median(ratios);
    state.counters["per_bare_parse_with_free"] = (read + read_free) / bare;
    if (md4c)
        state.counters["md4c_ratio"] = md4c_time / read;
    if (cmark)
        state.counters["cmark_gfm_ratio"] = cmark_time / (read + read_free);
    goals()["parse_markdown_per_bare_parse"] = {median(ratios), 2.5, false};
}
BENCHMARK(BM_CorpusRead)->Unit(benchmark::kMillisecond)->MinTime(3);

// The corpus read, with the paragraph nearest the middle edited: a word appended, its source
// gone. `kept` is the text's length less the edited block's source.
Document edited_document(const std::string& text, std::size_t& kept) {
    Document document = parse_markdown(text);
    kept = text.size();
    for (std::size_t b = document.blocks().size() / 2; b < document.blocks().size(); ++b) {
        const Block& block = document.blocks()[b];
        if (auto* p = block.kind.as<BlockKind::Paragraph>()) {
            kept -= block.source ? block.source->size() : 0;
            RichText edited = p->text;
            edited.runs.push_back(InlineRun{" edited", {}, std::nullopt, std::nullopt});
            document.edit_block(block.id, [&](Block& target) {
                target.kind = BlockKind::Paragraph{RichText::from_runs(std::move(edited.runs))};
                target.source.reset();
            });
            break;
        }
    }
    return document;
}

// Whether `output` keeps all of `text` but `kept` bytes around one place.
bool keeps_the_rest(const std::string& text, const std::string& output, std::size_t kept) {
    std::size_t prefix = 0, suffix = 0;
    while (prefix < text.size() && prefix < output.size() && text[prefix] == output[prefix])
        ++prefix;
    while (suffix < text.size() - prefix && suffix < output.size() - prefix &&
           text[text.size() - 1 - suffix] == output[output.size() - 1 - suffix])
        ++suffix;
    return prefix + suffix >= kept;
}

void BM_CorpusEditedSave(benchmark::State& state) {
    const std::string* text = corpus_or_skip(state);
    if (!text)
        return;
    std::size_t kept = 0;
    const Document document = edited_document(*text, kept);
    const std::string output = serialize_markdown(document);
    // One proven attempt with every other block's source kept, not the canonical fall-back.
    if (!keeps_the_rest(*text, output, kept)) {
        state.SkipWithError("the edited document was not written with its kept sources");
        return;
    }
    const markdown::Options options = markdown::Options::all();
    double save = 0, parse = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double s = seconds_of([&] { benchmark::DoNotOptimize(serialize_markdown(document)); });
        const double p = seconds_of([&] {
            markdown::Parsed parsed = markdown::parse(output, options);
            benchmark::DoNotOptimize(parsed.events.data());
        });
        save += s;
        parse += p;
        ratios.push_back(s / p);
    }
    state.counters["per_bare_parse"] = save / parse;
    state.counters["per_bare_parse_median"] = median(ratios);
    state.counters["save_ms"] = 1000 * save / double(state.iterations());
    goals()["edited_save_per_bare_parse"] = {median(ratios), 2.5, false};
}
BENCHMARK(BM_CorpusEditedSave)->Unit(benchmark::kMillisecond)->MinTime(2);

// The texts search reads, joined, each ended by a line break: what the peer searches. Rich
// fields with their atoms spelled out, code as written (real documents hold much of it), display
// math as "$$tex$$"; footnote notes left out, which search reads too, so the peer's share is
// the larger.
std::string joined_text(const Document& document) {
    std::string joined;
    for (const Block& block : document.blocks()) {
        if (const auto* math = block.kind.as<BlockKind::MathBlock>()) {
            joined += "$$" + math->tex + "$$\n";
            continue;
        }
        if (block.kind.is<BlockKind::FootnoteDefinition>() || block.kind.is<BlockKind::FootnoteContainer>())
            continue;
        for (std::size_t i = 0; i < block.kind.field_count(); ++i) {
            std::optional<FieldRef> f = block.kind.field(block.kind.sub_at(i));
            if (f && f->rich())
                joined += f->rich()->accessible_text() + "\n";
            else if (f && f->plain())
                joined += *f->plain() + "\n";
        }
    }
    return joined;
}

void BM_CorpusSearch(benchmark::State& state) {
    const std::string* text = corpus_or_skip(state);
    if (!text)
        return;
    const Document document = parse_markdown(*text);
    const std::string joined = joined_text(document);
    const bool case_sensitive = state.range(0) != 0;
    double ours = 0, theirs = 0;
    std::size_t matches = 0, found = 0;
    // The first search of a document joins and keeps every block's text; the rest read it.
    const Document fresh = parse_markdown(*text);
    state.counters["first_search_ms"] =
        1000 * seconds_of([&] { benchmark::DoNotOptimize(search::search(fresh, "e", case_sensitive).size()); });
    std::vector<double> ratios;
    for (auto _ : state) {
        const double o = seconds_of([&] { matches = search::search(document, "e", case_sensitive).size(); });
        const double t = seconds_of([&] {
            found = 0;
            const std::string_view view = joined;
            for (std::size_t at = view.find('e'); at != std::string_view::npos; at = view.find('e', at + 1))
                ++found;
            benchmark::DoNotOptimize(found);
        });
        ours += o;
        theirs += t;
        ratios.push_back(o / t);
    }
    state.counters["ratio"] = ours / theirs;
    state.counters["ratio_median"] = median(ratios);
    state.counters["matches"] = double(matches);
    state.counters["find_matches"] = double(found);
    goals()[case_sensitive ? "search_sensitive_per_find" : "search_insensitive_per_find"] = {median(ratios), 3.0,
                                                                                             false};
}
BENCHMARK(BM_CorpusSearch)->Arg(0)->Arg(1)->ArgNames({"case_sensitive"})->Unit(benchmark::kMillisecond)->MinTime(2);

// Every ratio of the run beside its goal (medians of the iterations' ratios, steadier on a busy
// machine than the ratios of the sums).
void BM_CorpusSummary(benchmark::State& state) {
    for (auto _ : state) {
    }
    bool all = true;
    for (const auto& [name, g] : goals()) {
        const bool met = g.at_least ? g.value >= g.goal : g.value <= g.goal;
        all = all && met;
        std::printf("%-40s %6.2f  goal %s %.2f  %s\n", name.c_str(), g.value, g.at_least ? ">=" : "<=", g.goal,
                    met ? "met" : "MISSED");
    }
    state.counters["goals_met"] = all ? 1 : 0;
}
BENCHMARK(BM_CorpusSummary)->Iterations(1);

}  // namespace
}  // namespace morv
