// The Hot Exit saver beside the work it cannot avoid, each pair in one loop with its ratio:
// building and sending a snapshot of 20 tabs whose 1 MB drafts all changed, beside serialising
// the same 20 documents; a save in which nothing changed, beside 20 bare fstatat calls and one
// durable manifest write; and the save of one changed 1 MB draft, beside writing the same bytes
// and the manifest durably by hand.
#include "app/session/saver.hpp"

#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "platform/fs/fs.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t TABS = 20;

std::string megabyte_document(std::size_t seed) {
    std::string text;
    for (std::size_t i = 0; text.size() < 1024 * 1024; ++i) {
        text += fmt::format("## Section {} of {}\n\n", i, seed);
        text += fmt::format("A paragraph with *emphasis*, `code` and a [link](https://example.com/{}) that runs long "
                            "enough to wrap across a line or two of the editor.\n\n- first item\n- second item\n\n",
                            i);
    }
    return text;
}

struct Tabs {
    Tabs() {
        for (std::size_t i = 0; i < TABS; ++i)
            documents.push_back(parse_markdown(megabyte_document(i)));
        drafts.document = [this](std::uint64_t id) -> const Document* {
            return id >= 1 && id <= documents.size() ? &documents[id - 1] : nullptr;
        };
    }

    // One window of every tab, tab i at revisions[i].
    static std::vector<SessionWindowRequest> windows(const std::vector<std::uint64_t>& revisions) {
        SessionWindowRequest window;
        window.id = 1;
        for (std::size_t i = 0; i < TABS; ++i) {
            SessionTabRequest tab;
            tab.tab.id = i + 1;
            tab.tab.dirty = true;
            tab.draft_revision = revisions[i];
            window.tabs.push_back(std::move(tab));
        }
        return {window};
    }

    std::vector<Document> documents;
    DraftSource drafts;
};

const Tabs& shared_tabs() {
    static const Tabs tabs;
    return tabs;
}

void report(benchmark::State& state, double ours, double peer, const char* ours_name, const char* peer_name) {
    const double n = double(state.iterations());
    state.counters[ours_name] = ours / n * 1e3;
    state.counters[peer_name] = peer / n * 1e3;
    state.counters["ratio"] = ours / peer;
}

void BM_BuildAndSendTwentyChangedDrafts(benchmark::State& state) {
    fs::ScratchFolder scratch;
    const Tabs& tabs = shared_tabs();
    std::vector<std::uint64_t> revisions(TABS, 1);
    SessionSaver saver = spawn_session_saver(scratch / "session", start_plain_saver_thread);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        for (auto& revision : revisions)
            ++revision;
        const auto windows = Tabs::windows(revisions);
        const auto t0 = Clock::now();
        auto sent = send_session_snapshot(saver, windows, tabs.drafts, false);
        const auto t1 = Clock::now();
        if (!sent)
            state.SkipWithError(sent.error().text.c_str());
        // Let the saver write the drafts before the peer runs (nothing changed: nothing written).
        state.PauseTiming();
        (void)save_session_and_wait(saver, windows, tabs.drafts, false);
        state.ResumeTiming();
        // The peer keeps its 20 texts too, as the snapshot does until the saver has written them.
        std::vector<std::string> texts;
        texts.reserve(TABS);
        const auto t2 = Clock::now();
        for (const Document& document : tabs.documents)
            texts.push_back(serialize_markdown(document));
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(texts.data());
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t3 - t2).count();
    }
    report(state, ours, peer, "build_and_send_ms", "serialize_ms");
}
BENCHMARK(BM_BuildAndSendTwentyChangedDrafts)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SaveWithNothingChanged(benchmark::State& state) {
    fs::ScratchFolder scratch;
    const Tabs& tabs = shared_tabs();
    const stdfs::path folder = scratch / "session";
    SessionSaver saver = spawn_session_saver(folder, start_plain_saver_thread);
    const auto windows = Tabs::windows(std::vector<std::uint64_t>(TABS, 1));
    if (auto first = save_session_and_wait(saver, windows, tabs.drafts, false); !first)
        state.SkipWithError(first.error().text.c_str());
    const std::string manifest = fs::read_bytes(folder / SESSION_MANIFEST_NAME);
    const stdfs::path peer_folder = scratch / "peer";
    stdfs::create_directories(peer_folder);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto saved = save_session_and_wait(saver, windows, tabs.drafts, false);
        const auto t1 = Clock::now();
        if (!saved)
            state.SkipWithError(saved.error().text.c_str());
        // The least a durable save of an unchanged session must do: look at each buffer, then
        // replace the manifest and flush its folder.
        for (std::size_t i = 0; i < TABS; ++i) {
            struct stat st {};
            stdfs::path file = folder / SESSION_BUFFERS_NAME / buffer_file_name(i + 1, 0);
            benchmark::DoNotOptimize(::fstatat(AT_FDCWD, file.c_str(), &st, 0));
        }
        (void)fs::write_file_durably(peer_folder / SESSION_MANIFEST_NAME, manifest);
        (void)fs::sync_dir(peer_folder);
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    report(state, ours, peer, "unchanged_save_ms", "stats_and_manifest_ms");
}
BENCHMARK(BM_SaveWithNothingChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveOneChangedDraft(benchmark::State& state) {
    fs::ScratchFolder scratch;
    const Tabs& tabs = shared_tabs();
    std::vector<std::uint64_t> revisions(TABS, 1);
    const stdfs::path folder = scratch / "session";
    SessionSaver saver = spawn_session_saver(folder, start_plain_saver_thread);
    if (auto first = save_session_and_wait(saver, Tabs::windows(revisions), tabs.drafts, false); !first)
        state.SkipWithError(first.error().text.c_str());
    const std::string draft = serialize_markdown(tabs.documents[0]);
    const std::string manifest = fs::read_bytes(folder / SESSION_MANIFEST_NAME);
    const stdfs::path peer_folder = scratch / "peer";
    stdfs::create_directories(peer_folder / SESSION_BUFFERS_NAME);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ++revisions[0];
        const auto windows = Tabs::windows(revisions);
        const auto t0 = Clock::now();
        auto saved = save_session_and_wait(saver, windows, tabs.drafts, false);
        const auto t1 = Clock::now();
        if (!saved)
            state.SkipWithError(saved.error().text.c_str());
        // The same bytes and the manifest written durably by hand, each folder flushed once.
        (void)fs::write_file_durably(peer_folder / SESSION_BUFFERS_NAME / "1-0.buf", draft);
        (void)fs::sync_dir(peer_folder / SESSION_BUFFERS_NAME);
        (void)fs::write_file_durably(peer_folder / SESSION_MANIFEST_NAME, manifest);
        (void)fs::sync_dir(peer_folder);
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    report(state, ours, peer, "saver_ms", "write_durably_ms");
}
BENCHMARK(BM_SaveOneChangedDraft)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morv
