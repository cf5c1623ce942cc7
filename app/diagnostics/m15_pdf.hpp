// The M15 tables fixture exported to PDF with fixed column widths: the check behind
// "--preview-m15 pdf" and the last step of the m15 stage.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace morv::diagnostics {

// Exports `markdown` (the M15 fixture unless a test plants another) to `destination` on A4 in
// Inter with page numbers, its first table at the fixed fractions 0.10, 0.22, 0.48 and 0.20.
// The page count, or the export's error.
Result<std::size_t> run_m15_pdf_check(const std::filesystem::path& destination);
Result<std::size_t> run_m15_pdf_check(const std::filesystem::path& destination, std::string_view markdown);

}  // namespace morv::diagnostics
