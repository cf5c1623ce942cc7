// libFuzzer target: the checker's ranges as the view installs them. The input's first line is a
// paragraph's text, the rest pairs of bytes read as (start, length) ranges, in order, under the
// right stamp or, when a pair's first byte is 0xFF, a wrong one. The store never crashes and
// keeps its shape: at least one range per stored field, every range inside the text it was
// found in, sorted and not overlapping; installing the same answer again changes nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "view/editor/editor_view.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "spell_view_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lf = input.find('\n');
    std::string text(input.substr(0, std::min(lf, input.size())));
    std::erase_if(text, [](char c) { return c == '\r' || c == '\0'; });
    const Document doc = Document::from_kinds(false, {BlockKind::Paragraph{RichText::plain(text)}});
    EditorView view = EditorView::with_layout(doc, TextLayout::from_fonts(testing::builtin_fonts()));
    view.set_spellcheck(true);
    const BlockId id = doc.blocks()[0].id;
    std::vector<SpellRange> ranges;
    bool wrong = false;
    for (std::size_t i = lf == std::string_view::npos ? size : lf + 1; i + 1 < size; i += 2) {
        wrong |= data[i] == 0xFF;
        ranges.push_back({data[i], std::uint64_t(data[i]) + data[i + 1]});
    }
    const std::uint64_t stamp = view.spell_stamp(id) + (wrong ? 1 : 0);
    const bool changed = view.set_spelling(doc, id, SubTarget::body(), stamp, ranges);
    if (wrong && changed)
        broken("an answer under a wrong stamp was taken");
    for (const auto& [block, spell] : view.spelling().results) {
        if (spell.fields.empty())
            broken("a stored block without fields");
        for (const FieldSpell& f : spell.fields) {
            if (f.ranges.empty())
                broken("a stored field without ranges");
            std::size_t end = 0;
            for (const auto& [s, e] : f.ranges) {
                if (!(s < e) || e > f.text.size() || s < end)
                    broken("a stored range out of order or outside its text");
                end = e;
            }
        }
    }
    if (view.set_spelling(doc, id, SubTarget::body(), stamp, ranges))
        broken("the same answer changed the store twice");
    view.visible_spelling_rects(doc, Selection::caret(TextPoint{id, SubTarget::body(), 0, Affinity::Downstream}));
    return 0;
}
