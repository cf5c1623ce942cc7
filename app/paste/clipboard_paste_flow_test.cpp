// The clipboard commands over the in-memory clipboard: what each paste reads, answers for a
// closed tab or a moved revision dropped, an image first, failures printed and nothing pasted,
// and Copy, Cut and Copy as Markdown with a cut that deletes only after a write that succeeded.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/paste/flow.hpp"
#include "core/clipboard/html/testing/describe.hpp"
#include "core/engine/testing/engine_testing.hpp"

namespace morv {
namespace {

using K = BlockKind;
using morv::testing::at;
using morv::testing::rt;

std::string printed(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string out;
    char buf[256];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, file))
        out.append(buf, n);
    return out;
}

class PasteFlow : public ::testing::Test {
protected:
    std::shared_ptr<clipboard::MemoryOwner> owner_ = std::make_shared<clipboard::MemoryOwner>();
    clipboard::SystemClipboard clipboard_ = clipboard::SystemClipboard::open_memory(owner_);
    std::FILE* err_ = std::tmpfile();

    ~PasteFlow() override { std::fclose(err_); }

    EditorEngine prose() {
        EditorEngine e = morv::testing::engine_of({K::Paragraph{rt("Intro")}, K::Paragraph{rt("Outro")}});
        morv::testing::put_caret(e, at(1, 5));
        return e;
    }

    // Starts the paste and lets the clipboard answer; the ticket and the answer delivered.
    std::optional<std::pair<PasteTicket, clipboard::ReadAnswer>> ask(const EditorEngine& engine, PasteKind kind) {
        std::optional<std::pair<PasteTicket, clipboard::ReadAnswer>> got;
        start_paste(clipboard_, TabId{7}, engine, kind,
                    [&](PasteTicket ticket, clipboard::ReadAnswer answer) { got.emplace(ticket, std::move(answer)); });
        EXPECT_FALSE(got) << "delivered inside start_paste";
        clipboard_.dispatch_pending();
        return got;
    }
};

TEST_F(PasteFlow, EachPasteReadsWhatItNeeds) {
    EditorEngine e = prose();
    clipboard::ReadRequest paste = paste_read_request(e, PasteKind::Paste);
    EXPECT_TRUE(paste.image && paste.html && paste.text);
    clipboard::ReadRequest plain = paste_read_request(e, PasteKind::PastePlain);
    EXPECT_TRUE(!plain.image && !plain.html && plain.text);
    clipboard::ReadRequest markdown = paste_read_request(e, PasteKind::PasteMarkdown);
    EXPECT_TRUE(!markdown.image && !markdown.html && markdown.text);

    EditorEngine code = morv::testing::engine_of({K::CodeBlock{"", "x"}});
    clipboard::ReadRequest in_code = paste_read_request(code, PasteKind::Paste);
    EXPECT_TRUE(in_code.image && !in_code.html && in_code.text);
    EditorEngine plain_doc = morv::testing::engine_of({K::Paragraph{rt("x")}}, true);
    clipboard::ReadRequest in_plain = paste_read_request(plain_doc, PasteKind::Paste);
    EXPECT_TRUE(!in_plain.image && !in_plain.html && in_plain.text);
}

TEST_F(PasteFlow, StaleAnswersPasteNothing) {
    owner_->offer({{"text/html", "<h1>Title</h1>"}, {"UTF8_STRING", "Title"}});
    EditorEngine e = prose();
    auto got = ask(e, PasteKind::Paste);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first.tab, TabId{7});
    EXPECT_EQ(got->first.revision, e.document().revision());
    // The tab was closed meanwhile.
    EXPECT_FALSE(paste_answer(got->first, nullptr, got->second, err_));
    // The document changed meanwhile.
    morv::testing::type(e, "!");
    EXPECT_FALSE(paste_answer(got->first, &e, got->second, err_));
    // Asked again now, the same answer pastes the heading.
    auto fresh = ask(e, PasteKind::Paste);
    std::optional<PasteAction> action = paste_answer(fresh->first, &e, fresh->second, err_);
    ASSERT_TRUE(action && action->command);
    ASSERT_TRUE(action->command->is<EditCommand::Paste>());
    e.dispatch(std::move(*action->command));
    EXPECT_EQ(clipboard::testing::describe(e.document().blocks()[1].kind), "H1[Title]");
    EXPECT_EQ(printed(err_), "");
}

TEST_F(PasteFlow, SilentOwnerThenAMovedRevision) {
    owner_->offer({{"UTF8_STRING", "late"}});
    owner_->set_silent(true);
    EditorEngine e = prose();
    std::optional<std::pair<PasteTicket, clipboard::ReadAnswer>> got;
    start_paste(clipboard_, TabId{1}, e, PasteKind::PastePlain,
                [&](PasteTicket ticket, clipboard::ReadAnswer answer) { got.emplace(ticket, std::move(answer)); });
    clipboard_.dispatch_pending();
    EXPECT_FALSE(got);
    morv::testing::type(e, "x");
    owner_->set_silent(false);
    clipboard_.dispatch_pending();
    ASSERT_TRUE(got);
    EXPECT_FALSE(paste_answer(got->first, &e, got->second, err_));
    EXPECT_EQ(clipboard::testing::describe(e.document().blocks()[0].kind), "P[Introx]");
}

TEST_F(PasteFlow, ImageFirstAndFailuresPrinted) {
    // An image is an image action for Paste, whatever text comes with it...
    clipboard::ReadAnswer with_image;
    with_image.image = clipboard::RgbaImage{1, 1, {1, 2, 3, 4}};
    with_image.text = "ignored";
    EditorEngine e = prose();
    PasteTicket ticket{TabId{1}, e.document().revision(), PasteKind::Paste};
    std::optional<PasteAction> action = paste_answer(ticket, &e, with_image, err_);
    ASSERT_TRUE(action);
    EXPECT_FALSE(action->command);
    ASSERT_TRUE(action->image);
    EXPECT_EQ(action->image->pixels.size(), 4u);
    // ... and never for Paste Plain, which pastes the text.
    ticket.kind = PasteKind::PastePlain;
    action = paste_answer(ticket, &e, with_image, err_);
    ASSERT_TRUE(action && action->command);
    EXPECT_TRUE(action->command->is<EditCommand::InsertPlainText>());

    // An image that does not decode: printed, nothing pasted, no other flavour used.
    owner_->offer({{"image/png", "broken"}, {"UTF8_STRING", "text"}});
    auto got = ask(e, PasteKind::Paste);
    ASSERT_TRUE(got);
    EXPECT_FALSE(paste_answer(got->first, &e, got->second, err_));
    std::string message = printed(err_);
    EXPECT_EQ(message.rfind("morv: clipboard: cannot read image/png: ", 0), 0u) << message;
    EXPECT_EQ(message.back(), '\n');
    EXPECT_EQ(clipboard::testing::describe(e.document().blocks()[0].kind), "P[Intro]");

    // An empty clipboard: nothing at all.
    owner_->clear();
    got = ask(e, PasteKind::Paste);
    EXPECT_FALSE(paste_answer(got->first, &e, got->second, err_));
}

TEST_F(PasteFlow, CopyOffersAndCut) {
    EditorEngine e = morv::testing::engine_of({K::Paragraph{RichText::from_runs({{"bold", MarkSet{MarkSet::BOLD}, {}, {}},
                                                                                {" rest", {}, {}, {}}})}});
    EXPECT_FALSE(copy_offer(e, false)) << "nothing selected";
    morv::testing::select(e, at(1, 0), at(1, 9));
    std::optional<clipboard::Offer> rich = copy_offer(e, false);
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->text, "bold rest");
    ASSERT_TRUE(rich->html);
    EXPECT_NE(rich->html->find("<strong>bold</strong>"), std::string::npos) << *rich->html;
    std::optional<clipboard::Offer> markdown = copy_offer(e, true);
    ASSERT_TRUE(markdown);
    EXPECT_EQ(markdown->text, "**bold** rest");
    EXPECT_FALSE(markdown->html);

    // A refused write: printed, and the cut deletes nothing.
    owner_->set_refuse_writes(true);
    std::optional<EditCommand> refused = copy_to_clipboard(clipboard_, e, true, false, err_);
    EXPECT_FALSE(refused);
    EXPECT_EQ(printed(err_), "morv: clipboard: the clipboard refused the data\n");
    EXPECT_EQ(clipboard::testing::describe(e.document().blocks()[0].kind), "P[{B:bold} rest]");
    // Accepted: the cut deletes, and the clipboard holds both flavours.
    owner_->set_refuse_writes(false);
    std::optional<EditCommand> cut = copy_to_clipboard(clipboard_, e, true, false, err_);
    ASSERT_TRUE(cut);
    EXPECT_EQ(clipboard::testing::describe(e.document().blocks()[0].kind), "P[{B:bold} rest]");  // not yet
    EXPECT_TRUE(e.dispatch(std::move(*cut)).document_changed);
    EXPECT_EQ(clipboard::testing::describe(e.document().blocks()[0].kind), "P[]");
    EXPECT_EQ(owner_->bytes("UTF8_STRING"), "bold rest");
    EXPECT_TRUE(owner_->bytes("text/html"));
    // Pasting it back gives the bold run again.
    auto got = ask(e, PasteKind::Paste);
    std::optional<PasteAction> action = paste_answer(got->first, &e, got->second, err_);
    ASSERT_TRUE(action && action->command);
    e.dispatch(std::move(*action->command));
    EXPECT_EQ(clipboard::testing::describe(e.document().blocks()[0].kind), "P[{B:bold} rest]");
}

}  // namespace
}  // namespace morv
