// The shell's native dialogs over the scripted back end: the exact texts and buttons, the
// answer for each button, the Save As extension rules, the question before an added extension
// replaces a file, cancelled panels, a window closed while its dialog is open, and errors on
// standard error before their alert.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "app/shell/native_dialogs.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using dialogs::ScriptedAnswer;

// Drives NativeDialogs without a desktop: a test queues answers on a shared Script, calls
// dialogs_, then checks both the returned choice or path and the record in shown(). Answers are
// used up in the order they were pushed, one per dialog, and a dialog that finds the queue empty
// counts as dismissed. An answer may carry a callback that runs while its dialog is open, which is
// how tests close the window or read the error log at that moment. The plain tests call the label
// and extension functions directly and need neither loop nor window.
window::EventLoop open_loop() {
    auto loop = window::EventLoop::open_headless();
    if (!loop) {
        ADD_FAILURE() << loop.error().text;
        std::abort();
    }
    return std::move(*loop);
}

// Aborts on failure because it has to return a window and runs from a member initialiser, where a
// fatal gtest assertion, which returns void, cannot be used. The failure is recorded first so that
// the reason is printed.
window::Window open_window(window::EventLoop& loop) {
    auto window = loop.create_window({});
    if (!window) {
        ADD_FAILURE() << window.error().text;
        std::abort();
    }
    return *window;
}

// Reads the raw bytes, and gives an empty string for a file that cannot be opened, so a missing
// file shows up as a text mismatch.
std::string read_text(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A headless loop and window, the scripted dialogs with their script, a folder of the test's own
// and standard error captured in a file there.
class ShellDialogs : public ::testing::Test {
protected:
    // The random suffix keeps test processes that run side by side out of each other's folders.
    // dialogs_ is made last because it takes the loop, the script, the window and the open error
    // file.
    void SetUp() override {
        std::random_device random;
        dir_ = stdfs::temp_directory_path() / ("morv-dialogs-" + std::to_string(random()));
        stdfs::create_directories(dir_);
        err_ = std::fopen((dir_ / "err.txt").c_str(), "w");
        // A fatal failure here skips the test body but TearDown still runs, which is why that
        // checks err_ before closing it.
        ASSERT_NE(err_, nullptr);
        dialogs_ = make_native_dialogs(dialogs::Dialogs::open_scripted(loop_, script_), window_, err_);
    }

    void TearDown() override {
        // The dialogs were given err_, so they go before the file is closed.
        dialogs_.reset();
        if (err_)
            std::fclose(err_);
        // With an error code remove_all reports a failed removal without throwing out of the
        // teardown.
        std::error_code ec;
        stdfs::remove_all(dir_, ec);
    }

    // Reads the file through a second stream while err_ is still open, so it sees only what has
    // already been flushed.
    std::string err_text() { return read_text(dir_ / "err.txt"); }
    // std::get throws when dialog i is not an alert, so a dialog of the wrong kind fails the test.
    const dialogs::Alert& alert(std::size_t i) { return std::get<dialogs::Alert>(script_->shown().at(i).dialog); }

    // Declaration order matters: members are initialised from top to bottom and window_ is created
    // from loop_, and destruction in reverse order releases the window before its loop.
    window::EventLoop loop_ = open_loop();
    window::Window window_ = open_window(loop_);
    std::shared_ptr<dialogs::Script> script_ = std::make_shared<dialogs::Script>();
    stdfs::path dir_;
    std::FILE* err_ = nullptr;
    std::unique_ptr<NativeDialogs> dialogs_;
};

// The expected message breaks its literal before "caf" because a hex escape swallows every hex
// digit that follows, and c, a and f are all hex digits.
TEST_F(ShellDialogs, TheUnsavedChangesQuestionIsAWarningWithGnomesThreeButtonsSaveLast) {
    script_->push(ScriptedAnswer::button(2));
    dialogs_->ask_save_changes("caf\xC3\xA9.md");
    ASSERT_EQ(script_->shown().size(), 1u);
    const auto& a = alert(0);
    EXPECT_EQ(a.level, dialogs::AlertLevel::Warning);
    EXPECT_EQ(a.title, "Unsaved changes");
    // U+201C, U+201D and U+2019 spelled out as bytes.
    EXPECT_EQ(a.message,
              "Do you want to save the changes you made to \xE2\x80\x9C" "caf\xC3\xA9.md\xE2\x80\x9D?\n\n"
              "Your changes will be lost if you don\xE2\x80\x99t save them.");
    // The scripted answers name buttons by their position in this list, so changing its order
    // changes what 0, 1 and 2 mean throughout these tests.
    EXPECT_EQ(a.buttons, (std::vector<std::string>{"Close without Saving", "Cancel", "Save"}));
    EXPECT_EQ(a.default_button, 2u) << "Return saves";
    EXPECT_EQ(script_->shown()[0].parent, window_.id());
    EXPECT_EQ(script_->shown()[0].modal_depth, 1);
}

TEST_F(ShellDialogs, EachButtonGivesItsChoiceAndAnythingElseCancels) {
    struct Case {
        std::optional<std::size_t> button;
        UnsavedChoice choice;
    };
    const Case cases[] = {{0, UnsavedChoice::DontSave},
                          {1, UnsavedChoice::Cancel},
                          {2, UnsavedChoice::Save},
                          {std::nullopt, UnsavedChoice::Cancel},  // Escape, the window manager's close
                          {3, UnsavedChoice::Cancel}};            // no such button
    // One answer is pushed and used up per round, so no case leaves anything queued for the next.
    for (const auto& c : cases) {
        script_->push(ScriptedAnswer::button(c.button));
        EXPECT_EQ(dialogs_->ask_save_changes("a.md"), c.choice) << (c.button ? int(*c.button) : -1);
    }
    // No answer queued: dismissed.
    EXPECT_EQ(dialogs_->ask_save_changes("a.md"), UnsavedChoice::Cancel);
}

// The whole label must match, case included: "save" and "Save As" both cancel. An unrecognised
// label therefore neither saves nor discards the document.
TEST(UnsavedChoiceFor, ReadsTheLabelOfThePressedButton) {
    struct Case {
        std::optional<std::string_view> label;
        UnsavedChoice choice;
    };
    const Case cases[] = {
        {"Save", UnsavedChoice::Save},          {"Close without Saving", UnsavedChoice::DontSave},
        {"Don't Save", UnsavedChoice::Cancel},  {"Cancel", UnsavedChoice::Cancel},
        {"Close without saving", UnsavedChoice::Cancel},
        {"save", UnsavedChoice::Cancel},        {"Save As", UnsavedChoice::Cancel},
        {"", UnsavedChoice::Cancel},            {std::nullopt, UnsavedChoice::Cancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unsaved_choice_for(c.label), c.choice) << (c.label ? std::string(*c.label) : "(dismissed)");
}

TEST_F(ShellDialogs, TheOpenPanelHasItsFourFiltersAndNoFolder) {
    // Both answers are queued up front; the first call takes the path and the second the
    // cancellation.
    script_->push(ScriptedAnswer::path(stdfs::path("/docs/Read Me.MD")));
    script_->push(ScriptedAnswer::path(std::nullopt));
    EXPECT_EQ(dialogs_->pick_open_path(), stdfs::path("/docs/Read Me.MD"));
    EXPECT_EQ(dialogs_->pick_open_path(), std::nullopt);  // cancelled
    ASSERT_EQ(script_->shown().size(), 2u);
    const auto& panel = std::get<dialogs::OpenPanel>(script_->shown()[0].dialog);
    EXPECT_EQ(panel.title, "Open");
    EXPECT_EQ(panel.folder, std::nullopt);
    // The empty extension list of "All Files" stands for no restriction, and the order of the
    // filters is checked too.
    EXPECT_EQ(panel.filters, (std::vector<dialogs::FileFilter>{{"Markdown & Text", {"md", "markdown", "txt"}},
                                                                {"Markdown", {"md", "markdown"}},
                                                                {"Plain Text", {"txt"}},
                                                                {"All Files", {}}}));
}

// The extension comes from what follows the last "." of the default name: "archive.tar.gz" turns
// "notes" into "notes.gz". When the default offers nothing usable, "md" is added instead.
TEST(SaveExtension, IsAddedOnlyToANameWithoutOne) {
    struct Case {
        const char* chosen;
        const char* default_name;
        const char* result;
    };
    const Case cases[] = {
        {"/d/notes", "Untitled.md", "/d/notes.md"},         // untitled Markdown
        {"/d/notes", "Untitled.txt", "/d/notes.txt"},       // untitled plain
        {"/d/x.markdown", "Untitled.txt", "/d/x.markdown"}, // typed extension kept
        {"/d/x.MD", "Untitled.txt", "/d/x.MD"},
        {"/d/notes", "old.notes.txt", "/d/notes.txt"},      // the last "."
        {"/d/notes", "archive.tar.gz", "/d/notes.gz"},
        {"/d/notes", "README", "/d/notes.md"},              // the default has none
        {"/d/notes", ".profile", "/d/notes.md"},            // its only "." is its first character
        {"/d/notes", "Untitled.", "/d/notes.md"},           // nothing after the "."
        {"/d/notes", "bad.\xFF\xFE", "/d/notes.md"},        // not valid text
        {"/d/notes", "caf\xC3\xA9.r\xC3\xA9", "/d/notes.r\xC3\xA9"},
        {"/d/.hidden", "Untitled.md", "/d/.hidden.md"},     // a leading "." is no extension
        {"/d/..", "Untitled.txt", "/d/...txt"},             // ".." counts as having none
        {"/d/a.", "Untitled.md", "/d/a."},                  // a "." after the first character
        {"/d.d/notes", "Untitled.md", "/d.d/notes.md"},     // a "." in the folder does not count
    };
    // Compares the native strings, so the exact bytes count and not just path equality.
    for (const auto& c : cases)
        EXPECT_EQ(save_path_with_extension(c.chosen, c.default_name).native(), c.result)
            << c.chosen << " with " << c.default_name;
    // A "." after the first character makes an extension, even with nothing behind it. ".." is the
    // exception, since its second "." would otherwise qualify, while "..." does count.
    EXPECT_FALSE(file_name_has_extension(".."));
    EXPECT_FALSE(file_name_has_extension("."));
    EXPECT_FALSE(file_name_has_extension(""));
    EXPECT_TRUE(file_name_has_extension("..."));
}

TEST_F(ShellDialogs, TheSavePanelHasItsTitleFiltersNameAndFolderAndAddsTheExtension) {
    script_->push(ScriptedAnswer::path(dir_ / "notes"));
    // dir_ holds no notes.txt yet, so the extended path is free and the panel is the only dialog.
    EXPECT_EQ(dialogs_->pick_save_path("Untitled.txt", dir_), dir_ / "notes.txt");
    ASSERT_EQ(script_->shown().size(), 1u);  // nothing there: no question
    const auto& panel = std::get<dialogs::SavePanel>(script_->shown()[0].dialog);
    EXPECT_EQ(panel.title, "Save As");
    EXPECT_EQ(panel.default_name, "Untitled.txt");
    EXPECT_EQ(panel.folder, dir_);
    EXPECT_EQ(panel.filters,
              (std::vector<dialogs::FileFilter>{{"Markdown", {"md", "markdown"}}, {"Plain Text", {"txt"}}}));

    script_->push(ScriptedAnswer::path(std::nullopt));
    EXPECT_EQ(dialogs_->pick_save_path("Untitled.md", std::nullopt), std::nullopt);  // cancelled
    ASSERT_EQ(script_->shown().size(), 2u);
    EXPECT_EQ(std::get<dialogs::SavePanel>(script_->shown()[1].dialog).folder, std::nullopt);
}

// The panel confirmed "notes"; "notes.md" is another file, which would be replaced unasked.
TEST_F(ShellDialogs, AnExistingExtendedPathIsReplacedOnlyWhenTheUserSaysSo) {
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the panel opens.
    std::ofstream(dir_ / "notes.md") << "keep me\n";
    struct Case {
        std::optional<std::size_t> button;
        std::optional<stdfs::path> result;
    };
    // 0 is Replace and returns the extended path; 1 is Cancel, and a dismissed question counts the
    // same.
    const Case cases[] = {{0, dir_ / "notes.md"}, {1, std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        // The record keeps growing across the rounds, so positions are taken from its size at the
        // start: the panel is at before and the question at before + 1. In the second round that
        // is 2 and 3.
        std::size_t before = script_->shown().size();
        script_->push(ScriptedAnswer::path(dir_ / "notes"));
        script_->push(ScriptedAnswer::button(c.button));
        EXPECT_EQ(dialogs_->pick_save_path("Untitled.md", dir_), c.result);
        ASSERT_EQ(script_->shown().size(), before + 2);
        const auto& question = alert(before + 1);
        EXPECT_EQ(question.level, dialogs::AlertLevel::Warning);
        EXPECT_NE(question.title.find("\xE2\x80\x9Cnotes.md\xE2\x80\x9D"), std::string::npos) << question.title;
        EXPECT_NE(question.message.find("\xE2\x80\x9Cnotes.md\xE2\x80\x9D"), std::string::npos) << question.message;
        EXPECT_EQ(question.buttons, (std::vector<std::string>{"Replace", "Cancel"}));
        // Index 1 is Cancel, so the default button does not replace the file.
        EXPECT_EQ(question.default_button, 1u);
    }
    // Choosing a path writes nothing: even after the Replace round the old contents are intact.
    EXPECT_EQ(read_text(dir_ / "notes.md"), "keep me\n");
}

TEST_F(ShellDialogs, ADanglingLinkAtTheExtendedPathAlsoAsks) {
    // An existence check that follows links reports a dangling one as absent, so the link itself
    // has to be noticed. Without the question the call would return notes.md after one dialog.
    stdfs::create_symlink(dir_ / "nowhere", dir_ / "notes.md");
    script_->push(ScriptedAnswer::path(dir_ / "notes"));
    script_->push(ScriptedAnswer::button(1));
    EXPECT_EQ(dialogs_->pick_save_path("Untitled.md", dir_), std::nullopt);
    EXPECT_EQ(script_->shown().size(), 2u);
}

// A name typed with its extension was confirmed by the panel itself: no second question.
TEST_F(ShellDialogs, ANameTypedWithItsExtensionIsNotAskedAboutTwice) {
    std::ofstream(dir_ / "notes.md") << "old\n";
    // No second answer is queued: an unwanted question would be dismissed, turning the result into
    // nullopt and the count into 2.
    script_->push(ScriptedAnswer::path(dir_ / "notes.md"));
    EXPECT_EQ(dialogs_->pick_save_path("Untitled.md", dir_), dir_ / "notes.md");
    EXPECT_EQ(script_->shown().size(), 1u);
}

TEST_F(ShellDialogs, AWindowClosedWhileItsDialogIsOpenAnswersCancel) {
    // The callback closes the window while the question is up, so the scripted "Save" arrives for
    // a window that is gone and must not be acted on.
    script_->push(ScriptedAnswer::button(2, [&] { window_.close(); }));  // "Save", then the window goes
    EXPECT_EQ(dialogs_->ask_save_changes("a.md"), UnsavedChoice::Cancel);
    // Closed now: nothing more is shown and every answer is the cancelled one.
    script_->push(ScriptedAnswer::path(dir_ / "x.md"));
    EXPECT_EQ(dialogs_->pick_open_path(), std::nullopt);
    EXPECT_EQ(dialogs_->pick_save_path("Untitled.md", dir_), std::nullopt);
    EXPECT_EQ(dialogs_->ask_save_changes("a.md"), UnsavedChoice::Cancel);
    // Still only the first question: the three later calls returned without reaching the script,
    // although a path was waiting in its queue.
    EXPECT_EQ(script_->shown().size(), 1u);
}

TEST_F(ShellDialogs, ASavePanelWhoseWindowClosesGivesNoPathAndAsksNothing) {
    std::ofstream(dir_ / "notes.md") << "old\n";
    script_->push(ScriptedAnswer::path(dir_ / "notes", [&] { window_.close(); }));
    // This would answer a replace question with "Replace" and yield notes.md, so the nullopt below
    // shows that the closed window stopped the call before asking.
    script_->push(ScriptedAnswer::button(0));
    EXPECT_EQ(dialogs_->pick_save_path("Untitled.md", dir_), std::nullopt);
    EXPECT_EQ(script_->shown().size(), 1u);
}

TEST_F(ShellDialogs, AnErrorGoesToStandardErrorBeforeItsAlert) {
    std::string during;
    // The log is read from inside the alert's callback, so a line that was written later, or was
    // still sitting in the buffer, would leave during without it.
    script_->push(ScriptedAnswer::button(0, [&] { during = err_text(); }));
    dialogs_->show_error("Could not open /x/a.md: No such file or directory");
    // The "morv: " prefix and the line break belong to standard error only; the alert's message
    // carries the bare text.
    const std::string line = "morv: Could not open /x/a.md: No such file or directory\n";
    EXPECT_EQ(during, line);
    ASSERT_EQ(script_->shown().size(), 1u);
    const auto& a = alert(0);
    EXPECT_EQ(a.level, dialogs::AlertLevel::Error);
    EXPECT_EQ(a.title, "Morv");
    EXPECT_EQ(a.message, "Could not open /x/a.md: No such file or directory");
    EXPECT_EQ(a.buttons, (std::vector<std::string>{"OK"}));

    // Nobody sees the alert of a closed window; standard error still has the text.
    window_.close();
    dialogs_->show_error("Could not save b.md: Permission denied");
    // The second line is appended after the first, while the count of dialogs stays at 1.
    EXPECT_EQ(err_text(), line + "morv: Could not save b.md: Permission denied\n");
    EXPECT_EQ(script_->shown().size(), 1u);
}

}  // namespace
}  // namespace morv
