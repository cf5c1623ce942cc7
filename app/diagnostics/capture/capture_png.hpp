// "--capture PATH.png": the release-plan fixture rendered without a window into five PNG files
// beside PATH: the document with a selection across several blocks in Paper Light (PATH) and
// Quiet Dark ("{stem}-dark.png"), then a table selection ("{stem}-table.png") and two input
// method compositions, in prose and in a table cell ("{stem}-ime-prose.png",
// "{stem}-ime-cell.png"). Each is 1,840 pixels wide and as tall as the fitted document at
// scale 2; a line "Capture: …" is printed for each.
#pragma once

#include <cstdio>
#include <filesystem>

#include "base/error.hpp"
#include "platform/gpu/gpu.hpp"

namespace morv {

// The GPU options are the device's (tests turn validation on). A PATH whose last component is
// not a file name, or whose stem is not UTF-8, fails with "invalid PNG path" before anything is
// rendered or written.
Result<void> capture_png(const std::filesystem::path& path, std::FILE* out, const gpu::GpuOptions& options = {});

// PATH with its file name replaced by "{stem}-{label}.png"; the error "invalid PNG path" as above.
Result<std::filesystem::path> capture_sibling(const std::filesystem::path& path, std::string_view label);

}  // namespace morv
