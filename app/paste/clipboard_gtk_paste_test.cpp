// Pasting from another application under X: each test starts its own Xvfb, and xclip owns the
// clipboard. The answer travels as the shell's will: the read's completion posts it to the loop,
// and the loop's handler turns it into the command for the tab (paste_answer) and dispatches it.
// A browser capture (also as UTF-16 and with trailing NULs) gives the same blocks; tab-separated
// text in a cell gives cells; an owner that never answers leaves the loop running and pastes
// nothing, late or never.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/paste/flow.hpp"
#include "base/utf8.hpp"
#include "core/clipboard/html/testing/describe.hpp"
#include "core/engine/testing/engine_testing.hpp"
#include "platform/clipboard/testing/x_session.hpp"

namespace morv {
namespace {

using K = BlockKind;
using clipboard::testing::Clock;
using clipboard::testing::ScriptedLoop;
using morv::testing::at;
using morv::testing::rt;
using namespace std::chrono_literals;

// What the read's completion posts to the loop.
struct AnswerEvent : window::UserEvent {
    PasteTicket ticket;
    clipboard::ReadAnswer answer;
};
struct Tick : window::UserEvent {};

std::string read_capture() {
    return clipboard::testing::read_text(std::string(MORV_CLIPBOARD_CAPTURES) + "/browser_copy.html");
}

std::string to_utf16le_with_mark(std::string_view utf8) {
    std::string out = "\xFF\xFE";
    auto put = [&](std::uint32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    for (std::size_t i = 0; i < utf8.size();) {
        utf8::Decoded d = utf8::decode(utf8, i);
        i += d.size;
        if (d.cp >= 0x10000) {
            put(0xD800 + ((d.cp - 0x10000) >> 10));
            put(0xDC00 + ((d.cp - 0x10000) & 0x3FF));
        } else {
            put(d.cp);
        }
    }
    return out;
}

std::string kinds_of(const std::vector<BlockKind>& blocks) {
    std::string out;
    for (const BlockKind& block : blocks)
        out += (out.empty() ? "" : " ") + std::string(block.name());
    return out;
}

class ClipboardGtkPaste : public clipboard::testing::LoopSession {
protected:
    void SetUp() override {
        LoopSession::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Result<clipboard::SystemClipboard> opened = clipboard::SystemClipboard::open_gtk();
        ASSERT_TRUE(opened) << opened.error().text;
        clipboard_.emplace(std::move(*opened));
    }

    void TearDown() override {
        clipboard_.reset();
        LoopSession::TearDown();
    }

    // Asks for a paste into `engine` (tab 1) and lets the loop carry the answer back; the action
    // it gives, or none. `while_waiting` runs each cycle until it answers true.
    std::optional<PasteAction> paste(EditorEngine& engine, PasteKind kind, Clock::duration limit = 20s,
                                     std::function<bool(ScriptedLoop&)> while_waiting = {}) {
        std::optional<PasteAction> action;
        bool answered = false;
        ScriptedLoop script;
        script.on_user_event = [&](std::unique_ptr<window::UserEvent> event) {
            if (auto* a = dynamic_cast<AnswerEvent*>(event.get())) {
                answered = true;
                action = paste_answer(a->ticket, &engine, std::move(a->answer), stderr);
            }
        };
        script.add("request", [&] {
            window::Proxy proxy = script.loop().proxy();
            start_paste(*clipboard_, TabId{1}, engine, kind, [proxy](PasteTicket ticket, clipboard::ReadAnswer answer) {
                auto event = std::make_unique<AnswerEvent>();
                event->ticket = ticket;
                event->answer = std::move(answer);
                (void)proxy.post(std::move(event));
            });
            return true;
        });
        if (while_waiting)
            script.add("while waiting", [&] { return while_waiting(script); });
        script.add("answer", [&] { return answered; });
        EXPECT_EQ(run(script, limit), "");
        return action;
    }

    std::optional<clipboard::SystemClipboard> clipboard_;
};

EditorEngine prose() {
    EditorEngine e = morv::testing::engine_of({K::Paragraph{rt("Intro paragraph.")}, K::Paragraph{rt("Outro paragraph.")}});
    morv::testing::put_caret(e, at(1, 16));
    return e;
}

TEST_F(ClipboardGtkPaste, BrowserCaptureGivesBlocksInEveryEncoding) {
    const std::string capture = read_capture();
    ASSERT_FALSE(capture.empty());
    const std::string expected = "Heading Paragraph Heading BulletList Heading OrderedList Heading Table Heading "
                                 "CodeBlock BlockQuote";
    std::optional<std::vector<BlockKind>> first;
    for (const std::string& bytes :
         {capture, to_utf16le_with_mark(capture), capture + std::string(3, '\0'),
          to_utf16le_with_mark(capture) + std::string(4, '\0')}) {
        own_with_xclip("text/html", bytes);
        if (HasFatalFailure())
            return;
        EditorEngine engine = prose();
        std::optional<PasteAction> action = paste(engine, PasteKind::Paste);
        ASSERT_TRUE(action && action->command);
        const auto* blocks = action->command->as<EditCommand::Paste>();
        ASSERT_TRUE(blocks) << "not PasteBlocks";
        EXPECT_EQ(kinds_of(blocks->fragment), expected);
        if (!first)
            first = blocks->fragment;
        EXPECT_EQ(blocks->fragment, *first) << "every encoding gives the same blocks";
        std::uint64_t revision = engine.document().revision();
        engine.dispatch(std::move(*action->command));
        EXPECT_EQ(engine.document().revision(), revision + 1);
    }
}

TEST_F(ClipboardGtkPaste, CellsFromTabSeparatedTextAndAWordAsText) {
    TableData data = TableData::empty(2, 2);
    EditorEngine engine = morv::testing::engine_of({K::Table{data}});
    morv::testing::put_caret(engine, at(1, SubTarget::table_cell(1, 0), 0));

    own_with_xclip("UTF8_STRING", "1\t2\n3\t4\n");
    std::optional<PasteAction> cells = paste(engine, PasteKind::Paste);
    ASSERT_TRUE(cells && cells->command);
    ASSERT_TRUE(cells->command->is<EditCommand::PasteCells>());
    engine.dispatch(std::move(*cells->command));
    EXPECT_EQ(clipboard::testing::describe(engine.document().blocks()[0].kind), "T(--)[ |  / 1 | 2 / 3 | 4]");

    morv::testing::put_caret(engine, at(1, SubTarget::table_cell(0, 1), 0));
    own_with_xclip("UTF8_STRING", "word");
    std::optional<PasteAction> word = paste(engine, PasteKind::Paste);
    ASSERT_TRUE(word && word->command);
    ASSERT_TRUE(word->command->is<EditCommand::InsertPlainText>());
    EXPECT_EQ(word->command->as<EditCommand::InsertPlainText>()->text, "word");
}

// The owner is stopped: the request stays outstanding while the loop keeps delivering events
// and timers; the document changes meanwhile, so the answer that comes once the owner goes on
// is dropped.
TEST_F(ClipboardGtkPaste, SilentOwnerNeverBlocksAndALateAnswerPastesNothing) {
    own_with_xclip("text/html", "<h1>Late</h1>");
    if (HasFatalFailure())
        return;
    owner_.signal(SIGSTOP);
    EditorEngine engine = prose();
    std::atomic<bool> ticking{true};
    std::thread ticker;
    std::size_t ticks_at_start = 0, cycles_at_start = 0;
    Clock::time_point since{};
    std::optional<PasteAction> action = paste(engine, PasteKind::Paste, 20s, [&](ScriptedLoop& script) {
        if (!ticker.joinable()) {
            window::Proxy proxy = script.loop().proxy();
            ticker = std::thread([proxy, &ticking] {
                while (ticking) {
                    (void)proxy.post(std::make_unique<Tick>());
                    std::this_thread::sleep_for(10ms);
                }
            });
            since = Clock::now();
            ticks_at_start = script.user_events();
            cycles_at_start = script.cycles();
            return false;
        }
        if (Clock::now() - since < 1500ms)
            return false;
        EXPECT_EQ(clipboard_->outstanding(), 1u);
        EXPECT_GE(script.user_events() - ticks_at_start, 50u) << "events kept coming while the request waited";
        EXPECT_GE(script.cycles() - cycles_at_start, 50u);
        morv::testing::type(engine, "typed");  // the revision moves on
        owner_.signal(SIGCONT);
        return true;
    });
    ticking = false;
    if (ticker.joinable())
        ticker.join();
    EXPECT_FALSE(action) << "a late answer for an older revision pastes nothing";
    EXPECT_EQ(clipboard::testing::describe(engine.document().blocks()[0].kind), "P[Intro paragraph.typed]");
    EXPECT_EQ(engine.document().blocks().size(), 2u);
}

// An owner that dies stopped never answers: GTK gives up on its own, the answer is empty and
// pastes nothing; the loop ran all along.
TEST_F(ClipboardGtkPaste, AbsentAnswerPastesNothing) {
    own_with_xclip("text/html", "<h1>Never</h1>");
    if (HasFatalFailure())
        return;
    owner_.signal(SIGSTOP);
    EditorEngine engine = prose();
    std::optional<PasteAction> action = paste(engine, PasteKind::Paste, 60s, [&](ScriptedLoop& script) {
        if (script.cycles() < 20)
            return false;
        owner_.signal(SIGKILL);
        return true;
    });
    EXPECT_FALSE(action);
    EXPECT_EQ(engine.document().blocks().size(), 2u);
    EXPECT_EQ(clipboard_->outstanding(), 0u);
}

}  // namespace
}  // namespace morv
