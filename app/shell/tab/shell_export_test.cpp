// Exports through the running shell on the headless back end: the dialog opened by its command,
// the scripted save panel answered on its waiter thread, the document copied in slices between
// events, the real PDF and Word exporters on their threads, and the notices that report them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>

#include <fmt/format.h>

#include "app/shell/actions/commands.hpp"
#include "app/shell/events.hpp"
#include "app/shell/input/keys/key_map.hpp"
#include "app/shell/tab/export_jobs.hpp"
#include "app/shell/testing/files_fixture.hpp"
#include "app/shell/testing/step_runner.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using testing::CTRL_SHIFT;
using testing::letter;
using testing::named;
using testing::send_key;
using testing::Step;
using Requested = ExportJobState::Requested;
using Awaiting = ExportJobState::AwaitingDestination;
using Collecting = ExportJobState::Collecting;
using Running = ExportJobState::Running;

inline constexpr window::Modifiers CTRL_ALT_SHIFT{true, true, true, false};

// Null both without a job and with a job in another stage. The pointer reaches into the tab's job,
// so steps fetch it anew instead of keeping it from one look to the next.
template <class S>
S* stage_of(EditorTab& tab) {
    auto& job = tab.exports.job();
    return job ? std::get_if<S>(&job->stage) : nullptr;
}

// The blank line makes each sentence a paragraph of its own, so paragraphs(100) gives the 100
// blocks that the slice test counts on.
std::string paragraphs(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += fmt::format("Paragraph {} with a few words to export.\n\n", i);
    return text;
}

// A file that cannot be opened reads as an empty string, so a missing export fails the "%PDF-"
// checks instead of stopping the test.
std::string read_all(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A test here is a list of steps run inside the shell's loop: a step that gives false is called
// again later, and one that gives true hands over to the next. Answers for the panels are pushed
// before the run, in the order in which the panels will ask for them.
class ShellExport : public testing::ShellTest {
protected:
    // A step that runs once and is done.
    static Step now(std::function<void(EditorApp&, window::EventLoop&, EditorWindow&)> body) {
        // A failed ASSERT inside the body leaves only the body; the step still gives true and the
        // run goes on to the next step.
        return [body](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            body(app, loop, w);
            return true;
        };
    }
    // Ctrl+Shift+E, then Return in the dialog.
    static Step export_pdf() {
        // Return closes the dialog and leaves a job behind that still has to ask for its
        // destination, so the callers go on with a step that waits for a stage.
        return now([](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            send_key(app, loop, w, letter('e', CTRL_SHIFT));
            ASSERT_TRUE(w.chrome->export_dialog.has_value());
            send_key(app, loop, w, named(keysym::RETURN));
            EXPECT_FALSE(w.chrome->export_dialog.has_value());
        });
    }
    // The same letter as the PDF export with Alt added. The kind is checked before Return, so that
    // a PDF dialog opened by mistake is not accepted as a Word export.
    static Step export_docx() {
        return now([](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            send_key(app, loop, w, letter('e', CTRL_ALT_SHIFT));
            ASSERT_TRUE(w.chrome->export_dialog.has_value());
            EXPECT_EQ(w.chrome->export_dialog->kind, ui::ExportKind::Word);
            send_key(app, loop, w, named(keysym::RETURN));
        });
    }
    // Done once the active tab's job has ended.
    static Step until_no_job(std::size_t tab = 0) {
        // The tab is taken by its position, 0 unless given, so a test with two tabs names the one
        // it waits for. A tab that never had a job satisfies this at once.
        return [tab](EditorApp&, window::EventLoop&, EditorWindow& w) { return !w.tabs[tab].exports.job(); };
    }
    // The stage must be the current one when the step looks: a stage that came and went between
    // two looks leaves the step waiting.
    template <class S>
    static Step until_stage(std::size_t tab = 0) {
        return [tab](EditorApp&, window::EventLoop&, EditorWindow& w) {
            return stage_of<S>(w.tabs[tab]) != nullptr; };
    }
    // Sends the action straight to execute_ui_action with no click, so a step can cancel at the
    // very moment it has seen the stage it wants.
    static void cancel(EditorApp& app, EditorWindow& w, Instant at) {
        execute_ui_action(app, w, ui::UiResponse::taken_with({ui::UiAction{ui::UiAction::CancelExport{}}}), at);
    }
    // Gives an empty string when the tab has no notice, so a comparison fails with a readable
    // message and nothing absent is dereferenced.
    static std::string notice_title(EditorWindow& w, std::size_t tab = 0) {
        return w.tabs[tab].notice ? w.tabs[tab].notice->title : "";
    }
    void answer(std::optional<stdfs::path> path) { env.dialog_script->push(dialogs::ScriptedAnswer::path(path)); }
    // The document is always written as report.md, which is where the "report.pdf" offered by the
    // save panel comes from. Gives the shell's exit status.
    int run_on(const std::string& markdown, std::vector<Step> steps) {
        return testing::run_steps(env, {file("report.md", markdown)}, std::move(steps));
    }
};

// One job is followed through its stages, Requested, AwaitingDestination and Running, until it is
// gone, with the requests that must not disturb it sent while the panel is open.
TEST_F(ShellExport, ThePanelOpensFromTheIdleStepAndAJobInFlightTakesNoSecondRequestOrEarlyCancel) {
    answer(path("out"));
    std::uint64_t first_job = 0;
    const int status = run_on("# Report\n\nOne word here.\n", {
        now([](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            send_key(app, loop, w, letter('e', CTRL_SHIFT));
            ASSERT_TRUE(w.chrome->export_dialog);
            // The heading's text counts too: one word there and three in the paragraph make 4.
            EXPECT_EQ(w.chrome->export_dialog->subtitle, "report.md · 4 words");
            EXPECT_TRUE(w.chrome->export_dialog->note) << "the default font is a system font the PDF replaces";
            send_key(app, loop, w, named(keysym::RETURN));
            ASSERT_NE(stage_of<Requested>(w.active()), nullptr) << "the panel waits for the idle step";
            EXPECT_EQ(w.active().exports.kind(), ui::ExportKind::Pdf);
        }),
        [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            Awaiting* awaiting = stage_of<Awaiting>(w.active());
            if (!awaiting)
                return false;
            // Kept for the step that sees the export running, where the number is compared.
            first_job = awaiting->job;
            // Export again and Cancel while the panel is open: neither changes the job.
            send_key(app, loop, w, letter('e', CTRL_SHIFT));
            EXPECT_FALSE(w.chrome->export_dialog) << "no dialog while the tab has a job";
            execute_ui_action(app, w, ui::UiResponse::taken_with({ui::UiAction{ui::UiAction::ExportDocx{}}}),
                              loop.now());
            cancel(app, w, loop.now());
            EXPECT_NE(stage_of<Awaiting>(w.active()), nullptr);
            return true;
        },
        [&](EditorApp&, window::EventLoop&, EditorWindow& w) {
            if (Running* running = stage_of<Running>(w.active())) {
                // The running export has the number right after the panel's, so the requests
                // turned away in the step before used up none.
                EXPECT_EQ(running->job, first_job + 1);
                EXPECT_EQ(running->kind, ui::ExportKind::Pdf);
                EXPECT_EQ(notice_title(w), "Exporting PDF…");
                EXPECT_TRUE(w.active().notice->busy);
                EXPECT_TRUE(w.chrome->export_progress_flag());
                return true;
            }
            return false;
        },
        until_no_job(),
        now([](EditorApp&, window::EventLoop& loop, EditorWindow& w) {
            EXPECT_EQ(notice_title(w), "Exported out.pdf");
            // The system font of the default choice was replaced: the note is the detail, 8 s.
            EXPECT_EQ(w.active().notice->detail,
                      std::optional<std::string>("System font 'Helvetica Neue' substituted with bundled 'Inter' for "
                                                 "PDF embedding"));
            ASSERT_TRUE(w.active().notice_expires_at);
            // Some of the 8 seconds may have passed before this step looks, so the time left is
            // checked to lie above 7 and at most at 8 seconds, not to equal 8.
            EXPECT_LE(*w.active().notice_expires_at - loop.now(), std::chrono::seconds(8));
            EXPECT_GT(*w.active().notice_expires_at - loop.now(), std::chrono::seconds(7));
            ASSERT_TRUE(w.chrome->export_progress());
            EXPECT_EQ(w.chrome->export_progress()->title, "Exported out.pdf");
            EXPECT_FALSE(w.chrome->export_progress_flag());
        }),
    });
    EXPECT_EQ(status, 0) << err.text();
    EXPECT_TRUE(read_all(path("out.pdf")).starts_with("%PDF-")) << "the bare name got its extension";
    // A single dialog in the record shows that neither the second PDF request nor the Word request
    // opened a panel of its own.
    ASSERT_EQ(env.dialog_script->shown().size(), 1u);
    const auto& panel = std::get<dialogs::SavePanel>(env.dialog_script->shown()[0].dialog);
    EXPECT_EQ(panel.default_name, "report.pdf");
    EXPECT_EQ(panel.folder, stdfs::path(path("report.md")).parent_path());
    ASSERT_EQ(panel.filters.size(), 1u);
    EXPECT_EQ(panel.filters[0].name, "PDF");
}

// Two exports in one run. The answer "taken" has no extension and becomes taken.pdf, which exists,
// so a question follows; "notes.txt" has an extension and gets no second one.
TEST_F(ShellExport, AnAddedExtensionThatNamesAFileAsksFirstAndAnyExtensionGivenIsKept) {
    const std::string kept = "keep me";
    file("taken.pdf", kept);
    answer(path("taken"));
    // The question: Cancel (the second button) ends the job with nothing written.
    env.dialog_script->push(dialogs::ScriptedAnswer::button(1));
    answer(path("notes.txt"));
    const int status = run_on("# Report\n", {export_pdf(), until_stage<Awaiting>(), until_no_job(),
                                             now([](EditorApp&, window::EventLoop&, EditorWindow& w) {
                                                 // The message after the check is built only when the
                                                 // check fails, and then there is a notice whose
                                                 // title can be read.
                                                 EXPECT_FALSE(w.active().notice) << w.active().notice->title;
                                             }),
                                             export_pdf(), until_stage<Awaiting>(), until_no_job(),
                                             now([](EditorApp&, window::EventLoop&, EditorWindow& w) {
                                                 // Kept as given, and the PDF export's own rule refuses it.
                                                 EXPECT_EQ(notice_title(w), "Could not export PDF");
                                                 EXPECT_EQ(w.active().notice->detail,
                                                           std::optional<std::string>(
                                                               "Choose a destination ending in .pdf"));
                                             })});
    EXPECT_EQ(status, 0) << err.text();
    // The contents are compared, not just the file's presence, so an overwrite before the question
    // was answered would show here.
    EXPECT_EQ(read_all(path("taken.pdf")), kept);
    EXPECT_FALSE(stdfs::exists(path("notes.txt")));
    EXPECT_FALSE(stdfs::exists(path("notes.txt.pdf")));
    // The save panel, the question and the second save panel, in that order; the question is
    // therefore at index 1.
    ASSERT_EQ(env.dialog_script->shown().size(), 3u);
    const auto& question = std::get<dialogs::Alert>(env.dialog_script->shown()[1].dialog);
    // The question names the file with the extension added, not the bare name that was typed.
    EXPECT_EQ(question.title, replace_file_title("taken.pdf"));
}

// The watching step looks at the copy between slices and notes its size, edits the document once
// in the middle, and notes when the restarted copy is due. The checks on the sizes run after the
// loop has ended.
TEST_F(ShellExport, TheCopyRunsInSlicesOfAtMost24BlocksAndAnEditRestartsIt70MsAfterTheLastChange) {
    answer(path("big.pdf"));
    std::vector<std::size_t> sizes;
    bool edited = false;
    std::optional<Instant> restart_at;
    Instant edited_at{};
    const int status = run_on(paragraphs(100), {
        export_pdf(),
        until_stage<Collecting>(),
        [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            Collecting* copy = stage_of<Collecting>(w.active());
            if (!copy)
                return true;  // started
            // Only changes are noted, since several looks may fall between two slices. A run may
            // give 0, 24, 48, then 0 after the edit, then 24, 48, 72, 96.
            if (sizes.empty() || sizes.back() != copy->blocks.size())
                sizes.push_back(copy->blocks.size());
            // With at most 24 blocks a slice, 48 blocks mean at least two slices done and 52 of
            // the 100 blocks still to come, so the edit lands in the middle of the copy.
            if (!edited && copy->blocks.size() >= 48) {
                edited = true;
                send_key(app, loop, w, letter('x'));
                edited_at = loop.now();
            } else if (edited && !restart_at && copy->blocks.empty()) {
                // Taken only at the first look that finds the copy empty after the edit; later
                // slices move next_slice on and must not replace it.
                restart_at = copy->next_slice;
            }
            return false;
        },
        until_no_job(),
    });
    EXPECT_EQ(status, 0) << err.text();
    ASSERT_TRUE(edited);
    ASSERT_TRUE(restart_at) << "the edit threw the copy away";
    // One millisecond below the 70, because edited_at is read after the key was handled and may
    // lie a little later than the change itself.
    EXPECT_GE(*restart_at - edited_at, std::chrono::milliseconds(69));
    // Each observed step grew the copy by at most 24 blocks; after the restart the whole
    // document of 100 blocks took at least five slices.
    std::size_t slices_after_restart = 0;
    bool restarted = false;
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        // A smaller size marks the restart and is skipped: the sizes are unsigned, so 0 minus 48
        // would wrap to a huge number and fail the bound below.
        if (sizes[i] < sizes[i - 1]) {
            restarted = true;
            continue;
        }
        EXPECT_LE(sizes[i] - sizes[i - 1], EXPORT_SLICE_BLOCKS);
        if (restarted)
            ++slices_after_restart;
    }
    // 100 blocks need slices ending at 24, 48, 72, 96 and 100. The last one may go unseen, as the
    // copy can already have given way to the export, so four rises are enough.
    EXPECT_GE(slices_after_restart, 4u) << "five slices, the first from 0";
    EXPECT_TRUE(read_all(path("big.pdf")).starts_with("%PDF-"));
}

// Where each link target of a block's fields lies, in field order.
std::vector<const char*> link_storage(const BlockKind& kind) {
    // Runs without a link add nothing. The addresses hold only while the block is alive and
    // unchanged, so they are compared at once and not stored.
    std::vector<const char*> at;
    for (const auto& [sub, field] : kind.fields())
        if (const RichText* text = field.rich())
            for (const InlineRun& run : text->runs)
                if (run.link)
                    at.push_back((*run.link).data());
    return at;
}

// The copy equals the block and holds every link target in storage of its own.
void expect_owned_copy(const BlockKind& live, const BlockKind& copy, std::size_t index) {
    // Equal blocks list their links in the same order, which lets the addresses be compared index
    // by index. The sizes are asserted first to keep the index within both lists.
    EXPECT_EQ(copy, live) << "block " << index;
    const std::vector<const char*> a = link_storage(live), b = link_storage(copy);
    ASSERT_EQ(a.size(), b.size()) << "block " << index;
    // On two char pointers EXPECT_NE compares the addresses, not the characters; the characters
    // are equal, as the check above requires.
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NE(a[i], b[i]) << "block " << index << " shares link " << i;
}

// The live document stays in the tab while the copy goes on to an exporter's thread, so the blocks
// are compared while the copy is still being collected and both can be reached.
TEST_F(ShellExport, TheCopySharesNoLinkTargetWithTheLiveDocument) {
    // Links in every kind of field: paragraph, list item, quote, table cells, a footnote's body.
    std::string markdown;
    // The round's number goes into the footnote's name as well, so the 30 definitions stay
    // distinct and each has its own reference.
    for (int i = 0; i < 30; ++i)
        markdown += fmt::format(
            "A [link](https://a.example/{0}) and [two](https://b.example) runs[^n{0}].\n\n"
            "- item [one](https://c.example/{0})\n\n"
            "> quote [q](https://d.example)\n\n"
            "| head [h](https://e.example) |\n|---|\n| cell [c](https://f.example/{0}) |\n\n"
            "[^n{0}]: The note [z](https://g.example/{0}).\n\n",
            i);
    answer(path("links.pdf"));
    std::size_t checked = 0, links = 0;
    std::string title;
    const int status = run_on(markdown, {
        export_pdf(),
        until_stage<Collecting>(),
        [&](EditorApp&, window::EventLoop&, EditorWindow& w) {
            Collecting* copy = stage_of<Collecting>(w.active());
            // Null here means the collecting is over, which ends the step; the steps before made
            // sure that it had begun.
            if (!copy)
                return true;  // the copy is complete and the export started
            const auto& blocks = w.active().engine().document().blocks();
            // Blocks are paired by index, which holds only while the copy was taken from the
            // revision that the document has now.
            if (copy->revision != w.active().engine().document().revision())
                return false;
            // The counter outlives the step, so a look compares only the blocks added since the
            // last one.
            for (; checked < copy->blocks.size(); ++checked) {
                expect_owned_copy(blocks[checked].kind, copy->blocks[checked], checked);
                links += link_storage(copy->blocks[checked]).size();
            }
            return false;
        },
        until_no_job(),
        now([&](EditorApp&, window::EventLoop&, EditorWindow& w) { title = notice_title(w); }),
    });
    EXPECT_EQ(status, 0) << err.text();
    // The blocks of the last slice may never be seen in this stage, so the test asks for more than
    // 100 and not for the exact count.
    EXPECT_GT(checked, 100u) << "the copies of several slices were seen";
    EXPECT_GT(links, 100u);
    EXPECT_EQ(title, "Exported links.pdf");
}

// Clones hand-built blocks without a shell, to reach shapes that the Markdown of the test above
// does not produce, such as a definition inside a definition.
TEST(ExportCopy, FootnoteContainersAndNestedDefinitionsOwnTheirLinks) {
    auto linked = [](std::string_view target) {
        return RichText::from_runs({InlineRun{"see ", {}, {}, {}}, InlineRun{"here", {}, LinkSlot(target), {}}});
    };
    // The inner definition becomes the last block of the outer one, so a copy that goes only one
    // level deep would still share the inner link.
    FootnoteDef inner = FootnoteDef::make("inner", {BlockKind{BlockKind::Paragraph{linked("https://inner.example")}}});
    FootnoteDef outer = FootnoteDef::make(
        "outer", {BlockKind{BlockKind::Paragraph{linked("https://outer.example")}},
                  BlockKind{BlockKind::BulletList{{ListItem{0, linked("https://item.example"), false}}}},
                  BlockKind{BlockKind::FootnoteDefinition{inner}}});
    // The code block has no link at all: both address lists are empty for it and only equality is
    // tested.
    const std::vector<BlockKind> kinds{
        BlockKind{BlockKind::FootnoteContainer{"[^outer]: ...", {outer}}},
        BlockKind{BlockKind::FootnoteDefinition{outer}},
        BlockKind{BlockKind::TaskList{{TaskItem{1, true, linked("https://task.example"), false}}}},
        BlockKind{BlockKind::Callout{CalloutKind::Tip, {linked("https://tip.example")}}},
        BlockKind{BlockKind::Heading{2, linked("https://heading.example")}},
        BlockKind{BlockKind::OrderedList{3, {ListItem{0, linked("https://ordered.example"), false}}}},
        BlockKind{BlockKind::CodeBlock{"c", "int x;"}},
    };
    for (std::size_t i = 0; i < kinds.size(); ++i)
        expect_owned_copy(kinds[i], clone_block_kind(kinds[i]), i);
    // The nested definition's link is reached through the outer one's fields, too.
    EXPECT_EQ(link_storage(kinds[1]).size(), 3u);
}

// Three exports of one document in one run: with two missing pictures, with one after a deletion,
// and to a folder that does not exist.
TEST_F(ShellExport, PlaceholdersAreCountedInTheTitleAndPrintedAndAFailureShowsItsDetail) {
    answer(path("two.pdf"));
    answer(path("one.pdf"));
    answer(path("no-such-folder/x.pdf"));
    std::vector<std::string> titles;
    std::vector<std::optional<std::string>> details;
    std::vector<std::chrono::nanoseconds> lasting;
    // Adds one entry to each list at each call, even without a notice, so that index 0, 1 and 2
    // mean the same export in all three.
    auto record = [&](EditorApp&, window::EventLoop& loop, EditorWindow& w) {
        titles.push_back(notice_title(w));
        details.push_back(w.active().notice ? w.active().notice->detail : std::nullopt);
        lasting.push_back(w.active().notice_expires_at ? *w.active().notice_expires_at - loop.now()
                                                       : std::chrono::nanoseconds(0));
    };
    const int status = run_on("# Pictures\n\n![a](missing-a.png)\n\n![b](missing-b.png)\n",
                              {export_pdf(), until_stage<Awaiting>(), until_no_job(), now(record),
                               // One image left: delete the last one.
                               now([](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
                                   // The caret goes to the last block, the picture missing-b.png,
                                   // and the forward delete that follows removes it. The selection
                                   // has to be set first, since the delete acts where the caret
                                   // is.
                                   apply_edit_command(w, EditCommand::SetSelection{Selection::caret(TextPoint{
                                                             w.active().engine().document().blocks().back().id,
                                                             SubTarget::body(), 0})},
                                                      false, true, loop.now(), DispatchMode::Plain);
                                   apply_edit_command(w, EditCommand::DeleteForward{}, true, true, loop.now(),
                                                      DispatchMode::Plain);
                                   (void)app;
                               }),
                               export_pdf(), until_stage<Awaiting>(), until_no_job(), now(record), export_pdf(),
                               until_stage<Awaiting>(), until_no_job(), now(record)});
    EXPECT_EQ(status, 0) << err.text();
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], "Exported two.pdf · 2 image placeholders");
    EXPECT_EQ(titles[1], "Exported one.pdf · 1 image placeholder");
    EXPECT_EQ(titles[2], "Could not export PDF");
    // Asserted because the next line reads the text: without a detail the test must stop here.
    ASSERT_TRUE(details[2]);
    EXPECT_FALSE(details[2]->empty());
    EXPECT_GT(lasting[2], std::chrono::seconds(7)) << "a detail keeps the notice 8 s";
    const std::string printed = err.text();
    std::size_t lines = 0;
    // The search goes on one character after the last hit, so a line is counted once and the loop
    // ends when no further hit is found.
    for (std::size_t at = printed.find("morv: PDF image: "); at != std::string::npos;
         at = printed.find("morv: PDF image: ", at + 1))
        ++lines;
    // Two lines from the first export and one from the second; the export that failed adds none.
    EXPECT_EQ(lines, 3u) << printed;
}

// The long document gives the step a chance to find the export still running, and the cancel is
// sent in that same look so that the export has no further step in which to finish.
TEST_F(ShellExport, ACancelledWordExportSaysSoForFourSecondsAndWritesNothing) {
    answer(path("big.docx"));
    std::string cancelling;
    const int status = run_on(paragraphs(3000), {
        export_docx(),
        // Cancel in the same step that sees the export running.
        [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            if (!stage_of<Running>(w.active()))
                return false;
            cancel(app, w, loop.now());
            // Read right after the cancel, because the title changes again once the exporter has
            // stopped.
            cancelling = notice_title(w);
            // While the export is still stopping, its notice has no end time; the one that reports
            // the result gets it.
            EXPECT_FALSE(w.active().notice_expires_at);
            return true;
        },
        until_no_job(),
        now([](EditorApp&, window::EventLoop& loop, EditorWindow& w) {
            EXPECT_EQ(notice_title(w), "Word export cancelled");
            ASSERT_TRUE(w.active().notice_expires_at);
            EXPECT_LE(*w.active().notice_expires_at - loop.now(), std::chrono::seconds(4));
        }),
    });
    EXPECT_EQ(status, 0) << err.text();
    EXPECT_EQ(cancelling, "Cancelling Word document export…");
    EXPECT_FALSE(stdfs::exists(path("big.docx")));
}

// Unlike a running export, a copy being collected has no exporter to wait for: the job is gone
// when the cancel returns, so no waiting step follows.
TEST_F(ShellExport, ACollectingCopyCancelledIsDroppedWithItsNotice) {
    answer(path("c.pdf"));
    const int status = run_on(paragraphs(200), {
        export_pdf(),
        until_stage<Collecting>(),
        now([](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            cancel(app, w, loop.now());
            EXPECT_FALSE(w.active().exports.job());
            EXPECT_EQ(notice_title(w), "PDF export cancelled");
        }),
    });
    EXPECT_EQ(status, 0) << err.text();
    EXPECT_FALSE(stdfs::exists(path("c.pdf")));
}

// The answers are used in the order of the exports: the new tab's panel takes the first and tab
// 0's the second.
TEST_F(ShellExport, AClosedTabCancelsItsExportAndABackgroundTabsResultShowsAsTheWindowsToast) {
    answer(path("closed.pdf"));
    answer(path("background.pdf"));
    std::shared_ptr<std::atomic<bool>> flag;
    auto menu = [](EditorApp& app, window::EventLoop& loop, CommandKind kind) {
        app_user_event(app, loop, AppEvent{AppEvent::MenuCommand{Command(kind)}});
    };
    const int status = run_on(paragraphs(3000), {
        // Tab 0 keeps the file; tab 1 (active) is a new one that exports and closes mid-way.
        now([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            // The menu event names no window, so the one that is to receive it is made active
            // first.
            app.set_active_window(w.window.id());
            menu(app, loop, CommandKind::NewTab);
            ASSERT_EQ(w.tabs.size(), 2u);
        }),
        export_pdf(),
        [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            if (!stage_of<Running>(w.tabs[1]))
                return false;
            // A shared pointer to the flag is kept before the tab is closed, since the job that
            // holds it goes away with the tab and the flag is read afterwards.
            flag = stage_of<Running>(w.tabs[1])->cancel;
            menu(app, loop, CommandKind::CloseTab);
            EXPECT_EQ(w.tabs.size(), 1u);
            EXPECT_TRUE(flag->load()) << "closing the tab cancels its export";
            return true;
        },
        // Then tab 0 exports and another tab is active when the result arrives.
        export_pdf(),
        until_stage<Running>(0),
        now([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            // The new tab is opened while tab 0 is still exporting, which puts tab 0 in the
            // background before its result comes.
            menu(app, loop, CommandKind::NewTab);
            EXPECT_EQ(w.tabs.active_index(), 1u);
        }),
        until_no_job(0),
        now([](EditorApp&, window::EventLoop&, EditorWindow& w) {
            // The result shows in two places, the window's toast and the notice of tab 0, while
            // the tab now in front gets no notice of its own.
            EXPECT_EQ(w.chrome->notice(), std::optional<std::string>("Exported background.pdf"));
            EXPECT_TRUE(w.notice_expires_at());
            EXPECT_EQ(notice_title(w, 0), "Exported background.pdf");
            EXPECT_FALSE(w.tabs[1].notice);
        }),
    });
    EXPECT_EQ(status, 0) << err.text();
    EXPECT_FALSE(stdfs::exists(path("closed.pdf")));
    EXPECT_TRUE(read_all(path("background.pdf")).starts_with("%PDF-"));
}

// Sends three made-up replies to a running export and then lets the real one arrive, which must
// still be accepted.
TEST_F(ShellExport, RepliesForAnotherJobOrAGoneTabAreDropped) {
    answer(path("late.pdf"));
    const int status = run_on("# Late\n", {
        export_pdf(),
        until_stage<Running>(),
        now([](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            Running* running = stage_of<Running>(w.active());
            const std::uint64_t tab = w.active().id().value;
            // The right tab with a wrong job number. The next event has the right tab and job but
            // answers a panel that this job has already left behind, and the third names a tab id
            // that the window does not have.
            app_user_event(app, loop, AppEvent{AppEvent::ExportFinished{std::nullopt, "stale", tab, running->job + 7}});
            app_user_event(app, loop, AppEvent{AppEvent::ExportDestination{stdfs::path("/tmp/x"), tab, running->job}});
            app_user_event(app, loop, AppEvent{AppEvent::ExportFinished{std::nullopt, "gone", tab + 1000, 1}});
            // The stage and the title are unchanged after all three, so neither "stale" nor "gone"
            // was taken for a result.
            EXPECT_NE(stage_of<Running>(w.active()), nullptr);
            EXPECT_EQ(notice_title(w), "Exporting PDF…");
        }),
        until_no_job(),
    });
    EXPECT_EQ(status, 0) << err.text();
    EXPECT_TRUE(read_all(path("late.pdf")).starts_with("%PDF-"));
}

// The loop is left in the look that first sees the Word export running, so it is the shutdown that
// has to end the export.
TEST_F(ShellExport, LeavingTheLoopMidExportJoinsEveryThreadAndLeavesNoFile) {
    answer(path("never.docx"));
    const int status = run_on(paragraphs(6000), {
        export_docx(),
        // Leave the loop in the same step that sees the export running.
        [](EditorApp&, window::EventLoop& loop, EditorWindow& w) {
            if (!stage_of<Running>(w.active()))
                return false;
            loop.exit();
            return true;
        },
    });
    EXPECT_EQ(status, 0) << err.text();
    // Checked after run_on has returned, when the shell has ended and no exporter's thread may be
    // left.
    EXPECT_EQ(kept_export_threads(), 0u);
    EXPECT_FALSE(stdfs::exists(path("never.docx")));
    // Looks for "never" anywhere in a name, so a partly written file named after the destination
    // would be found as well as the document itself.
    for (const auto& entry : stdfs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find("never"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace morv
