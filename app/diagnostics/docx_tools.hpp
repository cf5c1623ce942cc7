// A written Word package checked by the system's own tools: unzip tests and extracts it,
// xmllint parses every XML part, and pandoc reads its text back.
#pragma once

#include <filesystem>
#include <string>

#include "app/diagnostics/exports/tool_run.hpp"
#include "base/error.hpp"

namespace morv::diagnostics {

// The text pandoc reads from the package at `path` ("-f docx -t plain --wrap=none", invalid
// UTF-8 replaced), after "unzip -t" found no errors and "xmllint --noout" accepted the ten or
// more .xml and .rels parts of the root, "_rels", "docProps", "word" and "word/_rels". Any word
// on a tool's standard error fails its step as an objection would. A tool that cannot start or
// runs out of time gives the runner's text; one that objects gives "M16 unzip -t reported
// errors", "M16 unzip could not extract", "M16 xmllint rejected a part" or "M16 textutil could
// not read the .docx" (the names the stages have always reported under).
// `fewest_parts` lowers the count for a small package that has no notes, footer or media.
Result<std::string> validate_docx_with_tools(const std::filesystem::path& path);
Result<std::string> validate_docx_with_tools(const std::filesystem::path& path, const ToolPaths& tools,
                                             std::size_t fewest_parts = 10);

}  // namespace morv::diagnostics
