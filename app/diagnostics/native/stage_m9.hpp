// The m9 stage: a document of local figures in five image formats between paragraphs; the caret
// is walked past every figure and a key typed beside it while the images decode. Each key's
// time to the screen is measured, and no image may change the layout when its pixels arrive.
//
// The fixture: figure i is an image line "![A local figure](mixed-{i}.{ext})" over a copy of
// sample i mod 5 of the image fixtures, then R paragraphs of the 53-byte sentence written five
// times (50 words). The fast run has 5 figures and 4 paragraphs each (1,000 words), the full run
// 40 and 25 (50,000 words). Figure i is block i × (R + 1); the key goes at byte 4 of the
// paragraph after it.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "app/diagnostics/gates.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "base/error.hpp"
#include "core/model/document.hpp"
#include "platform/window/window.hpp"

namespace morv::diagnostics {

inline constexpr std::string_view MIXED_PARAGRAPH_SENTENCE = "The path follows the river beneath a wide clear sky. ";
// The pause between a caret step and its key, and between a key and the next caret step.
inline constexpr auto MIXED_STEP_GAP = std::chrono::milliseconds(32);
// The report comes at the latest this long after the first key.
inline constexpr auto MIXED_REPORT_DEADLINE = std::chrono::seconds(8);
// The key-to-present gate (strictly below).
inline constexpr auto MIXED_KEY_GATE = std::chrono::microseconds(2500);

// The stage's state between driver calls.
struct MixedDocumentRun {
    TempFolder temp_folder;  // the figures' files, removed with the run
    std::vector<TextPoint> targets;
    std::vector<std::chrono::nanoseconds> latencies;
    window::Instant next_step_at{};
    std::size_t step = 0;     // the next target
    std::size_t drops = 0;    // keys whose frame was not presented
    std::size_t decoded = 0;  // images that arrived without moving the layout
    bool key_pending = false;  // between placing the caret and typing
};

struct MixedFixture {
    MixedDocumentRun run;
    Document document;
};

// Writes the image samples into a folder (the image fixtures by default).
using SampleWriter = std::function<Result<std::vector<std::filesystem::path>>(const std::filesystem::path&)>;

// The figure and paragraph counts of a run.
std::size_t mixed_figure_count(bool fast);
std::size_t mixed_paragraphs_per_figure(bool fast);

// The fixture in a fresh temporary folder: "mixed fixture needs five codecs" unless the writer
// gives five samples, "fixture extension" for a sample without one, an I/O error of a copy as
// it is, "mixed fixture did not parse into the expected number of figures".
Result<MixedFixture> build_mixed_fixture(bool fast, window::Instant now, const SampleWriter& write_samples = {});
// Byte 4 of the body of each block, Downstream; an index outside the document is a broken
// invariant.
std::vector<TextPoint> mixed_fixture_targets(std::span<const std::size_t> blocks, const Document& document);
// The p95 by nearest rank: index ceil(0.95 n) − 1 of the sorted samples (sorted in place); none
// without samples.
std::optional<std::chrono::nanoseconds> nearest_rank_p95(std::vector<std::chrono::nanoseconds>& samples);
// Prints the M9 line and says whether it passed: no drops, every key measured and every image
// decoded, and the p95 below 2.5 ms (a timing gate, read by `gates`; the fast run lets it pass).
bool report_mixed_run(MixedDocumentRun& run, std::string_view surface, bool fast, const Gates& gates,
                      std::FILE* out);

}  // namespace morv::diagnostics
