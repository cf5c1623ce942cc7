// What a user typed comes back after a save and a reopen: text, marks, links, code spans and
// atoms, exactly, except the few things Markdown itself cannot carry.
#include "core/engine/engine.hpp"

#include <gtest/gtest.h>

#include "core/engine/testing/engine_testing.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using K = BlockKind;

// The document's blocks as a reader sees content: the writer's own normal form of each kind.
std::vector<BlockKind> content(const Document& doc) {
    std::vector<BlockKind> out;
    for (const Block& b : doc.blocks())
        out.push_back(comparable_content(b.kind));
    return out;
}

struct Saved {
    std::string text;
    std::vector<BlockKind> reopened;
};

Saved save_and_reopen(const EditorEngine& e) {
    Saved s;
    s.text = serialize_markdown(e.document());
    s.reopened = content(parse_markdown(s.text));
    return s;
}

void mark(EditorEngine& e, std::size_t from, std::size_t to, std::uint8_t which) {
    select(e, at(1, from), at(1, to));
    e.dispatch(EditCommand::ToggleMark{which});
}

TEST(SaveFidelity, OverlappingBoldAndItalicWithALinkAndCode) {
    EditorEngine e = engine_of({K::Paragraph{}});
    put_caret(e, at(1, 0));
    type(e, "Some bold both ");
    // a link and a code span as the reader would make them
    e.dispatch(EditCommand::Paste{parse_block_kinds("[link](http://u) text, and `code` here.", {})});
    mark(e, 5, 14, 0);   // bold
    mark(e, 10, 19, 1);  // italic, overlapping
    Saved s = save_and_reopen(e);
    EXPECT_EQ(s.reopened, content(e.document())) << s.text;
}

TEST(SaveFidelity, AutolinkLikeTextStaysText) {
    for (std::string text : {"Mail <2024-report@corp.example> now", "<1234567@qq.com>", "<^a@b.c>", "a <b> c",
                             "x <!-- y", "1 < 2 and 3 <4"}) {
        EditorEngine e = engine_of({K::Paragraph{}});
        type(e, text);
        Saved s = save_and_reopen(e);
        EXPECT_EQ(s.reopened, content(e.document())) << text << " -> " << s.text;
    }
}

TEST(SaveFidelity, HardBreakAfterATrailingBackslash) {
    EditorEngine e = engine_of({K::Paragraph{}});
    type(e, "C:\\Users\\me\\");
    e.dispatch(EditCommand::InsertLineBreak{});
    type(e, "next line");
    Saved s = save_and_reopen(e);
    EXPECT_EQ(s.reopened, content(e.document())) << s.text;
}

TEST(SaveFidelity, ObjectReplacementInAltText) {
    Document doc = parse_markdown("**bold** ![a\xEF\xBF\xBC" "b](p.png) [l](u)\n");
    EditorEngine e(std::move(doc));
    put_caret(e, at(1, 0));
    type(e, "x");
    Saved s = save_and_reopen(e);
    EXPECT_EQ(s.reopened, content(e.document())) << s.text;
}

}  // namespace
}  // namespace morv
