// libFuzzer target for long texts laid out in pieces: the input up to its first NUL, repaired to
// UTF-8, is repeated past the length at which pieces begin (the rest picks the joint, the width,
// alignment, styled ranges and an edit); laid out in pieces, before and after the edit, it equals
// the same text laid out whole, lines, glyphs, carets and clicks alike; so does a paragraph of
// ordinary length cut from it, after an edit.
//
// A caret is checked at every offset, so a text that cannot break, laid out as one line of
// 6,000 clusters, takes seconds under the sanitizers: the limit for a run is raised to match.
//
// fuzz-options: -max_len=1024
// fuzz-options: -timeout=30
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/utf8.hpp"
#include "platform/text/testing/layout_difference.hpp"
#include "platform/text/text.hpp"
#include "testing/fuzz/fuzz_input.hpp"

namespace {

using namespace morv::text;
using morv::fuzz::broken;

struct Styling {
    float size;
    std::vector<std::pair<std::size_t, std::size_t>> bold;
    bool emergency;
    std::optional<float> width;
    Alignment alignment;
};

Layout lay_out(LayoutBuilder& b, const std::string& text, const Styling& s) {
    b.begin(text);
    b.push_default(prop::Families{{FamilyName::named("Inter"), FamilyName::generic(FamilyName::Kind::SansSerif),
                                   FamilyName::generic(FamilyName::Kind::Emoji)}});
    b.push_default(prop::Size{s.size});
    for (auto [a, z] : s.bold)
        b.push(prop::Weight{700}, a, z);
    std::uint64_t id = 0;
    for (std::size_t at = text.find("\xEF\xBF\xBC"); at != std::string::npos; at = text.find("\xEF\xBF\xBC", at + 3))
        b.add_inline_box(InlineBox{id++, at, 20, 10, BoxPlacement::Centred, std::nullopt});
    b.set_emergency_breaks(s.emergency);
    return b.build(s.width, s.alignment);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FontCollection fonts = [] {
        FontCollection f(true);
        register_builtin_fonts(f);
        return f;
    }();
    static LayoutBuilder pieces(fonts);
    static LayoutBuilder whole = [] {
        LayoutBuilder b(fonts);
        b.set_pieces(false);
        return b;
    }();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string unit = morv::utf8::repair(input.substr(0, nul));
    morv::fuzz::Choices c(nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1));
    if (unit.empty())
        return 0;
    static const char* joints[] = {"", " ", "\n", " \xD9\x85 ", "\xE3\x80\x82"};
    const std::string joint = joints[c.below(5)];
    std::string text;
    while (text.size() < 6000)
        text += unit + joint;

    Styling s;
    s.size = float(6 + c.below(30));
    for (std::size_t n = c.below(4); n > 0; --n) {
        const std::size_t a = c.below(text.size()), z = a + c.below(600);
        s.bold.emplace_back(a, z);
    }
    s.emergency = c.flag();
    s.width = float(1 + c.below(900));
    static const Alignment alignments[] = {Alignment::Start, Alignment::End, Alignment::Centre, Alignment::Justify};
    s.alignment = alignments[c.below(4)];

    const std::string first = testing::difference(lay_out(pieces, text, s), lay_out(whole, text, s));
    if (!first.empty())
        broken("a text laid out in pieces equals it laid out whole", input, first);
    // An edit somewhere, its marks moving with the text, laid out again from the kept pieces;
    // the reference shapes afresh, as the kept builders reshape only around the edit.
    const std::size_t at = c.below(text.size());
    const std::string inserted = c.flag() ? " " : c.flag() ? "x" : unit.substr(0, c.below(unit.size() + 1));
    const std::string repaired = morv::utf8::repair(inserted);
    auto edited_difference = [&](std::string& t, std::size_t where) {
        while (where > 0 && !morv::utf8::is_boundary(t, where))
            --where;
        t.insert(where, repaired);
        for (auto& [a, z] : s.bold) {
            a += a > where ? repaired.size() : 0;
            z += z > where ? repaired.size() : 0;
        }
        LayoutBuilder fresh(fonts);
        fresh.set_pieces(false);
        return testing::difference(lay_out(pieces, t, s), lay_out(fresh, t, s));
    };
    const std::string second = edited_difference(text, at);
    if (!second.empty())
        broken("an edited text laid out from kept pieces equals it laid out whole", input, second);
    // A paragraph of ordinary length is one piece: a keystroke in it lays out again only the
    // lines around it.
    std::size_t length = 256 + c.below(3800);
    while (length < text.size() && !morv::utf8::is_boundary(text, length))
        ++length;
    std::string paragraph = text.substr(0, length);
    for (auto& [a, z] : s.bold) {
        a = std::min(a, paragraph.size());
        z = std::min(z, paragraph.size());
    }
    lay_out(pieces, paragraph, s);
    const std::string third = edited_difference(paragraph, c.below(paragraph.size() + 1));
    if (!third.empty())
        broken("an edited paragraph laid out again around the edit equals it laid out whole", input, third);
    return 0;
}
