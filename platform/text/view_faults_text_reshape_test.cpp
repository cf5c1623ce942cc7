// A text shaped again after an edit takes the glyphs around the edit from its last shaping and
// reshapes only near the edit; the layout must equal one a fresh builder shapes whole: the same
// lines, glyphs, clusters, carets and clicks, after insertions and deletions at many places in
// Latin with ligatures, code ligatures, Arabic with Latin, CJK, stacked marks and emoji.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/testing/layout_difference.hpp"
#include "platform/text/testing/word_text.hpp"
#include "platform/text/text.hpp"
#include "base/utf8.hpp"

using namespace morv::text;
using Kind = FamilyName::Kind;

namespace {

using morv::text::testing::words_to;

struct Sample {
    const char* name;
    const char* family;
    std::string text;
    bool long_runs = true;  // false: scripts, directions and fonts change every few words, and
                            // runs that short are shaped whole
};

std::vector<Sample> samples(std::size_t bytes) {
    return {
        {"latin ligatures", "EB Garamond",
         words_to({"office", "affine", "ffi", "fjord", "flow", "AVAST", "Wa", "To", "Th", "kerning", "12.5%", "e\u0301te\u0301",
                   "(quite)", "naïve"},
                  bytes)},
        {"code ligatures", "JetBrains Mono",
         words_to({"->", "!=", "===", "<=>", "www", "::", "a|>b", "x<-y", "/*", "*/", "0xFF", "i++", "fi"}, bytes)},
        {"arabic", "Inter",
         words_to({"مرحبا", "بالعالم", "Hello", "١٢٣", "و", "لا", "نص", "عربي", "(test)", "آخر،", "שלום", "123"}, bytes),
         false},
        {"cjk", "Inter", words_to({"日本語の文章は", "空白なしで続きます。", "漢字と仮名", "中文也没有空格。", "ABC"}, bytes),
         false},
        {"combining", "Inter",
         words_to({"Tiếng", "Việt", "a\u0301\u0302\u0323", "e\u0300\u0301\u0302", "o\u0308\u0304", "Z\u0351\u0352a\u0356l"},
                  bytes)},
        {"emoji", "Inter",
         words_to({"hi", "\U0001F44D\U0001F3FD", "\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F1EB\U0001F1F7",
                   "\u2764\uFE0F", "ok", "1\uFE0F\u20E3"},
                  bytes),
         false},
    };
}

Layout build(LayoutBuilder& b, const Sample& s, const std::string& text, float width) {
    b.begin(text);
    b.push_default(prop::Families{{FamilyName::named(s.family), FamilyName::generic(Kind::SansSerif),
                                   FamilyName::generic(Kind::Emoji)}});
    b.push_default(prop::Size{16});
    b.set_emergency_breaks(true);
    return b.build(width, Alignment::Start);
}

// What an edit at `at` inserts, or a deletion of the character there.
const std::vector<std::string> INSERTS = {"f", "i", "ffi", "-", ">", "=", " ", "\u0644", "\u0301",
                                          "\U0001F44D\U0001F3FD", "\u65E5", "x", ""};

class Reshape : public ::testing::Test {
protected:
    Reshape() : fonts_(true) { register_builtin_fonts(fonts_); }

    // Edits every `step` bytes of the sample, each built after the unedited text by one builder
    // and compared with a fresh builder's; returns how many reused glyphs around the edit.
    std::size_t edit_everywhere(const Sample& s, std::size_t step, float width) {
        LayoutBuilder kept(fonts_);
        std::size_t reused = 0, edits = 0;
        for (std::size_t at = 1, k = 0; at < s.text.size(); at += step, ++k) {
            std::size_t cut = at;
            while (cut < s.text.size() && !morv::utf8::is_boundary(s.text, cut))
                ++cut;
            if (cut >= s.text.size())
                break;
            std::string text = s.text;
            const std::string& insert = INSERTS[k % INSERTS.size()];
            if (insert.empty())
                text.erase(cut, morv::utf8::decode(text, cut).size);
            else
                text.insert(cut, insert);
            build(kept, s, s.text, width);
            const Layout edited = build(kept, s, text, width);
            LayoutBuilder fresh(fonts_);
            fresh.set_pieces(false);
            const Layout reference = build(fresh, s, text, width);
            EXPECT_EQ(morv::text::testing::difference(edited, reference), "")
                << s.name << ": \"" << insert << "\" at " << cut;
            ++edits;
            if (kept.last_shaped_bytes() * 2 < fresh.last_shaped_bytes())
                ++reused;
        }
        EXPECT_GT(edits, 10u) << s.name;
        return reused;
    }

    FontCollection fonts_;
};

TEST_F(Reshape, AnEditedTextShapedAroundTheEditEqualsOneShapedWhole) {
    for (const Sample& s : samples(1500)) {
        const std::size_t reused = edit_everywhere(s, 23, 300);
        // Most edits in long runs take most glyphs from the last shaping.
        if (s.long_runs) {
            EXPECT_GT(reused, 10u) << s.name;
        }
    }
}

TEST_F(Reshape, ALongTextInPiecesShapedAroundTheEditEqualsOneShapedWhole) {
    for (const Sample& s : samples(9000))
        edit_everywhere(s, 397, 420);
}

TEST_F(Reshape, TypingALetterAfterAnotherReshapesOnlyAroundIt) {
    const Sample s = samples(1500)[0];
    LayoutBuilder kept(fonts_);
    std::string text = s.text;
    const std::size_t at = text.find(' ', 700) + 1;
    build(kept, s, text, 300);
    const std::string word = "officially";
    for (std::size_t i = 0; i < word.size(); ++i) {
        text.insert(at + i, 1, word[i]);
        const Layout typed = build(kept, s, text, 300);
        EXPECT_LT(kept.last_shaped_bytes(), 100u);
        LayoutBuilder fresh(fonts_);
        EXPECT_EQ(morv::text::testing::difference(typed, build(fresh, s, text, 300)), "");
    }
}

TEST_F(Reshape, AKeystrokeInAParagraphOfShortRunsReshapesOnlyTheRunsNearIt) {
    // An ordinary paragraph with a mark every few words, its runs too short to splice: the runs
    // away from the edit take their glyphs as they were, those around it are shaped again, and
    // the layout equals a fresh one, for insertions, deletions and replacements inside runs and
    // at their edges, in Latin, in Arabic with Latin and in stacked marks.
    struct Edit {
        std::size_t removed;
        std::string_view inserted;
    };
    const std::vector<Edit> edits = {{0, "x"}, {0, "\u0644"}, {0, "\u0301"}, {1, ""}, {1, "ab"}};
    for (const Sample& s : samples(700)) {
        if (std::string_view(s.name) == "cjk" || std::string_view(s.name) == "emoji")
            continue;
        // Marks of 12 bytes every 40 of the unedited text, moved by an edit at `at`.
        auto build_marked = [&](LayoutBuilder& b, const std::string& text, std::size_t at, const Edit& edit) {
            b.begin(text);
            b.push_default(prop::Families{{FamilyName::named(s.family), FamilyName::generic(Kind::SansSerif)}});
            b.push_default(prop::Size{16});
            b.set_emergency_breaks(true);
            auto moved = [&](std::size_t p) {
                return p <= at ? p : p < at + edit.removed ? at : p - edit.removed + edit.inserted.size();
            };
            for (std::size_t m = 17; m + 12 < s.text.size(); m += 40) {
                if (m % 80 == 17)
                    b.push(prop::Weight{700}, moved(m), moved(m + 12));
                else
                    b.push(prop::Italic{}, moved(m), moved(m + 12));
            }
            return b.build(260.f, Alignment::Start);
        };
        LayoutBuilder kept(fonts_);
        std::size_t count = 0;
        for (std::size_t at = 60; at + 60 < s.text.size(); at += 13) {
            std::size_t cut = at;
            while (!morv::utf8::is_boundary(s.text, cut))
                ++cut;
            for (const Edit& edit : edits) {
                std::string text = s.text;
                const std::size_t removed = edit.removed ? morv::utf8::decode(text, cut).size : 0;
                const Edit real{removed, edit.inserted};
                text.replace(cut, removed, edit.inserted);
                build_marked(kept, s.text, cut, {0, ""});
                const Layout typed = build_marked(kept, text, cut, real);
                EXPECT_LT(kept.last_shaped_bytes(), 160u) << s.name << ": \"" << edit.inserted << "\" for " << removed << " at " << cut;
                LayoutBuilder fresh(fonts_);
                const Layout reference = build_marked(fresh, text, cut, real);
                EXPECT_GT(fresh.last_shaped_bytes(), 600u);
                EXPECT_EQ(morv::text::testing::difference(typed, reference), "")
                    << s.name << ": \"" << edit.inserted << "\" for " << removed << " at " << cut;
                ++count;
            }
        }
        EXPECT_GT(count, 100u) << s.name;
    }
}

// An ordinary paragraph (a few hundred bytes to a few KB) is laid out again after an edit only
// around it: its lines before the edited one and after the first that starts as before are
// taken as they were, the runs of the lines between are shaped against the runs they stood in.
// Every edit, at line starts, ends and middles and a byte either side, in each script, equals a
// fresh whole layout; so does each step of typing a word past a line's end and taking it back.
struct ShortEdit {
    std::size_t removed;  // code points taken out at the place
    std::string inserted;
};

const std::vector<ShortEdit> SHORT_EDITS = {
    {0, "x"},  {1, ""},         {1, "ab"},      {0, "f"},           {0, "ffi"},      {0, " "},
    {0, "\u0644"}, {0, "\u05D0"}, {0, "\u0301"}, {0, "\u200D\U0001F469"}, {0, "\u65E5"}, {0, "supercalifragilistic"},
};

std::vector<Sample> short_samples(std::size_t bytes) {
    std::vector<Sample> out = samples(bytes);
    out.push_back({"bidi", "Inter",
                   words_to({"Hello", "שלום", "עולם", "(test)", "مرحبا", "123", "abc-def", "١٢٣", "world."}, bytes), false});
    return out;
}

// Where edits go in a text laid out as `layout`: each line's start, end and middle, a byte
// either side of them, and every `step` bytes.
std::vector<std::size_t> edit_places(const Layout& layout, std::size_t step) {
    std::vector<std::size_t> at;
    for (const Line& line : layout.lines())
        for (std::size_t p : {line.start, line.end, (line.start + line.end) / 2})
            for (std::size_t q : {p - (p > 0), p, p + 1})
                at.push_back(q);
    for (std::size_t p = 0; p < layout.text().size(); p += step)
        at.push_back(p);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

std::string edited(const std::string& text, std::size_t at, const ShortEdit& edit) {
    std::size_t cut = std::min(at, text.size());
    while (cut < text.size() && !morv::utf8::is_boundary(text, cut))
        ++cut;
    std::string out = text;
    std::size_t end = cut;
    for (std::size_t k = 0; k < edit.removed && end < out.size(); ++k)
        end += morv::utf8::decode(out, end).size;
    out.replace(cut, end - cut, edit.inserted);
    return out;
}

TEST_F(Reshape, AnEditAnywhereInAnOrdinaryParagraphEqualsAFreshWholeLayout) {
    for (const std::size_t bytes : {300u, 700u, 1300u})
        for (const Sample& s : short_samples(bytes))
            for (const float width : {170.f, 420.f}) {
                LayoutBuilder kept(fonts_);
                LayoutBuilder whole(fonts_);
                whole.set_pieces(false);
                const Layout before = build(whole, s, s.text, width);
                // Each edit is compared with a builder that has shaped nothing before.
                std::vector<std::size_t> laid_out;
                std::size_t k = 0;
                for (const std::size_t at : edit_places(before, 37)) {
                    const ShortEdit& edit = SHORT_EDITS[k++ % SHORT_EDITS.size()];
                    const std::string text = edited(s.text, at, edit);
                    build(kept, s, s.text, width);
                    const Layout typed = build(kept, s, text, width);
                    laid_out.push_back(kept.last_pieces().bytes);
                    LayoutBuilder fresh(fonts_);
                    fresh.set_pieces(false);
                    const Layout reference = build(fresh, s, text, width);
                    ASSERT_EQ(morv::text::testing::difference(typed, reference), "")
                        << s.name << " (" << bytes << " B at " << width << "): \"" << edit.inserted << "\" for "
                        << edit.removed << " at " << at;
                }
                // The edits lay out a part of the paragraph, not all of it, once it has lines
                // enough (text without spaces moves every line after an edit).
                std::sort(laid_out.begin(), laid_out.end());
                if (bytes >= 700 && s.long_runs) {
                    EXPECT_LT(laid_out[laid_out.size() / 2] * 2, s.text.size()) << s.name << " at " << width;
                }
            }
}

TEST_F(Reshape, TypingAWordPastALineEndAndTakingItBackEqualsAFreshLayoutEachStep) {
    const std::string word = "officially\u0301 \u0644\u0627 ffi";
    for (const Sample& s : short_samples(900))
        for (const float width : {170.f, 420.f}) {
            LayoutBuilder kept(fonts_);
            auto fresh = [&](const std::string& text) {
                LayoutBuilder whole(fonts_);
                whole.set_pieces(false);
                return build(whole, s, text, width);
            };
            const Layout first = build(kept, s, s.text, width);
            ASSERT_GT(first.lines().size(), 2u);
            // Before the break of the second line: what is typed there runs past its end.
            std::size_t at = first.lines()[1].end;
            while (at > 0 && s.text[at - 1] == ' ')
                --at;
            std::string text = s.text;
            std::vector<std::size_t> steps;
            for (std::size_t i = 0; i < word.size(); i += morv::utf8::decode(word, i).size)
                steps.push_back(i + morv::utf8::decode(word, i).size);
            for (const std::size_t n : steps) {
                text = s.text.substr(0, at) + word.substr(0, n) + s.text.substr(at);
                ASSERT_EQ(morv::text::testing::difference(build(kept, s, text, width), fresh(text)), "")
                    << s.name << " at " << width << ": typed " << n;
            }
            for (auto n = steps.rbegin(); n != steps.rend(); ++n) {
                text = s.text.substr(0, at) + word.substr(0, *n) + s.text.substr(at);
                ASSERT_EQ(morv::text::testing::difference(build(kept, s, text, width), fresh(text)), "")
                    << s.name << " at " << width << ": took back to " << *n;
            }
            EXPECT_EQ(morv::text::testing::difference(build(kept, s, s.text, width), fresh(s.text)), "")
                << s.name;
        }
}

}  // namespace
