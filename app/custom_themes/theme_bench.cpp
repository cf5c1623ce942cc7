// Themes on the main thread, each beside the file read it cannot avoid, in one loop, reporting
// `ratio` as our time over the peer's (goal: at most 2):
// - parse_theme_file of a 64 KiB theme (every line a colour key; or /commented:1, the template
//   followed by comment lines) against read_file_capped of the same file; and the whole load (read_theme_file: the safe open, the read, the UTF-8 check and
//   the parse) against the same read;
// - the focus-time check theme_file_changed of an unchanged theme against one bare fstatat;
// - listing 64 themes (list_custom_themes) against read_file_capped of the same 64 files.
#include "app/custom_themes/theme_file.hpp"
#include "app/custom_themes/theme_folder.hpp"
#include "app/custom_themes/theme_template.hpp"
#include "platform/fs/fs.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The Paper Light template, then colour lines of every section until just under 64 KiB (the
// worst case: every line a key), or (`commented`) comment lines, as notes at the end of a file.
std::string theme_64k(bool commented = false) {
    std::string text = theme_template_text(builtin_theme_spec(Theme::PaperLight), ListMarkers{}, std::nullopt);
    if (commented) {
        for (int i = 0; text.size() < 65536 - 100; ++i)
            text += fmt::format("# Note {}: the accent follows the brand colour; keep ink at 7:1 for print.\n", i);
        return text;
    }
    static const char* SECTIONS[] = {"[palette]\n", "[palette.callouts]\n", "[palette.syntax]\n"};
    for (int i = 0; text.size() < 65536 - 64; ++i) {
        const ThemeColorKey& key = THEME_COLOR_KEYS[i % THEME_COLOR_KEY_COUNT];
        if (i % THEME_COLOR_KEY_COUNT == 0 || key.section != THEME_COLOR_KEYS[(i - 1) % THEME_COLOR_KEY_COUNT].section)
            text += SECTIONS[static_cast<int>(key.section)];
        text += fmt::format("{} = \"#{:06x}\"  # line {}\n", key.key, (i * 2654435761u) & 0xffffff, i);
    }
    return text;
}

void BM_ParseTheme64KRatioToReadCapped(benchmark::State& state) {
    fs::ScratchFolder dir;
    const std::string text = theme_64k(state.range(0) == 1);
    const stdfs::path file = dir / "big.toml";
    fs::write_bytes(file, text);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(parse_theme_file("big", text));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(fs::read_file_capped(file, MAX_THEME_FILE_BYTES));
        auto t2 = Clock::now();
        ours += seconds(t0, t1);
        peer += seconds(t1, t2);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["us_per_parse"] = 1e6 * ours / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_ParseTheme64KRatioToReadCapped)->ArgName("commented")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ReadThemeFile64KRatioToReadCapped(benchmark::State& state) {
    fs::ScratchFolder dir;
    const std::string text = theme_64k();
    const stdfs::path file = dir / "big.toml";
    fs::write_bytes(file, text);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto loaded = read_theme_file(file, "big", text.size());
        if (!loaded)
            state.SkipWithError(loaded.error().text.c_str());
        benchmark::DoNotOptimize(loaded);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(fs::read_file_capped(file, MAX_THEME_FILE_BYTES));
        auto t2 = Clock::now();
        ours += seconds(t0, t1);
        peer += seconds(t1, t2);
    }
    state.counters["us_per_load"] = 1e6 * ours / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_ReadThemeFile64KRatioToReadCapped)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ChangeCheckRatioToFstatat(benchmark::State& state) {
    fs::ScratchFolder dir;
    fs::write_bytes(dir / "active.toml",
                    theme_template_text(builtin_theme_spec(Theme::QuietDark), ListMarkers{}, std::nullopt));
    auto loaded = load_theme(dir.path(), "active");
    if (!loaded) {
        state.SkipWithError(loaded.error().text.c_str());
        return;
    }
    LoadedTheme active = *loaded;
    const std::string path = active.path->native();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto changed = theme_file_changed(active);
        if (!changed || *changed)
            state.SkipWithError("the theme changed");
        auto t1 = Clock::now();
        struct stat st {};
        benchmark::DoNotOptimize(::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW));
        benchmark::DoNotOptimize(st);
        auto t2 = Clock::now();
        ours += seconds(t0, t1);
        peer += seconds(t1, t2);
    }
    state.counters["ns_per_check"] = 1e9 * ours / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_ChangeCheckRatioToFstatat)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_List64ThemesRatioToReadCapped(benchmark::State& state) {
    fs::ScratchFolder dir;
    std::vector<stdfs::path> files;
    for (int i = 0; i < 64; ++i) {
        ThemeFile theme = i % 2 ? starter_themes()[static_cast<std::size_t>(i) % 5] : builtin_theme_spec(Theme(i % 3));
        theme.name = fmt::format("{} {:02}", theme.name, 63 - i);
        files.push_back(dir / fmt::format("theme-{:02}.toml", i));
        fs::write_bytes(files.back(), theme_template_text(theme, ListMarkers{}, FontChoice::Inter));
    }
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::vector<LoadedTheme> listed = list_custom_themes(dir.path());
        if (listed.size() != 64)
            state.SkipWithError("not 64 themes listed");
        benchmark::DoNotOptimize(listed);
        auto t1 = Clock::now();
        for (const stdfs::path& f : files)
            benchmark::DoNotOptimize(fs::read_file_capped(f, MAX_THEME_FILE_BYTES));
        auto t2 = Clock::now();
        ours += seconds(t0, t1);
        peer += seconds(t1, t2);
    }
    state.counters["us_per_listing"] = 1e6 * ours / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_List64ThemesRatioToReadCapped)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace morv
