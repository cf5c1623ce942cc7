// The cost of the largest blocks a user meets and of estimating a long document.
//
// A table of 39 rows by 256 columns (9,984 cells, what pasting a hostile HTML table produces) is
// laid out beside its peer, the same cells shaped as one paragraph each at their column's text
// width: the ratio is what the grid adds over shaping the text. The whole paste has a 25 ms goal;
// the counters report the table's milliseconds next to it. Laying the table out again with its
// previous layout (one cell edited) is reported too.
//
// Estimating every block of a 10,000-block document runs beside a pass that only reads the byte
// length of every field of the same blocks: the least an estimate that counts bytes can do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "view/layout/height_estimate.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;
using K = BlockKind;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const SharedFonts& shared() {
    static const SharedFonts fonts;
    return fonts;
}

constexpr std::size_t ROWS = 39, COLUMNS = 256;
constexpr float WIDTH = 740;
constexpr double GOAL_MS = 25;

K::Table pasted_table() {
    TableData t;
    t.alignments.assign(COLUMNS, ColumnAlign::None);
    for (std::size_t c = 0; c < COLUMNS; ++c)
        t.header.push_back(RichText::plain("Col " + std::to_string(c)));
    for (std::size_t r = 1; r < ROWS; ++r) {
        t.rows.emplace_back();
        for (std::size_t c = 0; c < COLUMNS; ++c)
            t.rows.back().push_back(RichText::plain(std::to_string(r * 1000 + c)));
    }
    return K::Table{std::move(t)};
}

void BM_PastedTableLayout(benchmark::State& state) {
    TextLayout ours(shared());
    TextLayout peer(shared());
    const K::Table table = pasted_table();
    // The peer shapes each cell at the text width the table gives it.
    const CachedBlockLayout probe = ours.shape(table, FontChoice::HelveticaNeue, nullptr, {}, WIDTH, 1);
    std::vector<std::pair<K::Paragraph, float>> cells;
    for (const Field& f : probe.fields) {
        const auto cell = f.sub.as<SubTarget::TableCell>();
        const RichText& text = cell->row == 0 ? table.data.header[cell->col] : table.data.rows[cell->row - 1][cell->col];
        cells.emplace_back(K::Paragraph{text}, f.reuse_key ? f.reuse_key->width : 1.f);
    }
    K::Table edited = table;
    edited.data.rows[10][100] = RichText::plain("edited");

    Clock::duration table_time{}, peer_time{}, relayout_time{};
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        CachedBlockLayout laid = ours.shape(table, FontChoice::HelveticaNeue, nullptr, {}, WIDTH, 1);
        const Clock::time_point t1 = Clock::now();
        float sum = 0;
        for (const auto& [para, width] : cells)
            sum += peer.shape(para, FontChoice::HelveticaNeue, nullptr, {}, width, 1).height;
        const Clock::time_point t2 = Clock::now();
        CachedBlockLayout again = ours.shape(edited, FontChoice::HelveticaNeue, &laid, {}, WIDTH, 1);
        const Clock::time_point t3 = Clock::now();
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(again.height);
        table_time += t1 - t0;
        peer_time += t2 - t1;
        relayout_time += t3 - t2;
    }
    const double n = double(state.iterations());
    state.counters["cells"] = double(probe.fields.size());
    state.counters["table_ms"] = ms(table_time) / n;
    state.counters["goal_ms"] = GOAL_MS;
    state.counters["paragraphs_ms"] = ms(peer_time) / n;
    state.counters["ratio_over_paragraphs"] = ms(table_time) / ms(peer_time);
    state.counters["one_cell_edited_ms"] = ms(relayout_time) / n;
}
BENCHMARK(BM_PastedTableLayout)->Unit(benchmark::kMillisecond)->Iterations(5);

std::vector<BlockKind> long_document(std::size_t count) {
    std::vector<BlockKind> out;
    out.reserve(count);
    const std::string sentence = "The estimate counts the bytes of every field instead of shaping them. ";
    for (std::size_t i = 0; out.size() < count; ++i) {
        switch (i % 8) {
        case 0: out.push_back(K::Heading{std::uint8_t(1 + i % 6), RichText::plain("Section " + std::to_string(i))}); break;
        case 1:
        case 2: out.push_back(K::Paragraph{RichText::plain(sentence + sentence + sentence)}); break;
        case 3: {
            K::BulletList list;
            for (int k = 0; k < 5; ++k)
                list.items.push_back(ListItem{std::uint8_t(k % 2), RichText::plain(sentence)});
            out.push_back(std::move(list));
            break;
        }
        case 4: out.push_back(K::CodeBlock{"rust", "fn main() {\n    println!(\"hello\");\n}\n"}); break;
        case 5: {
            TableData t;
            t.alignments.assign(4, ColumnAlign::None);
            t.header.assign(4, RichText::plain("Header"));
            t.rows.assign(6, std::vector<RichText>(4, RichText::plain("cell text")));
            out.push_back(K::Table{std::move(t)});
            break;
        }
        case 6: out.push_back(K::BlockQuote{{RichText::plain(sentence), RichText::plain(sentence)}}); break;
        default: out.push_back(K::Image{"pictures/photo.png", "A photo", ""}); break;
        }
    }
    return out;
}

void BM_EstimateLongDocument(benchmark::State& state) {
    const std::vector<BlockKind> blocks = long_document(10000);
    Clock::duration ours{}, peer{};
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        double total = 0;
        for (const BlockKind& kind : blocks)
            total += estimate_block_height(kind, ImageStatus{}, WIDTH, 1);
        const Clock::time_point t1 = Clock::now();
        std::size_t bytes = 0;
        for (const BlockKind& kind : blocks)
            for (const auto& [sub, field] : kind.fields())
                bytes += field.length();
        const Clock::time_point t2 = Clock::now();
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(bytes);
        ours += t1 - t0;
        peer += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["blocks"] = double(blocks.size());
    state.counters["estimate_ms"] = ms(ours) / n;
    state.counters["byte_count_ms"] = ms(peer) / n;
    state.counters["ratio_over_byte_count"] = ms(ours) / ms(peer);
}
BENCHMARK(BM_EstimateLongDocument)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
