// Saves that carry images along, through the shell's save on the headless back end with real
// folders: Save As into another folder (identical assets reused, different ones renamed with the
// link rewritten, missing ones reported, folders reached through links), the first save of an
// untitled document with staged images, and failed saves (a copy cut short by a file size limit,
// a read-only folder, a full disk) that leave the disk and the tab as they were.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <random>

#include "app/assets/destination_detail.hpp"
#include "app/assets/import.hpp"
#include "app/assets/sources.hpp"
#include "app/assets/staged.hpp"
#include "app/assets/testing/asset_tree.hpp"
#include "app/shell/testing/files_fixture.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using asset_testing::run_tool;
using testing::read_bytes;
using testing::write_bytes_to;

// Callers compare this with whole lists, so the order in which document_image_sources yields the
// links matters; it is sorted, not the order in the text.
std::vector<std::string> sources_of(const Document& document) {
    std::vector<std::string> out;
    for (const ImageSourceUse& use : document_image_sources(document))
        out.push_back(use.source);
    return out;
}

// The standard fixes the output of mt19937, so one seed gives the same bytes on every run. Bytes
// like these hardly compress, which the full disk test relies on.
std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// `find FOLDER` relative to it, sorted: everything on the disk below the folder.
std::string find_below(const stdfs::path& folder) {
    // The folder goes in as $1 and is not pasted into the script, so spaces in it do no harm; the
    // second "sh" fills $0. A missing folder stops at cd and gives "", while an empty one gives
    // ".", and the tests below depend on that difference.
    return run_tool({"sh", "-c", "cd \"$1\" 2>/dev/null && find . | sort", "sh", folder.string()}).out;
}

// The asset size cap (app/images.hpp, whose names the view's image state shares).
constexpr std::uint64_t MAX_IMAGE_FILE_BYTES = 67'108'864;

// For runs with one window; `at` throws when the application opened none.
EditorWindow& only_window(EditorApp& app) { return *app.find(app.window_order.at(0)); }

// Documents are opened in `a` and mostly saved into `b`, so that every case starts with two
// separate folders, each with an assets folder of its own.
class AssetsSave : public testing::ShellFiles {
protected:
    void SetUp() override {
        ShellFiles::SetUp();
        a = dir_ / "a";
        b = dir_ / "b";
        stdfs::create_directories(a / "assets" / "sub");
        // `b` gets no assets/sub, so a save that carries a nested asset has to create that folder
        // itself.
        stdfs::create_directories(b / "assets");
    }
    // The untitled tab's staging folder with a pasted picture in it, linked from the document.
    void stage_picture(EditorTab& tab, const clipboard::RgbaImage& image) {
        // Tests that look into the staging folder from outside build the same path again from
        // "session" and 9, so the two must stay equal.
        tab.staging_folder = staged_images_dir(dir_ / "session", 9);
        auto link = import_clipboard_image(image, std::nullopt, tab.staging_folder, std::nullopt);
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(link) << link.error().text;
        // The link goes in as an ordinary edit, which leaves the tab dirty, as the tests of
        // refused saves expect to find it.
        auto outcome = tab.engine().dispatch(EditCommand::InsertImage{*link, "", ""});
        tab.view().sync_dirty(tab.engine().document(), outcome);
    }
    // No status and an empty status both read as "", and the expiry time is not looked at.
    std::string status_of(const EditorTab& tab) { return tab.status() ? tab.status()->text : ""; }

    stdfs::path a, b;
};

TEST_F(AssetsSave, SaveAsElsewhereReusesIdenticalAssetsAndRenamesDifferentOnes) {
    // Each file stands for one case: x is the same on both sides, y differs under one name, "a b"
    // needs escaping in its link, z sits in a subfolder, and logo lies outside the assets folder.
    write_bytes_to(a / "assets" / "x.png", "same bytes");
    write_bytes_to(b / "assets" / "x.png", "same bytes");
    write_bytes_to(a / "assets" / "y.png", "ours");
    write_bytes_to(b / "assets" / "y.png", "theirs");
    write_bytes_to(a / "assets" / "a b.png", "spaced");
    write_bytes_to(a / "assets" / "sub" / "z.png", "deeper");
    stdfs::create_directories(dir_ / "shared");
    write_bytes_to(dir_ / "shared" / "logo.png", "logo");
    // An absolute link keeps working from any folder, so it is expected back unchanged.
    const std::string absolute = (a / "assets" / "x.png").string();
    const std::string doc = file("a/doc.md", "![x](assets/x.png)\n\n![y](assets/y.png)\n\nSee ![y](./assets/y.png).\n\n"
                                             "![s](assets/a%20b.png)\n\n![z](assets/sub/z.png)\n\n"
                                             "![l](../shared/logo.png)\n\n![abs](" + absolute + ")\n");
    with_app({doc}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        ASSERT_TRUE(save_tab(w, b / "doc.md", loop.now())) << ::testing::PrintToString(alerts());
        EXPECT_EQ(w.active().path(), b / "doc.md");
        EXPECT_FALSE(w.active().engine().is_dirty());
        // Seven links give six entries: both spellings of y, "assets/y.png" and "./assets/y.png",
        // now read "assets/y-2.png" and are listed once.
        EXPECT_EQ(sources_of(w.active().engine().document()),
                  (std::vector<std::string>{"../shared/logo.png", absolute, "assets/a%20b.png", "assets/sub/z.png",
                                            "assets/x.png", "assets/y-2.png"}));
        // No status means that nothing was skipped.
        EXPECT_EQ(status_of(w.active()), "");
    });
    EXPECT_TRUE(alerts().empty());
    // The copies beside the new document, checked by the system's tools.
    EXPECT_EQ(run_tool({"cmp", (a / "assets" / "x.png").string(), (b / "assets" / "x.png").string()}).status, 0);
    EXPECT_EQ(run_tool({"cmp", (a / "assets" / "y.png").string(), (b / "assets" / "y-2.png").string()}).status, 0);
    EXPECT_EQ(read_bytes(b / "assets" / "y.png"), "theirs") << "never overwritten";
    EXPECT_EQ(run_tool({"diff", "-r", (a / "assets" / "sub").string(), (b / "assets" / "sub").string()}).status, 0);
    EXPECT_EQ(run_tool({"cmp", (a / "assets" / "a b.png").string(), (b / "assets" / "a b.png").string()}).status, 0);
    // The complete listing also shows what must not be there: no second copy of x.png and no
    // temporary file.
    EXPECT_EQ(find_below(b), ".\n./assets\n./assets/a b.png\n./assets/sub\n./assets/sub/z.png\n./assets/x.png\n"
                             "./assets/y-2.png\n./assets/y.png\n./doc.md");
    // The written Markdown links the renamed copy and leaves other links alone.
    EXPECT_EQ(sources_of(parse_markdown(read_bytes(b / "doc.md"))),
              (std::vector<std::string>{"../shared/logo.png", absolute, "assets/a%20b.png", "assets/sub/z.png",
                                        "assets/x.png", "assets/y-2.png"}));
    // Seen from `b`, "../shared" is the same folder as before, so the logo needs no copy.
    EXPECT_FALSE(stdfs::exists(b / ".." / "shared" / "logo-2.png"));
}

TEST_F(AssetsSave, FoldersReachedThroughLinksAreComparedCanonically) {
    write_bytes_to(a / "assets" / "x.png", "x");
    stdfs::create_directory_symlink(a, dir_ / "a-link");
    stdfs::create_directories(dir_ / "c");
    stdfs::create_directory_symlink(dir_ / "c", dir_ / "c-link");
    const std::string doc = file("a/doc.md", "![x](assets/x.png)\n");
    with_app({doc}, [&](EditorApp& app, window::EventLoop& loop) {
        // The saves below build on each other: each one moves the tab to its new path, so the
        // assets of the next save come from the folder the last one wrote to.
        EditorWindow& w = only_window(app);
        // Into the same folder under another spelling: nothing is copied.
        ASSERT_TRUE(save_tab(w, dir_ / "a-link" / "copy.md", loop.now()));
        // Into a folder behind a link: the assets go to the folder it names.
        ASSERT_TRUE(save_tab(w, dir_ / "c-link" / "doc.md", loop.now()));
        // A document path that is itself a link to a file elsewhere: the assets go beside the
        // file it leads to.
        stdfs::create_directories(dir_ / "d");
        // The old text lets the test see later that the save wrote through the link into this
        // file.
        write_bytes_to(dir_ / "d" / "target.md", "old\n");
        stdfs::create_symlink(dir_ / "d" / "target.md", b / "doc.md");
        ASSERT_TRUE(save_tab(w, b / "doc.md", loop.now()));
        // A link to a document that does not exist yet: the assets go beside where it leads.
        stdfs::create_directories(dir_ / "e");
        stdfs::create_symlink(dir_ / "e" / "new.md", b / "new.md");
        ASSERT_TRUE(save_tab(w, b / "new.md", loop.now())) << ::testing::PrintToString(alerts());
        // More than forty links on the way: refused before anything is copied.
        for (int i = 0; i < 41; ++i)
            stdfs::create_symlink(dir_ / fmt::format("l{}", i + 1), dir_ / fmt::format("l{}", i));
        // The loop made l0 to l40, each naming the next, so 41 links have to be followed before
        // l41, which does not exist.
        EXPECT_FALSE(save_tab(w, dir_ / "l0", loop.now()));
    });
    EXPECT_EQ(alerts(), std::vector<std::string>{
                            fmt::format("Could not save {}: Too many document symlinks", (dir_ / "l0").string())});
    EXPECT_EQ(find_below(dir_ / "e"), ".\n./assets\n./assets/x.png\n./new.md");
    // l0 lies directly in `dir_`, so this is where a copy made before the refusal would have put
    // its folder.
    EXPECT_FALSE(stdfs::exists(dir_ / "assets"));
    // copy.md is here and x.png is still single, so the save through a-link saw that both names
    // mean this folder.
    EXPECT_EQ(find_below(a), ".\n./assets\n./assets/sub\n./assets/x.png\n./copy.md\n./doc.md");
    EXPECT_EQ(find_below(dir_ / "c"), ".\n./assets\n./assets/x.png\n./doc.md");
    EXPECT_EQ(find_below(dir_ / "d"), ".\n./assets\n./assets/x.png\n./target.md");
    // The target has the new text, so the file behind the link was written and the link was not
    // replaced by a file.
    EXPECT_EQ(read_bytes(dir_ / "d" / "target.md"), "![x](assets/x.png)\n");
    // The assets folder in `b` was there from the start and stays empty, because the images went
    // to where the links lead.
    EXPECT_EQ(find_below(b), ".\n./assets\n./doc.md\n./new.md") << "the links stay links";
}

TEST_F(AssetsSave, MissingAssetsAreSkippedAndReported) {
    write_bytes_to(a / "assets" / "here.png", "here");
    const std::string doc = file("a/doc.md", "![h](assets/here.png)\n\n![m](assets/missing.png)\n");
    // This document has two missing images, one of them in a folder that does not exist either, to
    // get the other form of the message.
    const std::string two = file("a/two.md", "![m](assets/missing.png)\n\n![n](assets/gone/n.png)\n");
    with_app({doc}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        ASSERT_TRUE(save_tab(w, b / "doc.md", loop.now()));
        // A single skipped image is named in the status; from two on, as in the next run, only
        // their number is given.
        EXPECT_EQ(status_of(w.active()), "Saved — skipped 1 missing or unreadable image asset (assets/missing.png)");
    });
    with_app({two}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        ASSERT_TRUE(save_tab(w, b / "two.md", loop.now()));
        EXPECT_EQ(status_of(w.active()), "Saved — skipped 2 missing or unreadable image assets");
    });
    // No assets/gone folder appears: a folder is not created for an image that cannot be copied.
    EXPECT_EQ(find_below(b), ".\n./assets\n./assets/here.png\n./doc.md\n./two.md");
    // The link to the missing image is not rewritten, so the document is saved byte for byte.
    EXPECT_EQ(read_bytes(b / "doc.md"), read_bytes(a / "doc.md"));
}

TEST_F(AssetsSave, OversizedSourcesAreSkippedAndExhaustedNamesFailWithNothingLeft) {
    // One byte over the cap, the smallest size that has to be skipped.
    asset_testing::make_sized(a / "assets" / "huge.png", MAX_IMAGE_FILE_BYTES + 1);
    write_bytes_to(a / "assets" / "y.png", "ours");
    write_bytes_to(b / "assets" / "y.png", "theirs");
    write_bytes_to(a / "assets" / "z.png", "zed");
    const std::string doc = file("a/doc.md", "![h](assets/huge.png)\n\n![y](assets/y.png)\n\n![z](assets/z.png)\n");
    with_app({doc}, [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        {
            // Starts the search for a free name beyond the last number allowed, so the clash over
            // y.png cannot be solved. The braces end this before the second save, which finds
            // y-2.png.
            assets_detail::NameCounterStart exhausted(MAX_ASSET_NAME_COUNTER + 1);
            EXPECT_FALSE(save_tab(w, b / "doc.md", loop.now()));
        }
        // A refused save must not move the tab to the new path.
        EXPECT_EQ(w.active().path(), stdfs::path(doc));
        EXPECT_EQ(find_below(b), ".\n./assets\n./assets/y.png") << "nothing is added";
        // The same save again, now with names to be had: the failure before it has left nothing in
        // the way.
        ASSERT_TRUE(save_tab(w, b / "doc.md", loop.now()));
        EXPECT_EQ(status_of(w.active()), "Saved — skipped 1 missing or unreadable image asset (assets/huge.png)");
    });
    // Only the first save raises an alert. The oversized image is a matter for the status, because
    // skipping it does not stop a save.
    EXPECT_EQ(alerts(), std::vector<std::string>{fmt::format(
                            "Could not save {}: Cannot copy image asset assets/y.png: No available image asset filename",
                            (b / "doc.md").string())});
    EXPECT_EQ(find_below(b), ".\n./assets\n./assets/y-2.png\n./assets/y.png\n./assets/z.png\n./doc.md");
}

TEST_F(AssetsSave, AThirdCopyCutShortRemovesEveryCopyAndFolderAndWritesNoDocument) {
    // Five assets in new folders; the third is larger than the child may write.
    std::string markdown;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        // c.png has 262,144 bytes and the limit set below is 65,536, so its copy breaks off
        // partway; the others, with 1,000 bytes each, fit easily.
        write_bytes_to(a / "assets" / "sub" / fmt::format("{}.png", name),
                       std::string(name) == "c" ? random_bytes(256 * 1024, 3) : std::string(1000, name[0]));
        markdown += fmt::format("![{0}](assets/sub/{0}.png)\n\n", name);
    }
    const std::string doc = file("a/doc.md", markdown);
    // Without this folder the save has to create assets and assets/sub, and so has to remove both
    // again when it fails.
    stdfs::remove(b / "assets");
    const stdfs::path target = b / "doc.md";
    // The size limit and the ignored signal apply to a whole process and would hit the later tests
    // as well, so the save runs in a child.
    fs::ChildResult child = fs::run_in_child(
        [&](const std::function<void(std::string_view)>& report) {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
            const rlimit limit{64 * 1024, 64 * 1024};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 3;
            // A failed EXPECT in the child would not reach this process, so the child reports what
            // it sees as text and the parent compares that.
            env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
                EditorWindow& w = only_window(app);
                report(save_tab(w, target, loop.now()) ? "saved\n" : "refused\n");
                for (const auto& text : alerts())
                    report(text + "\n");
                report(w.active().path() == stdfs::path(doc) ? "same path\n" : "path changed\n");
                // The loop runs on until it is told to stop, so without this the child would not
                // finish by itself.
                loop.exit();
            };
            return run({doc});
        },
        120);
    // A refused save is not an error of the application: the run itself still ends with 0.
    EXPECT_EQ(child.status, 0);
    // "File too large" is the system's text for EFBIG, which shows that the limit ended the copy
    // and not some other fault.
    EXPECT_EQ(child.output, fmt::format("refused\nCould not save {}: Cannot copy image asset assets/sub/c.png: "
                                        "File too large\nsame path\n",
                                        target.string()));
    EXPECT_EQ(find_below(b), ".") << "the copies of a.png and b.png and the folders assets and assets/sub are gone";
}

// These cases start the application without a file, so the images come from the staging folder and
// not from beside an earlier document.
class FirstSave : public AssetsSave {
protected:
    // Runs the application on an untitled tab with a staged picture, saves it to `target` and
    // reports what the tab and the disk show afterwards; in this process, or in a child set up
    // by `prepare` (which returns false when the child cannot run the case).
    std::string first_save(const stdfs::path& target, const clipboard::RgbaImage& image) {
        std::string seen;
        // The callback fills `seen` by reference while `run` is under way, so the text is complete
        // when `run` returns.
        env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
            EditorWindow& w = only_window(app);
            stage_picture(w.active(), image);
            const bool saved = save_tab(w, target, loop.now());
            const EditorTab& tab = w.active();
            // Read after the save, so this is the state it left behind. Nothing after "staged: "
            // means that the staging folder is gone; a lone "." would mean that it was left empty.
            seen = fmt::format("{}; {}; {}; staged: {}; links: {}", saved ? "saved" : "refused",
                               tab.path() ? "titled" : "untitled", tab.engine().is_dirty() ? "dirty" : "clean",
                               find_below(*tab.staging_folder),
                               ::testing::PrintToString(sources_of(tab.engine().document())));
            for (const auto& text : alerts())
                seen += "; alert: " + text;
            loop.exit();
        };
        // Added to the text, a failed run spoils whatever comparison the caller makes.
        if (run({}) != 0)
            seen += "; the run failed: " + err.text();
        return seen;
    }
};

TEST_F(FirstSave, StagedImagesMoveBesideTheDocumentUnderAFreeName) {
    // Takes the name the staged picture has, with other content, so the save has to choose
    // clipboard-2.png.
    write_bytes_to(b / "assets" / "clipboard.png", "another picture");
    const std::string seen = first_save(b / "doc.md", clipboard::RgbaImage{1, 1, {1, 2, 3, 4}});
    // The link was inserted as "assets/clipboard.png"; moving the image also rewrote it in the
    // open document, not only in the file.
    EXPECT_EQ(seen, "saved; titled; clean; staged: ; links: { \"assets/clipboard-2.png\" }");
    EXPECT_FALSE(stdfs::exists(staged_images_dir(dir_ / "session", 9))) << "the staging folder is discarded";
    EXPECT_EQ(read_bytes(b / "doc.md"), "![](assets/clipboard-2.png)\n");
    EXPECT_EQ(read_bytes(b / "assets" / "clipboard.png"), "another picture");
    // The picture that was there first keeps its name, and the staged one is added once.
    EXPECT_EQ(find_below(b), ".\n./assets\n./assets/clipboard-2.png\n./assets/clipboard.png\n./doc.md");
}

TEST_F(FirstSave, AStagedLinkEndsTheSaveAndLeavesEverythingInPlace) {
    const stdfs::path staged = staged_images_dir(dir_ / "session", 9) / "assets";
    std::string seen;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        stage_picture(w.active(), clipboard::RgbaImage{1, 1, {1, 2, 3, 4}});
        // The picture is staged properly first and replaced by a link only now, so that the
        // document's link is a real one and the save meets the change.
        stdfs::remove(staged / "clipboard.png");
        write_bytes_to(dir_ / "elsewhere.png", "not staged");
        stdfs::create_symlink(dir_ / "elsewhere.png", staged / "clipboard.png");
        EXPECT_FALSE(save_tab(w, dir_ / "c" / "doc.md", loop.now()));
        // The tab stays untitled and dirty, so the user can save it again.
        EXPECT_FALSE(w.active().path());
        EXPECT_TRUE(w.active().engine().is_dirty());
        loop.exit();
    };
    // Written below the callback but done before it, since the callback runs only inside `run`.
    stdfs::create_directories(dir_ / "c");
    ASSERT_EQ(run({}), 0);
    EXPECT_EQ(alerts(), std::vector<std::string>{fmt::format(
                            "Could not save {}: Staged images must be regular files, not links",
                            (dir_ / "c" / "doc.md").string())});
    EXPECT_EQ(find_below(dir_ / "c"), ".") << "not even the assets folder stays";
    // The staged link is neither followed nor removed by the failed save.
    EXPECT_TRUE(stdfs::is_symlink(staged / "clipboard.png"));
}

TEST_F(FirstSave, AnOversizedStagedImageOrNoFreeNameEndsTheSave) {
    const stdfs::path staged = staged_images_dir(dir_ / "session", 9) / "assets" / "clipboard.png";
    // A taken name forces the search for another one, which the first save below then cannot
    // finish.
    write_bytes_to(b / "assets" / "clipboard.png", "taken");
    std::string seen;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = only_window(app);
        stage_picture(w.active(), clipboard::RgbaImage{1, 1, {1, 2, 3, 4}});
        {
            // Ends with the braces, so the second save can find a free name and is left with the
            // size as its only obstacle.
            assets_detail::NameCounterStart exhausted(MAX_ASSET_NAME_COUNTER + 1);
            EXPECT_FALSE(save_tab(w, b / "doc.md", loop.now()));
        }
        // Grows the staged file after the paste, so the limit has to be checked during the save as
        // well.
        asset_testing::make_sized(staged, MAX_IMAGE_FILE_BYTES + 1);
        EXPECT_FALSE(save_tab(w, b / "doc.md", loop.now()));
        EXPECT_FALSE(w.active().path());
        EXPECT_TRUE(w.active().engine().is_dirty());
        loop.exit();
    };
    ASSERT_EQ(run({}), 0);
    const std::string target = (b / "doc.md").string();
    // One alert for each attempt, in their order, so each save failed for its own reason.
    EXPECT_EQ(alerts(), (std::vector<std::string>{
                            fmt::format("Could not save {}: No available image filename", target),
                            fmt::format("Could not save {}: Image exceeds the file size limit", target)}));
    // The listing is the same as before both attempts: the taken picture is still alone and no
    // document was written.
    EXPECT_EQ(find_below(b), ".\n./assets\n./assets/clipboard.png");
    EXPECT_EQ(stdfs::file_size(staged), MAX_IMAGE_FILE_BYTES + 1) << "the staged image stays";
}

TEST_F(FirstSave, AReadOnlyFolderLeavesNothingAndKeepsTheStagedImages) {
    stdfs::create_directories(dir_ / "ro");
    // The folder can be entered and listed, but nothing can be created in it.
    stdfs::permissions(dir_ / "ro", stdfs::perms(0555));
    // Root writes anywhere: the save runs as "nobody" in a child then.
    fs::ChildResult child = fs::run_in_child(
        [&](const std::function<void(std::string_view)>& report) {
            if (::geteuid() == 0) {
                // The staging folder is created below `dir_` by the child, so "nobody" must be
                // allowed to write there.
                stdfs::permissions(dir_, stdfs::perms(0777));
                // The group has to change first: once the user is no longer root, setgid would be
                // refused. Neither step can be taken back, which is why this happens in a child.
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    return 2;
            }
            report(first_save(dir_ / "ro" / "doc.md", clipboard::RgbaImage{1, 1, {9, 9, 9, 9}}));
            return 0;
        },
        120);
    // Checked before the text, so a child that could not give up root shows as a failed setup and
    // not as a wrong result.
    ASSERT_EQ(child.status, 0) << child.output;
    // The doubled braces are how fmt writes single ones. The link still names the staged picture,
    // which is still in its folder.
    EXPECT_EQ(child.output, fmt::format("refused; untitled; dirty; staged: .\n./assets\n./assets/clipboard.png; links: "
                                        "{{ \"assets/clipboard.png\" }}; alert: Could not save {}: Permission denied",
                                        (dir_ / "ro" / "doc.md").string()));
    EXPECT_EQ(find_below(dir_ / "ro"), ".");
}

TEST_F(FirstSave, AFullDiskLeavesNothingAndKeepsTheStagedImages) {
    // Mounting needs root, so without it the case is skipped and not failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root inside a mount namespace";
    const stdfs::path small = dir_ / "small";
    stdfs::create_directories(small);
    fs::ChildResult child = fs::run_in_child(
        [&](const std::function<void(std::string_view)>& report) {
            // The child gets its own view of the mounts, and making it private throughout keeps
            // the new disk from appearing outside. That has to come before the tmpfs is mounted.
            // The disk goes away with the child.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
                // Ends with status 0 and a fixed text, by which the parent tells a machine that
                // forbids this from a failed test.
                report("no mount namespace");
                return 0;
            }
            // A picture whose PNG is larger than the whole disk.
            clipboard::RgbaImage noise{700, 700, {}};
            // 700 × 700 pixels of 4 bytes are 1,960,000 bytes of noise, which PNG cannot shrink to
            // the disk's 1,048,576.
            const std::string bytes = random_bytes(700 * 700 * 4, 5);
            noise.pixels.assign(bytes.begin(), bytes.end());
            // The staging folder lies outside the small disk, so pasting succeeds and only the
            // copy beside the document runs out of space.
            report(first_save(small / "doc.md", noise));
            // Listed inside the child, because the parent does not see the mount and would find
            // only the empty folder beneath it.
            report("\n---\n" + find_below(small));
            return 0;
        },
        120);
    ASSERT_EQ(child.status, 0) << child.output;
    if (child.output == "no mount namespace")
        GTEST_SKIP() << "this machine allows no mount namespace";
    // The "." after the line of dashes is the listing of the small disk: the partial copy and its
    // assets folder have been removed.
    EXPECT_EQ(child.output, fmt::format("refused; untitled; dirty; staged: .\n./assets\n./assets/clipboard.png; links: "
                                        "{{ \"assets/clipboard.png\" }}; alert: Could not save {}: No space left on "
                                        "device\n---\n.",
                                        (small / "doc.md").string()));
}

}  // namespace
}  // namespace morv
