// Test support for the PDF export: one shared set of fonts, a request for a Markdown text, and
// the Debian PDF tools run on written files (platform/pdf's helpers).
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/pdf_export/export.hpp"
#include "core/markdown/read.hpp"
#include "platform/pdf/testing/pdf_testing.hpp"

namespace morv::pdf_export_testing {

using pdf::testing::read_bytes;
using pdf::testing::run_tool;
using pdf::testing::ScratchFolder;
using pdf::testing::write_bytes;

inline std::shared_ptr<const SharedFonts> shared_fonts() {
    static const auto fonts = std::make_shared<const SharedFonts>();
    return fonts;
}

inline ExportRequest request_for(std::string_view markdown, const std::filesystem::path& destination,
                                 std::optional<std::filesystem::path> source = std::nullopt) {
    ExportRequest request;
    request.document = parse_markdown(std::string(markdown));
    request.title = "Field notes";
    request.destination = destination;
    request.fonts = shared_fonts();
    request.source = std::move(source);
    return request;
}

// The export with a fresh, clear cancel flag.
inline Result<PdfExportSummary> export_markdown(std::string_view markdown, const std::filesystem::path& destination,
                                                std::optional<std::filesystem::path> source = std::nullopt) {
    std::atomic<bool> cancel{false};
    return run_pdf_export(request_for(markdown, destination, std::move(source)), cancel);
}

inline std::string error_of(const Result<PdfExportSummary>& result) { return result ? std::string() : result.error().text; }

// The names in a folder, hidden ones included, but for the output files of run_tool.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (!entry.path().filename().string().starts_with("tool-"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace morv::pdf_export_testing
