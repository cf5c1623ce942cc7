// Spelling end to end in real windows: morv-app under openbox on the test's own Xvfb with the
// real Enchant and Hunspell dictionary, driven through XTEST. Words are found on screen by
// Tesseract's word boxes; an underline is pixels of the light palette's spelling colour under a
// word's box, polled up to a time limit. The personal word list is the test's own (HOME and
// XDG_CONFIG_HOME point into its scratch folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/spell/testing/wave_pixels.hpp"
#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::Clock;
using testing::Geometry;
using testing::Word;
using testing::XSession;

class WindowSpelling : public XSession {
protected:
    // Preferences with spelling as asked, the light theme, and `extra` lines.
    void write_preferences(bool spellcheck, const std::string& extra = {}) {
        const stdfs::path prefs = dir_ / "home" / ".local" / "share" / "morv" / "preferences.conf";
        stdfs::create_directories(prefs.parent_path());
        std::ofstream(prefs) << "spellcheck = " << (spellcheck ? "true" : "false") << "\ntheme = paper_light\n"
                             << extra;
    }
    void launch(const stdfs::path& path) {
        ASSERT_NO_FATAL_FAILURE(start_window_manager());
        ASSERT_NO_FATAL_FAILURE(start_app({path.string()}, "Morv — " + path.filename().string()));
        xdo({"windowactivate", "--sync", window_});
    }
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    void keys(const std::vector<std::string>& names) {
        for (const std::string& k : names) {
            xdo({"key", k});
            std::this_thread::sleep_for(150ms);
        }
    }

    // The first word Tesseract reads in window_ for which `match` holds.
    std::optional<Word> find_word(const std::function<bool(const Word&)>& match, Clock::duration limit) {
        std::optional<Word> found;
        eventually(limit, [&] {
            for (const Word& w : words(window_))
                if (match(w)) {
                    found = w;
                    return true;
                }
            return false;
        });
        return found;
    }
    // The word once two readings in a row put it in the same place (a resized window settles
    // its layout after the resize).
    std::optional<Word> find_word(const std::string& text, Clock::duration limit = 60s) {
        const auto match = [&](const Word& w) { return w.text.find(text) != std::string::npos; };
        std::optional<Word> last;
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            std::optional<Word> now = find_word(match, end - Clock::now());
            if (!now)
                return std::nullopt;
            if (last && last->left == now->left && last->top == now->top && last->width == now->width)
                return now;
            last = now;
            std::this_thread::sleep_for(300ms);
        }
        return std::nullopt;
    }

    // Pixels in the light palette's spelling colour under the word: from its middle to a box
    // height below it.
    std::size_t wave_under(const Word& w) {
        const Geometry crop{std::max(0, w.left - 2), w.top + w.height / 2, w.width + 4, w.height + w.height / 2};
        const auto shot = screenshot(window_, crop);
        if (!shot)
            return 0;
        return testing::spelling_colour_pixels(shot->rgb);
    }
    bool underlined(const Word& w) { return wave_under(w) > 3; }
    bool underlined_within(const Word& w, Clock::duration limit) {
        return eventually(limit, [&] { return underlined(w); });
    }
    bool clean_within(const Word& w, Clock::duration limit) {
        return eventually(limit, [&] { return wave_under(w) == 0; });
    }
    // Stays underlined (or stays clean) for the whole of `span`.
    bool stays(const Word& w, bool with_wave, Clock::duration span) {
        const auto end = Clock::now() + span;
        while (Clock::now() < end) {
            if (underlined(w) != with_wave)
                return false;
            std::this_thread::sleep_for(200ms);
        }
        return true;
    }

    void move_to(const Word& w) {
        const auto g = geometry();
        ASSERT_TRUE(g);
        xdo({"mousemove", std::to_string(g->x + w.left + w.width / 2), std::to_string(g->y + w.top + w.height / 2)});
    }
    // Opens the spelling menu over `word` and clicks the menu row Tesseract reads as `row`
    // (exactly, below the word's line).
    void choose_from_menu(const Word& word, const std::string& row) {
        ASSERT_NO_FATAL_FAILURE(move_to(word));
        xdo({"click", "3"});
        const auto found = find_word([&](const Word& w) { return w.text == row && w.top > word.top + word.height / 2; },
                                     60s);
        ASSERT_TRUE(found) << "no menu row \"" << row << "\" on screen; the editor said: " << err_of("app");
        ASSERT_NO_FATAL_FAILURE(move_to(*found));
        std::this_thread::sleep_for(200ms);
        xdo({"click", "1"});
    }
    // Runs a command through the palette by its title.
    void run_command(const std::string& title) {
        keys({"ctrl+k"});
        std::this_thread::sleep_for(300ms);
        xdo({"type", "--delay", "30", title});
        std::this_thread::sleep_for(300ms);
        keys({"Return"});
    }
};

TEST_F(WindowSpelling, ATypedMisspellingIsUnderlinedAndTheMenusGuessReachesTheSavedFile) {
    write_preferences(true);
    const stdfs::path path = dir_ / "s.md";
    std::ofstream(path) << "# Notes\n\nA cat is here.\n";
    ASSERT_NO_FATAL_FAILURE(launch(path));
    keys({"ctrl+End"});
    xdo({"type", "--delay", "40", " Then teh "});
    const auto word = find_word("teh");
    ASSERT_TRUE(word) << "Tesseract found no \"teh\" on screen";
    EXPECT_TRUE(underlined_within(*word, 15s)) << "no underline under \"teh\"; the editor said: " << err_of("app");
    ASSERT_NO_FATAL_FAILURE(choose_from_menu(*word, "the"));
    keys({"ctrl+s"});
    EXPECT_TRUE(eventually(15s, [&] {
        const std::string saved = testing::read_text(path);
        return saved.starts_with("# Notes\n\nA cat is here. Then the") && saved.find("teh") == std::string::npos;
    }))
        << "the file holds:\n" << testing::read_text(path);
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowSpelling, LearnReachesThePersonalListIgnoreHoldsForTheRunAndSwitchingOffClearsAll) {
    write_preferences(true, "window_behavior = tabs\n");
    const stdfs::path path = dir_ / "a.md";
    std::ofstream(path) << "# Notes\n\nThe wierd gribnak sat here.\n";
    ASSERT_NO_FATAL_FAILURE(launch(path));
    const auto learn = find_word("gribnak");
    const auto ignore = find_word("wierd");
    ASSERT_TRUE(learn && ignore) << "Tesseract found no \"gribnak\" or \"wierd\" on screen";
    ASSERT_TRUE(underlined_within(*learn, 15s)) << "no underline; the editor said: " << err_of("app");
    ASSERT_TRUE(underlined_within(*ignore, 5s));

    // Add to Dictionary: the word goes into the personal list and its underline goes.
    ASSERT_NO_FATAL_FAILURE(choose_from_menu(*learn, "Dictionary"));
    const stdfs::path list = dir_ / "home" / ".config" / "enchant" / "en_US.dic";
    EXPECT_TRUE(eventually(10s, [&] { return testing::read_text(list).find("gribnak") != std::string::npos; }))
        << "the personal word list holds: " << testing::read_text(list);
    EXPECT_TRUE(clean_within(*learn, 10s)) << "the learned word is still underlined";
    EXPECT_TRUE(underlined(*ignore)) << "the other misspelling lost its underline";

    // A second tab with the same misspelling.
    keys({"ctrl+t"});
    xdo({"type", "--delay", "40", "The wierd one "});
    const auto second = find_word("wierd");
    ASSERT_TRUE(second);
    ASSERT_TRUE(underlined_within(*second, 15s)) << "no underline in the second tab";

    // Ignore in the first tab: gone there and in the second tab at once, and not underlined
    // again in this run, typed anew.
    keys({"ctrl+1"});
    ASSERT_TRUE(underlined_within(*ignore, 10s));
    ASSERT_NO_FATAL_FAILURE(choose_from_menu(*ignore, "Ignore"));
    EXPECT_TRUE(clean_within(*ignore, 10s)) << "the ignored word is still underlined";
    keys({"ctrl+2"});
    EXPECT_TRUE(clean_within(*second, 10s)) << "the ignored word is still underlined in the other tab";
    keys({"End"});
    xdo({"type", "--delay", "40", "and wierd again wrod "});
    const auto again = find_word([&](const Word& w) { return w.text == "wierd" && w.left > second->left + second->width; },
                                 60s);
    const auto other = find_word("wrod");
    ASSERT_TRUE(again && other) << "Tesseract found no second \"wierd\" or no \"wrod\"";
    ASSERT_TRUE(underlined_within(*other, 15s)) << "a new misspelling got no underline";
    EXPECT_TRUE(stays(*again, false, 2s)) << "the ignored word was underlined again";
    EXPECT_EQ(testing::read_text(list).find("wierd"), std::string::npos) << "ignoring is not learning";

    // A misspelling in the first tab too; then spelling off with its command: no underline in
    // either tab, and none for what is typed next.
    keys({"ctrl+1", "ctrl+End"});
    xdo({"type", "--delay", "40", " Also sentance "});
    const auto first = find_word("sentance");
    ASSERT_TRUE(first);
    ASSERT_TRUE(underlined_within(*first, 15s)) << "no underline in the first tab";
    ASSERT_NO_FATAL_FAILURE(run_command("Highlight Spelling Errors"));
    EXPECT_TRUE(clean_within(*first, 10s)) << "switched off, the first tab still shows its underline";
    keys({"ctrl+2"});
    EXPECT_TRUE(clean_within(*other, 10s)) << "switched off, the second tab still shows its underline";
    xdo({"type", "--delay", "40", "last mispeled "});
    const auto typed = find_word("mispeled");
    ASSERT_TRUE(typed);
    EXPECT_TRUE(stays(*typed, false, 3s)) << "spelling is off, yet a new misspelling was underlined";
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowSpelling, AWindowWithoutFocusIsCheckedOnlyOnceItIsFocused) {
    write_preferences(false);
    const stdfs::path path = dir_ / "b.md";
    std::ofstream(path) << "# Notes\n\nThe reciept is on the desk.\n";
    ASSERT_NO_FATAL_FAILURE(launch(path));
    const std::string behind = window_;
    // The two windows side by side, so that each can be read on the screen.
    xdo({"windowsize", "--sync", behind, "620", "600"});
    xdo({"windowmove", "--sync", behind, "0", "40"});
    const auto word = find_word("reciept");
    ASSERT_TRUE(word) << "Tesseract found no \"reciept\" on screen";
    EXPECT_FALSE(underlined(*word)) << "spelling is off";

    // A new window takes the focus; spelling is switched on there, for every tab.
    keys({"ctrl+n"});
    std::string front;
    ASSERT_TRUE(eventually(15s, [&] {
        const auto ids = windows_named("Morv — Untitled");
        if (ids.empty())
            return false;
        front = ids.front();
        return true;
    })) << "no second window";
    xdo({"windowsize", "--sync", front, "620", "600"});
    xdo({"windowmove", "--sync", front, "650", "40"});
    xdo({"windowactivate", "--sync", front});
    std::this_thread::sleep_for(500ms);
    ASSERT_NO_FATAL_FAILURE(run_command("Highlight Spelling Errors"));
    xdo({"type", "--delay", "40", "A wrod "});

    // The focused window is checked...
    window_ = front;
    const auto typed = find_word("wrod");
    ASSERT_TRUE(typed);
    EXPECT_TRUE(underlined_within(*typed, 15s)) << "spelling did not come on in the focused window";
    // ...the other one is not, well past the pause.
    window_ = behind;
    EXPECT_TRUE(stays(*word, false, 3s)) << "a window without focus was checked";

    // Focused, it is.
    xdo({"windowactivate", "--sync", behind});
    EXPECT_TRUE(underlined_within(*word, 15s)) << "no underline once focused; the editor said: " << err_of("app");
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
