// Runs the published examples through the parser and the test renderer.
//   suite_runner spec FILE [--all-options]   CommonMark's spec.txt; with --all-options every
//                                           extension is on and examples holding $ ~ | [^ [!
//                                           are skipped
//   suite_runner gfm FILE SECTION...         the GFM cases file; runs the named sections with
//                                           tables, strikethrough and task lists on
// Every input's events are also checked for the range invariants.
#include "platform/markdown/markdown.hpp"
#include "platform/markdown/testing/support.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace morv::markdown;

struct Example {
    int number;
    std::string section;
    std::string markdown;
    std::string html;
};

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string replace_tabs(std::string s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 3, "\xe2\x86\x92") == 0) {
            out.push_back('\t');
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::vector<Example> read_spec(const std::string& text) {
    std::vector<Example> out;
    const std::string FENCE = "````````````````````````````````";
    std::istringstream in(text);
    std::string line, section;
    int number = 0;
    while (std::getline(in, line)) {
        if (line.rfind("#", 0) == 0 && line.find(' ') != std::string::npos)
            section = line.substr(line.find(' ') + 1);
        if (line != FENCE + " example")
            continue;
        Example ex;
        ex.number = ++number;
        ex.section = section;
        bool in_html = false;
        while (std::getline(in, line) && line != FENCE) {
            if (line == "." && !in_html) {
                in_html = true;
                continue;
            }
            (in_html ? ex.html : ex.markdown) += line + "\n";
        }
        ex.markdown = replace_tabs(ex.markdown);
        ex.html = replace_tabs(ex.html);
        out.push_back(std::move(ex));
    }
    return out;
}

std::vector<Example> read_cases(const std::string& data) {
    std::vector<Example> out;
    std::size_t pos = 0;
    while (pos < data.size()) {
        auto nl = data.find('\n', pos);
        std::string header = data.substr(pos, nl - pos);
        pos = nl + 1;
        Example ex;
        std::size_t md_len = 0, html_len = 0;
        std::istringstream h(header);
        std::string word;
        h >> word >> ex.number >> md_len >> html_len;
        std::getline(h, ex.section);
        if (!ex.section.empty() && ex.section[0] == ' ')
            ex.section.erase(0, 1);
        ex.markdown = data.substr(pos, md_len);
        pos += md_len;
        ex.html = data.substr(pos, html_len);
        pos += html_len;
        out.push_back(std::move(ex));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: suite_runner spec|gfm FILE [--all-options | SECTION...]\n");
        return 2;
    }
    std::string mode = argv[1];
    std::string data = read_file(argv[2]);
    if (data.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    std::vector<Example> examples;
    Options options;
    bool skip_extension_syntax = false;
    std::vector<std::string> sections;
    if (mode == "spec") {
        examples = read_spec(data);
        if (argc > 3 && std::string(argv[3]) == "--all-options") {
            options = Options::all();
            skip_extension_syntax = true;
        }
    } else {
        examples = read_cases(data);
        options.tables = options.strikethrough = options.tasklists = true;
        for (int i = 3; i < argc; ++i)
            sections.push_back(argv[i]);
    }
    int passed = 0, failed = 0, shown = 0;
    for (const auto& ex : examples) {
        if (!sections.empty()) {
            bool wanted = false;
            for (const auto& s : sections)
                wanted = wanted || ex.section.find(s) != std::string::npos;
            if (!wanted)
                continue;
        }
        if (skip_extension_syntax) {
            const auto& m = ex.markdown;
            if (m.find_first_of("$~|") != std::string::npos || m.find("[^") != std::string::npos ||
                m.find("[!") != std::string::npos)
                continue;
        }
        Parsed parsed = parse(ex.markdown, options);
        std::string html = testing::render_html(parsed.events);
        std::string ranges = testing::check_ranges(ex.markdown, parsed.events);
        if (html == ex.html && ranges.empty()) {
            ++passed;
            continue;
        }
        ++failed;
        if (shown++ < 40) {
            std::printf("FAIL example %d (%s)\n", ex.number, ex.section.c_str());
            std::printf("--- markdown\n%s--- expected\n%s--- got\n%s", ex.markdown.c_str(), ex.html.c_str(), html.c_str());
            if (!ranges.empty())
                std::printf("--- ranges: %s\n%s", ranges.c_str(), testing::describe(parsed.events).c_str());
            std::printf("\n");
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
