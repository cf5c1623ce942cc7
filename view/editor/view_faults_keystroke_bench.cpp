// What typing costs as a paragraph grows, and what a long line costs to open.
//
// BM_KeystrokeByParagraphLength: one letter typed in the middle of a paragraph of 200 B, 17 KB
// and 190 KB, through engine dispatch + sync_dirty + settle, the three sizes alternated in one
// run; the 200 B paragraph is the peer. Goal: the 190 KB median at most 2× the 200 B one, and at
// most 1 ms. The same letter is typed and taken back each time, so the pieces it touches are met
// again; BM_KeystrokeNewLetterByParagraphLength types a letter after another, so that they are
// shaped every time.
//
// BM_PlainTextFirstScreen: the first screen (parse_plain_text, a new view, settle) of a 10 MB
// .txt that is one line, beside a 10 MB .txt of 80-byte lines (the peer), each in a child
// process of its own so that its peak resident size is its own. Goal: time ratio at most 2,
// peak RSS at most 10× the file. BM_PlainTextCtrlEnd: Ctrl+End after that first screen, timed
// alone, with the peak of the whole child; no goal, it shows what a jump to the far end costs.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "core/markdown/read.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

std::string prose(std::size_t bytes) {
    std::string s;
    while (s.size() < bytes)
        s += "the brown fox jumps over the lazy dog and goes on to the open road ";
    s.resize(bytes);
    return s;
}

struct Typing {
    EditorEngine engine;
    EditorView view;
    BlockId block;

    explicit Typing(std::size_t bytes)
        : engine(parse_markdown("Before.\n\n" + prose(bytes) + "\n\nAfter.\n")),
          view(EditorView::with_layout(engine.document(), TextLayout::from_fonts(testing::builtin_fonts()))),
          block(engine.document().blocks()[1].id) {
        view.set_geometry(engine.document(), Rect{0, 0, 1100, 800}, 2);
        view.settle(engine.document());
        const TextPoint middle{block, SubTarget::body(), bytes / 2, Affinity::Downstream};
        engine.dispatch(EditCommand::SetSelection{Selection::caret(middle)});
        view.ensure_caret_visible(engine.document(), engine.selection());
    }
    // One keystroke, timed; the letter is taken back untimed.
    double type(char letter = 'a') {
        const auto t0 = Clock::now();
        const DispatchOutcome out = engine.dispatch(EditCommand::InsertText{std::string(1, letter)});
        view.sync_dirty(engine.document(), out);
        view.settle(engine.document());
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        view.sync_dirty(engine.document(), engine.dispatch(EditCommand::DeleteBackward{}));
        view.settle(engine.document());
        return us;
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void keystrokes(benchmark::State& state, bool new_letters) {
    std::array<Typing, 3> sizes{Typing(200), Typing(17'000), Typing(190'000)};
    std::array<std::vector<double>, 3> us;
    std::size_t n = 0;
    for (auto _ : state) {
        const char letter = new_letters ? char('a' + n++ % 26) : 'a';
        for (std::size_t i = 0; i < sizes.size(); ++i)
            us[i].push_back(sizes[i].type(letter));
    }
    const double small = median(us[0]);
    state.counters["us_200B"] = small;
    state.counters["us_17KB"] = median(us[1]);
    state.counters["us_190KB"] = median(us[2]);
    state.counters["ratio_17KB"] = median(us[1]) / small;
    state.counters["ratio_190KB"] = median(us[2]) / small;
}
void BM_KeystrokeByParagraphLength(benchmark::State& state) { keystrokes(state, false); }
void BM_KeystrokeNewLetterByParagraphLength(benchmark::State& state) { keystrokes(state, true); }
BENCHMARK(BM_KeystrokeByParagraphLength)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeNewLetterByParagraphLength)->Iterations(20)->Unit(benchmark::kMillisecond);

// 10 MB of 80-byte lines, all the same.
std::string repeated_lines() {
    std::string text;
    const std::string line = prose(79) + "\n";
    text.reserve(10'000'000);
    while (text.size() + line.size() <= 10'000'000)
        text += line;
    return text;
}

// 10 MB of lines of about 80 bytes, the words in a pseudo-random order: no two stretches of the
// text repeat, so no piece of its layout can stand for another.
std::string varied_lines() {
    static const char* const words[] = {"the", "brown", "fox", "jumps", "over", "lazy", "dog", "and", "goes",
                                        "on", "to", "open", "road", "quietly", "towards", "a", "distant", "hill"};
    std::string text;
    text.reserve(10'000'000);
    std::uint32_t x = 1;
    std::size_t line = 0;
    while (text.size() < 9'999'900) {
        x = x * 1103515245u + 12345u;
        text += words[(x >> 16) % std::size(words)];
        text += ++line % 14 == 0 ? '\n' : ' ';
    }
    return text;
}

struct FirstScreen {
    double seconds = 0;
    long peak_kb = 0;
};

// Runs one first screen in a child and reads back its time and peak resident size; with
// `to_end`, the time and peak of Ctrl+End after it instead.
FirstScreen first_screen_in_child(bool one_line, bool to_end = false) {
    int fd[2];
    if (pipe(fd) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        std::string text = to_end ? varied_lines() : repeated_lines();
        if (one_line)
            std::replace(text.begin(), text.end(), '\n', ' ');
        const auto t0 = Clock::now();
        const Document doc = parse_plain_text(text);
        EditorView view = EditorView::with_layout(doc, TextLayout::from_fonts(testing::builtin_fonts()));
        view.set_geometry(doc, Rect{0, 0, 1100, 800}, 2);
        view.settle(doc);
        double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (to_end) {
            EditorEngine engine(doc);
            const auto t1 = Clock::now();
            const DispatchOutcome out =
                engine.dispatch(EditCommand::MoveSelection{true, false, MoveUnit::DocumentEdge});
            view.sync_dirty(engine.document(), out);
            view.ensure_caret_visible(engine.document(), engine.selection());
            view.settle(engine.document());
            seconds = std::chrono::duration<double>(Clock::now() - t1).count();
        }
        [[maybe_unused]] const auto written = write(fd[1], &seconds, sizeof seconds);
        _exit(0);
    }
    close(fd[1]);
    FirstScreen out;
    [[maybe_unused]] const auto got = read(fd[0], &out.seconds, sizeof out.seconds);
    close(fd[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    out.peak_kb = usage.ru_maxrss;
    return out;
}

void report(benchmark::State& state, const FirstScreen& one, const FirstScreen& many) {
    state.counters["one_line_s"] = one.seconds;
    state.counters["many_lines_s"] = many.seconds;
    state.counters["ratio"] = many.seconds > 0 ? one.seconds / many.seconds : 0;
    state.counters["one_line_peak_over_file"] = static_cast<double>(one.peak_kb) * 1024 / 10e6;
    state.counters["many_lines_peak_over_file"] = static_cast<double>(many.peak_kb) * 1024 / 10e6;
}

void BM_PlainTextFirstScreen(benchmark::State& state) {
    FirstScreen one, many;
    for (auto _ : state) {
        one = first_screen_in_child(true);
        many = first_screen_in_child(false);
    }
    report(state, one, many);
}
BENCHMARK(BM_PlainTextFirstScreen)->Iterations(1)->Unit(benchmark::kSecond);

// BM_PlainTextCtrlEnd: Ctrl+End after the first screen of two such files whose words do not
// repeat in order. The one-line file lays out every line before its end, as its line breaks
// depend on all that comes before them.
void BM_PlainTextCtrlEnd(benchmark::State& state) {
    FirstScreen one, many;
    for (auto _ : state) {
        one = first_screen_in_child(true, true);
        many = first_screen_in_child(false, true);
    }
    report(state, one, many);
}
BENCHMARK(BM_PlainTextCtrlEnd)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace morv
