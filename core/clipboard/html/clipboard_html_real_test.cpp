// Real HTML: the manuals that Debian packages ship, read by parse_html and by html5lib, give the
// same headings, list items and tables; real clipboard captures give the blocks they show.
#include "core/clipboard/html/html.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "core/clipboard/html/testing/describe.hpp"

namespace morv::clipboard {
namespace {

// A file that can't be opened gives an empty string and no error, which is why both tests assert
// that the result is not empty before they parse it.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// White space runs (and no-break spaces) as one space, trimmed, as the oracle writes texts.
std::string collapse(std::string_view text) {
    std::string out;
    bool space = false;
    // Steps by whole code points, not bytes, because 0xA0 is also a continuation byte in UTF-8:
    // "à" is C3 A0, and a test on single bytes would cut it in half.
    for (std::size_t i = 0; i < text.size();) {
        utf8::Decoded d = utf8::decode(text, i);
        bool blank = d.cp == ' ' || d.cp == '\t' || d.cp == '\n' || d.cp == '\r' || d.cp == '\f' || d.cp == 0xA0;
        if (blank) {
            // Blanks are only remembered here. Those at the start are forgotten because out is
            // still empty.
            space = !out.empty();
        } else {
            // The space is written when the next visible character arrives, so one at the end is
            // never written: " a \n b " becomes "a b".
            if (space)
                out.push_back(' ');
            space = false;
            out.append(text.substr(i, d.size));
        }
        i += d.size;
    }
    return out;
}

// Turns the blocks into lines in the oracle's format, a tag letter and tab-separated fields.
// Paragraphs, quotes and code blocks give no line, so differences in them go unnoticed here.
std::vector<std::string> outline(const std::vector<BlockKind>& blocks) {
    std::vector<std::string> out;
    for (const BlockKind& block : blocks) {
        if (const auto* h = block.as<BlockKind::Heading>()) {
            out.push_back("H" + std::to_string(h->level) + "\t" + collapse(h->text.text()));
        } else if (const auto* b = block.as<BlockKind::BulletList>()) {
            // Depth and list kind are left out of the line, so the comparison covers the items'
            // texts and order but not their nesting.
            for (const ListItem& item : b->items)
                out.push_back("L\t" + collapse(item.text.text()));
        } else if (const auto* o = block.as<BlockKind::OrderedList>()) {
            for (const ListItem& item : o->items)
                out.push_back("L\t" + collapse(item.text.text()));
        } else if (const auto* t = block.as<BlockKind::TaskList>()) {
            for (const TaskItem& item : t->items)
                out.push_back("L\t" + collapse(item.text.text()));
        } else if (const auto* table = block.as<BlockKind::Table>()) {
            const TableData& data = table->data;
            // The header is counted as a row, then its cells come first and the other rows follow
            // in reading order. A 3 by 2 table gives one T line and six C lines.
            out.push_back("T\t" + std::to_string(data.rows.size() + 1) + "\t" + std::to_string(data.columns()));
            for (const RichText& cell : data.header)
                out.push_back("C\t" + collapse(cell.text()));
            for (const auto& row : data.rows)
                for (const RichText& cell : row)
                    out.push_back("C\t" + collapse(cell.text()));
        }
    }
    return out;
}

// Runs the Python script and returns its output line by line. Failure to start it and a non-zero
// exit both give an empty vector, which the caller takes as a failed test.
std::vector<std::string> oracle_outline(const std::string& path) {
    std::string command = std::string(MORV_PYTHON3) + " " + MORV_CLIPBOARD_TESTING + "/html5lib_outline.py '" + path + "'";
    std::vector<std::string> lines;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    std::string all;
    char buf[4096];
    // fread returns 0 at the end of the output as well as on an error, and either ends the loop;
    // the exit status below tells whether the script succeeded.
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
        all.append(buf, n);
    // Whatever was read is thrown away when the script fails, so half an outline can't pass for
    // the expected one.
    if (::pclose(pipe) != 0)
        return {};
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class DebianManual : public ::testing::TestWithParam<const char*> {};

TEST_P(DebianManual, MatchesHtml5lib) {
    const std::string path = GetParam();
    std::string html = read_file(path);
    // These asserts come before any comparison: without them, a missing manual and an oracle
    // without output would give two empty outlines that agree.
    ASSERT_FALSE(html.empty()) << path << " is missing: scripts/install-deps installs its package";
    std::vector<std::string> expected = oracle_outline(path);
    ASSERT_FALSE(expected.empty()) << "html5lib (python3-html5lib) read nothing from " << path;
    // The manual is repaired to UTF-8 before parsing, since its bytes are read from disk as they
    // are.
    std::vector<std::string> ours = outline(parse_html(utf8::repair(html)));
    // The shared part is compared first, so a failure names the first line that differs. Only when
    // that part agrees does the size check report lines missing or left over at the end.
    std::size_t n = std::min(ours.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(ours[i], expected[i]) << path << ", outline line " << i;
    EXPECT_EQ(ours.size(), expected.size()) << path;
}

INSTANTIATE_TEST_SUITE_P(Manuals, DebianManual, ::testing::Values(
    "/usr/share/doc/ninja-build/manual.html",
    "/usr/share/doc/python3/python-policy.html",
    "/usr/share/doc/zlib1g-dev/examples/zlib_how.html",
    "/usr/share/doc/bc/bc.html",
    "/usr/share/doc/time/time.html"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must
        // differ within the suite. "/usr/share/doc/ninja-build/manual.html" is cut to
        // "ninja-build" and becomes "ninja_build", so two manuals from one package directory would
        // clash.
        std::string name = std::string(info.param).substr(std::string_view("/usr/share/doc/").size());
        name = name.substr(0, name.find('/'));
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Clipboard captures: a browser's copy of testing/captures/page.html (taken by capture.sh), and
// word-processor HTML in Word's clipboard dialect with "mso-list" paragraphs and conditional
// markers (written by hand after that dialect: no such word processor runs on Debian).
struct Capture {
    // A file name below the captures directory, paired with the describe text of its blocks, one
    // block to a line.
    const char* file;
    const char* blocks;
};
void PrintTo(const Capture& c, std::ostream* os) { *os << c.file; }

class ClipboardCapture : public ::testing::TestWithParam<Capture> {};

// Unlike the manuals, a capture is compared in full, with marks, links, depths and alignments, and
// goes to parse_html without a repair step.
TEST_P(ClipboardCapture, Gives) {
    std::string html = read_file(std::string(MORV_CLIPBOARD_TESTING) + "/captures/" + GetParam().file);
    ASSERT_FALSE(html.empty());
    EXPECT_EQ(testing::describe(parse_html(html)), GetParam().blocks);
}

// In the table line, "(-RR)" has one letter per column, "|" parts cells and "/" parts rows, the
// first row being the header. In the word-processor capture, bullets directly followed by numbered
// items give two lists.
INSTANTIATE_TEST_SUITE_P(Captures, ClipboardCapture, ::testing::Values(
    Capture{"browser_copy.html",
            "H1[Release notes]\n"
            "P[This release brings {B:faster saving}, a {I:new} export option and "
            "{>https://example.com/changes:the full list of changes}.]\n"
            "H2[What changed]\n"
            "UL[0:Saving is atomic; 0:Exports; 1:PDF with tagged structure; 1:Word documents; "
            "0:{B:Breaking:} the old settings file is no longer read]\n"
            "H2[Steps]\n"
            "OL3[0:Download the package; 0:Run {C:install --prefix ~/.local}]\n"
            "H2[Timings]\n"
            "T(-RR)[Operation | Before | After / Open | 120 ms | 45 ms / Save | 80 ms | 30 ms]\n"
            "H2[Example]\n"
            "Code(python)[def greet(name):\\n    print(f\"Hello, {name}!\")]\n"
            "Q[Quoted from the mailing list.]"},
    Capture{"word_list.html",
            "P[{B:Shopping} for the {I:weekend}:]\n"
            "UL[0:Bread; 1:Sourdough; 0:Cheese {C:(aged)}]\n"
            "OL1[0:Preheat the oven; 0:Bake for 20 minutes]\n"
            "P[Done.]"}),
    [](const ::testing::TestParamInfo<Capture>& info) {
        // Cuts at the first dot, which a test name may not contain: "word_list.html" becomes
        // "word_list".
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace morv::clipboard
