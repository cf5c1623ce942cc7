// The forgiving reader of preferences.conf, run in every locale.
#include "app/preferences/preferences.hpp"
#include "app/preferences/setting_text.hpp"
#include "app/preferences/testing/settings_files.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace morv {
namespace {

using namespace std::string_literals;
using testing_support::ALL_LOCALES;
using testing_support::InEveryLocale;
using testing_support::locale_test_name;

// Feeds file texts to parse_preferences and compares the complete record with the defaults as
// changed by the row. The fixture repeats its tests for the locales in ALL_LOCALES, so that
// number, case and white-space handling cannot come to depend on the process locale. Many rows
// pick values away from the defaults, because an ignored line would otherwise look the same as one
// that was read. One test calls the value helpers directly, and the theme id test runs once,
// outside the fixture.
class PrefsReader : public InEveryLocale {};
INSTANTIATE_TEST_SUITE_P(Locales, PrefsReader, ::testing::ValuesIn(ALL_LOCALES), locale_test_name);

// A file text and what the reader must make of it: the defaults changed by `expect`.
struct ReadCase {
    const char* name;
    // A std::string knows its length, so the garbage row, written with the `s` suffix, keeps the
    // bytes after its NUL.
    std::string text;
    std::function<void(Preferences&)> expect;
};

void check_cases(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        Preferences expected;
        c.expect(expected);
        EXPECT_EQ(parse_preferences(c.text), expected) << c.name << "\n" << c.text;
    }
}

auto nothing = [](Preferences&) {};

TEST_P(PrefsReader, FilesWithoutValuesGiveTheDefaults) {
    check_cases({
        {"empty", "", nothing},
        {"comments and blank lines", "# a comment\n; another\n\n   \n\t\n#theme = quiet_dark\n", nothing},
        {"lines without a separator", "theme quiet_dark\nhot_exit\n", nothing},
        {"empty key", " = quiet_dark\n: true\n", nothing},
        {"unknown keys", "colour = red\nfocus_mode = true\nthemes = quiet_dark\n", nothing},
        {"garbage bytes", "\xFF\xFE\x00\x01 = \x80\n\xC3(\n"s, nothing},
        {"bad values", "theme = bogus\nhot_exit = maybe\nfont_scale = big\nfont = comic_sans\nspellcheck =\n", nothing},
    });
}

TEST_P(PrefsReader, EdgeCasesOfTheFormat) {
    // In `theme = paper_light#dark` no space stands before the hash, so the value is
    // `paper_light#dark`, which is no theme, and the default stays. In `spellcheck: = true` the
    // colon separates first and the value becomes `= true`, which is no boolean. A later line wins
    // only if it is valid: `bogus` after `warm_sepia` changes nothing.
    check_cases({
        {"comment after a space", "theme = Quiet Dark # dark at night\n",
         [](Preferences& p) { p.theme = ThemeChoice::QuietDark; }},
        {"hash without a space is part of the value", "theme = paper_light#dark\n", nothing},
        {"key case, dash and colon", "Hot-Exit: off\n", [](Preferences& p) { p.hot_exit = false; }},
        {"last valid line wins", "theme = warm_sepia\ntheme = bogus\n",
         [](Preferences& p) { p.theme = ThemeChoice::WarmSepia; }},
        {"later valid line wins", "theme = warm_sepia\ntheme = paper-light\n",
         [](Preferences& p) { p.theme = ThemeChoice::PaperLight; }},
        {"byte-order marks and CR LF",
         "\xEF\xBB\xBF\xEF\xBB\xBFtheme = quiet_dark\r\nspellcheck = yes\r\n",
         [](Preferences& p) {
             p.theme = ThemeChoice::QuietDark;
             p.spellcheck = true;
         }},
        {"quotes of any number, matched or not", "theme = \"'quiet_dark\"\nfont = 'georgia\n",
         [](Preferences& p) {
             p.theme = ThemeChoice::QuietDark;
             p.font = FontChoice::Georgia;
         }},
        {"Unicode white space around", "\u3000theme\u00A0=\u2003warm sepia\u2029\n",
         [](Preferences& p) { p.theme = ThemeChoice::WarmSepia; }},
        {"the first of = and : separates", "spellcheck: = true\nhot_exit = : false\n", nothing},
        {"a bad line costs only itself", "theme = quiet_dark\n\xFF\xFF garbage \xFF\nhot_exit = 0\n",
         [](Preferences& p) {
             // hot_exit stands after the garbage line and is on by default, so finding it off
             // proves that reading went on past that line.
             p.theme = ThemeChoice::QuietDark;
             p.hot_exit = false;
         }},
        {"no line feed at the end", "paper = Letter", [](Preferences& p) { p.paper_size = PaperSize::Letter; }},
    });
}

TEST_P(PrefsReader, EveryKeyAndItsAliases) {
    // The word `theme` removes an explicit bullet or numbering style, and the earlier line in
    // those rows is what makes the clearing visible. `fixed document` likewise turns `classic`
    // back into the default responsive layout. A `width` line has no effect beside a valid layout
    // line, whether it comes before or after it.
    check_cases({
        {"bullet presets", "bullet_style = Disc Circle Square\n",
         [](Preferences& p) { p.bullet_style = BulletStyle::preset(BulletStyle::Kind::DiscCircleSquare); }},
        {"bullet theme word clears", "bullet_style = dash-dot\nbullet_style = THEME\n", nothing},
        {"ordered styles", "ordered_style = Academic\n", [](Preferences& p) { p.ordered_style = OrderedStyle::Academic; }},
        {"ordered theme word clears", "ordered_style = outline\nordered_style = Theme\n", nothing},
        {"font aliases", "font = classic serif\n", [](Preferences& p) { p.font = FontChoice::Georgia; }},
        {"font alias technical_mono", "font = technical_mono\n", [](Preferences& p) { p.font = FontChoice::Inconsolata; }},
        {"font alias editorial_sans", "font = inter\nfont = editorial-sans\n", nothing},
        {"every font spelling", "font = jetbrains_mono\n", [](Preferences& p) { p.font = FontChoice::JetBrainsMono; }},
        {"layout", "layout = classic\n", [](Preferences& p) { p.layout = LayoutMode::Classic; }},
        {"layout_mode fixed reads as responsive", "layout = classic\nlayout_mode = fixed document\n", nothing},
        {"an invalid layout line keeps the layout", "layout = classic\nlayout = bogus\n",
         [](Preferences& p) { p.layout = LayoutMode::Classic; }},
        {"width after a valid layout line is ignored", "layout = classic\nwidth = wide\n",
         [](Preferences& p) { p.layout = LayoutMode::Classic; }},
        {"width before a layout line", "width = compact\nlayout = classic\n",
         [](Preferences& p) { p.layout = LayoutMode::Classic; }},
        {"paper alias", "paper = letter\n", [](Preferences& p) { p.paper_size = PaperSize::Letter; }},
        {"selection pill style", "selection_pill_style = Compact\n",
         [](Preferences& p) { p.selection_pill_style = SelectionPillStyle::Compact; }},
        {"window behavior alias", "window_behavior = tabs\n",
         [](Preferences& p) { p.window_behavior = WindowBehavior::TabsInOneWindow; }},
        {"asset folder", "asset_folder = Custom\n", [](Preferences& p) { p.asset_folder = AssetFolderMode::Custom; }},
        {"booleans", "page_numbers = off\nselection_pill = NO\ninput_rules = 0\nauto_close_pairs = false\n"
                     "remote_images = on\ncopy_as_markdown_default = 1\n",
         [](Preferences& p) {
             // All six end up opposite to their defaults, so a key or a boolean spelling that was
             // not recognised would show.
             p.page_numbers = p.selection_pill = p.input_rules = p.auto_close_pairs = false;
             p.remote_images = p.copy_as_markdown_default = true;
         }},
    });
}

TEST_P(PrefsReader, FreeTextKeysKeepCommentsAndQuotes) {
    // Unlike `theme`, these keys keep ` # mine` and quotes as part of the value. An unusable value
    // also acts differently: `a/b` after `notes` leaves no custom theme at all, where a bad
    // `theme` line would have kept the earlier one. White space around the folder and the carriage
    // return are still trimmed.
    check_cases({
        {"custom theme with comment", "custom_theme = notes # mine\n",
         [](Preferences& p) { p.custom_theme = "notes # mine"; }},
        {"invalid id clears an earlier one", "custom_theme = notes\ncustom_theme = a/b\n", nothing},
        {"starter id", "custom_theme = starter:winter-pine\n", [](Preferences& p) { p.custom_theme = "starter:winter-pine"; }},
        {"unknown starter id", "custom_theme = starter:nope\n", nothing},
        {"override with a custom theme", "custom_theme = \"Ink\"\ntheme_font_override = true\n",
         [](Preferences& p) {
             p.custom_theme = "\"Ink\"";
             p.theme_font_override = true;
         }},
        {"override without a custom theme reads false", "theme_font_override = true\n", nothing},
        {"asset folder as written", "custom_asset_folder =  /home/u/My 'Images' # 2 \r\n",
         [](Preferences& p) { p.custom_asset_folder = "/home/u/My 'Images' # 2"; }},
        {"empty asset folder is absent", "custom_asset_folder = /x\ncustom_asset_folder =   \n", nothing},
    });
}

TEST_P(PrefsReader, TopbarFixUp) {
    // Six items on break the limit of five, and the reader settles it by leaving focus off, which
    // gives the defaults again. With search off, focus is the fifth and stays.
    check_cases({
        {"all six on", "topbar_search = true\ntopbar_palette = true\ntopbar_spellcheck = true\n"
                       "topbar_focus = true\ntopbar_theme = true\ntopbar_layout = true\n", nothing},
        {"focus on, search off", "topbar_search = false\ntopbar_focus = true\n",
         [](Preferences& p) {
             p.topbar.search = false;
             p.topbar.focus = true;
         }},
    });
    // Expected records start from the defaults, so a changed default could go unnoticed in the
    // rows; those of the top bar are therefore checked by name.
    Preferences defaults;
    EXPECT_TRUE(defaults.topbar.search && defaults.topbar.palette && defaults.topbar.spellcheck &&
                defaults.topbar.layout && defaults.topbar.theme && !defaults.topbar.focus);
}

TEST_P(PrefsReader, FontScaleInPercentOrAsFactor) {
    // Small plain numbers are factors and larger ones percentages: 1.25 gives 125, and 5 gives
    // 500, clamped to 150, but 6 is taken as 6 percent and raised to 80. Fractions round to the
    // nearest percent, 99.4 to 99 and 99.5 to 100.
    struct Case {
        const char* value;
        std::uint16_t percent;
    } cases[] = {
        {"125%", 125}, {"125 %", 125}, {"125%%", 125}, {"1.25", 125}, {"120", 120},  {"1.2", 120},
        {"300", 150},  {"0.5", 80},    {"5", 150},     {"6", 80},     {"-3", 80},    {"+110", 110},
        {"1e2", 100},  {".9", 90},     {"99.4", 99},   {"99.5", 100}, {"1e-50", 80}, {"\"130\"", 130},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_preferences(std::string("font_scale = ") + c.value).font_scale, c.percent) << c.value;
        EXPECT_EQ(parse_preferences(std::string("text_scale = ") + c.value).font_scale, c.percent) << c.value;
    }
    // Starting from 130 separates an ignored line from one that was reset to 100 or clamped to 80
    // or 150. So `inf` and `1e50` are dropped although 300 is clamped, and `12,5` stays invalid
    // even where a locale writes decimals with a comma.
    for (const char* ignored : {"big", "", "inf", "nan", "-inf", "1e50", "12,5", "1 2", "+-5", "%", "0x20"})
        EXPECT_EQ(parse_preferences(std::string("font_scale = 130\nfont_scale = ") + ignored).font_scale, 130)
            << ignored;
}

TEST_P(PrefsReader, SettingValueHelpers) {
    // ASCII capitals are lowered, and spaces and dashes become underscores; the accented capital
    // keeps its bytes in each locale.
    EXPECT_EQ(normalize_setting_value("Paper Light-Mode \u00C9"), "paper_light_mode_\u00C9");
    // The whole word has to match, so `y` and `true1` give no value; that is distinct from false,
    // which lets a bad line leave its field alone.
    struct BoolCase {
        const char* text;
        std::optional<bool> value;
    } bools[] = {{" TRUE ", true}, {"Yes", true}, {"on", true}, {"1", true},     {"false", false},
                 {"NO", false},    {"Off", false}, {"0", false}, {"", std::nullopt}, {"2", std::nullopt},
                 {"y", std::nullopt}, {"true1", std::nullopt}};
    for (const BoolCase& c : bools)
        EXPECT_EQ(parse_bool_setting(c.text), c.value) << c.text;
    EXPECT_EQ(parse_asset_folder_setting(" Beside Document "), AssetFolderMode::BesideDocument);
    EXPECT_EQ(parse_asset_folder_setting("custom"), AssetFolderMode::Custom);
    EXPECT_EQ(parse_asset_folder_setting("beside"), std::nullopt);
}

TEST(PrefsThemeIds, NamesAndIds) {
    // The names accepted here are also valid ids, but a starter id is no name, because a colon is
    // not allowed there, and its spelling is case-sensitive. `.` and `..` are refused, while `...`
    // is an ordinary name.
    struct Case {
        std::string_view text;
        bool name;
        bool id;
    } cases[] = {
        {"notes", true, true},
        {"Ink & Paper #2", true, true},
        {"\u00E9t\u00E9", true, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"...", true, true},
        {" notes", false, false},
        {"notes\u00A0", false, false},
        {"a/b", false, false},
        {"a\\b", false, false},
        {"a:b", false, false},
        {"tab\there", false, false},
        {"del\x7F", false, false},
        {"c1\u0085", false, false},
        {"bad \xFF utf-8", false, false},
        {"starter:matrix", false, true},
        {"starter:neon-tide", false, true},
        {"starter:apollo-retro", false, true},
        {"starter:winter-pine", false, true},
        {"starter:novelist", false, true},
        {"starter:Matrix", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_theme_name(c.text), c.name) << c.text;
        EXPECT_EQ(is_valid_theme_id(c.text), c.id) << c.text;
    }
}

}  // namespace
}  // namespace morv
