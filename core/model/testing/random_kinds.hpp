// Seeded random block kinds for property tests: every variant, with the awkward values that
// sanitising must repair (levels and starts out of range, raw depths, ragged and column-less
// tables, dirty fence infos, CR line endings, empty lists and definitions, nested notes).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/model/label.hpp"
#include "core/model/block_kind.hpp"

namespace morv::testing {

// All draws come from one engine, so with the same standard library a seed and the same sequence
// of calls give the same kinds again. Adding, dropping or reordering a draw shifts the later ones.
// Draws inside one braced initialiser run left to right, an order that ordinary function arguments
// would not guarantee.
class RandomKinds {
public:
    explicit RandomKinds(std::uint64_t seed) : rng_(seed) {}

    // Uniform over 0 to n - 1. Zero is answered without a draw, because n - 1 would wrap round to
    // the largest std::size_t.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    bool coin() { return below(2) == 0; }
    std::mt19937_64& rng() { return rng_; }

    std::string text(bool multiline = true) {
        // Letters, white space and Markdown's own punctuation, so that escaping is exercised;
        // line breaks last, for multi-line text only.
        static const char* pieces[] = {"a",  "b",  "é",  " ",  "ß",  "\xF0\x9F\x98\x80", "\xEF\xBF\xBC", "\t", "Z",
                                       "*",  "_",  "`",  "[",  "]",  "<",  ">",  "!",  "#",  "\\", "|",
                                       "~",  "$",  "^",  "1. ", "- ", "> ", "\n", "\r"};
        constexpr std::size_t ALL = std::size(pieces);
        std::size_t n = below(5);
        std::string out;
        for (std::size_t i = 0; i < n; ++i) {
            // Single-line text stops short of the last two pieces, the line breaks, so a new piece
            // belongs before them. With zero to four pieces the result may be empty.
            const char* p = pieces[below(multiline ? ALL : ALL - 2)];
            out += p;
        }
        return out;
    }

    InlineRun run(bool multiline = true) {
        static const std::uint8_t marks[] = {0, MarkSet::BOLD, MarkSet::ITALIC, MarkSet::CODE,
                                             MarkSet::BOLD | MarkSet::ITALIC};
        static const char* links[] = {nullptr, "x", "y"};
        // The 5 is the length of marks, as the 3 below is that of links: a larger bound would read
        // past the end.
        MarkSet m(marks[below(5)]);
        const char* l = links[below(3)];
        // A std::string cannot be built from a null pointer, so the null entry has to become
        // nullopt first.
        std::optional<std::string> link = l ? std::optional<std::string>(l) : std::nullopt;
        if (below(6) == 0) {
            static const char* labels[] = {"1", "a", "A", " b ", "\xE1\xBA\x9E"};
            InlineAtom atom;
            switch (below(3)) {
                case 0: atom = InlineImage{"img/p.png", coin() ? "" : "alt", "", std::nullopt}; break;
                case 1: {
                    std::string label = labels[below(5)];
                    atom = FootnoteRef{label, normalize_label(label)};
                    break;
                }
                default: atom = InlineMath{"x^2", coin()}; break;
            }
            return InlineRun::of_atom(std::move(atom), m, std::move(link));
        }
        return InlineRun{text(multiline), m, std::move(link), std::nullopt};
    }

    RichText rich(bool multiline = true) {
        std::vector<InlineRun> runs;
        std::size_t n = below(5);
        for (std::size_t i = 0; i < n; ++i)
            runs.push_back(run(multiline));
        return RichText::from_runs(std::move(runs));
    }

    std::vector<RichText> riches(std::size_t max) {
        std::vector<RichText> out(below(max + 1));
        for (RichText& r : out)
            r = rich();
        return out;
    }

    std::vector<ListItem> items() {
        std::vector<ListItem> out(below(5));
        // Each depth is drawn on its own from 0 to 9, so a list may open at 7 and drop straight to
        // 2.
        for (ListItem& item : out)
            item = ListItem{static_cast<std::uint8_t>(below(10)), rich()};
        return out;
    }

    FootnoteDef def(int depth) {
        static const char* labels[] = {"1", "a", "A", " b  c ", "\xE1\xBA\x9E", "ss", ""};
        std::vector<BlockKind> children(below(4));
        for (BlockKind& child : children)
            child = kind(depth + 1);
        FootnoteDef d;
        d.label = labels[below(7)];
        // About half of the definitions carry a fixed key that does not follow from their label;
        // setting the fields one by one allows that.
        d.key = coin() ? normalize_label(d.label) : "stale";
        d.children = std::move(children);
        return d;
    }

    BlockKind kind(int depth = 0) {
        using K = BlockKind;
        static const char* infos[] = {"", "rust", "  chart bar  ", "Chart bar", "chart\tline", "x\x01y", "chart",
                                      "raw-markdown", "mermaid"};
        // From depth 2 on only variants 0 to 10 are drawn, which hold no child blocks, so the
        // recursion ends: kind(0) may call def(0), then kind(1), def(1) and kind(2), which goes no
        // deeper. A new case that recurses therefore needs a number of 11 or more.
        std::size_t variant = below(depth >= 2 ? 11 : 15);
        switch (variant) {
            case 0: return K::Paragraph{rich()};
            case 1: return K::Heading{static_cast<std::uint8_t>(below(10)), rich()};
            case 2: return K::BulletList{items()};
            // Starts run from 0 to 4 or from 999999990 to 1000000009, on both sides of 999999999,
            // the largest number that CommonMark's nine digits allow.
            case 3: return K::OrderedList{coin() ? static_cast<std::uint32_t>(below(5)) : 999999990u + static_cast<std::uint32_t>(below(20)), items()};
            case 4: {
                std::vector<TaskItem> out(below(4));
                for (TaskItem& t : out)
                    t = TaskItem{static_cast<std::uint8_t>(below(8)), coin(), rich()};
                return K::TaskList{std::move(out)};
            }
            case 5: return K::BlockQuote{riches(3)};
            case 6: return K::Callout{static_cast<CalloutKind>(below(5)), riches(3)};
            case 7: return K::CodeBlock{infos[below(9)], text()};
            case 8: return K::ThematicBreak{};
            case 9: return K::Image{"a/b.png", coin() ? "" : "alt", ""};
            case 10: {
                TableData t;
                // Alignments, header and each row take their lengths from separate draws, so two
                // header cells may stand over a row of four.
                t.alignments.resize(below(4), ColumnAlign::Left);
                t.header = riches(3);
                std::size_t rows = below(4);
                for (std::size_t r = 0; r < rows; ++r)
                    t.rows.push_back(riches(4));
                return K::Table{std::move(t)};
            }
            case 11: return K::FootnoteDefinition{def(depth)};
            case 12: {
                std::vector<FootnoteDef> notes(below(4));
                for (FootnoteDef& n : notes)
                    n = def(depth);
                // The text is fixed, whatever notes are drawn. def(depth) adds no level here,
                // since def does so for its children.
                return K::FootnoteContainer{"[^a]: x\n", std::move(notes)};
            }
            case 13: return K::FencedEmbed{infos[below(9)], text()};
            default: return K::MathBlock{coin() ? "a\r\nb\rc" : "x"};
        }
    }

private:
    std::mt19937_64 rng_;
};

}  // namespace morv::testing
