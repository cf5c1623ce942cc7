// A long text laid out in pieces equals the same text laid out whole: the same lines, runs,
// glyphs, clusters and boxes, the same caret at every grapheme boundary and the same offset for
// every click, for Latin with marks and inline boxes, Arabic with Latin words and numbers, CJK
// and stacked combining marks, with pieces starting inside runs of every script. An edit reshapes
// only the pieces around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/text/testing/layout_difference.hpp"
#include "platform/text/testing/word_text.hpp"
#include "platform/text/text.hpp"
#include "base/utf8.hpp"

using namespace morv::text;
using Kind = FamilyName::Kind;

namespace {

// Words of the vocabulary in a fixed pseudo-random order, joined by `gap`, to about `bytes`.
std::string words_to(std::initializer_list<std::string_view> vocabulary, std::string_view gap, std::size_t bytes) {
    return morv::text::testing::words_to(vocabulary, bytes, gap, 12345);
}

struct Sample {
    const char* name;
    std::string text;
    bool lines_settle = true;  // whether an edit's line breaks settle back to those before it
};

std::vector<Sample> samples() {
    return {
        {"latin", words_to({"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog,", "(quite", "suddenly)",
                            "naps.", "Ligatures", "fi", "fl", "kerning", "AV", "To", "Wa", "\xEF\xBF\xBC", "chip", "12.5%",
                            "e\u0301te\u0301"},
                           " ", 24'000)},
        {"arabic", words_to({"مرحبا", "بالعالم", "Hello", "World", "١٢٣", "و", "abc-def", "نص", "عربي", "(test)",
                             "آخر،", "שלום", "עולם", "123", "456", "אחריהן."},
                            " ", 20'000)},
        {"cjk", words_to({"日本語の", "文章は", "空白なしで", "続きます。", "漢字と", "仮名が", "混ざった", "長い段落を",
                          "作ります、", "中文也", "没有空格。", "ABC"},
                         "", 20'000),
         false},
        {"combining", words_to({"Tiếng", "Việt", "có", "dấu:", "a\u0301\u0302\u0323", "e\u0300\u0301\u0302",
                                "o\u0308\u0304", "Z\u0351\u0352\u0353\u0354\u0355a\u0356\u0357\u0358l\u0359\u035A\u035Bgo"},
                               " ", 16'000)},
        {"lines", words_to({"int main() { return 0; }\n", "    x = y + 1;  // a comment\n", "\n", "call(a, b);\n"}, "",
                           12'000)},
    };
}

struct Mark {
    std::size_t start, end;
    bool bold;
};

// Marks every few hundred bytes, some of them across the places pieces start.
std::vector<Mark> marks_of(const std::string& text) {
    std::vector<Mark> out;
    for (std::size_t at = 100; at + 400 < text.size(); at += 997) {
        out.push_back({at, at + 23, true});
        out.push_back({at + 300, at + 340, false});
    }
    return out;
}

// The marks after an edit at `at` that removed `removed` bytes and inserted `inserted`.
void move_marks(std::vector<Mark>& marks, std::size_t at, std::size_t removed, std::size_t inserted) {
    auto move = [&](std::size_t p) { return p <= at ? p : p < at + removed ? at : p - removed + inserted; };
    for (Mark& m : marks) {
        m.start = move(m.start);
        m.end = move(m.end);
    }
}

void start(LayoutBuilder& b, const std::string& text, const std::vector<Mark>& marks) {
    b.begin(text);
    b.push_default(prop::Families{{FamilyName::named("Inter"), FamilyName::generic(Kind::SansSerif)}});
    b.push_default(prop::Size{16});
    b.push_default(prop::LineHeight{26});
    b.set_emergency_breaks(true);
    for (const Mark& m : marks) {
        if (m.bold)
            b.push(prop::Weight{700}, m.start, m.end);
        else
            b.push(prop::Italic{}, m.start, m.end);
    }
    std::uint64_t id = 0;
    for (std::size_t at = text.find("\xEF\xBF\xBC"); at != std::string::npos; at = text.find("\xEF\xBF\xBC", at + 3))
        b.add_inline_box({id++, at, 30, 12, BoxPlacement::Centred, std::nullopt});
}

Layout build(LayoutBuilder& b, const std::string& text, float width, const std::vector<Mark>& marks) {
    start(b, text, marks);
    return b.build(width, Alignment::Start);
}

Layout build(LayoutBuilder& b, const std::string& text, float width) { return build(b, text, width, marks_of(text)); }

class Pieces : public ::testing::Test {
protected:
    Pieces() : fonts_(true), pieces_(fonts_), whole_(fonts_) {
        register_builtin_fonts(fonts_);
        whole_.set_pieces(false);
    }
    FontCollection fonts_;
    LayoutBuilder pieces_, whole_;
};

TEST_F(Pieces, APiecewiseLayoutEqualsAWholeOne) {
    for (const Sample& s : samples())
        for (float width : {163.f, 420.f, 840.f}) {
            const Layout in_pieces = build(pieces_, s.text, width);
            ASSERT_GT(pieces_.last_pieces().pieces, 4u) << s.name;
            const Layout whole = build(whole_, s.text, width);
            EXPECT_EQ(whole_.last_pieces().pieces, 0u);
            EXPECT_EQ(morv::text::testing::difference(in_pieces, whole), "") << s.name << " at width " << width;
        }
}

TEST_F(Pieces, AnEditReshapesOnlyThePiecesAroundIt) {
    for (const Sample& s : samples()) {
        build(pieces_, s.text, 420);
        const std::size_t total = pieces_.last_pieces().pieces;
        // An insertion, a deletion and a replacement in the middle, each against a whole build.
        std::string text = s.text;
        const std::size_t middle = text.size() / 2 - (text.size() / 2) % 3;
        std::size_t at = middle;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        std::vector<Mark> marks = marks_of(text);
        for (int edit = 0; edit < 3; ++edit) {
            if (edit == 0) {
                text.insert(at, "x");
                move_marks(marks, at, 0, 1);
            } else if (edit == 1) {
                text.erase(at, 1);
                move_marks(marks, at, 1, 0);
            } else {
                text.insert(at, " word ");
                move_marks(marks, at, 0, 6);
            }
            const Layout edited = build(pieces_, text, 420, marks);
            const auto count = pieces_.last_pieces();
            // Where every line after the edit moves (text without spaces), every piece after it
            // is laid out again; elsewhere only the pieces around it.
            if (s.lines_settle) {
                EXPECT_LE(count.shaped, 3u) << s.name << " edit " << edit << " of " << count.pieces << " pieces";
            }
            EXPECT_GE(count.pieces + 1, total) << s.name;
            EXPECT_EQ(morv::text::testing::difference(edited, build(whole_, text, 420, marks)), "") << s.name << " edit " << edit;
        }
        // The same text again shapes nothing.
        build(pieces_, text, 420, marks);
        EXPECT_EQ(pieces_.last_pieces().shaped, 0u) << s.name;
    }
}

TEST_F(Pieces, EditAfterEditFollowsTheLastBuildAndEqualsAWholeLayout) {
    // One builder through a run of edits all over the text, as typing does: letters, deletions,
    // words, a right-to-left letter in left-to-right text (and one at the start, which turns the
    // direction of the whole paragraph), a box's character, marks moved by every edit. Each
    // layout equals a whole build, and the one before it, still held, stays what it was.
    const std::vector<std::string> inserts = {"x", "", " word ", "\u0644", "\xEF\xBF\xBC", "e\u0301", "\n"};
    for (const Sample& s : samples()) {
        std::string text = s.text;
        std::vector<Mark> marks = marks_of(text);
        std::optional<Layout> previous = build(pieces_, text, 420, marks);
        std::optional<Layout> previous_whole = build(whole_, text, 420, marks);
        std::size_t k = 0;
        auto edit_at = [&](std::size_t at) {
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
                ++at;
            const std::string& insert = inserts[k++ % inserts.size()];
            if (insert.empty() && at < text.size()) {
                const std::size_t n = std::min<std::size_t>(text.size() - at, (static_cast<unsigned char>(text[at]) < 0x80) ? 1 : 2);
                std::size_t end = at + n;
                while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                    ++end;
                text.erase(at, end - at);
                move_marks(marks, at, end - at, 0);
            } else {
                text.insert(at, insert);
                move_marks(marks, at, 0, insert.size());
            }
            const Layout edited = build(pieces_, text, 420, marks);
            const Layout whole = build(whole_, text, 420, marks);
            EXPECT_EQ(morv::text::testing::difference(edited, whole), "") << s.name << ": \"" << inserts[(k - 1) % inserts.size()] << "\" at " << at;
            EXPECT_EQ(morv::text::testing::difference(*previous, *previous_whole), "") << s.name << " before the edit at " << at;
            previous = edited;
            previous_whole = whole;
        };
        for (std::size_t at = 37; at < text.size(); at += 1613)
            edit_at(at);
        for (std::size_t at = text.size() - 5; at > 1613; at -= 1499)
            edit_at(at);
        edit_at(text.size());
        if (s.lines_settle) {
            // A letter typed next to the last edit shapes only the pieces around it.
            const std::size_t at = text.size() / 3;
            edit_at(at);
            k = 0;
            edit_at(at + 1);
            EXPECT_LE(pieces_.last_pieces().shaped, 3u) << s.name;
        }
        edit_at(0);
    }
}

TEST_F(Pieces, PiecesAfterAnEditRejoinThoseOfTheLastBuild) {
    // At a narrow width a word typed moves the lines after it for a few lines, often past the
    // place the edited piece would end: the pieces after it must then end where pieces of the
    // last build began, so that those are taken again, and not reshape the rest of the text.
    // Insertions, deletions and replacements, in the middle of lines and at their starts (where
    // pieces begin), each equal to a whole layout.
    struct Edit {
        std::size_t removed;
        std::string_view inserted;
    };
    const std::vector<Edit> edits = {{0, "x"}, {0, " word "}, {0, "wordy "}, {1, ""}, {1, "wo"}};
    for (const Sample& s : samples()) {
        if (!s.lines_settle)
            continue;
        std::string text = s.text;
        const Layout first = build(pieces_, text, 163, {});
        std::vector<std::size_t> places;
        for (std::size_t at = 1000; at + 1000 < text.size(); at += 307)
            places.push_back(at);
        for (std::size_t l = 0; l < first.lines().size(); l += 23)
            if (first.lines()[l].start > 0 && first.lines()[l].start + 100 < text.size()) {
                places.push_back(first.lines()[l].start);
                places.push_back(first.lines()[l].start - 1);
            }
        std::size_t k = 0;
        for (std::size_t at : places) {
            while ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
                ++at;
            // Boxes are numbered in order: taking one out renumbers every box after it; and the
            // script scan carries the brackets still open into every later piece. No piece after
            // such an edit can be kept, so their characters are left alone here.
            if (text.compare(at, 3, "\xEF\xBF\xBC") == 0)
                at += 3;
            if (std::string_view("()[]{}").find(text[at]) != std::string_view::npos)
                ++at;
            const Edit& edit = edits[k++ % edits.size()];
            const std::size_t removed = edit.removed ? morv::utf8::decode(text, at).size : 0;
            const std::string was = text.substr(at, removed);
            text.replace(at, removed, edit.inserted);
            const Layout edited = build(pieces_, text, 163, {});
            EXPECT_LE(pieces_.last_pieces().shaped, 5u) << s.name << ": \"" << edit.inserted << "\" at " << at;
            if (k % 3 == 0) {
                EXPECT_EQ(morv::text::testing::difference(edited, build(whole_, text, 163, {})), "") << s.name << " at " << at;
            }
            text.replace(at, edit.inserted.size(), was);
            build(pieces_, text, 163, {});
        }
    }
}

TEST_F(Pieces, AnEditInsideAPieceLaysOutOnlyTheLinesAroundItAndEqualsAWholeLayout) {
    // The piece an edit lands in keeps its lines before the edit's and takes again those after
    // it once a line starts where one started before. Edits that keep the line breaks and edits
    // that move them: letters, deletions, replacements, a word growing past the line's end, a
    // space typed at a line's start, a right-to-left letter, a combining mark, across the starts
    // and ends of lines (where pieces begin) and inside runs, each against a whole layout.
    struct Edit {
        std::size_t removed;  // characters
        std::string_view inserted;
    };
    const std::vector<Edit> edits = {{0, "x"},         {1, ""},        {1, "wo"}, {0, " "},       {0, "wordy"},
                                     {0, "\u0644"},    {0, "\u0301"}, {5, ""},   {3, " new words "}};
    std::vector<std::size_t> laid_out;  // bytes per build that laid anything out
    for (const Sample& s : samples()) {
        std::string text = s.text.substr(0, 7000);
        while (!morv::utf8::is_boundary(text, text.size()))
            text.pop_back();
        for (float width : {163.f, 420.f}) {
            std::vector<Mark> marks = marks_of(text);
            const Layout first = build(pieces_, text, width, marks);
            std::vector<std::size_t> places;
            for (std::size_t l = 1; l + 1 < first.lines().size(); l += 7) {
                const Line& line = first.lines()[l];
                for (std::size_t at : {line.start, line.start - 1, line.start + 1, (line.start + line.end) / 2, line.end - 1})
                    places.push_back(at);
            }
            std::size_t k = 0;
            for (std::size_t at : places) {
                while (at < text.size() && !morv::utf8::is_boundary(text, at))
                    ++at;
                const Edit& edit = edits[k++ % edits.size()];
                std::size_t end = at;
                for (std::size_t n = 0; n < edit.removed && end < text.size(); ++n)
                    end += morv::utf8::decode(text, end).size;
                const std::string was = text.substr(at, end - at);
                const std::vector<Mark> marks_before = marks;
                text.replace(at, end - at, edit.inserted);
                move_marks(marks, at, end - at, edit.inserted.size());
                const Layout edited = build(pieces_, text, width, marks);
                const auto count = pieces_.last_pieces();
                EXPECT_EQ(morv::text::testing::difference(edited, build(whole_, text, width, marks)), "")
                    << s.name << " at width " << width << ": \"" << edit.inserted << "\" for " << was.size() << " bytes at " << at;
                if (count.shaped > 0 && s.lines_settle)
                    laid_out.push_back(count.bytes);
                // Taken back, as typing does; the layout before the edit again.
                text.replace(at, edit.inserted.size(), was);
                marks = marks_before;
                const Layout back = build(pieces_, text, width, marks);
                if (k % 4 == 0) {
                    EXPECT_EQ(morv::text::testing::difference(back, build(whole_, text, width, marks)), "")
                        << s.name << " at width " << width << ": taken back at " << at;
                }
            }
        }
    }
    // A piece is laid out from 600 bytes and more; most edits lay out only the few lines around
    // them.
    ASSERT_GT(laid_out.size(), 100u);
    std::ranges::sort(laid_out);
    EXPECT_LT(laid_out[laid_out.size() / 2], 400u);
}

TEST_F(Pieces, LayoutsThatGoLendTheirRoomOnlyToLaterBuilds) {
    // Layouts kept, dropped and built again in turn, as a view does on every keystroke: each
    // live one stays what it was, each new one equals a whole build, and one outlives its builder.
    const std::string text = samples()[0].text;
    std::vector<std::string> texts;
    for (std::size_t k = 0; k < 6; ++k)
        texts.push_back(text.substr(0, 3 * text.size() / 4) + std::string(k + 1, 'x') + text.substr(3 * text.size() / 4));
    std::vector<Layout> wholes;
    for (const std::string& t : texts)
        wholes.push_back(build(whole_, t, 420, {}));
    std::optional<Layout> kept;
    {
        LayoutBuilder builder(fonts_);
        std::vector<std::optional<Layout>> live(texts.size());
        for (std::size_t k = 0; k < texts.size(); ++k) {
            live[k] = build(builder, texts[k], 420, {});
            if (k >= 2)
                live[k - 2].reset();
            for (std::size_t j = 0; j <= k; ++j)
                if (live[j]) {
                    EXPECT_EQ(morv::text::testing::difference(*live[j], wholes[j]), "") << "build " << k << ", layout " << j;
                }
        }
        kept = live.back();
    }
    EXPECT_EQ(morv::text::testing::difference(*kept, wholes.back()), "");
}

TEST_F(Pieces, AWidthChangeOrAShortTextBuildsAnew) {
    const std::string text = samples()[0].text;
    build(pieces_, text, 420);
    build(pieces_, text, 421);
    EXPECT_EQ(pieces_.last_pieces().shaped, pieces_.last_pieces().pieces);
    build(pieces_, text.substr(0, 200), 421);
    EXPECT_EQ(pieces_.last_pieces().pieces, 0u);
    // A paragraph of ordinary length is one piece.
    build(pieces_, text.substr(0, 2000), 421);
    EXPECT_EQ(pieces_.last_pieces().pieces, 1u);
    // Without a width nothing is built in pieces.
    start(pieces_, text, {});
    pieces_.build(std::nullopt, Alignment::Start);
    EXPECT_EQ(pieces_.last_pieces().pieces, 0u);
}

TEST_F(Pieces, ATextTooLongToKeepIsLaidOutInPiecesAndKeptNot) {
    const std::string text = words_to({"Every", "piece", "of", "a", "text", "this", "long", "goes", "into", "the",
                                       "layout", "as", "it", "is", "built,", "and", "none", "stays", "behind."},
                                      " ", 1'100'000);
    const Layout in_pieces = build(pieces_, text, 420, {});
    EXPECT_GT(pieces_.last_pieces().pieces, 1000u);
    EXPECT_EQ(morv::text::testing::difference(in_pieces, build(whole_, text, 420, {})), "");
    build(pieces_, text, 420, {});
    EXPECT_EQ(pieces_.last_pieces().shaped, pieces_.last_pieces().pieces);
}

}  // namespace
