// The numbered capture commands: fixed sets of editor scenes rendered without a window into
// PNG files in a folder given on the command line, for a person to look at.
//
//   --capture-m3 DIR    16 scenes of the release plan (caret, front matter, bold pill, the gutter's
//                       plus and slash menu, a table cell, the palette and the find bar)
//   --capture-m4 DIR    9 scenes: the drawer's tabs, the outline, the charts, the source popover
//   --capture-m6 DIR    the M6 showcase in Paper Light and Quiet Dark
//   --capture-m8 DIR    8 scenes: the drawer in both layouts, a narrow window, Settings, the
//                       Insert Table picker, the source popover's selection and close button
//   --capture-m9 DIR    4 scenes: images in three formats, Focus Mode's width, the palette
//   --capture-m13b DIR  the two showcase PDFs, then the PDF export dialog in two themes
//   --capture-m16 DIR   the Word showcase package and its text, then the Word export dialog
//   --capture-m21 DIR   5 math scenes, then a math PDF and a math Word package
//
// Every command creates DIR with its missing parents (an existing folder is used; its files are
// overwritten), opens one GPU for all its scenes and prints a line per file on `out`. The first
// failure ends it with its text; files written before stay. Nothing outside DIR is written
// (m9's images live in a temporary folder removed however it ends), and no preferences,
// session or recent list is read or written.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "core/model/document.hpp"
#include "platform/gpu/gpu.hpp"

namespace morv {

// The command of a numbered capture option ("--capture-m3" …) run on the folder `value`: true
// when it succeeded, the command's error otherwise; an option that names no set is an error.
Result<bool> run_capture_set(std::string_view option, const std::string& value, std::FILE* out,
                             const gpu::GpuOptions& gpu = {});

Result<void> capture_m3(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& gpu = {});
Result<void> capture_m4(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& gpu = {});
Result<void> capture_m6(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& gpu = {});
Result<void> capture_m8(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& gpu = {});
Result<void> capture_m9(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& gpu = {});
Result<void> capture_m13b(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& gpu = {});
Result<void> capture_m16(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& gpu = {});
Result<void> capture_m21(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& gpu = {});

// capture_m21 over another math document (the tests plant broken ones).
Result<void> capture_m21_of(std::string_view markdown, const std::filesystem::path& dir, std::FILE* out,
                            const gpu::GpuOptions& gpu = {});
// capture_m9 with another writer of the image fixtures into the temporary folder (the tests
// leave formats out); the writer returns the paths it wrote.
using FixtureWriter = Result<std::vector<std::filesystem::path>> (*)(const std::filesystem::path& folder);
Result<void> capture_m9_with(FixtureWriter write_fixtures, const std::filesystem::path& dir, std::FILE* out,
                             const gpu::GpuOptions& gpu = {});

// What the commands run in this process since the last reset spent besides their scenes:
// starting their GPU, and the exports of m13b, m16 and m21 with the Word package's read-back.
// The capture benchmark takes them out to leave the scenes' own share. Also counted: making the
// frame targets, which the scenes' share keeps (the benchmark shows it beside).
struct CaptureSetCosts {
    std::chrono::nanoseconds gpu_open{}, exports{}, targets{};
};
CaptureSetCosts capture_set_costs();
void reset_capture_set_costs();

// The first Table whose body has at least two rows of at least two columns: its block, its
// rows counting the header and its columns.
struct CaptureTable {
    BlockId block;
    std::size_t rows = 0, columns = 0;
};
std::optional<CaptureTable> find_capture_table(const Document& document);

// The built-in M6 showcase: headings of levels 1, 4, 5 and 6, an ordered list with marks and a
// hard break, NOTE, TIP and WARNING callouts and a rust code block; 976 bytes.
std::string_view m6_showcase_fixture();

}  // namespace morv
