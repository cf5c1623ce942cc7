// preferences.conf on disk: where it lives, loading and saving, and what a bad file, a failed
// save or a crash mid-save leaves the user with.
#include "app/preferences/preferences.hpp"
#include "app/preferences/testing/settings_files.hpp"

#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>

#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using testing_support::ChildOutcome;
using testing_support::EnvironmentScope;
using testing_support::lines_of;
using testing_support::run_capturing_stderr;
using testing_support::SaveFailure;
using testing_support::TemporaryHome;

// Saves and loads preferences.conf under a temporary HOME and checks the record as well as the
// bytes left on disk. The sample value built here differs from the defaults in two fields, so a
// load that fell back to the defaults cannot pass for a successful one. Cases that look at
// standard error, or that could block, run in a child and hand back their verdict as its status.
// The last test kills saving children at random moments and reads what they leave.
Preferences dark() {
    Preferences p;
    p.theme = ThemeChoice::QuietDark;
    p.font_scale = 120;
    return p;
}

TEST(PrefsFolder, FollowsHomeAndXdgDataHome) {
    TemporaryHome home;
    EXPECT_EQ(preferences_path(), home / "preferences.conf");
    {
        EnvironmentScope xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(preferences_path(), stdfs::path("/srv/data/morv/preferences.conf"));
    }
    {
        EnvironmentScope relative("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(preferences_path(), home / "preferences.conf");
    }
    for (std::optional<std::string> no_home : {std::optional<std::string>(), std::optional<std::string>("")}) {
        EnvironmentScope unset("HOME", no_home);
        // XDG_DATA_HOME alone could name a folder here, yet the path must be absent: HOME is
        // required even when it would not be part of the path.
        EnvironmentScope xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(preferences_path(), std::nullopt);
    }
}

// Without HOME nothing is read or written and the defaults hold.
TEST(PrefsFolder, NoHomeReadsAndWritesNothing) {
    TemporaryHome home;
    testing_support::ChildOutcome child = run_capturing_stderr([&] {
        EnvironmentScope unset("HOME", std::nullopt);
        // Saving comes first, so a file written by mistake would make the load return dark()
        // instead of the defaults.
        save_preferences(dark());
        return load_preferences() == Preferences{} ? 0 : 1;
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.error_text, "");
    EXPECT_TRUE(stdfs::is_empty(home.home()));
}

TEST(PrefsFile, SaveCreatesTheFolderAndLoadReadsItBack) {
    TemporaryHome home;
    ChildOutcome child = run_capturing_stderr([&] {
        if (load_preferences() != Preferences{})  // missing: silent defaults
            return 1;
        save_preferences(dark());
        // Status 1 means that the load before the save was not the defaults, 2 that the saved
        // value did not come back.
        return load_preferences() == dark() ? 0 : 2;
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.error_text, "");
    EXPECT_EQ(fs::read_bytes(home / "preferences.conf"), serialize_preferences(dark()));
    EXPECT_TRUE(testing_support::temporaries_in(home.support_folder()).empty());
}

TEST(PrefsFile, HandEditedFileIsReadForgivinglyAndInvalidUtf8CostsOnlyItsLine) {
    TemporaryHome home;
    stdfs::create_directories(home.support_folder());
    // Theme and scale take effect despite the byte-order mark and the CR LF line ends, while the
    // stray byte spoils the key on the font line, so the font stays at its default and the result
    // equals dark().
    fs::write_bytes(home / "preferences.conf",
                    "\xEF\xBB\xBF# mine\r\ntheme = Quiet Dark\r\nfont\xFF = georgia\r\nfont_scale = 120%\r\n");
    EXPECT_EQ(load_preferences(), dark());
}

// An unreadable, huge or non-regular file gives the defaults and one line; a FIFO must not
// block the loader.
TEST(PrefsFile, BadFilesGiveTheDefaultsWithOneLine) {
    TemporaryHome home;
    stdfs::path file = home / "preferences.conf";
    stdfs::create_directories(home.support_folder());
    // The huge file opens with a valid theme line, so reading only its first part would give
    // quiet_dark and fail; those 19 bytes plus 1 MiB of `#` put it just over the limit. The link
    // points to itself, so it cannot be resolved.
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"folder", [&] { stdfs::create_directory(file); }, "not a regular file"},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, "not a regular file"},
        {"huge", [&] { fs::write_bytes(file, "theme = quiet_dark\n" + std::string(1024 * 1024, '#')); },
         "file is too large"},
        {"link loop", [&] { stdfs::create_symlink(file, file); }, "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        c.make();
        // Opening a FIFO for reading normally waits for a writer, and there is none here, so the
        // load runs in a child rather than in the test itself.
        ChildOutcome child = run_capturing_stderr([&] { return load_preferences() == Preferences{} ? 0 : 1; }, 5);
        EXPECT_EQ(child.status, 0) << c.name << " (blocked or not the defaults)";
        EXPECT_EQ(child.error_text, "morv: preferences: " + file.string() + ": " + c.reason + "\n") << c.name;
        // Frees the path, since the next case creates its own kind of object there.
        stdfs::remove(file);
    }
    // At the limit the file is read.
    std::string text = serialize_preferences(dark());
    // Pads with blank lines, which carry no values, to exactly 1048576 bytes.
    fs::write_bytes(file, text + std::string(1024 * 1024 - text.size(), '\n'));
    EXPECT_EQ(load_preferences(), dark());
}

TEST(PrefsFile, FailedSaveKeepsThePreviousFile) {
    TemporaryHome home;
    stdfs::create_directories(home.support_folder());
    fs::write_bytes(home / "preferences.conf", serialize_preferences(dark()));
    Preferences next = dark();
    next.theme = ThemeChoice::WarmSepia;
    for (SaveFailure failure : {SaveFailure::FileSizeLimit, SaveFailure::ReadOnlyFolder, SaveFailure::PlantedLink})
        testing_support::expect_failed_save_keeps_file(
            failure, home, home / "preferences.conf", [&] { save_preferences(next); },
            "morv: preferences: could not save " + (home / "preferences.conf").string() + ": ");
}

TEST(PrefsFile, FolderThatCannotBeCreatedIsReported) {
    TemporaryHome home;
    stdfs::create_directories(home.home() / ".local");
    // A regular file named `share` prevents the creation of `share/morv` below it.
    fs::write_bytes(home.home() / ".local" / "share", "a file where the folder should be");
    ChildOutcome child = run_capturing_stderr([&] {
        save_preferences(dark());
        return 0;
    });
    std::vector<std::string> lines = lines_of(child.error_text);
    ASSERT_EQ(lines.size(), 1u) << child.error_text;
    EXPECT_TRUE(lines[0].starts_with("morv: preferences: could not save " + (home / "preferences.conf").string() + ": "))
        << lines[0];
}

// A child saves two values in turn for ever and is killed at a random moment, 200 times; the
// file always reads as one of the two, whole, never as a part or as the defaults.
TEST(PrefsFile, KilledSavesLeaveOneWholeValue) {
    TemporaryHome home;
    Preferences a = dark();
    Preferences b = dark();
    b.theme = ThemeChoice::PaperLight;
    b.custom_asset_folder = "/media/" + std::string(3000, 'x');  // long enough to be written in parts
    const std::string text_a = serialize_preferences(a);
    const std::string text_b = serialize_preferences(b);
    // A whole file must exist before the first kill, which may come before the child has finished
    // a save.
    save_preferences(a);
    std::uint32_t seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::printf("seed %u\n", seed);
    int saw_a = 0, saw_b = 0;
    for (int kill = 0; kill < 200; ++kill) {
        pid_t pid = ::fork();
        if (pid == 0) {
            for (;;) {
                save_preferences(b);
                save_preferences(a);
            }
        }
        // Up to 10000 microseconds, turned into nanoseconds: a draw of 2500 waits 2500000 ns, or
        // 2.5 ms.
        timespec pause{0, static_cast<long>(std::uniform_int_distribution<int>(0, 10000)(rng)) * 1000};
        ::nanosleep(&pause, nullptr);
        ::kill(pid, SIGKILL);
        // Waiting for the child's end makes sure that it no longer writes when the file is read.
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::string bytes = fs::read_bytes(home / "preferences.conf");
        ASSERT_TRUE(bytes == text_a || bytes == text_b) << "seed " << seed << " kill " << kill << ": " << bytes.size()
                                                        << " bytes";
        Preferences read = parse_preferences(bytes);
        ASSERT_TRUE(read == a || read == b) << "seed " << seed;
        (bytes == text_a ? saw_a : saw_b)++;
        // A killed save may leave its temporary file behind; clearing these after each kill keeps
        // them from piling up over the 200 rounds.
        for (const std::string& name : testing_support::temporaries_in(home.support_folder()))
            stdfs::remove(home / name);
    }
    std::printf("old value %d, new value %d\n", saw_a, saw_b);
}

}  // namespace
}  // namespace morv
