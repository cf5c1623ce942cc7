// The image decode worker through a fake event loop (a queue the test reads): sources that do
// not resolve, a PNG cut after its header, a large turned JPEG, the order of replies, replies
// for an older generation dropped by the shell, the end of the loop during a decode, and the
// thread's name as the kernel reports it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/shell/editor_app.hpp"
#include "app/shell/events.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/shell/workers/image_worker.hpp"
#include "base/overloaded.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/image/testing/fixtures.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using image::testing::CONVERT;
using image::testing::quoted;

// The main loop as the worker sees it: replies queue up until the test takes them; once ended,
// every post is handed back.
class FakeLoop {
public:
    ImageReplyPost post() {
        return [this](AppEvent event) -> std::optional<AppEvent> {
            std::lock_guard lock(mutex_);
            if (ended_)
                return event;
            const bool is_size = std::holds_alternative<AppEvent::ImageDimensions>(event.value);
            events_.push_back(std::move(event));
            if (is_size && end_after_size_)
                ended_ = true;
            ready_.notify_all();
            return std::nullopt;
        };
    }
    // The loop ends right after the next size report has been taken.
    void end_after_next_size() {
        std::lock_guard lock(mutex_);
        end_after_size_ = true;
    }
    // The next reply, waiting up to a minute.
    std::optional<AppEvent> next() {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, 60s, [&] { return !events_.empty(); }))
            return std::nullopt;
        AppEvent event = std::move(events_.front());
        events_.pop_front();
        return event;
    }
    std::size_t queued() {
        std::lock_guard lock(mutex_);
        return events_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<AppEvent> events_;
    bool ended_ = false;
    bool end_after_size_ = false;
};

// One reply as a line: "size SRC WxH", "ready SRC WxH", "failed SRC: TEXT", with " @TAB/GEN".
std::string describe(const AppEvent& event) {
    return std::visit(
        Overloaded{
            [](const AppEvent::ImageDimensions& e) {
                return fmt::format("size {} {}x{} @{}/{}", e.source, e.width, e.height, e.tab, e.generation);
            },
            [](const AppEvent::ImageReady& e) {
                return fmt::format("ready {} {}x{} @{}/{}", e.source, e.image->width, e.image->height, e.tab,
                                   e.generation);
            },
            [](const AppEvent::ImageFailed& e) {
                return fmt::format("failed {}: {} @{}/{}", e.source, e.error, e.tab, e.generation);
            },
            [](const auto&) { return std::string("other"); },
        },
        event.value);
}

bool is_final(const AppEvent& event) {
    return std::holds_alternative<AppEvent::ImageReady>(event.value) ||
           std::holds_alternative<AppEvent::ImageFailed>(event.value);
}

// The thread ids of this process whose kernel name is `name`.
std::vector<std::string> threads_named(std::string_view name) {
    std::vector<std::string> found;
    for (const auto& task : stdfs::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name)
            found.push_back(task.path().filename().string());
    }
    return found;
}

// The same once the count of such threads is `count`, waiting up to a minute.
std::size_t threads_named_when(std::string_view name, std::size_t count) {
    for (int i = 0; i < 600 && threads_named(name).size() != count; ++i)
        std::this_thread::sleep_for(100ms);
    return threads_named(name).size();
}

bool sh(const std::string& command) { return image::testing::run(command).has_value(); }

class ImageWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(docs);
        std::ofstream(document) << "![](pic.png)\n";
    }

    ImageRequest request(std::string source, std::uint64_t generation = 1) {
        return ImageRequest{std::move(source), document, std::nullopt, std::nullopt, TabId{7}, generation};
    }
    // The replies up to and including the final one of `count` requests.
    std::vector<std::string> replies(int count) {
        std::vector<std::string> out;
        while (count > 0) {
            auto event = loop.next();
            if (!event) {
                out.push_back("timed out");
                break;
            }
            out.push_back(describe(*event));
            if (is_final(*event))
                --count;
        }
        return out;
    }
    // A 6,000 × 4,000 JPEG whose EXIF orientation 8 turns it upright as 4,000 × 6,000.
    stdfs::path big_turned_jpeg() {
        const stdfs::path path = docs / "big.jpg";
        EXPECT_TRUE(sh(std::string(CONVERT) + " -size 6000x4000 gradient:red-blue -quality 80 " + quoted(path) +
                       " && exiftool -q -q -overwrite_original -Orientation#=8 " + quoted(path)));
        return path;
    }
    stdfs::path small_png(const std::string& name) {
        const stdfs::path path = docs / name;
        EXPECT_TRUE(sh(std::string(CONVERT) + " -size 300x200 gradient:white-black -define png:exclude-chunk=all " +
                       quoted(path)));
        return path;
    }

    fs::ScratchFolder scratch;
    stdfs::path docs = scratch / "docs";
    stdfs::path document = docs / "notes.md";
    FakeLoop loop;
};

TEST_F(ImageWorkerTest, SourcesThatDoNotResolveGetOneFailureAndNoSize) {
    small_png("ok.png");
    std::ofstream(docs / "photo.tiff") << "II*";
    stdfs::create_directories(docs / "assets");
    stdfs::copy_file(docs / "ok.png", scratch / "secret.png");
    auto worker = spawn_image_worker(loop.post());
    ASSERT_TRUE(worker) << worker.error().text;
    for (const char* source : {"missing.png", "/etc/hosts.png", "assets/../../secret.png", "photo.tiff", "ok.png"})
        ASSERT_TRUE(worker->send(request(source)));
    EXPECT_EQ(replies(5), (std::vector<std::string>{
                              "failed missing.png: No such file or directory @7/1",
                              "failed /etc/hosts.png: Image path is outside the document or asset folder @7/1",
                              "failed assets/../../secret.png: Image path is outside the document or asset folder @7/1",
                              "failed photo.tiff: Unsupported image format @7/1",
                              "size ok.png 300x200 @7/1",
                              "ready ok.png 300x200 @7/1",
                          }));
}

TEST_F(ImageWorkerTest, APngCutAfterItsHeaderReportsItsSizeThenFails) {
    const stdfs::path whole = small_png("whole.png");
    const std::string bytes = image::testing::read_file(whole);
    ASSERT_GT(bytes.size(), 80u);
    // The signature, IHDR and the start of the pixel data.
    image::testing::write_file(docs / "cut.png", bytes.substr(0, 60));
    auto worker = spawn_image_worker(loop.post());
    ASSERT_TRUE(worker);
    ASSERT_TRUE(worker->send(request("cut.png")));
    auto got = replies(1);
    ASSERT_EQ(got.size(), 2u) << ::testing::PrintToString(got);
    EXPECT_EQ(got[0], "size cut.png 300x200 @7/1");
    EXPECT_TRUE(got[1].starts_with("failed cut.png: ")) << got[1];
}

TEST_F(ImageWorkerTest, ALargeTurnedJpegArrivesUprightWithinTheDisplaySideAndRepliesKeepTheirOrder) {
    big_turned_jpeg();
    small_png("small.png");
    auto worker = spawn_image_worker(loop.post());
    ASSERT_TRUE(worker);
    ASSERT_TRUE(worker->send(request("big.jpg", 3)));
    ASSERT_TRUE(worker->send(request("small.png", 4)));
    EXPECT_EQ(replies(2), (std::vector<std::string>{
                              "size big.jpg 4000x6000 @7/3",
                              "ready big.jpg 1365x2048 @7/3",
                              "size small.png 300x200 @7/4",
                              "ready small.png 300x200 @7/4",
                          }));
}

TEST_F(ImageWorkerTest, TheLoopEndingDuringADecodeEndsTheThreadWithoutAReport) {
    big_turned_jpeg();
    small_png("small.png");
    auto worker = spawn_image_worker(loop.post());
    ASSERT_TRUE(worker);
    // The worker is there under its name while it waits.
    EXPECT_EQ(threads_named_when("morv-images", 1), 1u);
    loop.end_after_next_size();
    ASSERT_TRUE(worker->send(request("big.jpg")));
    ASSERT_TRUE(worker->send(request("small.png")));
    auto size = loop.next();
    ASSERT_TRUE(size);
    EXPECT_EQ(describe(*size), "size big.jpg 4000x6000 @7/1");
    // The decode finishes, its reply comes back, and the thread ends on its own although the
    // application still holds the sending end.
    EXPECT_EQ(threads_named_when("morv-images", 0), 0u);
    EXPECT_EQ(loop.queued(), 0u) << "nothing after the loop's end, and the second request is never served";
    EXPECT_FALSE(worker->send(request("small.png"))) << "a worker that has ended takes no request";
}

TEST_F(ImageWorkerTest, DroppingTheHandleEndsAnIdleWorker) {
    {
        auto worker = spawn_image_worker(loop.post());
        ASSERT_TRUE(worker);
        EXPECT_EQ(threads_named_when("morv-images", 1), 1u);
    }
    EXPECT_TRUE(threads_named("morv-images").empty()) << "joined when the handle went";
}

TEST_F(ImageWorkerTest, AThreadThatCannotStartGivesTheSystemsError) {
    set_thread_spawn_fault([](std::string_view name) { return name == IMAGE_WORKER_NAME; });
    auto worker = spawn_image_worker(loop.post());
    set_thread_spawn_fault(nullptr);
    ASSERT_FALSE(worker);
    EXPECT_EQ(worker.error().text, "Resource temporarily unavailable (os error 11)");
}

class ImageWorkerShell : public testing::ShellTest {};

TEST_F(ImageWorkerShell, RepliesForAnOlderGenerationChangeNothingInTheView) {
    const stdfs::path pic = path("pic.png");
    ASSERT_TRUE(sh(std::string(CONVERT) + " -size 40x30 xc:orange " + quoted(pic)));
    const std::string doc = file("doc.md", "![a](pic.png)\n");
    FakeLoop fake;
    bool ran = false;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        if (std::exchange(ran, true))
            return;
        EditorTab& tab = app.find(app.window_order.at(0))->active();
        auto worker = spawn_image_worker(fake.post());
        ASSERT_TRUE(worker);
        const std::uint64_t old_generation = tab.document_generation();
        ASSERT_TRUE(worker->send(ImageRequest{"pic.png", tab.path(), std::nullopt, std::nullopt, tab.id(),
                                              old_generation}));
        tab.renew_document_generation();  // as a reload does while the decode runs
        for (int i = 0; i < 2; ++i) {
            auto reply = fake.next();
            ASSERT_TRUE(reply);
            EXPECT_NE(describe(*reply).find(fmt::format("@{}/{}", tab.id().value, old_generation)), std::string::npos)
                << describe(*reply);
            app_user_event(app, loop, std::move(*reply));
        }
        EXPECT_FALSE(tab.view().image_dimensions("pic.png"));
        const LoadState* state = tab.view().image_status("pic.png");
        EXPECT_TRUE(!state || !std::holds_alternative<LoadState::Ready>(state->value));

        // The same request for the current generation is installed.
        ASSERT_TRUE(worker->send(ImageRequest{"pic.png", tab.path(), std::nullopt, std::nullopt, tab.id(),
                                              tab.document_generation()}));
        for (int i = 0; i < 2; ++i) {
            auto reply = fake.next();
            ASSERT_TRUE(reply);
            app_user_event(app, loop, std::move(*reply));
        }
        ASSERT_TRUE(tab.view().image_dimensions("pic.png"));
        EXPECT_EQ(tab.view().image_dimensions("pic.png")->width, 40u);
        state = tab.view().image_status("pic.png");
        ASSERT_TRUE(state);
        EXPECT_TRUE(std::holds_alternative<LoadState::Ready>(state->value));
        loop.exit();
    };
    EXPECT_EQ(run({doc}), 0) << err.text();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace morv
