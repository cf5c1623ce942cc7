// Images in tabs through the shell on the headless back end: the request rounds after each
// frame against the real image worker (its replies held back by the test and delivered when it
// chooses), files dropped on a window, the Insert Image panel and the staging of an untitled
// document's images until Save As copies them beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/actions/commands.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/tab/image_insertion.hpp"
#include "app/shell/tab/image_requests.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "core/markdown/write.hpp"
#include "platform/image/image.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// A step of a run: true once it is done; the next runs on a later loop cycle.
using Step = std::function<bool(EditorApp&, window::EventLoop&, EditorWindow&)>;

// The worker's replies, kept until the test hands them to the loop.
class HeldReplies {
public:
    // The callback holds a bare pointer to this object, so the object must stay put and outlive
    // every caller. It runs on the worker's side while the test sits on the loop's thread, hence
    // the lock. Returning nullopt instead of the event is what keeps the reply from the loop.
    ImageReplyPost post() {
        return [this](AppEvent event) -> std::optional<AppEvent> {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
            return std::nullopt;
        };
    }
    // Waits until `finals` final replies are held in all, within 10 s.
    bool wait_for_finals(std::size_t finals) {
        // A step calls this on the loop's thread, so the loop stands still meanwhile and the
        // replies have to come from another thread. The mutex is taken only inside final_count,
        // which leaves post's callback free to add events between two polls.
        for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
            if (final_count() >= finals)
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    // Counts the finals already handed over as well as those still held, so deliver never lowers
    // the number. With eight finals in and one delivered it is 1 + 7 = 8, and waiting for 9 means
    // waiting for one new reply.
    std::size_t final_count() {
        std::lock_guard lock(mutex_);
        return finals_delivered_ + std::ranges::count_if(events_, [](const AppEvent& e) { return is_final(e); });
    }
    // Hands the held replies whose kind `take` picks to the loop's handler, in order.
    std::size_t deliver(EditorApp& app, window::EventLoop& loop, const std::function<bool(const AppEvent&)>& take) {
        // The chosen events are moved out under the lock and handled after it is released. A reply
        // arriving during the handling can then be stored, and a post made from within the handler
        // would not deadlock on this non-recursive mutex.
        std::vector<AppEvent> chosen;
        {
            std::lock_guard lock(mutex_);
            // Each held event is offered to `take` exactly once and in order of arrival.
            // Predicates with state depend on this, such as the one that picks only the first
            // final reply.
            for (auto it = events_.begin(); it != events_.end();) {
                if (take(*it)) {
                    // The bool adds 0 or 1. It is counted under the same lock as the erase, so
                    // final_count cannot see the event missing from both terms or present in both.
                    finals_delivered_ += is_final(*it);
                    chosen.push_back(std::move(*it));
                    // erase returns the iterator of the following event, so only the other branch
                    // advances it.
                    it = events_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (AppEvent& e : chosen)
            app_user_event(app, loop, std::move(e));
        return chosen.size();
    }
    // Ready and Failed each end a request. ImageDimensions is left out because it arrives while
    // its request is still in flight.
    static bool is_final(const AppEvent& e) {
        return std::holds_alternative<AppEvent::ImageReady>(e.value) ||
               std::holds_alternative<AppEvent::ImageFailed>(e.value);
    }
    static std::string source_of(const AppEvent& e) {
        return std::visit(
            [](const auto& v) -> std::string {
                // The check is made at compile time for each alternative of the variant, so kinds
                // of event without a source field still compile and give an empty string.
                if constexpr (requires { v.source; })
                    return v.source;
                else
                    return {};
            },
            e.value);
    }

private:
    std::mutex mutex_;
    // Guarded by mutex_, as is the counter below; deliver moves events from here into that count
    // when they are final.
    std::vector<AppEvent> events_;
    std::size_t finals_delivered_ = 0;
};

// Fixture that wires the held replies and a dialog script into the environment, then drives the
// application by steps. Because replies are withheld, a test decides at which point a request
// stops being in flight.
class ShellImages : public testing::HomeShellTest {
protected:
    // The base set-up comes first, then the two hooks, and both must be in place before run starts
    // the application. The script is shared by pointer, so a test can push answers during a step
    // and read what was shown after the run.
    void SetUp() override {
        testing::HomeShellTest::SetUp();
        env.image_replies = replies.post();
        env.dialog_script = script;
    }

    // A PNG of one opaque pixel.
    std::string png(const std::string& name) {
        const std::uint8_t rgba[4] = {200, 30, 60, 255};
        auto bytes = image::encode_png(image::PixelView(1, 1, rgba)).value();
        return file(name, std::string(bytes.begin(), bytes.end()));
    }

    // Runs the steps, one loop cycle at a time, over the first window of a run of `args`; a step
    // not done within 40 cycles fails the test.
    void run_steps(std::vector<std::string> args, std::vector<Step> steps) {
        // Counts the failed tries of the current step only and goes back to 0 when a step
        // succeeds. The 41st failed try reports the failure.
        int cycles = 0;
        std::size_t index = 0;
        auto run_one = [&](EditorApp& app, window::EventLoop& loop) {
            if (loop.exiting())
                return;
            // The front of window_order is read only while a window exists. Once all steps are
            // done this block is skipped, so the last step may close the last window.
            if (index < steps.size() && !app.windows.empty()) {
                // The window is looked up anew on every cycle, because a step may open or close
                // windows. A step should not keep the reference for a later one.
                EditorWindow& w = *app.find(app.window_order.front());
                if (steps[index](app, loop, w)) {
                    ++index;
                    cycles = 0;
                } else if (++cycles > 40) {
                    ADD_FAILURE() << "step " << index << " never finished";
                    // Jumping to the end makes the code below leave the loop, and the remaining
                    // steps are skipped. The equality check after the run then still holds; the
                    // failure is already recorded by ADD_FAILURE.
                    index = steps.size();
                }
            }
            if (index >= steps.size())
                loop.exit();
            else
                loop.set_control_flow(window::ControlFlow::wait_until(loop.now()));
        };
        // The same closure serves both hooks: the first step runs at launch and later ones before
        // each wait. It refers to the locals of this function, which works because run returns
        // only after the loop has ended.
        env.on_launched = run_one;
        env.on_about_to_wait = run_one;
        ASSERT_EQ(run(std::move(args)), 0) << err.text();
        // Catches a run that ended with exit code 0 before every step had its turn.
        EXPECT_EQ(index, steps.size());
    }

    // The root of all staging. Each untitled tab that takes an image gets a folder of its own
    // directly below it.
    stdfs::path staged_images() const { return support() / "session" / "staged-images"; }

    static std::string markdown(const EditorTab& tab) { return serialize_markdown(tab.engine().document()); }
    static std::string read_text(const stdfs::path& p) {
        // Binary mode keeps line endings as they are on disk.
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    HeldReplies replies;
    std::shared_ptr<dialogs::Script> script = std::make_shared<dialogs::Script>();
};

// Follows the cap on requests through a whole document: fill the places, show that sizes free
// none, free one by hand, then let frames do the rest. The map of finals shows at the end that no
// source was loaded twice.
TEST_F(ShellImages, TwentyImagesAreAskedForEightAtATimeEachOnce) {
    std::string doc;
    for (int i = 0; i < 20; ++i) {
        png(fmt::format("img{:02}.png", i));
        doc += fmt::format("![](img{:02}.png)\n\n", i);
    }
    const std::string path = file("many.md", doc);
    std::map<std::string, int> finals;  // source → final replies delivered
    // Takes every held event, sizes included, but counts only the finals by source.
    auto deliver_finals = [&](EditorApp& app, window::EventLoop& loop) {
        replies.deliver(app, loop, [&](const AppEvent& e) {
            if (HeldReplies::is_final(e))
                ++finals[HeldReplies::source_of(e)];
            return true;
        });
    };
    run_steps({path}, {
        // The first frame sent eight, in the document's order.
        [&](EditorApp&, window::EventLoop&, EditorWindow& w) {
            const auto& inflight = w.active().image_requests;
            EXPECT_EQ(inflight.size(), MAX_IMAGE_LOADS_IN_FLIGHT);
            if (!inflight.empty()) {
                EXPECT_EQ(inflight.front(), "img00.png");
            }
            // All eight finals must be in before the next step, which reads an unchanged count of
            // 8 as proof that nothing more was sent.
            EXPECT_TRUE(replies.wait_for_finals(8));
            return true;
        },
        // Sizes alone free nothing: the next round sends nothing.
        [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            replies.deliver(app, loop, [](const AppEvent& e) {
                return std::holds_alternative<AppEvent::ImageDimensions>(e.value);
            });
            request_tab_images(app, w.window.id());
            EXPECT_EQ(w.active().image_requests.size(), MAX_IMAGE_LOADS_IN_FLIGHT);
            EXPECT_EQ(replies.final_count(), 8u) << "no request went out";
            return true;
        },
        // One final reply frees one place, which the next round fills with the ninth.
        [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            // The flag limits the pick to the first final reply. The assignment in the return both
            // sets it and yields true, and every event after that is refused and stays held.
            bool one = false;
            replies.deliver(app, loop, [&](const AppEvent& e) {
                if (one || !HeldReplies::is_final(e))
                    return false;
                ++finals[HeldReplies::source_of(e)];
                return one = true;
            });
            // The place is freed when the loop's handler receives the reply, not when the worker
            // posts it, so the count is 7 only now.
            EXPECT_EQ(w.active().image_requests.size(), MAX_IMAGE_LOADS_IN_FLIGHT - 1);
            request_tab_images(app, w.window.id());
            const auto& inflight = w.active().image_requests;
            EXPECT_EQ(inflight.size(), MAX_IMAGE_LOADS_IN_FLIGHT);
            EXPECT_NE(std::ranges::find(inflight, "img08.png"), inflight.end());
            // One delivered, seven still held and one new reply from img08.png make 9.
            EXPECT_TRUE(replies.wait_for_finals(9));
            return true;
        },
        // Frames go on topping the tab up until every image has been asked for.
        [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            // Every request in flight will yield one final, so delivered plus in flight is the
            // total to wait for. On the first try that is 1 + 8 = 9; with full rounds after it the
            // totals go on to 17 and then 20. The step returns false until then and is tried again
            // on the next cycle.
            std::size_t delivered = 0;
            for (const auto& [source, count] : finals)
                delivered += std::size_t(count);
            EXPECT_TRUE(replies.wait_for_finals(delivered + w.active().image_requests.size()));
            deliver_finals(app, loop);
            EXPECT_LE(w.active().image_requests.size(), MAX_IMAGE_LOADS_IN_FLIGHT);
            // Both conditions are needed: twenty different sources answered, and no request left
            // that could still bring a second reply for one of them.
            return finals.size() == 20 && w.active().image_requests.empty();
        },
    });
    EXPECT_EQ(finals.size(), 20u);
    for (const auto& [source, count] : finals)
        EXPECT_EQ(count, 1) << source << " was asked for more than once";
}

// Calls the round directly with its own send functions, so that refusal by the worker can be
// staged at an exact request, and then once through the application with the worker destroyed.
TEST_F(ShellImages, ARoundSkipsSourcesInFlightAndStopsWhereTheWorkerIsGone) {
    const std::string path = file("repeat.md", "![](same.png)\n\n![](same.png)\n\n![](other.png)\n\n![](third.png)\n");
    run_steps({path}, {[&](EditorApp& app, window::EventLoop&, EditorWindow& w) {
        EditorTab& tab = w.active();
        // Four images give three requests, since same.png appears twice and is in flight by the
        // time its second use is reached.
        EXPECT_EQ(tab.image_requests, (std::vector<std::string>{"same.png", "other.png", "third.png"}));
        // Before any reply the view still needs all three; none is sent twice.
        std::vector<std::string> sent;
        auto record = [&](ImageRequest r) {
            sent.push_back(r.source);
            return true;
        };
        // The result is the number of requests sent in this round. That `record` was not called
        // either is shown further down, where `sent` holds only what the next round added.
        EXPECT_EQ(request_images_for_tab(tab, std::nullopt, record), 0u);
        // A worker that takes one request and then is gone: the round ends there, and only what
        // was really sent counts as in flight.
        tab.image_requests.clear();
        int accepted = 0;
        auto closes = [&](ImageRequest r) {
            // The first call sees 0 and accepts, the second sees 1 and refuses. A third call would
            // see 2 and accept, so a round that went on after the refusal would put third.png into
            // `sent` and fail the checks below.
            if (accepted++ == 1)
                return false;
            sent.push_back(r.source);
            return true;
        };
        EXPECT_EQ(request_images_for_tab(tab, stdfs::path("/pictures"), closes), 1u);
        EXPECT_EQ(sent, (std::vector<std::string>{"same.png"}));
        EXPECT_EQ(tab.image_requests, (std::vector<std::string>{"same.png"}));
        // Through the application: its worker's channel closed, a round ends silently.
        tab.image_requests.clear();
        { ImageWorker gone = std::move(*app.image_worker); }
        // The worker was moved into a local that died at its closing brace, so this round finds
        // nobody to take its requests. The list has to stay empty, or the sources would count as
        // in flight with no reply ever to come.
        request_tab_images(app, w.window.id());
        EXPECT_TRUE(tab.image_requests.empty());
        return true;
    }});
    EXPECT_EQ(err.text(), "");
}

TEST_F(ShellImages, ARequestCarriesTheTabsIdentityFileAndFolders) {
    const std::string path = file("one.md", "![](pic.png)\n");
    run_steps({path}, {[&](EditorApp&, window::EventLoop&, EditorWindow& w) {
        EditorTab& tab = w.active();
        // The first frame has already put pic.png in flight; without clearing the list the round
        // would skip it and send nothing.
        tab.image_requests.clear();
        w.custom_asset_folder = dir_ / "custom";
        std::vector<ImageRequest> sent;
        request_images_for_tab(tab, w.custom_asset_folder, [&](ImageRequest r) {
            sent.push_back(std::move(r));
            return true;
        });
        // ASSERT_EQ contains a bare return, which does not compile in a lambda returning bool. An
        // EXPECT followed by a guard protects the indexing instead.
        EXPECT_EQ(sent.size(), 1u);
        if (sent.size() == 1) {
            EXPECT_EQ(sent[0].source, "pic.png");
            EXPECT_EQ(sent[0].document_path, tab.path());
            EXPECT_EQ(sent[0].custom_folder, std::optional<stdfs::path>(dir_ / "custom"));
            EXPECT_EQ(sent[0].tab, tab.id());
            EXPECT_EQ(sent[0].generation, tab.document_generation());
        }
        // A new generation (another document, or its folder changed) frees every place.
        tab.renew_document_generation();
        // The round above put pic.png back in flight by accepting it, so the list was not empty
        // before the generation changed and this check means something.
        EXPECT_TRUE(tab.image_requests.empty());
        return true;
    }});
}

// Drops three kinds of file on the same window and tells them apart by their effect: an edit,
// nothing at all, or another open document.
TEST_F(ShellImages, DroppedFilesInsertImagesOpenDocumentsAndIgnoreTheRest) {
    const std::string picture = png("Photo 1.PNG");
    const std::string other = file("other.md", "# Other\n");
    const std::string pdf = file("paper.pdf", "%PDF-1.4\n");
    const std::string path = file("notes.md", "Text.\n");
    run_steps({path}, {[&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        const WindowId id = w.window.id();
        app_window_event(app, loop, id, window::DroppedFile{picture});
        // The name is changed on the way in: the space becomes a hyphen and the extension lower
        // case, so "Photo 1.PNG" is linked and stored as Photo-1.png.
        EXPECT_NE(markdown(w.active()).find("![](assets/Photo-1.png)"), std::string::npos) << markdown(w.active());
        EXPECT_TRUE(stdfs::is_regular_file(dir_ / "assets" / "Photo-1.png"));
        EXPECT_TRUE(w.active().engine().is_dirty());
        // One undo step takes it out again.
        apply_edit_command(w, EditCommand::Undo{}, true, true, loop.now(), DispatchMode::Plain);
        EXPECT_EQ(markdown(w.active()), "Text.\n");

        app_window_event(app, loop, id, window::DroppedFile{pdf});
        EXPECT_EQ(app.windows.size(), 1u) << "a file that is no document is ignored";
        app_window_event(app, loop, id, window::DroppedFile{other});
        bool opened = false;
        // Searches the tabs of all windows, so the check holds whether the file opens in a new tab
        // or in a new window.
        for (auto& [_, window] : app.windows)
            for (const EditorTab& tab : window.tabs)
                opened = opened || tab.path() == std::optional<stdfs::path>(other);
        EXPECT_TRUE(opened) << "a dropped Markdown file opens";
        return true;
    }});
    EXPECT_TRUE(script->shown().empty()) << "nothing was asked";
}

TEST_F(ShellImages, APlainDocumentRefusesADroppedImage) {
    const std::string picture = png("shot.png");
    const std::string path = file("plain.txt", "Just text.\n");
    run_steps({path}, {[&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        app_window_event(app, loop, w.window.id(), window::DroppedFile{picture});
        EXPECT_FALSE(w.active().engine().is_dirty());
        return true;
    }});
    // Must be an ASSERT, as the next line indexes the first dialog shown.
    ASSERT_EQ(script->shown().size(), 1u);
    EXPECT_EQ(std::get<dialogs::Alert>(script->shown()[0].dialog).message,
              "Images can only be inserted into Markdown documents.");
    // The alert's text also goes to the error stream, with the program's name in front.
    EXPECT_NE(err.text().find("morv: Images can only be inserted into Markdown documents.\n"), std::string::npos);
    EXPECT_FALSE(stdfs::exists(dir_ / "assets")) << "nothing was staged";
}

TEST_F(ShellImages, AnUntitledTabStagesItsImageAndSaveAsCopiesIt) {
    const std::string picture = png("diagram.png");
    // Declared outside the step because the folder must be looked for again after the run, when
    // the tab is gone.
    stdfs::path staged_folder;
    run_steps({}, {[&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        app_window_event(app, loop, w.window.id(), window::DroppedFile{picture});
        EditorTab& tab = w.active();
        EXPECT_NE(markdown(tab).find("![](assets/diagram.png)"), std::string::npos) << markdown(tab);
        EXPECT_TRUE(tab.staging_folder.has_value());
        if (tab.staging_folder) {
            staged_folder = *tab.staging_folder;
            EXPECT_EQ(staged_folder.parent_path(), staged_images());
            EXPECT_TRUE(stdfs::is_regular_file(staged_folder / "assets" / "diagram.png"));
        }
        // The staged image resolves for the view while the tab is untitled.
        tab.image_requests.clear();
        std::vector<ImageRequest> sent;
        request_images_for_tab(tab, std::nullopt, [&](ImageRequest r) {
            sent.push_back(std::move(r));
            return true;
        });
        EXPECT_EQ(sent.size(), 1u);
        if (!sent.empty()) {
            EXPECT_EQ(sent[0].staging_folder, tab.staging_folder);
        }
        // Both the scripted answer and the target folder have to be ready before the command runs,
        // since SaveAs takes its path from the script.
        script->push(dialogs::ScriptedAnswer::path(dir_ / "out" / "saved.md"));
        stdfs::create_directories(dir_ / "out");
        execute_command(app, w, Command(CommandKind::SaveAs), loop.now());
        return true;
    }});
    EXPECT_TRUE(stdfs::is_regular_file(dir_ / "out" / "assets" / "diagram.png"));
    // The link reads the same before and after saving. It is relative to the document, so copying
    // the image to out/assets is enough to keep it working.
    EXPECT_NE(read_text(dir_ / "out" / "saved.md").find("![](assets/diagram.png)"), std::string::npos);
    EXPECT_FALSE(stdfs::exists(staged_folder)) << "the staging folder goes with the first save";
}

// Two untitled tabs stage the same picture, then one goes by closing the tab and the other by
// closing the window. Checking the first folder in between shows that closing a tab removes only
// its own.
TEST_F(ShellImages, ClosingAnUntitledTabOrItsWindowTakesItsStagedImagesAlong) {
    const std::string picture = png("diagram.png");
    stdfs::path first, second;
    run_steps({}, {[&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        app_window_event(app, loop, w.window.id(), window::DroppedFile{picture});
        // A missing folder becomes an empty path, which would pass the final check that the folder
        // no longer exists. The emptiness check after the run rules that out.
        first = w.active().staging_folder.value_or("");
        execute_command(app, w, Command(CommandKind::NewTab), loop.now());
        return true;
    },
                   [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
                       app_window_event(app, loop, w.window.id(), window::DroppedFile{picture});
                       second = w.active().staging_folder.value_or("");
                       EXPECT_NE(first, second) << "each tab stages apart";
                       EXPECT_TRUE(stdfs::exists(second / "assets" / "diagram.png"));
                       // Close without saving: the tab's staged image goes, the other stays.
                       script->push(dialogs::ScriptedAnswer::button(0));
                       execute_command(app, w, Command(CommandKind::CloseTab), loop.now());
                       return true;
                   },
                   [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
                       EXPECT_FALSE(stdfs::exists(second));
                       EXPECT_TRUE(stdfs::exists(first / "assets" / "diagram.png"));
                       script->push(dialogs::ScriptedAnswer::button(0));
                       app_window_event(app, loop, w.window.id(), window::CloseRequested{});
                       return true;
                   }});
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(stdfs::exists(first)) << "the window's tab took its staged image along";
}

// Turns the support folder off before the run, so there is nowhere to stage. The drop must then
// leave the document clean, show one alert and create no folder.
TEST_F(ShellImages, WithoutAStagingRootAnUntitledTabCannotTakeImages) {
    env.headless_support_folder = false;
    const std::string picture = png("diagram.png");
    run_steps({}, {[&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        app_window_event(app, loop, w.window.id(), window::DroppedFile{picture});
        EXPECT_FALSE(w.active().engine().is_dirty());
        return true;
    }});
    ASSERT_EQ(script->shown().size(), 1u);
    EXPECT_EQ(std::get<dialogs::Alert>(script->shown()[0].dialog).message,
              "Could not insert image: Staging directory unavailable");
    EXPECT_FALSE(stdfs::exists(staged_images()));
}

// Opens the panel three times: answered, cancelled, and from an untitled tab. The dialogs recorded
// by the script are compared afterwards, in that order.
TEST_F(ShellImages, TheInsertImagePanelStartsInTheDocumentsFolder) {
    const std::string picture = png("chart.webp.png");
    stdfs::create_directories(dir_ / "docs");
    const std::string path = file("docs/report.md", "Report.\n");
    const dialogs::FileFilter images{"Images", {"png", "jpg", "jpeg", "webp", "gif", "jxl", "heic", "heif"}};
    run_steps({path}, {[&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        script->push(dialogs::ScriptedAnswer::path(picture));
        execute_command(app, w, Command(CommandKind::InsertImage), loop.now());
        // Only the last extension counts as one. The dot inside the name becomes a hyphen, so
        // chart.webp.png is stored as chart-webp.png.
        EXPECT_NE(markdown(w.active()).find("![](assets/chart-webp.png)"), std::string::npos) << markdown(w.active());
        // A cancelled panel does nothing.
        const std::string before = markdown(w.active());
        // The script's only answer was used by the first panel, and a panel without an answer
        // counts as cancelled.
        execute_command(app, w, Command(CommandKind::InsertImage), loop.now());
        EXPECT_EQ(markdown(w.active()), before);
        // An untitled tab's panel opens in the system's default folder.
        execute_command(app, w, Command(CommandKind::NewTab), loop.now());
        return true;
    },
                       [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
                           execute_command(app, w, Command(CommandKind::InsertImage), loop.now());
                           return true;
                       }});
    ASSERT_EQ(script->shown().size(), 3u);
    const auto& first = std::get<dialogs::OpenPanel>(script->shown()[0].dialog);
    // Compares the whole panel at once, so a change to the title, the list of extensions or the
    // starting folder fails here.
    EXPECT_EQ(first, (dialogs::OpenPanel{"Insert Image", {images}, dir_ / "docs"}));
    EXPECT_EQ(std::get<dialogs::OpenPanel>(script->shown()[2].dialog).folder, std::nullopt);
}

// Pastes the same clipboard picture twice, first with a usable assets folder and then with its
// name blocked. Each paste is followed by a step that polls for the outcome, so the result may
// come some cycles later.
TEST_F(ShellImages, APastedPictureIsStagedAndInsertedAndAFailureIsShown) {
    auto owner = std::make_shared<clipboard::MemoryOwner>();
    env.clipboard_owner = owner;
    // Two pixels of four bytes each, matching the 2 by 1 view below.
    const std::uint8_t rgba[8] = {1, 2, 3, 255, 4, 5, 6, 255};
    auto bytes = image::encode_png(image::PixelView(2, 1, rgba)).value();
    const std::string path = file("paste.md", "Paste here.\n");
    run_steps({path}, {
        [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            owner->offer({{"image/png", std::string(bytes.begin(), bytes.end())}});
            execute_command(app, w, Command(CommandKind::Paste), loop.now());
            return true;
        },
        [&](EditorApp&, window::EventLoop&, EditorWindow& w) {
            // False until the link appears in the document, which makes run_steps try again for up
            // to 40 cycles.
            return markdown(w.active()).find("![](assets/clipboard.png)") != std::string::npos;
        },
        // The assets folder cannot be made: the error is shown and the document stays.
        [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            // The folder left by the first paste has to go first, because a regular file can take
            // the name only when it is free. The clipboard still offers the picture for the second
            // paste.
            stdfs::remove_all(dir_ / "assets");
            file("assets", "a file where the folder would go");
            execute_command(app, w, Command(CommandKind::Paste), loop.now());
            return true;
        },
        [&](EditorApp&, window::EventLoop&, EditorWindow&) { return !script->shown().empty(); },
    });
    EXPECT_TRUE(stdfs::is_regular_file(dir_ / "paste.md"));
    ASSERT_EQ(script->shown().size(), 1u);
    // rfind from position 0 can match only at the start, so this tests the prefix. The reason
    // after it is left open.
    EXPECT_EQ(std::get<dialogs::Alert>(script->shown()[0].dialog).message.rfind("Could not insert image: ", 0), 0u);
}

}  // namespace
}  // namespace morv
