// A long text laid out to a stop holds the first lines of its whole layout, exactly: the same
// lines, runs, glyphs, carets and clicks, for Latin, right-to-left and CJK text. A later build
// of the same text goes on from the pieces before (to a further stop, to the end, or after an
// edit) and ends equal to a whole layout; a short text is laid out whole whatever the stop.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/testing/layout_difference.hpp"
#include "platform/text/testing/word_text.hpp"
#include "platform/text/text.hpp"

using namespace morv::text;
using Kind = FamilyName::Kind;

namespace {

using morv::text::testing::words_to;

std::vector<std::string> samples() {
    return {words_to({"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog,", "naps.", "AV", "To",
                      "e\u0301te\u0301", "12.5%"},
                     60'000),
            words_to({"مرحبا", "بالعالم", "Hello", "World", "١٢٣", "נص", "שלום", "(test)", "123"}, 40'000),
            words_to({"日本語の", "文章は", "空白なしで", "続きます。", "中文也", "ABC"}, 40'000)};
}

Layout build(LayoutBuilder& b, const std::string& text, std::optional<LayoutStop> stop = std::nullopt) {
    b.begin(text);
    b.push_default(prop::Families{{FamilyName::named("Inter"), FamilyName::generic(Kind::SansSerif)}});
    b.push_default(prop::Size{16});
    b.push_default(prop::LineHeight{26});
    b.set_emergency_breaks(true);
    for (std::size_t at = 500; at + 40 < text.size(); at += 1511)
        b.push(prop::Weight{700}, at, at + 31);
    if (stop)
        b.stop_next_build(*stop);
    return b.build(420.f, Alignment::Start);
}

class Stops : public ::testing::Test {
protected:
    Stops() : fonts_(true), lazy_(fonts_), whole_(fonts_) {
        register_builtin_fonts(fonts_);
        whole_.set_pieces(false);
    }
    FontCollection fonts_;
    LayoutBuilder lazy_, whole_;
};

TEST_F(Stops, ALayoutToAStopIsTheStartOfTheWholeOne) {
    for (const std::string& text : samples()) {
        const Layout whole = build(whole_, text);
        for (LayoutStop stop : {LayoutStop{0, 0}, LayoutStop{3000, 0}, LayoutStop{0, 900}, LayoutStop{20'000, 0}}) {
            LayoutBuilder fresh(fonts_);
            const Layout part = build(fresh, text, stop);
            EXPECT_GT(part.laid_out(), stop.offset);
            EXPECT_GE(part.height(), stop.bottom);
            EXPECT_LT(part.laid_out(), stop.offset + 4000);
            EXPECT_EQ(morv::text::testing::prefix_difference(part, whole), "") << text.substr(0, 20) << " to " << stop.offset;
        }
    }
}

TEST_F(Stops, LaterBuildsGoOnFromThePiecesBeforeToAWholeLayout) {
    for (const std::string& text : samples()) {
        const Layout whole = build(whole_, text);
        std::size_t before = 0;
        for (std::size_t to : {2000, 9000, 30'000}) {
            const Layout part = build(lazy_, text, LayoutStop{to, 0});
            EXPECT_EQ(morv::text::testing::prefix_difference(part, whole), "") << to;
            // Only the pieces past the last stop were shaped.
            if (before > 0) {
                EXPECT_LT(lazy_.last_pieces().shaped, lazy_.last_pieces().pieces);
            }
            EXPECT_GT(part.laid_out(), before);
            before = part.laid_out();
        }
        const Layout to_end = build(lazy_, text, LayoutStop{text.size(), 0});
        EXPECT_EQ(to_end.laid_out(), text.size());
        EXPECT_EQ(morv::text::testing::difference(to_end, whole), "");
        // A build without a stop after one with a stop lays the whole text out.
        build(lazy_, text, LayoutStop{1000, 0});
        const Layout again = build(lazy_, text);
        EXPECT_EQ(again.laid_out(), text.size());
        EXPECT_EQ(morv::text::testing::difference(again, whole), "");
    }
}

TEST_F(Stops, AnEditAfterAStopKeepsThePrefixExact) {
    std::string text = samples()[0];
    build(lazy_, text, LayoutStop{12'000, 0});
    text.insert(700, "inserted words here ");
    const Layout part = build(lazy_, text, LayoutStop{12'000, 0});
    EXPECT_LT(lazy_.last_pieces().shaped, lazy_.last_pieces().pieces);
    const Layout whole = build(whole_, text);
    EXPECT_EQ(morv::text::testing::prefix_difference(part, whole), "");
    text.erase(100, 5000);
    const Layout shorter = build(lazy_, text, LayoutStop{4000, 0});
    EXPECT_EQ(morv::text::testing::prefix_difference(shorter, build(whole_, text)), "");
    EXPECT_EQ(morv::text::testing::difference(build(lazy_, text), build(whole_, text)), "");
}

TEST_F(Stops, ShortTextsAndUnwrappedBuildsAreWhole) {
    const std::string text = samples()[0].substr(0, 3000);
    const Layout part = build(lazy_, text, LayoutStop{0, 0});
    EXPECT_EQ(part.laid_out(), text.size());
    EXPECT_EQ(morv::text::testing::difference(part, build(whole_, text)), "");
    lazy_.begin(samples()[0]);
    lazy_.stop_next_build(LayoutStop{0, 0});
    EXPECT_EQ(lazy_.build(std::nullopt, Alignment::Start).laid_out(), samples()[0].size());
    // The stop is for the next build only.
    lazy_.begin(samples()[0]);
    EXPECT_EQ(lazy_.build(420.f, Alignment::Start).laid_out(), samples()[0].size());
}

}  // namespace
