// Every published example and every fixture, as written and with CR LF line endings and a
// byte-order mark: the document read gives its text back byte for byte, keeps its invariants,
// and every block remembers its source.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/markdown/read.hpp"

namespace morv {
namespace {

struct Input {
    std::string name;
    std::string text;
};

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string with_tabs(std::string s) {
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

std::vector<Input> commonmark_examples() {
    std::vector<Input> out;
    std::istringstream in(read_all(MORV_NPM_DIR "/commonmark-spec/spec.txt"));
    const std::string fence = "````````````````````````````````";
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        if (line != fence + " example")
            continue;
        std::string markdown;
        while (std::getline(in, line) && line != ".")
            markdown += line + "\n";
        while (std::getline(in, line) && line != fence) {
        }
        out.push_back({"commonmark example " + std::to_string(++number), with_tabs(markdown)});
    }
    return out;
}

std::vector<Input> gfm_examples() {
    std::vector<Input> out;
#ifdef MORV_GFM_CASES
    std::string data = read_all(MORV_GFM_CASES);
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t nl = data.find('\n', pos);
        std::istringstream header(data.substr(pos, nl - pos));
        pos = nl + 1;
        std::string word;
        int number = 0;
        std::size_t md = 0, html = 0;
        header >> word >> number >> md >> html;
        out.push_back({"gfm example " + std::to_string(number), data.substr(pos, md)});
        pos += md + html;
    }
#endif
    return out;
}

std::vector<Input> fixtures() {
    std::vector<Input> out;
    for (const auto& entry : std::filesystem::directory_iterator(MORV_TESTDATA "/markdown"))
        if (entry.path().extension() == ".md")
            out.push_back({entry.path().filename().string(), read_all(entry.path())});
    std::ranges::sort(out, {}, &Input::name);
    return out;
}

std::string to_crlf(std::string_view text) {
    std::string lf = normalize_line_endings(std::string(text));
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// The first gap, every source with its gap, and the tail, with the file's line endings and
// byte-order mark put back.
std::string reconstruct(const Document& document) {
    std::string out;
    for (const Block& block : document.blocks) {
        if (const auto* start = block.origin.as<SourceOrigin::Start>())
            out += start->gap;
        else if (const auto* after = block.origin.as<SourceOrigin::After>())
            out += after->gap;
        out += block.source.value_or("");
    }
    if (const auto* tail = document.tail.as<SourceOrigin::After>())
        out += tail->gap;
    if (document.crlf) {
        std::string crlf;
        for (char c : out) {
            if (c == '\n')
                crlf.push_back('\r');
            crlf.push_back(c);
        }
        out = std::move(crlf);
    }
    if (document.bom)
        out.insert(0, "\xEF\xBB\xBF");
    return out;
}

void expect_read_back(const Input& input) {
    std::vector<std::pair<std::string, std::string>> variants = {
        {"as written", input.text},
        {"CR LF", to_crlf(input.text)},
        {"byte-order mark", "\xEF\xBB\xBF" + input.text},
        {"CR LF and byte-order mark", "\xEF\xBB\xBF" + to_crlf(input.text)},
    };
    for (const auto& [variant, text] : variants) {
        SCOPED_TRACE(input.name + ", " + variant);
        Document document = parse_markdown(text);
        document.assert_invariants();
        EXPECT_EQ(reconstruct(document), text);
        for (const Block& block : document.blocks) {
            EXPECT_TRUE(block.source.has_value());
            EXPECT_EQ(block.kind, BlockKind::sanitized(block.kind)) << debug_string(block.kind);
        }
        if (document.blocks.size() > 1) {
            EXPECT_TRUE(document.tail.is<SourceOrigin::After>());
        }
    }
}

void expect_all(const std::vector<Input>& inputs) {
    for (const Input& input : inputs)
        expect_read_back(input);
}

TEST(Suites, CommonMarkExamplesReadBackByteForByte) {
    std::vector<Input> examples = commonmark_examples();
    ASSERT_GT(examples.size(), 600u);
    expect_all(examples);
}

TEST(Suites, GfmExamplesReadBackByteForByte) {
    std::vector<Input> examples = gfm_examples();
    if (examples.empty())
        GTEST_SKIP() << "the GFM cases were not extracted (node missing)";
    expect_all(examples);
}

TEST(Suites, FixturesReadBackByteForByte) {
    std::vector<Input> inputs = fixtures();
    ASSERT_GE(inputs.size(), 14u);
    expect_all(inputs);
}

// What the model cannot hold is kept as raw Markdown, never approximated.
TEST(Suites, RawListsStayRaw) {
    Document document = parse_markdown(read_all(MORV_TESTDATA "/markdown/raw_lists.md"));
    std::size_t raw = 0, containers = 0;
    for (const Block& block : document.blocks) {
        if (const auto* embed = block.kind.as<BlockKind::FencedEmbed>(); embed && embed->kind == "raw-markdown")
            ++raw;
        if (block.kind.is<BlockKind::FootnoteContainer>())
            ++containers;
    }
    EXPECT_EQ(raw, 8u);
    EXPECT_EQ(containers, 1u);
}

}  // namespace
}  // namespace morv
