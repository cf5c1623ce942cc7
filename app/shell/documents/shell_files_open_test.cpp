// Opening documents on the headless back end with real files: the tab that already shows a
// path however it is spelled, plain or Markdown by name, the start-up window that a document
// may take over, a missing command-line file, the launch order, and files that cannot be opened.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "app/shell/testing/files_fixture.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "app/shell/documents/files.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using testing::ShellFiles;
using testing::read_bytes;
using testing::texts_of;
using testing::write_bytes_to;

// The tab is typed into and the file rewritten before it is opened again, so a wrong outcome would
// show: a reread gives "Outside.", a second tab or window changes the counts, and a reload in
// place leaves the tab clean. Only finding the tab by its path and leaving it alone keeps both
// "Mine First." and the unsaved state.
TEST_F(ShellFiles, AnOpenPathIsFoundHoweverItIsSpelledAndNotReadAgain) {
    const std::string a = file("a.md", "First.\n");
    stdfs::create_directories(dir_ / "sub");
    stdfs::create_symlink(a, dir_ / "sub" / "link.md");
    with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
        ASSERT_EQ(app.windows.size(), 1u);
        EditorWindow& w = *app.find(app.window_order[0]);
        testing::type_text(w.active(), "Mine ");
        // The file changes outside: a second open must not read it.
        write_bytes_to(a, "Outside.\n");
        const std::string spellings[] = {
            (dir_ / "sub" / "link.md").string(),                   // a symbolic link
            dir_.string() + "/./a.md",                              // a "." component
            dir_.string() + "//a.md",                               // doubled separators
            dir_.string() + "/sub/../a.md",                         // ".." through a real folder
        };
        for (const auto& spelling : spellings) {
            ASSERT_TRUE(open_path(app, loop, spelling, false, std::nullopt)) << spelling;
            EXPECT_EQ(app.windows.size(), 1u) << spelling;
            EXPECT_EQ(w.tabs.size(), 1u) << spelling;
            EXPECT_EQ(texts_of(w.active().engine().document()), std::vector<std::string>{"Mine First."}) << spelling;
            EXPECT_TRUE(w.active().engine().is_dirty());
        }
        // The tab keeps the path it was first opened under. Had the open through sub/link.md bound
        // the tab again, the link's own path would stand here.
        EXPECT_EQ(*w.active().path(), stdfs::canonical(a));
    });
}

// The wanted document sits in a background tab of a background window, so open_path has two things
// to change: which window is active and which tab is in front.
TEST_F(ShellFiles, OpeningAnOpenPathFocusesItsWindowAndTab) {
    const std::string a = file("a.md", "A\n"), b = file("b.md", "B\n"), c = file("c.md", "C\n");
    with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& first = *app.find(app.window_order[0]);
        // The second tab is built and bound by hand because opening b.md would give it a window of
        // its own here. It gets no stamp, so the lookup has only the path to go by.
        append_tab(first, EditorTab::create(parse_markdown("B\n")), loop.now());
        first.tabs[1].bind_file(stdfs::path(b), std::nullopt);
        ASSERT_TRUE(open_path(app, loop, c, false, std::nullopt));
        ASSERT_EQ(app.window_order.size(), 2u);
        EXPECT_EQ(app.active_window(), app.window_order[1]);
        // append_tab left b.md in front. Without this switch the index check below would hold even
        // if open_path never changed tabs.
        switch_tab(first, 0, loop.now());
        ASSERT_TRUE(open_path(app, loop, dir_.string() + "/./b.md", false, std::nullopt));
        EXPECT_EQ(app.active_window(), app.window_order[0]);
        EXPECT_EQ(first.tabs.active_index(), 1u);
        EXPECT_EQ(first.window.title(), "Morv — b.md");
    });
}

// All the files hold the same bytes, so a difference between the documents can only come from the
// name.
TEST_F(ShellFiles, PlainTextIsTheNameEndingInDotTxtInAnyCase) {
    struct Case {
        const char* name;
        bool plain;
    };
    // Only the last ending counts, so x.txt.md is Markdown. A bare .txt is Markdown too, as there
    // is no name in front of the dot.
    const Case cases[] = {{"A.TXT", true}, {"b.txt", true}, {"c.TxT", true},
                          {".txt", false}, {"x.txt.md", false}, {"notes", false}, {"n.md", false}};
    std::vector<std::string> paths;
    for (const Case& c : cases)
        paths.push_back(file(c.name, "# Title\n\n*text*\n"));
    with_app({}, [&](EditorApp& app, window::EventLoop& loop) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            ASSERT_TRUE(open_path(app, loop, paths[i], false, std::nullopt)) << cases[i].name;
            // The first document takes the start-up window and the later ones get a window each,
            // so the last window in the order holds the document just opened in both cases.
            const Document& document = app.find(app.window_order.back())->active().engine().document();
            EXPECT_EQ(document.plain(), cases[i].plain) << cases[i].name;
            // As plain text each line is a block, and the final newline leaves an empty fourth
            // one. As Markdown the same bytes give two blocks, and the markers are not part of
            // their text.
            if (cases[i].plain)
                EXPECT_EQ(texts_of(document), (std::vector<std::string>{"# Title", "", "*text*", ""})) << cases[i].name;
            else
                EXPECT_EQ(texts_of(document), (std::vector<std::string>{"Title", "text"})) << cases[i].name;
        }
    });
}

// Two runs tell an untouched start-up window from one that was typed in. Both are empty when the
// document is opened, so the text alone cannot decide whether the window is reused.
TEST_F(ShellFiles, SeparateWindowsReuseOnlyTheUntouchedStartUpWindow) {
    const std::string a = file("a.md", "A\n"), b = file("b.md", "B\n");
    with_app({}, [&](EditorApp& app, window::EventLoop& loop) {
        ASSERT_EQ(app.window_order.size(), 1u);
        const WindowId start = app.window_order[0];
        ASSERT_TRUE(open_path(app, loop, a, false, std::nullopt));
        ASSERT_EQ(app.window_order.size(), 1u) << "the untouched window takes the document";
        EXPECT_EQ(app.find(start)->active().path(), stdfs::path(a));
        EXPECT_TRUE(app.find(start)->active().disk_stamp());
        EXPECT_EQ(app.find(start)->window.title(), "Morv — a.md");
        EXPECT_EQ(texts_of(app.find(start)->active().engine().document()), std::vector<std::string>{"A"});
    });
    with_app({}, [&](EditorApp& app, window::EventLoop& loop) {
        const WindowId start = app.window_order[0];
        EditorTab& tab = app.find(start)->active();
        testing::type_text(tab, "x");
        // Taking the typed letter back leaves the text as it was at the start, while the tab still
        // has edits behind it.
        testing::delete_backward(tab);
        ASSERT_EQ(texts_of(tab.engine().document()), std::vector<std::string>{""});
        ASSERT_TRUE(open_path(app, loop, b, false, std::nullopt));
        ASSERT_EQ(app.window_order.size(), 2u) << "a window that was typed in is not reused";
        EXPECT_EQ(app.find(start)->active().path(), std::nullopt);
        EXPECT_EQ(app.find(app.window_order[1])->active().path(), stdfs::path(b));
    });
}

// The steps reach four outcomes in turn: a.md replaces the untouched start-up tab, b.md joins the
// only window, c.md gets a window of its own because two are open, and d.md joins the window named
// in the call.
TEST_F(ShellFiles, TabsInOneWindowAddATabToTheRequestedOrOnlyWindow) {
    const std::string a = file("a.md", "A\n"), b = file("b.md", "B\n"), c = file("c.md", "C\n"), d = file("d.md", "D\n");
    with_app({}, [&](EditorApp& app, window::EventLoop& loop) {
        app.preferences->window_behavior = WindowBehavior::TabsInOneWindow;
        const WindowId start = app.window_order[0];
        ASSERT_TRUE(open_path(app, loop, a, false, std::nullopt));
        EXPECT_EQ(app.find(start)->tabs.size(), 1u) << "the reusable tab takes the first document";
        ASSERT_TRUE(open_path(app, loop, b, false, std::nullopt));
        EXPECT_EQ(app.find(start)->tabs.size(), 2u);
        EXPECT_EQ(app.find(start)->tabs.active_index(), 1u);
        ASSERT_TRUE(open_new_window(app, loop, Document::from_kinds(false, {}), std::nullopt));
        // Two windows and no request: a window of its own; with a request: a tab there.
        ASSERT_TRUE(open_path(app, loop, c, false, std::nullopt));
        EXPECT_EQ(app.window_order.size(), 3u);
        ASSERT_TRUE(open_path(app, loop, d, false, start));
        EXPECT_EQ(app.window_order.size(), 3u);
        // The three tabs are a.md, b.md and d.md; c.md went to the third window.
        EXPECT_EQ(app.find(start)->tabs.size(), 3u);
        EXPECT_EQ(app.find(start)->active().path(), stdfs::path(d));
        EXPECT_EQ(app.active_window(), start);
    });
}

// A missing file named on the command line gives a tab with a path but no stamp. That matters at
// the save: with no stamp there is nothing to hold against the disk, so the absent file is no
// conflict and save_tab creates it.
TEST_F(ShellFiles, AMissingCommandLineFileOpensEmptyAndSavingCreatesIt) {
    const std::string missing = path("missing.md");
    with_app({missing}, [&](EditorApp& app, window::EventLoop& loop) {
        ASSERT_EQ(app.window_order.size(), 1u);
        EditorWindow& w = *app.find(app.window_order[0]);
        EXPECT_EQ(w.active().path(), stdfs::path(missing));
        EXPECT_EQ(w.active().disk_stamp(), std::nullopt);
        EXPECT_EQ(texts_of(w.active().engine().document()), std::vector<std::string>{""});
        EXPECT_EQ(w.window.title(), "Morv — missing.md");
        EXPECT_FALSE(stdfs::exists(missing)) << "opening writes nothing";
        testing::type_text(w.active(), "New text");
        ASSERT_TRUE(save_active_tab(w, loop.now()));
        // The Markdown writer ends the paragraph with a newline, so eight typed characters become
        // nine bytes, and the stamp below is of those nine.
        EXPECT_EQ(read_bytes(missing), "New text\n");
        ASSERT_TRUE(w.active().disk_stamp());
        EXPECT_EQ(w.active().disk_stamp()->size, 9u);
        EXPECT_EQ(w.active().disk_stamp()->sha256, fs::sha256_digest("New text\n"));
        EXPECT_FALSE(w.active().engine().is_dirty());
        // The path still waits in the window because no window event has been handled since the
        // save.
        EXPECT_EQ(w.saved_paths(), std::vector<stdfs::path>{stdfs::path(missing)});
    });
}

// The launch itself is to fail here, so there is no window to work with, only the exit code and
// the line on the error stream.
TEST_F(ShellFiles, ACommandLineFileThatCannotBeOpenedEndsTheRun) {
    stdfs::create_directories(dir_ / "folder");
    EXPECT_EQ(run({path("folder")}), 1);
    EXPECT_EQ(err.text(), fmt::format("morv: Could not open {}: not a regular file\n", path("folder")));
    // A missing file in a missing folder is still only missing: it opens bound to its path.
}

TEST_F(ShellFiles, LaunchOpensTheCommandLineDocumentThenTheQueuedPathsOnce) {
    const std::string a = file("a.md", "A\n"), b = file("b.md", "B\n"), c = file("c.md", "C\n");
    const std::string bad = file("bad.md", "\xff\n");
    with_app({}, [&](EditorApp& app, window::EventLoop& loop) {
        // A fresh launch: the start-up window is gone, two documents arrived before it.
        window::Window start = app.find(app.window_order[0])->window;
        // The handle was copied out first because clearing windows destroys the EditorWindow that
        // held it; the window is then closed through the copy.
        app.windows.clear();
        start.close();
        // The order and the active window refer to windows by id, so both are emptied too.
        // Otherwise they would still name the window just closed.
        app.window_order.clear();
        app.set_active_window(std::nullopt);
        app.set_launch(LaunchMode{LaunchMode::Normal{a}});
        // The unreadable file stands between two good ones to show that one failure does not stop
        // the rest of the queue.
        for (const auto& p : {c, bad, b})
            app.queue_path(p);
        env.on_launched = nullptr;
        app_resumed(app, loop);
        ASSERT_EQ(app.window_order.size(), 3u);
        std::vector<stdfs::path> order;
        for (auto id : app.window_order)
            order.push_back(*app.find(id)->active().path());
        // The command-line document comes first, then the queue in its own order. bad.md has left
        // the queue as well, with an alert but without a window.
        EXPECT_EQ(order, (std::vector<stdfs::path>{a, c, b}));
        EXPECT_TRUE(app.pending_paths().empty());
        EXPECT_EQ(alerts(), std::vector<std::string>{fmt::format("Could not open {}: file is not valid UTF-8", bad)});
        EXPECT_NE(err.text().find(fmt::format("morv: Could not open {}: file is not valid UTF-8\n", bad)),
                  std::string::npos);
        // A second resumed event changes nothing.
        app.queue_path(path("later.md"));
        app_resumed(app, loop);
        EXPECT_EQ(app.window_order.size(), 3u);
        // later.md is still waiting, so the second call took nothing off the queue.
        EXPECT_EQ(app.pending_paths().size(), 1u);
    });
}

// Every failure names the path and the reason, creates no tab and leaves the file alone.
TEST_F(ShellFiles, FilesThatCannotBeOpenedGiveTheirReason) {
    stdfs::create_directories(dir_ / "folder");
    // A plain blocking open of a pipe for reading waits for a writer. None comes here, so a reader
    // that opened it that way would hang instead of giving a reason.
    ASSERT_EQ(mkfifo(path("pipe.md").c_str(), 0644), 0);
    // Each link names the other, so following either one never reaches a file and the system gives
    // up with an error.
    stdfs::create_symlink(dir_ / "loop1", dir_ / "loop2");
    stdfs::create_symlink(dir_ / "loop2", dir_ / "loop1");
    // 0xC3 starts a two-byte UTF-8 sequence and needs a byte from 0x80 to 0xBF after it. 0x28 is
    // an opening parenthesis, so the sequence is broken.
    const std::string bad = file("bad.md", "ok \xc3\x28 no\n");
    struct Case {
        std::string path;
        std::string reason;
    };
    // nothing.md is refused here, while a missing file named on the command line opens as an empty
    // tab bound to its path.
    const Case cases[] = {
        {path("folder"), "not a regular file"},
        {path("pipe.md"), "not a regular file"},
        {"/dev/null", "not a regular file"},
        {path("loop1"), "Too many levels of symbolic links"},
        {bad, "file is not valid UTF-8"},
        {path("nothing.md"), "No such file or directory"},
        // A regular file that reports another size than it reads: the stamp would not be of
        // the bytes read.
        {"/proc/self/status", "file changed while reading"},
    };
    with_app({}, [&](EditorApp& app, window::EventLoop& loop) {
        for (const Case& c : cases) {
            auto opened = open_path(app, loop, c.path, false, std::nullopt);
            ASSERT_FALSE(opened) << c.path;
            EXPECT_EQ(opened.error().text, fmt::format("Could not open {}: {}", absolute_path(c.path).string(), c.reason));
            EXPECT_EQ(app.window_order.size(), 1u);
            EXPECT_EQ(app.find(app.window_order[0])->active().path(), std::nullopt);
        }
        // The seven failures above showed no alert, since open_path only returns its error. This
        // call shows one, so the list holds exactly one message.
        open_path_with_alert(app, loop, path("folder"), std::nullopt);
        EXPECT_EQ(alerts(), std::vector<std::string>{fmt::format("Could not open {}: not a regular file", path("folder"))});
    });
    EXPECT_EQ(read_bytes(bad), "ok \xc3\x28 no\n");
}

TEST(ShellFilesStamp, TheStampIsOfTheBytesReadFromOneDescriptor) {
    // The process id in the name keeps runs at the same time out of each other's folder.
    const auto dir = stdfs::temp_directory_path() / fmt::format("morv-stamp-{}", getpid());
    stdfs::create_directories(dir);
    const auto a = dir / "a.md";
    write_bytes_to(a, "abc");
    // A whole second set by hand gives an exact value to expect: 1,700,000,000 s times
    // 1,000,000,000 is 1.7e18 ns.
    testing::set_mtime(a, 1'700'000'000);
    auto read = fs::read_file_with_stamp(a);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bytes, "abc");
    EXPECT_EQ(read->stamp.size, 3u);
    EXPECT_EQ(read->stamp.modified, static_cast<__int128>(1'700'000'000) * 1'000'000'000);
    // sha256("abc"), as every implementation gives it.
    const std::array<std::uint8_t, 32> abc = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                              0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                              0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    EXPECT_EQ(read->stamp.sha256, abc);
    auto stamp = fs::stamp_file(a);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(*stamp, read->stamp) << "hashing in pieces gives the same stamp";
    // A file larger than one piece of the stamp reader.
    std::string big(20000, 'x');
    write_bytes_to(a, big);
    ASSERT_TRUE(fs::stamp_file(a));
    // The digest of all 20,000 bytes taken at once is the measure: a piece lost, repeated or out
    // of order would change it.
    EXPECT_EQ(fs::stamp_file(a)->sha256, fs::sha256_digest(big));
    EXPECT_EQ(fs::read_file_with_stamp(a)->stamp, *fs::stamp_file(a));
    // Before the epoch the time is negative.
    testing::set_mtime(a, -5);
    EXPECT_EQ(fs::stamp_file(a)->modified, -5'000'000'000);
    // Missing names are told apart by kind, and so are the reader's own refusals.
    EXPECT_EQ(fs::stamp_file(dir / "none").error().kind, fs::FileErrorKind::NotFound);
    EXPECT_EQ(fs::read_file_with_stamp(dir).error(), (fs::FileError{"not a regular file", fs::FileErrorKind::InvalidInput}));
    EXPECT_EQ(fs::file_times(dir).error().text, "not a regular file");
    // A file under /proc reports size 0 and still gives bytes, so size and content disagree. The
    // kind sets this apart from a missing name and from something that is not a regular file.
    EXPECT_EQ(fs::read_file_with_stamp("/proc/self/stat").error().kind, fs::FileErrorKind::Interrupted);
    stdfs::remove_all(dir);
}

TEST(ShellFilesStamp, NanosecondsOutOfRangeAreRefused) {
    struct Case {
        std::int64_t seconds, nanos;
        std::optional<__int128> expected;
    };
    // The factor is 128 bits wide so that the products below are too: INT64_MAX seconds are about
    // 9.2e27 ns, far past 64 bits.
    const __int128 G = 1'000'000'000;
    // Nanoseconds run from 0 to 999,999,999 and are added to the seconds, also before the epoch:
    // -1 s and 999,999,999 ns give -1,000,000,000 + 999,999,999 = -1. One step outside the range,
    // 1,000,000,000 or -1, is refused and not carried into the seconds.
    const Case cases[] = {
        {0, 0, 0},
        {1, 999'999'999, G + 999'999'999},
        {-1, 999'999'999, -1},
        {INT64_MAX, 999'999'999, static_cast<__int128>(INT64_MAX) * G + 999'999'999},
        {INT64_MIN, 0, static_cast<__int128>(INT64_MIN) * G},
        {0, 1'000'000'000, std::nullopt},
        {0, -1, std::nullopt},
        {5, INT64_MAX, std::nullopt},
        {5, INT64_MIN, std::nullopt},
    };
    for (const Case& c : cases) {
        auto time = fs::stamp_time(c.seconds, c.nanos);
        if (c.expected)
            EXPECT_TRUE(time && *time == *c.expected) << c.seconds << " s " << c.nanos << " ns";
        else
            EXPECT_EQ(time.error().text, "file modification time out of range") << c.seconds << " s " << c.nanos << " ns";
    }
}

}  // namespace
}  // namespace morv
