// Running unzip, xmllint and pandoc over a written package.
#include "app/diagnostics/docx_tools.hpp"

#include <vector>

#include <fmt/format.h>

#include "app/diagnostics/stage_support.hpp"
#include "base/utf8.hpp"

namespace morv::diagnostics {

namespace stdfs = std::filesystem;

namespace {

// Pandoc's plain-text writer says so when it cannot spell a formula out in Unicode and keeps its
// TeX: a limit of the stand-in's output, not an objection to the package. Every other line on
// its standard error still fails the step.
std::string without_math_notices(std::string_view err) {
    constexpr std::string_view NOTICE = "[WARNING] Could not convert TeX math ";
    std::string kept;
    // Carries over from line to line. A notice followed by "  x" and then "error" drops the first
    // two lines and keeps "error"; an indented line with no notice before it is kept.
    bool skipping = false;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        // The line keeps its newline, and a last line without one ends at the end of the text, so
        // start moves forward on each turn.
        end = end == std::string_view::npos ? err.size() : end + 1;
        const std::string_view line = err.substr(start, end - start);
        // A notice may go on over indented lines (the formula's own line breaks).
        if (line.starts_with(NOTICE))
            skipping = true;
        else if (!(skipping && line.starts_with(" ")))
            skipping = false;
        if (!skipping)
            kept += line;
        start = end;
    }
    return kept;
}

}  // namespace

Result<std::string> validate_docx_with_tools(const stdfs::path& path) {
    return validate_docx_with_tools(path, tool_paths());
}

Result<std::string> validate_docx_with_tools(const stdfs::path& path, const ToolPaths& tools,
                                             std::size_t fewest_parts) {
    const std::string package = path.string();

    const std::vector<std::string> test = {"-t", package};
    auto tested = run_tool(tools.unzip, test);
    if (!tested)
        return std::unexpected(tested.error());
    // A clean run is not enough: the tool's own statement that it found no errors must be in the
    // output too.
    if (!tool_clean(*tested) || tested->out.find("No errors detected") == std::string::npos)
        return fail("M16 unzip -t reported errors");

    // Has to stay in scope until xmllint has run, since the parts it is given lie in this folder.
    auto scratch = TempFolder::create();
    if (!scratch)
        return std::unexpected(scratch.error());
    const stdfs::path& root = scratch->path();
    const std::vector<std::string> extract = {"-q", package, "-d", root.string()};
    auto extracted = run_tool(tools.unzip, extract);
    if (!extracted)
        return std::unexpected(extracted.error());
    if (extracted->status != 0)
        return fail("M16 unzip could not extract");

    // The option takes the first place in the list, so the number of parts is the size less one.
    std::vector<std::string> parts = {"--noout"};
    // The listing does not descend into subfolders, so each folder is named; the empty name is the
    // package's root.
    for (const char* folder : {"", "_rels", "docProps", "word", "word/_rels"}) {
        std::error_code error;
        const stdfs::path at = root / folder;
        // A folder the package lacks is no error by itself; its parts are simply missing from the
        // count below.
        if (!stdfs::is_directory(at, error))
            continue;
        for (const auto& entry : stdfs::directory_iterator(at, error)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".xml" || extension == ".rels"))
                parts.push_back(entry.path().string());
        }
        if (error)
            return fail(fmt::format("{}: {}", at.string(), error.message()));
    }
    auto linted = run_tool(tools.xmllint, parts);
    if (!linted)
        return std::unexpected(linted.error());
    // Ten parts make a list of eleven. The count catches a package whose parts are all well formed
    // but too few.
    if (!tool_clean(*linted) || parts.size() - 1 < fewest_parts)
        return fail("M16 xmllint rejected a part");

    const std::vector<std::string> read = {"-f", "docx", "-t", "plain", "--wrap=none", package};
    auto text = run_tool(tools.pandoc, read);
    if (!text)
        return std::unexpected(text.error());
    // Taken out before tool_clean looks at the result, or a formula kept as TeX would fail the
    // package.
    text->err = without_math_notices(text->err);
    if (!tool_clean(*text))
        return fail("M16 textutil could not read the .docx");
    return utf8::repair(text->out);
}

}  // namespace morv::diagnostics
