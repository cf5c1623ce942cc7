// Saving and reloading on the headless back end with real files: the stamp refreshed by a touch,
// a clean tab reloaded in place, the conflict of a dirty tab or a deleted file with Keep Mine and
// Reload, the refusal to save over a changed file, plain documents, and failed saves that leave
// both the file and the tab as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "app/shell/testing/files_fixture.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "app/shell/documents/files.hpp"

// The read-only folder test copies these variables into the environment of the child it starts.
extern char** environ;

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using testing::ShellFiles;
using testing::read_bytes;
using testing::texts_of;
using testing::write_bytes_to;

// The same words as CHANGED_ON_DISK_REFUSAL in saving.cpp, which sits in an unnamed namespace and
// cannot be reached from here. A change to one needs the same change to the other.
const std::string REFUSAL = "The file changed on disk. Choose Keep Mine before saving over it.";

// Forty paragraphs, long enough to scroll.
std::string long_document(std::string_view first) {
    // The blank line before each paragraph makes it a block of its own: `first` is block 0 and
    // "Paragraph n" is block n, up to 39. Two documents made with different first lines therefore
    // differ in block 0 only, and a caret position in a later block means the same place in both.
    std::string out = std::string(first) + "\n";
    for (int i = 1; i < 40; ++i)
        out += fmt::format("\nParagraph {} with some words to lay out across the column.\n", i);
    return out;
}

// Gives the first window in the order. at() throws when no window is open, where [] would read
// past the end.
EditorWindow& only_window(EditorApp& app) { return *app.find(app.window_order.at(0)); }

// The modification time changes and the bytes do not. The check has to see through that by
// content: it takes the new time into the stamp, so later checks compare with it, and leaves the
// document alone.
TEST_F(ShellFiles, TouchingAFileRefreshesTheStampWithoutABanner) {
    const std::string a = file("a.md", "Same.\n");
    // An old time is set before the file is opened, so the stamp taken at launch surely differs
    // from the time set later.
    testing::set_mtime(a, 1'600'000'000);
    with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        const auto generation = w.active().document_generation();
        testing::set_mtime(a, 1'700'000'000);
        // Getting the focus is what makes the window check its active tab against the disk.
        testing::focus(app, loop, w.window.id());
        ASSERT_TRUE(w.active().disk_stamp());
        EXPECT_EQ(w.active().disk_stamp()->modified, static_cast<__int128>(1'700'000'000) * 1'000'000'000);
        EXPECT_EQ(w.active().conflict(), std::nullopt);
        EXPECT_FALSE(w.conflict_shown());
        EXPECT_EQ(w.active().document_generation(), generation) << "the same bytes are not read into the tab again";
    });
}

// The tab is clean, so the outside text can replace its own without asking. What the reader would
// notice must survive: the tab's id, the caret's place and the scroll position.
TEST_F(ShellFiles, AnOutsideEditOfACleanTabReloadsItInPlace) {
    const std::string a = file("a.md", long_document("Start"));
    with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        EditorTab& tab = w.active();
        const Document& before = tab.engine().document();
        // Block 25 is the same paragraph in both versions of the file, so the caret can be checked
        // for the exact place after the reload.
        tab.engine().dispatch(EditCommand::SetSelection{Selection::caret(TextPoint{before.blocks()[25].id, {}, 7})});
        // The view has to be laid out before it knows how far it can scroll; without this the
        // scroll_to below would have no range to move in.
        tab.view().settle(before);
        ASSERT_GT(tab.view().max_scroll(), 300.0) << "the document scrolls";
        tab.view().scroll_to(300);
        tab.view().settle(before);
        // The position is read back after settling, so the later comparison is with what the view
        // really held and not with the 300 asked for.
        const double scroll = tab.view().scroll();
        const TabId id = tab.id();
        write_bytes_to(a, long_document("Changed outside"));
        // The time is set by hand so that the change does not depend on how finely the file
        // system's clock tells two writes apart.
        testing::set_mtime(a, 1'800'000'000);
        testing::focus(app, loop, w.window.id());
        EXPECT_EQ(w.active().id(), id);
        // The document is fetched through the window again, because the reload has put new content
        // in the tab.
        const Document& after = w.active().engine().document();
        EXPECT_EQ(texts_of(after).front(), "Changed outside");
        EXPECT_FALSE(w.active().engine().is_dirty());
        const TextPoint caret = w.active().engine().selection().focus;
        // The caret is compared by the block's position, since a document parsed from new text
        // need not carry the ids of the old blocks.
        EXPECT_EQ(after.index_of(caret.block), 25u) << "the same block position";
        EXPECT_EQ(caret.offset, 7u);
        EXPECT_TRUE(w.active().engine().selection().is_collapsed());
        EXPECT_DOUBLE_EQ(w.active().view().scroll(), scroll);
        EXPECT_EQ(w.active().disk_stamp()->sha256, fs::sha256_digest(long_document("Changed outside")));
        EXPECT_EQ(w.active().conflict(), std::nullopt);
        EXPECT_TRUE(alerts().empty());
    });
}

// The caret starts in block 30 at offset 40, and the new file has two blocks. The block is limited
// first, 30 to 1, and then the offset to that block's text, 40 to the 3 characters of "Two".
TEST_F(ShellFiles, AReloadedCaretIsFittedToTheShorterDocument) {
    const std::string a = file("a.md", long_document("Start"));
    with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        const Document& before = w.active().engine().document();
        w.active().engine().dispatch(EditCommand::SetSelection{Selection::caret(TextPoint{before.blocks()[30].id, {}, 40})});
        write_bytes_to(a, "One\n\nTwo\n");
        testing::focus(app, loop, w.window.id());
        const Document& after = w.active().engine().document();
        const TextPoint caret = w.active().engine().selection().focus;
        EXPECT_EQ(after.index_of(caret.block), 1u) << "clamped to the last block";
        EXPECT_EQ(caret.offset, 3u) << "clamped to the end of its text";
    });
}

// Both sides have changed, so neither may win silently. The check on focus records the conflict
// with the stamp of the outside version and keeps the tab's text; a save to the same path is then
// refused before a byte is written.
TEST_F(ShellFiles, AnOutsideEditOfADirtyTabIsAConflictThatSaveRefuses) {
    const std::string a = file("a.md", "Theirs.\n");
    const std::string other = path("other.md");
    with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        testing::type_text(w.active(), "Mine ");
        write_bytes_to(a, "Outside.\n");
        testing::focus(app, loop, w.window.id());
        ASSERT_TRUE(w.active().conflict());
        // The conflict is either a changed file or a missing one. Only the changed form carries a
        // stamp, which Keep Mine later needs.
        auto* changed = std::get_if<DiskConflict::ChangedOnDisk>(&w.active().conflict()->value);
        ASSERT_TRUE(changed);
        EXPECT_EQ(changed->stamp.sha256, fs::sha256_digest("Outside.\n"));
        EXPECT_TRUE(w.conflict_shown());
        EXPECT_EQ(texts_of(w.active().engine().document()), std::vector<std::string>{"Mine Theirs."});

        EXPECT_FALSE(save_active_tab(w, loop.now()));
        EXPECT_EQ(alerts(), std::vector<std::string>{REFUSAL});
        EXPECT_NE(err.text().find("morv: " + REFUSAL + "\n"), std::string::npos);
        // The outside version is intact and the tab is still dirty, so the refusal has lost
        // neither text.
        EXPECT_EQ(read_bytes(a), "Outside.\n");
        EXPECT_TRUE(w.active().engine().is_dirty());

        // Save As elsewhere is not refused.
        env.dialog_script->push(dialogs::ScriptedAnswer::path(stdfs::path(other)));
        // The destination is not the tab's own file, so save_tab skips both the disk check and the
        // conflict test. Binding the tab to other.md then ends the conflict, which was about a.md.
        EXPECT_TRUE(save_tab_as(w, loop.now()));
        EXPECT_EQ(read_bytes(other), "Mine Theirs.\n");
        EXPECT_EQ(read_bytes(a), "Outside.\n");
        EXPECT_EQ(w.active().path(), stdfs::path(other));
        EXPECT_EQ(w.active().conflict(), std::nullopt);
        EXPECT_FALSE(w.conflict_shown());
        EXPECT_EQ(w.window.title(), "Morv — other.md");
    });
}

// Keep Mine does not write anything. It takes the stamp of the outside version as the tab's own,
// so the check inside the next save finds the file unchanged by that stamp and lets the write go
// ahead.
TEST_F(ShellFiles, KeepMineThenSaveWritesOverTheChangedFile) {
    const std::string a = file("a.md", "Theirs.\n");
    with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        testing::type_text(w.active(), "Mine ");
        write_bytes_to(a, "Outside.\n");
        testing::focus(app, loop, w.window.id());
        ASSERT_TRUE(w.active().conflict());
        keep_mine(w);
        EXPECT_EQ(w.active().conflict(), std::nullopt);
        EXPECT_FALSE(w.conflict_shown());
        EXPECT_EQ(w.active().disk_stamp()->sha256, fs::sha256_digest("Outside.\n"));
        EXPECT_TRUE(save_active_tab(w, loop.now()));
        EXPECT_EQ(read_bytes(a), "Mine Theirs.\n");
        EXPECT_EQ(w.active().disk_stamp()->sha256, fs::sha256_digest("Mine Theirs.\n"));
        EXPECT_TRUE(alerts().empty());
        // save_tab calls count_changes(1) once after a successful write. The typing and Keep Mine
        // have added nothing to the revision.
        EXPECT_EQ(w.active().revision(), 1u);
    });
}

// The first half takes the file and drops the edits. The second half makes the file unreadable and
// tries again, to show that the old document is given up only once the new one has been loaded.
TEST_F(ShellFiles, ReloadTakesTheFileAndDropsTheTabsChanges) {
    const std::string a = file("a.md", "Theirs.\n");
    with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        testing::type_text(w.active(), "Mine ");
        write_bytes_to(a, "Outside.\n");
        testing::focus(app, loop, w.window.id());
        ASSERT_TRUE(w.active().conflict());
        ASSERT_TRUE(reload_from_disk(w, loop.now()));
        EXPECT_EQ(texts_of(w.active().engine().document()), std::vector<std::string>{"Outside."});
        EXPECT_FALSE(w.active().engine().is_dirty());
        EXPECT_EQ(w.active().conflict(), std::nullopt);
        EXPECT_FALSE(w.conflict_shown());
        // A reload that fails changes nothing.
        const Document& reloaded = w.active().engine().document();
        // The reload may leave the caret inside the text, near offset 5 where typing "Mine " had
        // put it. Moving it to the start makes the next typed text come out as "Again Outside.".
        w.active().engine().dispatch(EditCommand::SetSelection{Selection::caret(TextPoint::doc_start(reloaded))});
        testing::type_text(w.active(), "Again ");
        // The byte 0xFE occurs nowhere in valid UTF-8, so the file can be read but not loaded as a
        // document.
        write_bytes_to(a, "\xfe\n");
        testing::focus(app, loop, w.window.id());
        ASSERT_TRUE(w.active().conflict()) << "a file that is no longer UTF-8 is a conflict";
        EXPECT_FALSE(reload_from_disk(w, loop.now()));
        EXPECT_EQ(alerts(), std::vector<std::string>{fmt::format("Could not reload {}: file is not valid UTF-8", a)});
        EXPECT_EQ(texts_of(w.active().engine().document()), std::vector<std::string>{"Again Outside."});
        EXPECT_TRUE(w.active().conflict());
    });
}

// A deleted file is a conflict even for a clean tab, because there is no content to reload and the
// tab holds the last copy. Save and Reload both fail until Keep Mine is chosen.
TEST_F(ShellFiles, ADeletedFileIsMissingUntilKeepMineAndSaveRecreatesIt) {
    const std::string a = file("a.md", "Kept.\n");
    with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        stdfs::remove(a);
        testing::focus(app, loop, w.window.id());
        ASSERT_TRUE(w.active().conflict());
        EXPECT_TRUE(w.active().conflict()->missing());
        EXPECT_TRUE(w.conflict_shown());
        EXPECT_EQ(texts_of(w.active().engine().document()), std::vector<std::string>{"Kept."}) << "the tab keeps its text";
        EXPECT_FALSE(save_active_tab(w, loop.now()));
        EXPECT_FALSE(stdfs::exists(a));
        EXPECT_FALSE(reload_from_disk(w, loop.now()));
        EXPECT_EQ(alerts(), (std::vector<std::string>{REFUSAL, fmt::format("Could not reload {}: No such file or directory", a)}));
        EXPECT_TRUE(w.active().conflict() && w.active().conflict()->missing()) << "a failed reload changes nothing";
        // With the file missing there is no outside stamp to take over, so Keep Mine leaves the
        // tab with none.
        keep_mine(w);
        EXPECT_EQ(w.active().conflict(), std::nullopt);
        EXPECT_EQ(w.active().disk_stamp(), std::nullopt);
        testing::focus(app, loop, w.window.id());
        EXPECT_EQ(w.active().conflict(), std::nullopt) << "a tab without a stamp has nothing to miss";
        // Without a stamp the check before the save has nothing to miss, so the write goes through
        // and creates the file. The save then gives the tab a stamp again.
        EXPECT_TRUE(save_active_tab(w, loop.now()));
        EXPECT_EQ(read_bytes(a), "Kept.\n");
        EXPECT_TRUE(w.active().disk_stamp());
    });
}

// The focus check passes first and the file changes afterwards, with no event to tell the window.
// save_tab therefore repeats the check right before it writes; without that, the first save would
// bring back a deleted file and the second would write over "Replaced.".
TEST_F(ShellFiles, AFileDeletedOrReplacedAfterTheFocusCheckIsCaughtBySave) {
    const std::string a = file("a.md", "Theirs.\n"), b = file("b.md", "Theirs.\n");
    with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        testing::type_text(w.active(), "Mine ");
        testing::focus(app, loop, w.window.id());
        ASSERT_EQ(w.active().conflict(), std::nullopt);
        stdfs::remove(a);
        EXPECT_FALSE(save_active_tab(w, loop.now()));
        EXPECT_FALSE(stdfs::exists(a));
        EXPECT_TRUE(w.active().conflict() && w.active().conflict()->missing());
    });
    with_app({b}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        testing::type_text(w.active(), "Mine ");
        testing::focus(app, loop, w.window.id());
        write_bytes_to(b, "Replaced.\n");
        EXPECT_FALSE(save_active_tab(w, loop.now()));
        EXPECT_EQ(read_bytes(b), "Replaced.\n");
        EXPECT_TRUE(w.active().engine().is_dirty());
    });
    // The alerts of both runs are gathered in one list, one refusal from each.
    EXPECT_EQ(alerts(), (std::vector<std::string>{REFUSAL, REFUSAL}));
}

// No focus event comes between the outside edit and the save. save_tab reloads the clean tab first
// and then writes what it has just read; if it wrote at once, the stale "Theirs." would replace
// the outside text.
TEST_F(ShellFiles, ACleanTabSavedOverAChangedFileTakesTheChangeFirst) {
    const std::string a = file("a.md", "Theirs.\n");
    with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        write_bytes_to(a, "Outside.\n");
        EXPECT_TRUE(save_active_tab(w, loop.now()));
        EXPECT_EQ(read_bytes(a), "Outside.\n");
        EXPECT_EQ(texts_of(w.active().engine().document()), std::vector<std::string>{"Outside."});
    });
}

// In a plain document the marks are ordinary text: nothing is escaped on the way out, and the save
// adds no newline of its own.
TEST_F(ShellFiles, PlainDocumentsSaveAsPlainTextAndOfferUntitledTxt) {
    const std::string notes = file("notes.TXT", "# not a heading\n*not emphasis*\n");
    with_app({notes}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        testing::type_text(w.active(), "[x] ");
        ASSERT_TRUE(save_active_tab(w, loop.now()));
        EXPECT_EQ(read_bytes(notes), "[x] # not a heading\n*not emphasis*\n");

        // The first argument makes the new document plain, which is what leads suggested_save_name
        // to offer a .txt name.
        ASSERT_TRUE(open_new_window(app, loop, Document::from_kinds(true, {}), std::nullopt));
        EditorWindow& untitled = *app.find(app.window_order.back());
        testing::type_text(untitled.active(), "*plain*");
        env.dialog_script->push(dialogs::ScriptedAnswer::path(std::nullopt));  // cancelled
        // A tab without a path goes through save_tab_as. A cancelled panel gives no path, so
        // nothing is written and the tab stays untitled for the second try.
        EXPECT_FALSE(save_active_tab(untitled, loop.now()));
        env.dialog_script->push(dialogs::ScriptedAnswer::path(dir_ / "chosen"));
        EXPECT_TRUE(save_active_tab(untitled, loop.now()));
        std::vector<std::string> offered;
        // The script records other dialogs as well, so the save panels are picked out by type.
        for (const auto& shown : env.dialog_script->shown())
            if (auto* panel = std::get_if<dialogs::SavePanel>(&shown.dialog))
                offered.push_back(panel->default_name);
        EXPECT_EQ(offered, (std::vector<std::string>{"Untitled.txt", "Untitled.txt"}));
        // Exactly the seven typed characters: the Markdown writer would have ended the paragraph
        // with a newline.
        EXPECT_EQ(read_bytes(dir_ / "chosen.txt"), "*plain*");
        // The answer "chosen" had no ending. The tab is bound to the name with .txt, the same one
        // that was written, so the next save goes to that file.
        EXPECT_EQ(untitled.active().path(), dir_ / "chosen.txt");
        EXPECT_FALSE(stdfs::exists(dir_ / "chosen"));
    });
}

// The panel is cancelled, since only what it was offered matters: the name from
// suggested_save_name and the folder of the tab's path.
TEST_F(ShellFiles, SaveAsStartsInTheFoldersOfTheTabsFile) {
    const std::string a = file("a.md", "A\n");
    with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        env.dialog_script->push(dialogs::ScriptedAnswer::path(std::nullopt));
        EXPECT_FALSE(save_tab_as(w, loop.now()));
        const auto& panel = std::get<dialogs::SavePanel>(env.dialog_script->shown().back().dialog);
        EXPECT_EQ(panel.default_name, "a.md");
        EXPECT_EQ(panel.folder, dir_);
        EXPECT_EQ(suggested_save_name(w.active()), "a.md");
    });
}

// The destination can never be resolved to a file, so the write fails before save_tab reaches
// bind_file and the tab stays untitled and dirty.
TEST_F(ShellFiles, ASaveThroughASymbolicLinkLoopFailsAndChangesNothing) {
    stdfs::create_symlink(dir_ / "loop1", dir_ / "loop2");
    stdfs::create_symlink(dir_ / "loop2", dir_ / "loop1");
    with_app({}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        testing::type_text(w.active(), "Unsaved");
        EXPECT_FALSE(save_tab(w, dir_ / "loop1", loop.now()));
        EXPECT_EQ(alerts(), std::vector<std::string>{
                                fmt::format("Could not save {}: too many levels of symbolic links", path("loop1"))});
        EXPECT_TRUE(w.active().engine().is_dirty());
        EXPECT_EQ(w.active().path(), std::nullopt);
        // The link is still a link: the failed save has not put a regular file in its place.
        EXPECT_TRUE(stdfs::is_symlink(dir_ / "loop1"));
    });
}

// Hashes with the system's tool, so the check does not rest on the program's own digest code. The
// path goes into the shell command in single quotes and must not contain one itself.
std::string sha256sum(const std::string& file) {
    std::string out;
    if (FILE* p = popen(("sha256sum '" + file + "'").c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    // The digest is the first 64 characters of the line, before the file name. If the command gave
    // no output the result is empty, which the caller notices by its length.
    return out.substr(0, 64);
}

// The save as an unprivileged user: the test's own program again, under setpriv, in a folder that
// user owns and cannot write. Root ignores permission bits, so the parent cannot be that user.
TEST_F(ShellFiles, ASaveIntoAReadOnlyFolderReportsTheSystemsReasonAndKeepsTheFile) {
    // The test plays two parts. With the variable set it is the child: it opens the file in the
    // folder named there, tries to save and returns before the set-up below, so it does not start
    // a child of its own.
    if (const char* folder = std::getenv("MORV_FILES_READ_ONLY_CHILD")) {
        const std::string a = (stdfs::path(folder) / "a.md").string();
        with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
            EditorWindow& w = only_window(app);
            // Kept from before the attempt, to show below that a failed save does not put another
            // stamp on the tab.
            const auto stamp = w.active().disk_stamp();
            ASSERT_TRUE(stamp);
            testing::type_text(w.active(), "New ");
            EXPECT_FALSE(save_active_tab(w, loop.now()));
            EXPECT_EQ(alerts(), std::vector<std::string>{fmt::format("Could not save {}: Permission denied", a)});
            EXPECT_NE(err.text().find(fmt::format("morv: Could not save {}: Permission denied\n", a)), std::string::npos);
            EXPECT_TRUE(w.active().engine().is_dirty());
            EXPECT_EQ(w.active().disk_stamp(), stamp);
            EXPECT_EQ(w.active().path(), stdfs::path(a));
            EXPECT_EQ(texts_of(w.active().engine().document()), std::vector<std::string>{"New Old text."});
        });
        return;
    }
    // Giving files to another user and switching to that user both need root.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the child as another user";
    const stdfs::path folder = dir_ / "ro";
    stdfs::create_directories(folder);
    write_bytes_to(folder / "a.md", "Old text.\n");
    ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((folder / "a.md").c_str(), 65534, 65534), 0);
    // 0555 lets the folder be read and entered but not written, even by its owner. The atomic
    // write needs to make a new file there, and that is what is denied; a.md keeps its own mode.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const std::string before = sha256sum((folder / "a.md").string());
    ASSERT_EQ(before.size(), 64u);

    // readlink does not end the text with a zero byte, so one place is held back for it and it is
    // added after the length is known.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // The ids must match those the files were given above. The filter names this test exactly, so
    // renaming the test means changing the string too.
    std::vector<std::string> argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self,
                                     "--gtest_filter=ShellFiles.ASaveIntoAReadOnlyFolderReportsTheSystemsReasonAndKeepsTheFile"};
    std::vector<std::string> envs = {"MORV_FILES_READ_ONLY_CHILD=" + folder.string(), "HOME=" + dir_.string()};
    // A position of 0 from rfind(..., 0) means the variable starts with that prefix. Inherited
    // MORV_ and HOME entries are left out, so the two set above are the only ones and the child
    // cannot pick up a second value.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("MORV_", 0) != 0 && std::string_view(*e).rfind("HOME=", 0) != 0)
            envs.emplace_back(*e);
    // The pointers lead into the strings of argv and envs, so neither vector may change until the
    // child has been started. Both lists end with a null pointer, as posix_spawnp requires.
    std::vector<char*> args, vars;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : envs)
        vars.push_back(e.data());
    vars.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (dir_ / "child.log").string();
    // The order counts: standard output is sent to the log first, then standard error is made a
    // copy of it. The other way round, errors would still go to the parent's output.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawnp(&pid, "setpriv", &actions, nullptr, args.data(), vars.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Read only after waitpid, when the child has ended and its log is complete.
    const std::string output = read_bytes(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // An exit code of 0 is not enough, because a filter that matches no test gives it too. This
    // line proves that the child really ran the test and passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(sha256sum((folder / "a.md").string()), before);
    EXPECT_EQ(read_bytes(folder / "a.md"), "Old text.\n");
    chmod(folder.c_str(), 0755);
}

// The quit walks the windows in order and the tabs within each, asking only about dirty ones. A
// save takes effect as soon as it is answered, and a cancel ends the walk without undoing it.
TEST_F(ShellFiles, QuittingAsksForEveryDirtyTabInWindowAndTabOrder) {
    const std::string a = file("a.md", "A\n"), b = file("b.md", "B\n"), c = file("c.md", "C\n");
    with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
        app.recent.emplace(dir_ / "recent.conf");
        EditorWindow& first = only_window(app);
        // The clean tab comes to the front of the first window. That puts the dirty a.md in a
        // background tab, which must be asked about all the same, while the clean one must not be.
        append_tab(first, EditorTab::create(parse_markdown("Clean\n")), loop.now());
        ASSERT_TRUE(open_path(app, loop, b, false, std::nullopt));
        ASSERT_TRUE(open_path(app, loop, c, false, std::nullopt));
        ASSERT_EQ(app.window_order.size(), 3u);
        EditorWindow& second = *app.find(app.window_order[1]);
        EditorWindow& third = *app.find(app.window_order[2]);
        testing::type_text(first.tabs[0], "x");
        testing::type_text(second.active(), "y");
        testing::type_text(third.active(), "z");
        // Save for the first, Cancel for the second: the third is never asked about.
        env.dialog_script->push(dialogs::ScriptedAnswer::button(2));  // Save
        env.dialog_script->push(dialogs::ScriptedAnswer::button(1));  // Cancel
        EXPECT_FALSE(confirm_unsaved_before_quit(app, loop));
        std::vector<std::string> asked;
        for (const auto& shown : env.dialog_script->shown())
            asked.push_back(std::get<dialogs::Alert>(shown.dialog).message);
        EXPECT_EQ(asked, (std::vector<std::string>{unsaved_changes_text("a.md"), unsaved_changes_text("b.md")}));
        EXPECT_EQ(read_bytes(a), "xA\n") << "the first answer's save is done";
        EXPECT_EQ(read_bytes(b), "B\n");
        // The window whose question was cancelled is left active, so the user sees the document in
        // doubt.
        EXPECT_EQ(app.active_window(), app.window_order[1]);
        EXPECT_EQ(first.saved_paths(), std::vector<stdfs::path>{}) << "the saved path went to the recent list";
        EXPECT_EQ(app.recent->entries().front(), stdfs::path(a));
        // Close without Saving for the rest: the quit may go on.
        env.dialog_script->push(dialogs::ScriptedAnswer::button(0));
        // Two answers are enough now: a.md was saved in the first round and is clean, so only b.md
        // and c.md are asked about.
        env.dialog_script->push(dialogs::ScriptedAnswer::button(0));
        EXPECT_TRUE(confirm_unsaved_before_quit(app, loop));
        EXPECT_EQ(read_bytes(c), "C\n");
    });
}

// The list runs from newest to oldest and holds ten entries. Ten opens give d9 to d0; the eleventh
// puts d10 in front and pushes d0 out, which leaves d1 last.
TEST_F(ShellFiles, OpenedAndSavedDocumentsEnterTheRecentList) {
    std::vector<std::string> docs;
    for (int i = 0; i < 11; ++i)
        docs.push_back(file(fmt::format("d{}.md", i), fmt::format("Doc {}\n", i)));
    const stdfs::path list = dir_ / "recent.conf";
    with_app({}, [&](EditorApp& app, window::EventLoop& loop) {
        app.recent.emplace(list);
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(open_path(app, loop, docs[i], false, std::nullopt));
        ASSERT_EQ(app.recent->entries().size(), 10u);
        EXPECT_EQ(app.recent->entries().front(), stdfs::path(docs[9]));
        EXPECT_EQ(app.recent->entries().back(), stdfs::path(docs[0]));
        ASSERT_TRUE(open_path(app, loop, docs[10], false, std::nullopt));
        ASSERT_EQ(app.recent->entries().size(), 10u);
        EXPECT_EQ(app.recent->entries().front(), stdfs::path(docs[10]));
        EXPECT_EQ(app.recent->entries().back(), stdfs::path(docs[1])) << "the oldest entry is dropped";
        // Reopening the first entry leaves the file alone.
        testing::set_mtime(list, 1'000'000'000);
        // The document is already first, so the list would come out the same. The old time set on
        // its file shows whether it was written anyway.
        ASSERT_TRUE(open_path(app, loop, docs[10], false, std::nullopt));
        struct stat st {};
        ASSERT_EQ(stat(list.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);
        // A save waits in the window until its event has been handled.
        EditorWindow& w = *app.find(app.window_order[3]);
        env.dialog_script->push(dialogs::ScriptedAnswer::path(dir_ / "copy.md"));
        ASSERT_TRUE(save_tab_as(w, loop.now()));
        EXPECT_EQ(w.saved_paths(), std::vector<stdfs::path>{dir_ / "copy.md"});
        EXPECT_EQ(app.recent->entries().front(), stdfs::path(docs[10]));
        // A plain move is enough: the waiting paths are passed on after a window event whatever
        // the event was about.
        app_window_event(app, loop, w.window.id(), window::Moved{});
        EXPECT_TRUE(w.saved_paths().empty());
        EXPECT_EQ(app.recent->entries().front(), dir_ / "copy.md");
    });
    // The list has also reached its file by the time the run is over.
    EXPECT_NE(read_bytes(list).size(), 0u);
}

// The reload goes by the tab's index and not by which tab is active, so a background tab keeps its
// caret just as the front one does and the front tab is not disturbed.
TEST_F(ShellFiles, AnInactiveTabIsReloadedInPlaceToo) {
    const std::string a = file("a.md", "First\n\nSecond\n");
    with_app({a}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        EditorTab& tab = w.active();
        tab.engine().dispatch(EditCommand::SetSelection{Selection::caret(TextPoint{tab.engine().document().blocks()[1].id, {}, 3})});
        // Taken before append_tab, which may move the tabs in memory; after it the tab is looked
        // up by index again.
        const auto generation = tab.document_generation();
        append_tab(w, EditorTab::create(parse_markdown("Other\n")), loop.now());
        write_bytes_to(a, "Uno\n\nDos tres\n");
        reload_if_changed_on_disk(w, 0, loop.now());
        const EditorTab& reloaded = w.tabs[0];
        EXPECT_EQ(texts_of(reloaded.engine().document()), (std::vector<std::string>{"Uno", "Dos tres"}));
        // New bytes give a new generation, unlike a mere touch, so work tied to the old document
        // can be told apart.
        EXPECT_NE(reloaded.document_generation(), generation);
        EXPECT_EQ(reloaded.engine().document().index_of(reloaded.engine().selection().focus.block), 1u);
        // Offset 3 was in "Second" and also fits into "Dos tres", so it is kept as it was.
        EXPECT_EQ(reloaded.engine().selection().focus.offset, 3u);
        EXPECT_EQ(w.tabs.active_index(), 1u) << "the active tab stays";
        // An untitled tab has nothing to check.
        reload_if_changed_on_disk(w, 1, loop.now());
        EXPECT_EQ(texts_of(w.tabs[1].engine().document()), std::vector<std::string>{"Other"});
    });
}

}  // namespace
}  // namespace morv
