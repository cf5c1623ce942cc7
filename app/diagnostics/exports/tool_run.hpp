// The outside programs the export self-tests ask for a second opinion (unzip, xmllint, pandoc,
// pngcheck and the PDF readers), run as confined children: an absolute path fixed here, an
// argument array and never a shell, a time-out that kills the child, a cap on what is kept of
// its output, and standard error collected so that a step can fail on any word written there.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "base/error.hpp"

namespace morv::diagnostics {

// Where each tool is found: resolved once, here, and nowhere else.
struct ToolPaths {
    std::filesystem::path unzip = "/usr/bin/unzip";
    std::filesystem::path xmllint = "/usr/bin/xmllint";
    std::filesystem::path pandoc = "/usr/bin/pandoc";  // stands in for macOS's textutil
    std::filesystem::path pngcheck = "/usr/bin/pngcheck";
    std::filesystem::path qpdf = "/usr/bin/qpdf";
    std::filesystem::path pdfinfo = "/usr/bin/pdfinfo";
    std::filesystem::path pdffonts = "/usr/bin/pdffonts";
    std::filesystem::path pdftotext = "/usr/bin/pdftotext";
    std::filesystem::path pdfimages = "/usr/bin/pdfimages";
    std::filesystem::path mutool = "/usr/bin/mutool";
};
const ToolPaths& tool_paths();

struct ToolLimits {
    std::chrono::milliseconds timeout{60'000};
    std::size_t output_cap = 16u << 20;  // bytes kept of each stream; the rest is read and dropped
};

struct ToolOutput {
    int status = 0;  // the exit code, or 128 plus the signal that ended it
    std::string out;
    std::string err;
    bool out_cut = false;  // more was written than the cap kept
    bool err_cut = false;
};

// Runs `program` with `arguments` to its end. Errors: "{program}: {system text}" when it cannot
// start, "{program} did not finish within {:g} s and was stopped" at the time-out (the child and
// its process group are killed and reaped first).
Result<ToolOutput> run_tool(const std::filesystem::path& program, std::span<const std::string> arguments,
                            const ToolLimits& limits = {});

// Whether a run counts as clean: status 0 and nothing at all on standard error.
inline bool tool_clean(const ToolOutput& run) { return run.status == 0 && run.err.empty(); }

}  // namespace morv::diagnostics
