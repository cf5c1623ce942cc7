// Runs the published examples through the parser and the test renderer.
//   suite_runner spec FILE [--all-options]   CommonMark's spec.txt; with --all-options every
//                                           extension is on and examples holding $ ~ | [^ [!
//                                           are skipped
//   suite_runner gfm FILE SECTION...         the GFM cases file; runs the named sections with
//                                           tables, strikethrough and task lists on
// Every input's events are also checked for the range invariants.
#include "platform/markdown/markdown.hpp"
#include "platform/markdown/testing/support.hpp"
#include "testing/commonmark_examples.hpp"
#include "testing/gfm_cases.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace morv::markdown;
using morv::testing::SuiteExample;

// Returns 0 when examples ran and all passed, 1 when one failed or none ran, and 2 for missing
// arguments or a file that gave no bytes. Each selected example is parsed, then its HTML, its
// ranges and its block by block delivery are checked, and all three have to hold for a pass.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: suite_runner spec|gfm FILE [--all-options | SECTION...]\n");
        return 2;
    }
    std::string mode = argv[1];
    std::string data = morv::testing::read_file_bytes(argv[2]);
    if (data.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    std::vector<SuiteExample> examples;
    Options options;
    bool skip_extension_syntax = false;
    std::vector<std::string> sections;
    if (mode == "spec") {
        examples = morv::testing::parse_commonmark_examples(data);
        if (argc > 3 && std::string(argv[3]) == "--all-options") {
            options = Options::all();
            skip_extension_syntax = true;
        }
    } else {
        examples = morv::testing::parse_gfm_cases(data);
        options.tables = options.strikethrough = options.tasklists = true;
        for (int i = 3; i < argc; ++i)
            sections.push_back(argv[i]);
    }
    int passed = 0, failed = 0, shown = 0;
    for (const auto& ex : examples) {
        // A section is wanted when its name contains one of the arguments, so Table also selects
        // Tables; with no names given no example is dropped here.
        if (!sections.empty()) {
            bool wanted = false;
            for (const auto& s : sections)
                wanted = wanted || ex.section.find(s) != std::string::npos;
            if (!wanted)
                continue;
        }
        // The spec's expected HTML knows no extensions, while these characters can mean something
        // once they are on, so a mismatch would say nothing about the parser.
        if (skip_extension_syntax) {
            const auto& m = ex.markdown;
            if (m.find_first_of("$~|") != std::string::npos || m.find("[^") != std::string::npos ||
                m.find("[!") != std::string::npos)
                continue;
        }
        // The events can hold views into ex.markdown, and check_ranges compares addresses to find
        // them, so it needs the very string that was parsed and not a copy.
        Parsed parsed = parse(ex.markdown, options);
        std::string html = testing::render_html(parsed.events);
        std::string ranges = testing::check_ranges(ex.markdown, parsed.events);
        std::string handed = testing::check_handed_over(ex.markdown, options);
        if (html == ex.html && ranges.empty() && handed.empty()) {
            ++passed;
            continue;
        }
        ++failed;
        // At most 40 failures are printed in full; later ones only count in the total.
        if (shown++ < 40) {
            std::printf("FAIL example %d (%s)\n", ex.number, ex.section.c_str());
            std::printf("--- markdown\n%s--- expected\n%s--- got\n%s", ex.markdown.c_str(), ex.html.c_str(), html.c_str());
            if (!ranges.empty())
                std::printf("--- ranges: %s\n%s", ranges.c_str(), testing::describe(parsed.events).c_str());
            if (!handed.empty())
                std::printf("--- handed over block by block: %s\n", handed.c_str());
            std::printf("\n");
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    // A run that matched nothing fails too, so a misspelt section name can't pass as success.
    return failed == 0 && passed > 0 ? 0 : 1;
}
