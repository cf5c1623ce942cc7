// A written Word package checked by the system's own tools: unzip tests and extracts it,
// xmllint parses every XML part, and pandoc reads its text back.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace morv::diagnostics {

// The text pandoc reads from the package at `path`, after "unzip -t" found no errors and
// "xmllint --noout" accepted every .xml and .rels part of the root, "_rels", "docProps", "word"
// and "word/_rels". A tool that cannot start gives the system's text; one that objects gives
// "unzip -t reported errors", "unzip could not extract", "xmllint rejected a part" or "pandoc
// could not read the .docx".
Result<std::string> validate_docx_with_tools(const std::filesystem::path& path);

}  // namespace morv::diagnostics
