// Real documents, judged from outside: the Markdown files that Debian packages ship as
// documentation, laid out by block_layout_dump at the widths of a wide and a narrow window, and
// every field's line breaks checked against ICU's line break and grapheme iterators run by
// Python (a separate implementation path from the layout's own). The lines of a field cover its
// text once and in order; a line ends at a break opportunity, or, inside a word wider than the
// line, at a grapheme boundary; every mandatory break ends a line; no line is wider than its
// field except a lone grapheme that is wider by itself; block heights are finite and positive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "base/utf8.hpp"
#include "core/markdown/testing/suites.hpp"

namespace morv {
namespace {

using testing::debian_documents;
using testing::SuiteInput;

// Scratch files of this process: other runs of the test may share the temporary folder.
std::string scratch_file(const std::string& name) {
    return ::testing::TempDir() + "view_block_debian_" + std::to_string(::getpid()) + "_" + name;
}

// ---- Reading the dump ----

struct DumpLine {
    std::size_t start = 0, end = 0;
    std::string kind;
    float advance = 0;
};

struct DumpField {
    std::string sub;
    float wrap = 0;
    std::size_t bytes = 0;
    std::string json;  // the text as the dump printed it
    std::vector<DumpLine> lines;
};

struct DumpBlock {
    std::string kind;
    float height = 0;
    std::vector<DumpField> fields;
};

struct DumpFile {
    std::string path;  // as a JSON string
    std::vector<DumpBlock> blocks;
};

// The value after `key` in a record of words.
template <class T>
T after(const std::string& record, std::string_view key) {
    std::istringstream in(record);
    for (std::string word; in >> word;)
        if (word == key) {
            T value{};
            in >> value;
            return value;
        }
    ADD_FAILURE() << "no " << key << " in: " << record;
    return T{};
}

std::vector<DumpFile> read_dump(const std::string& path) {
    std::vector<DumpFile> files;
    std::ifstream in(path);
    for (std::string record; std::getline(in, record);) {
        if (record.starts_with("file ")) {
            files.push_back({record.substr(5, record.find(" width ") - 5), {}});
        } else if (record.starts_with("block ")) {
            EXPECT_FALSE(files.empty()) << record;
            std::istringstream words(record.substr(6));
            std::size_t index;
            DumpBlock b;
            words >> index >> b.kind;
            b.height = after<float>(record, "height");
            files.back().blocks.push_back(std::move(b));
        } else if (record.starts_with("  field ")) {
            DumpField f;
            f.sub = record.substr(8, record.find(" box ") - 8);
            f.wrap = after<float>(record, "wrap");
            f.bytes = after<std::size_t>(record, "bytes");
            files.back().blocks.back().fields.push_back(std::move(f));
        } else if (record.starts_with("    text ")) {
            files.back().blocks.back().fields.back().json = record.substr(9);
        } else if (record.starts_with("    line ")) {
            DumpLine l;
            std::istringstream words(record.substr(9));
            std::size_t index;
            std::string bytes_word;
            words >> index >> bytes_word >> l.start >> l.end >> l.kind;
            l.advance = after<float>(record, "advance");
            files.back().blocks.back().fields.back().lines.push_back(l);
        }
    }
    return files;
}

// The dump's JSON strings: quotes, backslashes, \n \r \t and \u00XX.
std::string unjson(std::string_view s) {
    std::string out;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 't')
            out += '\t';
        else if (c == 'u') {
            out += char(std::stoi(std::string(s.substr(i + 1, 4)), nullptr, 16));
            i += 4;
        } else
            out += c;
    }
    return out;
}

// ---- The outside judge ----

struct Judgement {
    std::vector<std::size_t> breaks;     // where a line may start, the end included
    std::vector<std::size_t> mandatory;  // where one must
    std::vector<std::size_t> graphemes;  // every boundary, 0 and the end included
    bool is_break(std::size_t at) const { return std::binary_search(breaks.begin(), breaks.end(), at); }
    bool is_grapheme(std::size_t at) const { return std::binary_search(graphemes.begin(), graphemes.end(), at); }
    bool breaks_within(std::size_t a, std::size_t b) const {
        auto it = std::upper_bound(breaks.begin(), breaks.end(), a);
        return it != breaks.end() && *it < b;
    }
};

std::vector<Judgement> icu_judge(const std::vector<const std::string*>& texts) {
    const std::string in = scratch_file("texts.json");
    const std::string out = scratch_file("texts.out");
    {
        std::ofstream f(in, std::ios::binary);
        for (const std::string* t : texts)
            f << *t << "\n";
    }
    const std::string command = "/usr/bin/python3 '" MORV_ICU_LINES "' < '" + in + "' > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<Judgement> result;
    std::ifstream f(out);
    std::remove(in.c_str());
    for (std::string line; std::getline(f, line);) {
        Judgement& j = result.emplace_back();
        std::istringstream words(line);
        bool graphemes = false;
        for (std::string w; words >> w;) {
            if (w == "|") {
                graphemes = true;
            } else if (graphemes) {
                j.graphemes.push_back(std::stoul(w));
            } else {
                const std::size_t at = std::stoul(w);
                j.breaks.push_back(at);
                if (w.back() == '!')
                    j.mandatory.push_back(at);
            }
        }
    }
    f.close();
    std::remove(out.c_str());
    return result;
}

// ---- Running the tool ----

std::vector<DumpFile> dump(const std::vector<SuiteInput>& inputs, float width) {
    const std::string out = scratch_file(std::to_string(int(width)) + ".dump");
    std::string command = "'" MORV_BLOCK_LAYOUT_DUMP "' --width " + std::to_string(int(width));
    for (const SuiteInput& input : inputs) {
        EXPECT_EQ(input.name.find('\''), std::string::npos) << input.name;
        command += " '" + input.name + "'";
    }
    command += " > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "block_layout_dump at " << width;
    std::vector<DumpFile> files = read_dump(out);
    std::remove(out.c_str());
    return files;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The end of a line's text without its trailing white space.
std::size_t content_end(std::string_view text, std::size_t start, std::size_t end) {
    while (end > start) {
        const std::size_t before = utf8::previous_start(text, end);
        if (!is_space(utf8::decode(text, before).cp))
            break;
        end = before;
    }
    return end;
}

struct Counts {
    std::size_t fields = 0, lines = 0, soft = 0, emergency = 0, hard = 0, overflowing = 0;
};

// Every check of one field; failures name the file, the block and the field.
void judge_field(const DumpField& f, const Judgement& j, const std::string& where, Counts& counts) {
    const std::string text = unjson(f.json);
    ASSERT_EQ(text.size(), f.bytes) << where;
    ASSERT_FALSE(f.lines.empty()) << where;
    ++counts.fields;
    std::vector<std::size_t> ends;
    std::size_t at = 0;
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
        const DumpLine& l = f.lines[i];
        const std::string line_at = where + " line " + std::to_string(i) + " [" + std::to_string(l.start) + ", " +
                                    std::to_string(l.end) + ") " + l.kind;
        ASSERT_EQ(l.start, at) << line_at;
        ASSERT_LE(l.start, l.end) << line_at;
        at = l.end;
        ++counts.lines;
        const bool last = i + 1 == f.lines.size();
        if (!last) {
            ends.push_back(l.end);
            if (j.is_break(l.end)) {
                if (l.kind == "soft")
                    ++counts.soft;
                else if (l.kind == "hard")
                    ++counts.hard;
                else if (l.kind == "emergency")
                    ++counts.emergency;
                EXPECT_TRUE(l.kind != "hard" ||
                            std::binary_search(j.mandatory.begin(), j.mandatory.end(), l.end))
                    << line_at << ": a hard break where ICU has none";
            } else {
                // Inside a word wider than the line: at a grapheme boundary, with no opportunity
                // anywhere in the line that the breaker could have taken instead.
                EXPECT_EQ(l.kind, "emergency") << line_at << ": not a break opportunity";
                EXPECT_TRUE(j.is_grapheme(l.end)) << line_at << ": inside a grapheme";
                EXPECT_FALSE(j.breaks_within(l.start, l.end)) << line_at << ": an opportunity was passed over";
                ++counts.emergency;
            }
        }
        if (l.advance > f.wrap + 0.01f) {
            // Only a grapheme that is wider than the field by itself may stick out.
            const std::size_t content = content_end(text, l.start, l.end);
            const auto inside = std::upper_bound(j.graphemes.begin(), j.graphemes.end(), l.start);
            EXPECT_TRUE(inside != j.graphemes.end() && *inside >= content)
                << line_at << ": advance " << l.advance << " past the width " << f.wrap;
            ++counts.overflowing;
        }
    }
    EXPECT_EQ(at, text.size()) << where << ": the lines stop short of the text";
    for (const std::size_t m : j.mandatory) {
        if (m < text.size()) {
            EXPECT_TRUE(std::binary_search(ends.begin(), ends.end(), m)) << where << ": no line ends at the break at " << m;
        }
    }
}

TEST(DebianBlockLayout, LinesBreakWhereIcuAllowsAndStayInTheColumn) {
    const std::vector<SuiteInput> inputs = debian_documents();
    ASSERT_GT(inputs.size(), 100u);
    for (const float width : {740.f, 320.f}) {
        const std::vector<DumpFile> files = dump(inputs, width);
        ASSERT_EQ(files.size(), inputs.size()) << "every file laid out at " << width;
        std::vector<const std::string*> texts;
        std::size_t blocks = 0;
        for (const DumpFile& file : files)
            for (const DumpBlock& block : file.blocks) {
                ++blocks;
                EXPECT_TRUE(std::isfinite(block.height) && block.height > 0) << file.path << ": " << block.kind;
                for (const DumpField& field : block.fields)
                    texts.push_back(&field.json);
            }
        const std::vector<Judgement> judged = icu_judge(texts);
        ASSERT_EQ(judged.size(), texts.size());
        Counts counts;
        std::size_t next = 0;
        for (const DumpFile& file : files)
            for (std::size_t b = 0; b < file.blocks.size(); ++b)
                for (const DumpField& field : file.blocks[b].fields) {
                    const std::string where = file.path + " block " + std::to_string(b) + " (" + file.blocks[b].kind +
                                              ") field " + field.sub + " at width " + std::to_string(int(width));
                    judge_field(field, judged[next++], where, counts);
                }
        std::printf("width %d: %zu files, %zu blocks, %zu fields, %zu lines: %zu soft, %zu hard, %zu emergency breaks, "
                    "%zu lines wider than their field\n",
                    int(width), files.size(), blocks, counts.fields, counts.lines, counts.soft, counts.hard,
                    counts.emergency, counts.overflowing);
        EXPECT_GT(blocks, 1000u);
        EXPECT_GT(counts.soft, 1000u);
        if (width < 400) {
            // Long paths and identifiers of the documentation do not fit a narrow column.
            EXPECT_GT(counts.emergency, 0u);
        }
    }
}

TEST(DebianBlockLayout, TheDumpReportsFilesItCannotRead) {
    const std::string command = "'" MORV_BLOCK_LAYOUT_DUMP "' /nonexistent/file.md > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace morv
