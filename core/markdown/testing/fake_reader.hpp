// Stand-in readers for the writer's tests.
//
// ScriptedReader answers parse_blocks from a table of exact texts (anything else reads as no
// block) and records every text it was asked about. ParagraphReader reads a tiny Markdown: blocks
// are runs of non-blank lines, a line "# x" is a level-1 heading of its own, every other run is a
// plain paragraph whose lines are joined by spaces.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/markdown/write.hpp"

namespace morv::testing {

struct ScriptedReader {
    std::map<std::string, std::vector<Segment>> answers;
    std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();

    void says(std::string text, BlockKind kind) { answers[std::move(text)] = {Segment{std::move(kind), 0, 0}}; }

    MarkdownReader reader() const {
        MarkdownReader r;
        auto table = answers;
        auto log = asked;
        r.parse_blocks = [table, log](std::string_view text, const LabelScope&, bool, bool) {
            log->emplace_back(text);
            auto it = table.find(std::string(text));
            return it == table.end() ? std::vector<Segment>{} : it->second;
        };
        return r;
    }
};

inline std::vector<Segment> read_paragraphs(std::string_view text) {
    std::vector<Segment> out;
    std::size_t i = 0;
    std::string para;
    std::size_t para_start = 0, para_end = 0;
    auto flush = [&] {
        if (!para.empty())
            out.push_back(Segment{BlockKind::Paragraph{RichText::plain(para)}, para_start, para_end});
        para.clear();
    };
    while (i < text.size()) {
        std::size_t nl = text.find('\n', i);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(i, end - i);
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            flush();
        } else if (line.starts_with("# ")) {
            flush();
            out.push_back(Segment{BlockKind::Heading{1, RichText::plain(std::string(line.substr(2)))}, i, end});
        } else {
            std::size_t last = line.find_last_not_of(" \t");
            if (para.empty())
                para_start = i + first;
            else
                para += ' ';
            para += line.substr(first, last + 1 - first);
            para_end = i + last + 1;
        }
        i = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    flush();
    return out;
}

inline MarkdownReader paragraph_reader() {
    MarkdownReader r;
    r.parse_blocks = [](std::string_view text, const LabelScope&, bool, bool) { return read_paragraphs(text); };
    r.front_matter_end = [](std::string_view) { return std::optional<std::size_t>{}; };
    r.collect_definitions = [](LabelScope&, std::string_view) {};
    return r;
}

}  // namespace morv::testing
