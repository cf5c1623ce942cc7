// Running unzip, xmllint and pandoc over a written package.
#include "app/diagnostics/docx_tools.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <span>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/diagnostics/stage_support.hpp"
#include "platform/process/process.hpp"

namespace morv::diagnostics {

namespace {

namespace stdfs = std::filesystem;

struct ToolRun {
    int status = 0;
    std::string out;
};

// Runs the tool to its end with its standard output in a file of `scratch`; no time limit.
Result<ToolRun> run_tool(const stdfs::path& program, std::span<const std::string> arguments, const stdfs::path& scratch) {
    const stdfs::path capture = scratch / "tool-output";
    const int fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(fmt::format("cannot open {}", capture.string()));
    // A CPU limit is always set: a generous one, since these tools get our own packages.
    auto child = process::spawn_confined(program, arguments, fd, process::ChildLimits{0, 120});
    ::close(fd);
    if (!child)
        return fail(fmt::format("{}: {}", program.string(), child.error().text));
    ToolRun run;
    for (;;) {
        auto status = child->try_wait();
        if (!status)
            return std::unexpected(status.error());
        if (*status) {
            run.status = **status;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(capture, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    run.out = text.str();
    return run;
}

}  // namespace

Result<std::string> validate_docx_with_tools(const stdfs::path& path) {
    auto scratch = TempFolder::create();
    if (!scratch)
        return std::unexpected(scratch.error());
    const std::string package = path.string();

    const std::vector<std::string> test = {"-t", package};
    auto tested = run_tool("/usr/bin/unzip", test, scratch->path());
    if (!tested)
        return std::unexpected(tested.error());
    if (tested->status != 0 || tested->out.find("No errors detected") == std::string::npos)
        return fail("unzip -t reported errors");

    const stdfs::path root = scratch->path() / "package";
    const std::vector<std::string> extract = {"-q", package, "-d", root.string()};
    auto extracted = run_tool("/usr/bin/unzip", extract, scratch->path());
    if (!extracted)
        return std::unexpected(extracted.error());
    if (extracted->status != 0)
        return fail("unzip could not extract");

    std::vector<std::string> parts = {"--noout"};
    for (const char* folder : {"", "_rels", "docProps", "word", "word/_rels"}) {
        std::error_code error;
        const stdfs::path at = root / folder;
        if (!stdfs::exists(at, error))
            continue;
        for (const auto& entry : stdfs::directory_iterator(at, error)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".xml" || extension == ".rels"))
                parts.push_back(entry.path().string());
        }
        if (error)
            return fail(fmt::format("cannot list {}: {}", at.string(), error.message()));
    }
    auto linted = run_tool("/usr/bin/xmllint", parts, scratch->path());
    if (!linted)
        return std::unexpected(linted.error());
    if (linted->status != 0 || parts.size() < 2)
        return fail("xmllint rejected a part");

    const std::vector<std::string> read = {"-f", "docx", "-t", "plain", package};
    auto text = run_tool("/usr/bin/pandoc", read, scratch->path());
    if (!text)
        return std::unexpected(text.error());
    if (text->status != 0)
        return fail("pandoc could not read the .docx");
    return text->out;
}

}  // namespace morv::diagnostics
