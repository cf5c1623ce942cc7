// The themes folder: one file read safely, loading by id, the listing, the
// focus-time change check and showing the folder, on real files.
#include "app/custom_themes/theme_folder.hpp"

#include "app/custom_themes/theme_template.hpp"
#include "app/preferences/preferences.hpp"
#include "app/preferences/testing/settings_files.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using fs::ScratchFolder;
using testing_support::EnvironmentScope;
using testing_support::TemporaryHome;

// Whole-error constants: the defaulted == of ThemeError compares the text and the kind together,
// so a test that uses them fails when either one changes.
const ThemeError NOT_REGULAR{"Theme is not a regular file", ThemeErrorKind::NotFound};
const ThemeError TOO_LARGE{"Theme exceeds 64 KiB", ThemeErrorKind::InvalidData};

// The name goes between the quotes unescaped, so a quote or backslash in it would change the TOML.
// The result is 21 bytes plus the name: "One" and "Two" both give 24 bytes, "Three!" gives 27. The
// change tests rely on that equality and that difference.
std::string theme_text(std::string_view name) { return fmt::format("schema = 1\nname = \"{}\"\n", name); }

// A theme text of exactly `size` bytes: a name line padded with a comment.
std::string sized_theme(std::size_t size) {
    // The fixed part is 27 bytes: 26 of theme text and the "#".
    std::string text = theme_text("Sized") + "#";
    // Leaves one byte for the final newline: for 65536 it appends 65536 - 27 - 1 = 65508 letters.
    // `size` must be at least 28, because the subtraction is unsigned and would wrap for anything
    // smaller.
    text.append(size - text.size() - 1, 'x');
    return text + "\n";
}

// Flattens a result to one string that a child process can write out for the parent to compare. An
// unexpected success becomes "(loaded)" and shows up as a mismatch in the output.
std::string error_of(const ThemeResult<LoadedTheme>& r) { return r ? "(loaded)" : r.error().text; }

// Reads the time of the entry itself, since lstat does not follow a link.
__int128 mtime_ns(const stdfs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    // The cast comes before the multiplication so that the product is computed in 128 bits;
    // seconds times 10^9 leaves the 64-bit range for times some 292 years away from 1970.
    return static_cast<__int128>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Sets the access and modification times alike. ASSERT_EQ returns only from this helper: a failure
// marks the test as failed, but the caller carries on.
void set_mtime(const stdfs::path& p, std::int64_t sec, long nsec) {
    timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Each environment object lives in its own block, so it is destroyed before the next one sets up
// HOME differently. An empty HOME must count the same as an unset one.
TEST(ThemeFolderDir, BesideThePreferencesWithoutHomeNone) {
    {
        TemporaryHome home;
        EXPECT_EQ(themes_dir(), home.support_folder() / "themes");
        EXPECT_EQ(themes_dir()->parent_path(), preferences_path()->parent_path());
    }
    {
        EnvironmentScope no_home("HOME", std::nullopt);
        EXPECT_EQ(themes_dir(), std::nullopt);
    }
    {
        EnvironmentScope empty_home("HOME", "");
        EXPECT_EQ(themes_dir(), std::nullopt);
    }
}

// Covers both sides of the limit: 65536 bytes load, 65537 do not. Each size goes through
// read_theme_file with a size given by the test, and through load_theme, which takes no size from
// its caller.
TEST(ThemeFolderRead, SizesAtAndPastTheCap) {
    ScratchFolder dir;
    fs::write_bytes(dir / "at.toml", sized_theme(65536));
    fs::write_bytes(dir / "past.toml", sized_theme(65537));
    auto at = read_theme_file(dir / "at.toml", "at", 65536);
    ASSERT_TRUE(at) << at.error().text;
    EXPECT_EQ(at->theme.name, "Sized");
    EXPECT_EQ(at->stamp->size, 65536u);
    EXPECT_EQ(load_theme(dir.path(), "at")->stamp->size, 65536u);
    EXPECT_EQ(read_theme_file(dir / "past.toml", "past", 65537).error(), TOO_LARGE);
    EXPECT_EQ(load_theme(dir.path(), "past").error(), TOO_LARGE);
    // The size found on the open file counts, whatever the caller saw.
    EXPECT_EQ(read_theme_file(dir / "past.toml", "past", 10).error(), TOO_LARGE);
    // A claimed size past the cap fails before anything is opened.
    EXPECT_EQ(read_theme_file(dir / "missing.toml", "missing", 65537).error(), TOO_LARGE);
}

TEST(ThemeFolderRead, StampOfTheOpenedFile) {
    ScratchFolder dir;
    fs::write_bytes(dir / "s.toml", theme_text("Stamped"));
    set_mtime(dir / "s.toml", 1700000000, 123456789);
    // The claimed size 0 is wrong on purpose, as the file has 28 bytes. A claim that is too small
    // does no harm, and the stamp must hold the size found on the opened file.
    auto r = read_theme_file(dir / "s.toml", "s", 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, "s");
    EXPECT_EQ(r->path, dir / "s.toml");
    ASSERT_TRUE(r->stamp && r->stamp->modified);
    EXPECT_TRUE(*r->stamp->modified == static_cast<__int128>(1700000000) * 1'000'000'000 + 123456789);
    EXPECT_EQ(r->stamp->size, theme_text("Stamped").size());
    // Before 1970 too.
    set_mtime(dir / "s.toml", -5, 1);
    // The nanoseconds count forward from the second even when the seconds are negative: -5 s and 1
    // ns is -4,999,999,999 ns, not -5,000,000,001.
    EXPECT_TRUE(*read_theme_file(dir / "s.toml", "s", 0)->stamp->modified == -5 * 1'000'000'000LL + 1);
}

TEST(ThemeFolderRead, EntriesThatAreNoRegularFile) {
    ScratchFolder dir;
    fs::write_bytes(dir / "real.toml", theme_text("Real"));
    stdfs::create_symlink(dir / "real.toml", dir / "link.toml");
    stdfs::create_symlink("real.toml", dir / "relative.toml");
    // A link to nothing must give the same error as the other links. "No such file or directory"
    // here would mean that the link had been followed.
    stdfs::create_symlink(dir / "none", dir / "dangling.toml");
    stdfs::create_directory(dir / "folder.toml");
    for (const char* id : {"link", "relative", "dangling", "folder"}) {
        EXPECT_EQ(load_theme(dir.path(), id).error(), NOT_REGULAR) << id;
        // Also past the check, as if the entry were swapped in after it.
        EXPECT_EQ(read_theme_file(dir / (std::string(id) + ".toml"), id, 10).error(), NOT_REGULAR) << id;
    }
    // The target of the links loads under its own name, so the refusals above come from the kind
    // of entry and not from the contents.
    EXPECT_TRUE(load_theme(dir.path(), "real"));
    auto missing = load_theme(dir.path(), "missing");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(missing.error(), (ThemeError{"No such file or directory", ThemeErrorKind::NotFound}));
    EXPECT_EQ(read_theme_file(dir / "missing.toml", "missing", 0).error().kind, ThemeErrorKind::NotFound);
    // A themes folder that does not exist: not found as well.
    EXPECT_EQ(load_theme(dir / "nowhere", "real").error().kind, ThemeErrorKind::NotFound);
    EXPECT_EQ(read_theme_file(dir / "nowhere" / "real.toml", "real", 0).error().kind, ThemeErrorKind::NotFound);
}

// Opening a FIFO for reading normally waits until some process opens it for writing, and here none
// ever does. Single load, direct read and listing must each get past it.
TEST(ThemeFolderRead, FifoIsRefusedWithoutBlocking) {
    ScratchFolder dir;
    ASSERT_EQ(::mkfifo((dir / "x.toml").c_str(), 0644), 0);
    // In a child with an alarm, so that a blocking open shows as a signal instead of a hang.
    auto child = fs::run_in_child([&](const std::function<void(std::string_view)>& report) {
        report(error_of(load_theme(dir.path(), "x")) + "\n");
        // The claimed 10 bytes are under the cap, so the size check lets the call through and the
        // refusal has to come from handling the entry itself.
        report(error_of(read_theme_file(dir / "x.toml", "x", 10)) + "\n");  // after a listing saw a file
        std::vector<LoadedTheme> listed = list_custom_themes(dir.path());
        report(fmt::format("{}\n", listed.size()));
        return 0;
    }, 5);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "Theme is not a regular file\nTheme is not a regular file\n0\n");
}

// The listing saw a regular file, so its path and stamp are out of date once the FIFO takes the
// name. The three calls in the child start from different knowledge: the recorded stamp, the
// recorded path and size, and the id alone.
TEST(ThemeFolderRead, FifoSwappedInAfterTheListing) {
    ScratchFolder dir;
    fs::write_bytes(dir / "x.toml", theme_text("X"));
    std::vector<LoadedTheme> listed = list_custom_themes(dir.path());
    ASSERT_EQ(listed.size(), 1u);
    stdfs::remove(dir / "x.toml");
    ASSERT_EQ(::mkfifo((dir / "x.toml").c_str(), 0644), 0);
    auto child = fs::run_in_child([&](const std::function<void(std::string_view)>& report) {
        LoadedTheme active = listed[0];
        auto changed = theme_file_changed(active);
        report(changed ? "(unchanged or reloaded)\n" : changed.error().text + "\n");
        // Uses the path and stamp after the failed check, so theme_file_changed must leave both
        // filled in when it returns an error.
        report(error_of(read_theme_file(*active.path, active.id, active.stamp->size)) + "\n");
        report(error_of(load_theme(dir.path(), "x")) + "\n");
        return 0;
    }, 5);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "Theme is not a regular file\nTheme is not a regular file\nTheme is not a regular file\n");
}

TEST(ThemeFolderRead, BytesThatAreNotUtf8) {
    ScratchFolder dir;
    fs::write_bytes(dir / "bad.toml", "schema = 1\nname = \"caf\xE9\"\n");
    auto r = load_theme(dir.path(), "bad");
    ASSERT_FALSE(r);
    // The place counts from zero: "schema = 1" with its newline takes bytes 0 to 10, `name = "`
    // bytes 11 to 18, "caf" bytes 19 to 21, so the bad byte is 22.
    EXPECT_EQ(r.error(), (ThemeError{"invalid UTF-8 at byte 22", ThemeErrorKind::InvalidData}));
    // A leading byte order mark must not disturb parsing, and a U+FFFD that really stands in the
    // file is valid text, not a sign of failed decoding. A hex escape swallows all hex digits
    // after it; the "s" of "schema" ends this one, but a word starting with a to f would not.
    fs::write_bytes(dir / "bom.toml", "\xEF\xBB\xBFschema = 1\nname = \"\xEF\xBF\xBD ok\"\n");  // U+FEFF, U+FFFD
    ASSERT_TRUE(load_theme(dir.path(), "bom"));
    EXPECT_EQ(load_theme(dir.path(), "bom")->theme.name, "\xEF\xBF\xBD ok");
    // These three bytes follow the pattern of a three-byte sequence but encode the surrogate
    // U+D800, which UTF-8 does not allow.
    fs::write_bytes(dir / "surrogate.toml", "name = \"\xED\xA0\x80\"\n");
    EXPECT_EQ(load_theme(dir.path(), "surrogate").error().kind, ThemeErrorKind::InvalidData);
}

// "x.toml" has no parent part, "" has neither part and "/" has no file name. The last two do have
// a file name in std::filesystem terms, ".." and ".", but those name folders and are refused as
// well.
TEST(ThemeFolderRead, PathsWithoutFolderOrName) {
    for (const char* p : {"x.toml", "", "/", "dir/..", "dir/."}) {
        auto r = read_theme_file(p, "x", 0);
        ASSERT_FALSE(r) << p;
        EXPECT_EQ(r.error().kind, ThemeErrorKind::InvalidInput) << p;
    }
}

// "a/../a" would shorten to the existing theme "a" and is still refused, so ids are judged as
// written and not normalized. A colon makes an id invalid, except that the "starter:" prefix leads
// to the starters, where a miss is not-found. The match there is exact: a capital letter or a
// trailing space misses.
TEST(ThemeFolderLoad, Ids) {
    ScratchFolder dir;
    fs::write_bytes(dir / "a.toml", theme_text("A"));
    struct Case {
        const char* id;
        std::optional<ThemeErrorKind> error;  // none: loads
    } cases[] = {
        {"a", std::nullopt},
        {"a/../a", ThemeErrorKind::InvalidInput},
        {"../a", ThemeErrorKind::InvalidInput},
        {"sub/a", ThemeErrorKind::InvalidInput},
        {"a:b", ThemeErrorKind::InvalidInput},
        {"notes:a", ThemeErrorKind::InvalidInput},
        {"back\\slash", ThemeErrorKind::InvalidInput},
        {" a", ThemeErrorKind::InvalidInput},
        {"", ThemeErrorKind::InvalidInput},
        {".", ThemeErrorKind::InvalidInput},
        {"..", ThemeErrorKind::InvalidInput},
        {"tab\t", ThemeErrorKind::InvalidInput},
        {"starter:", ThemeErrorKind::NotFound},
        {"starter:nope", ThemeErrorKind::NotFound},
        {"starter:Matrix", ThemeErrorKind::NotFound},
        {"starter:matrix ", ThemeErrorKind::NotFound},
        {"starter:matrix", std::nullopt},
        {"starter:novelist", std::nullopt},
        {"b", ThemeErrorKind::NotFound},
    };
    for (const Case& c : cases) {
        auto r = load_theme(dir.path(), c.id);
        if (!c.error) {
            // The streamed r.error() is evaluated only when the expectation fails. That matters
            // because error() may not be called on a result that holds a value.
            EXPECT_TRUE(r) << c.id << ": " << r.error().text;
            continue;
        }
        ASSERT_FALSE(r) << c.id;
        EXPECT_EQ(r.error().kind, *c.error) << c.id << ": " << r.error().text;
        // Invalid ids never reach the disk: not even a missing folder is noticed.
        if (*c.error == ThemeErrorKind::InvalidInput) {
            EXPECT_EQ(load_theme(stdfs::path("/nonexistent/folder"), c.id).error().kind, ThemeErrorKind::InvalidInput);
        }
    }
    // "starter:" alone is neither a theme name nor a starter id.
    EXPECT_FALSE(is_valid_theme_name("starter:"));
    EXPECT_FALSE(is_valid_theme_id("starter:"));
    // A starter is a copy of the shared one, with no path and no stamp.
    auto matrix = load_theme(std::nullopt, "starter:matrix");
    ASSERT_TRUE(matrix);
    EXPECT_EQ(matrix->id, "starter:matrix");
    // Ties the test to the order of the starters: matrix has to stay the first entry of
    // starter_themes().
    EXPECT_EQ(matrix->theme, starter_themes()[0]);
    EXPECT_FALSE(matrix->path);
    EXPECT_FALSE(matrix->stamp);
}

// The same file "mine" loads first and is not-found once HOME is gone, although it is still on
// disk. Only the missing folder makes the difference, and the starters do not need one.
TEST(ThemeFolderLoad, WithoutHomeOnlyStartersLoad) {
    TemporaryHome home;
    stdfs::create_directories(home.support_folder() / "themes");
    fs::write_bytes(home.support_folder() / "themes" / "mine.toml", theme_text("Mine"));
    EXPECT_EQ(load_theme(themes_dir(), "mine")->theme.name, "Mine");
    EnvironmentScope no_home("HOME", std::nullopt);
    auto file = load_theme(themes_dir(), "mine");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind, ThemeErrorKind::NotFound);
    for (const StarterText& s : starter_theme_texts())
        EXPECT_TRUE(load_theme(themes_dir(), s.id)) << s.id;
}

// The names run against the ids to show that the cut comes before the sort. Cutting by id keeps
// t00 to t63, which are Theme 69 down to Theme 06; sorting by name first would have kept Theme 00
// to Theme 63.
TEST(ThemeFolderList, SeventyFilesListSixtyFourSortedByName) {
    ScratchFolder dir;
    // t00 ... t69 in path order; their display names run the other way.
    for (int i = 0; i < 70; ++i)
        fs::write_bytes(dir / fmt::format("t{:02}.toml", i), theme_text(fmt::format("Theme {:02}", 69 - i)));
    const std::vector<LoadedTheme> listed = list_custom_themes(dir.path());
    ASSERT_EQ(listed.size(), MAX_LISTED_THEMES);
    for (std::size_t k = 0; k < listed.size(); ++k) {
        // The first 64 in path order are t00 ... t63, named Theme 69 ... Theme 06: sorted by name.
        EXPECT_EQ(listed[k].theme.name, fmt::format("Theme {:02}", k + 6));
        // At k = 0 this is t63, named Theme 06; at k = 63 it is t00, named Theme 69.
        EXPECT_EQ(listed[k].id, fmt::format("t{:02}", 63 - k));
        EXPECT_EQ(listed[k].path, dir / fmt::format("t{:02}.toml", 63 - k));
        EXPECT_TRUE(listed[k].stamp);
    }
}

TEST(ThemeFolderList, SkipsWhatDoesNotLoad) {
    ScratchFolder dir;
    fs::write_bytes(dir / "notes.toml", theme_text("Notes"));
    fs::write_bytes(dir / "notes.txt", "not a theme");  // lists notes once, not twice
    fs::write_bytes(dir / "zeta.toml", theme_text("Alpha"));
    fs::write_bytes(dir / "alpha.toml", theme_text("Alpha"));  // a tie: by id
    fs::write_bytes(dir / "readme.md", "x");
    // The suffix is compared with its case, so ".TOML" does not count.
    fs::write_bytes(dir / "upper.TOML", theme_text("Upper"));
    // Without the suffix the name is empty, which is not a valid theme name.
    fs::write_bytes(dir / ".toml", theme_text("Hidden"));
    fs::write_bytes(dir / " space.toml", theme_text("Space"));
    fs::write_bytes(dir / "a:b.toml", theme_text("Colon"));
    fs::write_bytes(dir / "bad\xFF.toml", theme_text("Bad name"));
    fs::write_bytes(dir / "latin1.toml", "name = \"caf\xE9\"\n");
    fs::write_bytes(dir / "big.toml", sized_theme(65537));
    // Only the last ".toml" is taken off, which leaves the id "x.y"; a dot inside a name is
    // allowed.
    fs::write_bytes(dir / "x.y.toml", theme_text("Dotted"));
    stdfs::create_symlink(dir / "notes.toml", dir / "link.toml");
    stdfs::create_directory(dir / "folder.toml");
    ASSERT_EQ(::mkfifo((dir / "fifo.toml").c_str(), 0644), 0);
    fs::write_bytes(dir / "warns.toml", "name = \"Warns\"\n[palette]\nink = \"#fff\"\n");  // warnings still list
    std::vector<std::string> got;
    for (const LoadedTheme& t : list_custom_themes(dir.path()))
        got.push_back(t.id + "=" + t.theme.name);
    // The order is by display name, not by id: "x.y" comes before "notes" because Dotted sorts
    // before Notes. The two named Alpha fall back to their ids.
    EXPECT_EQ(got, (std::vector<std::string>{"alpha=Alpha", "zeta=Alpha", "x.y=Dotted", "notes=Notes", "warns=Warns"}));
    // A missing folder or a file lists nothing.
    EXPECT_TRUE(list_custom_themes(dir / "missing").empty());
    EXPECT_TRUE(list_custom_themes(dir / "notes.toml").empty());
}

TEST(ThemeFolderList, UnreadableFolderListsNothing) {
    ScratchFolder dir;
    const stdfs::path folder = dir / "themes";
    stdfs::create_directory(folder);
    fs::write_bytes(folder / "a.toml", theme_text("A"));
    // Shows that the folder lists its theme while it is readable, so the 0 from the child can only
    // come from the permissions.
    ASSERT_EQ(list_custom_themes(folder).size(), 1u);
    auto child = fs::run_in_child([&](const std::function<void(std::string_view)>& report) {
        // Root ignores permission bits, so the child gives up root before the folder is closed. It
        // is a separate process so that the test process keeps its own rights. If the preparation
        // fails, 90 makes the status check below fail instead of letting the test pass for
        // nothing.
        if (!testing_support::give_up_root(dir.path()) || ::chmod(folder.c_str(), 0) != 0)
            return 90;
        report(fmt::format("{}", list_custom_themes(folder).size()));
        return 0;
    });
    ::chmod(folder.c_str(), 0755);
    // The child changed the real folder on disk, which is why the parent restored its mode before
    // any check.
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "0");
}

TEST(ThemeFolderChange, ModificationTimeAndSizeRule) {
    ScratchFolder dir;
    const stdfs::path file = dir / "c.toml";
    fs::write_bytes(file, theme_text("One"));
    set_mtime(file, 1700000000, 500);
    auto loaded = load_theme(dir.path(), "c");
    ASSERT_TRUE(loaded);
    LoadedTheme active = *loaded;

    // Unchanged: nothing read.
    EXPECT_EQ(theme_file_changed(active), (ThemeResult<std::optional<ThemeFile>>(std::nullopt)));
    // Other bytes of the same size under the same time are not noticed.
    fs::write_bytes(file, theme_text("Two"));
    // Has to follow the write, because writing sets a new modification time. With the old time
    // back and 24 bytes as before, the stamp matches and the new text goes unseen.
    set_mtime(file, 1700000000, 500);
    EXPECT_EQ(theme_file_changed(active), (ThemeResult<std::optional<ThemeFile>>(std::nullopt)));
    EXPECT_EQ(active.theme.name, "One");
    // A nanosecond later: re-read.
    set_mtime(file, 1700000000, 501);
    auto changed = theme_file_changed(active);
    // Two layers to check: the outer result says that no error occurred, the inner optional that
    // the theme was read again.
    ASSERT_TRUE(changed && *changed);
    EXPECT_EQ((*changed)->name, "Two");
    EXPECT_EQ(active.theme.name, "Two");
    EXPECT_TRUE(*active.stamp->modified == mtime_ns(file));
    // A second check straight after the reload finds nothing, which proves that the stamp was
    // replaced along with the theme. With the old stamp, each check would read the file again.
    EXPECT_EQ(theme_file_changed(active), (ThemeResult<std::optional<ThemeFile>>(std::nullopt)));
    // Another size under the same time: re-read.
    fs::write_bytes(file, theme_text("Three!"));
    set_mtime(file, 1700000000, 501);
    changed = theme_file_changed(active);
    ASSERT_TRUE(changed && *changed);
    EXPECT_EQ((*changed)->name, "Three!");
    EXPECT_EQ(active.stamp->size, theme_text("Three!").size());
    // A stamp without a time is always re-read.
    active.stamp->modified.reset();
    changed = theme_file_changed(active);
    ASSERT_TRUE(changed && *changed);
    // The reload fills in the time again, so later checks can compare stamps as usual.
    EXPECT_TRUE(active.stamp->modified);
    // Too large now: the error, and the theme stays.
    fs::write_bytes(file, sized_theme(70000));
    EXPECT_EQ(theme_file_changed(active).error(), TOO_LARGE);
    // A failed reload must not touch the theme in use; the caller gets the error and can keep
    // showing the last good one.
    EXPECT_EQ(active.theme.name, "Three!");
}

// One loaded theme is checked while its file is removed, then replaced by a link, then by a
// folder. The link leads to a valid theme, so only the kind of entry can cause the refusal. Each
// replacement needs the name to be free first, and removing the link leaves other.toml alone.
TEST(ThemeFolderChange, RemovedOrReplacedFiles) {
    ScratchFolder dir;
    fs::write_bytes(dir / "c.toml", theme_text("One"));
    fs::write_bytes(dir / "other.toml", theme_text("Other"));
    LoadedTheme active = *load_theme(dir.path(), "c");
    stdfs::remove(dir / "c.toml");
    EXPECT_EQ(theme_file_changed(active).error(), (ThemeError{"No such file or directory", ThemeErrorKind::NotFound}));
    stdfs::create_symlink(dir / "other.toml", dir / "c.toml");
    EXPECT_EQ(theme_file_changed(active).error(), NOT_REGULAR);
    stdfs::remove(dir / "c.toml");
    stdfs::create_directory(dir / "c.toml");
    EXPECT_EQ(theme_file_changed(active).error(), NOT_REGULAR);
    // A starter never changes.
    LoadedTheme starter = *load_theme(std::nullopt, "starter:neon-tide");
    // A starter carries no path and no stamp, so there is no file to compare and the answer is a
    // success with an empty optional.
    EXPECT_EQ(theme_file_changed(starter), (ThemeResult<std::optional<ThemeFile>>(std::nullopt)));
}

TEST(ThemeFolderOpen, CreatesTheFolderBeforeTheLauncher) {
    ScratchFolder dir;
    // A stand-in xdg-open that notes whether its one argument is a folder at the moment it runs.
    const stdfs::path bin = dir / "bin";
    stdfs::create_directory(bin);
    const stdfs::path note = dir / "note";
    // The script writes to a temporary name and then renames it, so the note appears complete or
    // not at all; the wait below looks only for its existence. It records the kind of entry, the
    // number of arguments and the first argument.
    fs::write_bytes(bin / "xdg-open", fmt::format("#!/bin/sh\nif [ -d \"$1\" ]; then r=folder; else r=missing; fi\n"
                                                  "printf '%s %s %s' \"$r\" \"$#\" \"$1\" > '{0}.tmp' && mv '{0}.tmp' '{0}'\n",
                                                  note.native()));
    stdfs::permissions(bin / "xdg-open", stdfs::perms::owner_all);
    EnvironmentScope path("PATH", bin.native() + ":/usr/bin:/bin");
    // The parent "support" does not exist either, so the call has to create both levels.
    const stdfs::path folder = dir / "support" / "themes";
    ASSERT_FALSE(stdfs::exists(folder));
    ASSERT_TRUE(open_themes_folder(folder));
    EXPECT_TRUE(stdfs::is_directory(folder));
    // The launcher runs on its own; wait for its note.
    for (int i = 0; i < 500 && !stdfs::exists(note); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait ends after at most 500 times 10 ms, about 5 seconds. "folder 1" means that the
    // folder already existed when the launcher ran and that it got exactly one argument.
    EXPECT_EQ(fs::read_bytes(note), "folder 1 " + folder.native());
    // Without the launcher: the folder is still made, and the error says why.
    EnvironmentScope no_launcher("PATH", (dir / "empty").native());
    // PATH now names only a folder that was never created, so the search for the launcher finds
    // nothing.
    auto failed = open_themes_folder(dir / "second");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "xdg-open is not installed");
    EXPECT_TRUE(stdfs::is_directory(dir / "second"));
    // A file where the folder should be.
    fs::write_bytes(dir / "file", "x");
    // PATH still has no launcher here, yet the error is about the folder: a failure to create it
    // is reported before the launcher matters.
    EXPECT_EQ(open_themes_folder(dir / "file").error().text, "File exists");
}

}  // namespace
}  // namespace morv
