// The writer of preferences.conf: golden files and the round trip through the reader, in every
// locale.
#include "app/preferences/preferences.hpp"
#include "app/preferences/testing/settings_files.hpp"

#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <span>

namespace morv {
namespace {

using testing_support::ALL_LOCALES;
using testing_support::InEveryLocale;
using testing_support::locale_test_name;

// Reads a golden file as raw bytes. parent_path() drops the last component of MORV_TESTDATA, so
// the files are looked up beside that folder and not in it.
std::string golden(const char* name) {
    return fs::read_bytes(std::filesystem::path(MORV_TESTDATA).parent_path() / "app/preferences/testdata" / name);
}

// The golden file's values, every one away from its default.
Preferences full_preferences() {
    Preferences p;
    p.theme = ThemeChoice::QuietDark;
    p.bullet_style = BulletStyle::preset(BulletStyle::Kind::DiscCircleSquare);
    p.ordered_style = OrderedStyle::Academic;
    p.font = FontChoice::JetBrainsMono;
    p.layout = LayoutMode::Classic;
    p.paper_size = PaperSize::Letter;
    p.page_numbers = false;
    p.font_scale = 135;
    p.selection_pill = false;
    p.selection_pill_style = SelectionPillStyle::Compact;
    p.input_rules = false;
    p.auto_close_pairs = false;
    p.spellcheck = true;
    p.remote_images = true;
    p.copy_as_markdown_default = true;
    p.hot_exit = false;
    p.window_behavior = WindowBehavior::TabsInOneWindow;
    // Not all six may be true here: Reader::take() switches focus off in that case, and the values
    // would no longer read back.
    p.topbar = TopbarButtons{false, true, false, false, true, true};
    p.asset_folder = AssetFolderMode::Custom;
    // The " #" is there on purpose. A plain setting would be cut at it, but the reader takes a
    // theme name without going through plain_value().
    p.custom_theme = "Ink # blue";
    // Holds just because a custom theme is set as well; without one the writer omits the line and
    // the reader clears the flag.
    p.theme_font_override = true;
    // An invalid byte and a line break: written as U+FFFD and left out.
    p.custom_asset_folder = "/home/writer/Pictures/Morv \xFF im\r\nages";
    return p;
}

class PrefsWriter : public InEveryLocale {};
INSTANTIATE_TEST_SUITE_P(Locales, PrefsWriter, ::testing::ValuesIn(ALL_LOCALES), locale_test_name);

TEST_P(PrefsWriter, GoldenFiles) {
    std::string defaults = golden("defaults.conf");
    // An empty text also parses to the defaults, so the parse check below would prove nothing
    // about a golden file that came back empty.
    ASSERT_FALSE(defaults.empty());
    EXPECT_EQ(serialize_preferences(Preferences{}), defaults);
    EXPECT_EQ(serialize_preferences(full_preferences()), golden("full.conf"));
    EXPECT_EQ(parse_preferences(defaults), Preferences{});

    // The file reads back as the same values, but for the folder's lost bytes.
    Preferences expected = full_preferences();
    // The byte \xFF comes back as U+FFFD, and "im\r\nages" as "images". The line break has to go
    // in writing, since the reader would take it as the end of the line.
    expected.custom_asset_folder = "/home/writer/Pictures/Morv \uFFFD images";
    EXPECT_EQ(parse_preferences(golden("full.conf")), expected);
}

TEST_P(PrefsWriter, OptionalLinesOnlyWhenTheyHold) {
    std::string defaults = serialize_preferences(Preferences{});
    Preferences p;
    p.theme_font_override = true;  // without a custom theme: not written
    EXPECT_EQ(serialize_preferences(p), defaults);
    p.custom_theme = "a/b";  // invalid: neither it nor the override is written
    EXPECT_EQ(serialize_preferences(p), defaults);
    p.custom_theme = "starter:novelist";
    p.theme_font_override = false;
    // The theme line follows the whole default text, so an optional line is added at the end and
    // moves no other line. The override is false here and gets no line of its own.
    EXPECT_EQ(serialize_preferences(p), defaults + "custom_theme = starter:novelist\n");
    p.custom_theme.reset();
    p.custom_asset_folder = "/media/disk/images";
    EXPECT_EQ(serialize_preferences(p), defaults + "custom_asset_folder = /media/disk/images\n");
}

// A Custom bullet style has no spelling: it is written empty and reads back as no change.
TEST_P(PrefsWriter, CustomBulletStyleIsWrittenEmpty) {
    Preferences p;
    p.bullet_style = BulletStyle::custom(U'\u2192', U'\u2023', U'-');
    std::string text = serialize_preferences(p);
    // The leading line break ties the match to the start of a line, the trailing one proves that
    // nothing follows the separator.
    EXPECT_NE(text.find("\nbullet_style = \n"), std::string::npos);
    // find_spelling() passes over the empty entry of its table, so the empty value matches nothing
    // and the field keeps its default, nullopt.
    EXPECT_EQ(parse_preferences(text).bullet_style, std::nullopt);
}

// Draws random preferences that must survive writing and reading unchanged, so it avoids the
// combinations that the reader corrects. One engine feeds every draw: adding or moving a draw
// changes all later values of the same seed.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    // A number from 0 to n - 1. n must be at least 1, since n - 1 would wrap around for 0.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    bool coin() { return below(2) == 1; }
    // Needs enumerators that count up from 0. With BulletStyle::Kind and a count of 5 it draws 0
    // to 4 and so leaves out Custom, which has no spelling to read back.
    template <class E>
    E pick(std::size_t count) {
        return static_cast<E>(below(count));
    }

    // Text of `inner` characters between two of `edge`.
    std::string text(std::span<const std::string_view> edge, std::span<const std::string_view> inner,
                     std::size_t max_inner) {
        std::string out(edge[below(edge.size())]);
        for (std::size_t n = below(max_inner + 1); n > 0; --n)
            out += inner[below(inner.size())];
        out += edge[below(edge.size())];
        return out;
    }

    Preferences preferences() {
        // None of these is Unicode white space, so trimming the value takes nothing off its ends.
        // U+FEFF may stand here because the reader strips it at the start of a line, not of a
        // value.
        static constexpr std::string_view EDGE[] = {"a", "Z", "7", "#", "\"", "'", "=", ";", "_", "-",
                                                    "\u00E9", "\u6F22", "\U0001F600", "%", "(", "\uFEFF"};
        // The first eleven may stand in a theme name; a folder path takes all of them.
        static constexpr std::string_view INNER[] = {"a", "b", " ", " #", "\u00A0", "\u2028", ".",
                                                     "=", "\"", "\u00E9", "q", ":", "/", "//"};
        Preferences p;
        p.theme = pick<ThemeChoice>(4);
        if (coin())
            p.bullet_style = BulletStyle::preset(pick<BulletStyle::Kind>(5));
        if (coin())
            p.ordered_style = pick<OrderedStyle>(3);
        p.font = pick<FontChoice>(FONT_CHOICE_COUNT);
        p.layout = pick<LayoutMode>(2);
        p.paper_size = pick<PaperSize>(2);
        p.page_numbers = coin();
        // The + 1 makes MAX_FONT_SCALE itself reachable. A scale outside the reader's limits would
        // come back clamped.
        p.font_scale = static_cast<std::uint16_t>(MIN_FONT_SCALE + below(MAX_FONT_SCALE - MIN_FONT_SCALE + 1));
        p.selection_pill = coin();
        p.selection_pill_style = pick<SelectionPillStyle>(2);
        p.input_rules = coin();
        p.auto_close_pairs = coin();
        p.spellcheck = coin();
        p.remote_images = coin();
        p.copy_as_markdown_default = coin();
        p.hot_exit = coin();
        p.window_behavior = pick<WindowBehavior>(2);
        bool* items[] = {&p.topbar.search, &p.topbar.palette, &p.topbar.spellcheck,
                         &p.topbar.layout, &p.topbar.focus,   &p.topbar.theme};
        for (bool* item : items)
            *item = coin();
        // Six buttons on would come back with focus off, so one of them, picked at random, is
        // switched off first.
        if (p.topbar == TopbarButtons{true, true, true, true, true, true})
            *items[below(6)] = false;
        p.asset_folder = pick<AssetFolderMode>(2);
        if (coin()) {
            static constexpr std::string_view STARTERS[] = {"starter:matrix", "starter:novelist"};
            // About one theme in four is a starter. The other names use INNER without its last
            // three entries, ":", "/" and "//", and have 2 to 14 pieces: two edges and up to 12
            // between them.
            p.custom_theme = below(4) == 0 ? std::string(STARTERS[below(2)])
                                           : text(EDGE, std::span(INNER).first(11), 12);
            // Drawn only together with a theme, because the reader drops an override that has
            // none.
            p.theme_font_override = coin();
        }
        if (coin())
            p.custom_asset_folder = "/" + text(EDGE, INNER, 30);
        return p;
    }

private:
    std::mt19937 rng_;
};

TEST_P(PrefsWriter, SeededRandomPreferencesRoundTrip) {
    // Each run tries new values. The seed is printed, so a failing run can be repeated by putting
    // that number here.
    std::uint32_t seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    Generator gen(seed);
    for (int i = 0; i < 2000; ++i) {
        Preferences p = gen.preferences();
        // Checks the generator, not the writer: an invalid name would be left out of the file and
        // show up below as a failed round trip.
        ASSERT_TRUE(!p.custom_theme || is_valid_theme_id(*p.custom_theme)) << *p.custom_theme;
        std::string text = serialize_preferences(p);
        Preferences back = parse_preferences(text);
        ASSERT_EQ(back, p) << "seed " << seed << " case " << i << "\n" << text;
        // Byte for byte, not only component by component.
        if (p.custom_asset_folder) {
            // As paths, "/a//b" and "/a/b" compare equal, so the comparison above would not notice
            // a lost slash.
            ASSERT_EQ(back.custom_asset_folder->native(), p.custom_asset_folder->native()) << "seed " << seed;
        }
        // Writing what was read must give the same bytes, so loading and saving again leaves a
        // file unchanged.
        ASSERT_EQ(serialize_preferences(back), text) << "seed " << seed;
    }
}

}  // namespace
}  // namespace morv
