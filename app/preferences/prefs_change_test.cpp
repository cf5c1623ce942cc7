// Changes that the settings window, the drawer and the menus apply.
#include "app/preferences/paths.hpp"
#include "app/preferences/preferences.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace morv {
namespace {

// Applies single changes to in-memory records and checks both what each call reports and the
// record it leaves. In the table-driven test the input and the expected record are built from the
// same start, so a row names only what differs. The other tests toggle flags by index, try folder
// paths that the settings file can or cannot hold, and compare or split paths by components. Cases
// in the loops get their own record or path, so their order does not matter.
struct ChangeCase {
    const char* name;
    std::function<void(Preferences&)> before;
    PreferenceChange change;
    bool changed;
    std::function<void(Preferences&)> after;  // applied to the `before` value
};

// Serves on both sides of a row: as `before` it leaves the defaults, as `after` it says that
// nothing may change.
auto none = [](Preferences&) {};
// The override is set along with the id, so that leaving the custom theme has to clear both; the
// override without a custom theme would break the record's rule.
auto with_custom_theme = [](Preferences& p) {
    p.custom_theme = "Ink";
    p.theme_font_override = true;
};

TEST(PrefsChange, EachFormAndWhatItReports) {
    using C = PreferenceChange;
    // Two rows clamp instead of refusing: 400 percent gives 150 and 0 gives 80. The top-bar rows
    // rest on the defaults, where five of the six items are on: focus would be the sixth and is
    // refused, but with search switched off first it is the fifth and goes through.
    const ChangeCase cases[] = {
        {"built-in theme leaves the custom theme", with_custom_theme, C::Theme{ThemeChoice::System}, true,
         [](Preferences& p) {
             // The theme is System before and after, so the reported true can come only from
             // dropping the id and the override.
             p.custom_theme.reset();
             p.theme_font_override = false;
         }},
        {"same built-in theme again", none, C::Theme{ThemeChoice::System}, false, none},
        {"other theme", none, C::Theme{ThemeChoice::WarmSepia}, true,
         [](Preferences& p) { p.theme = ThemeChoice::WarmSepia; }},
        {"font under a custom theme overrides it", [](Preferences& p) { p.custom_theme = "Ink"; },
         C::Font{FontChoice::Georgia}, true,
         [](Preferences& p) {
             p.font = FontChoice::Georgia;
             p.theme_font_override = true;
         }},
        {"same font under a custom theme still overrides", [](Preferences& p) { p.custom_theme = "Ink"; },
         C::Font{FontChoice::HelveticaNeue}, true, [](Preferences& p) { p.theme_font_override = true; }},
        {"same font without custom theme", none, C::Font{FontChoice::HelveticaNeue}, false, none},
        {"font scale clamped high", none, C::FontScale{400}, true, [](Preferences& p) { p.font_scale = 150; }},
        {"font scale clamped low", none, C::FontScale{0}, true, [](Preferences& p) { p.font_scale = 80; }},
        {"same font scale", none, C::FontScale{100}, false, none},
        {"bullet style", none, C::BulletStyle{BulletStyle::preset(BulletStyle::Kind::Diamond)}, true,
         [](Preferences& p) { p.bullet_style = BulletStyle::preset(BulletStyle::Kind::Diamond); }},
        {"bullet style back to the theme's", [](Preferences& p) { p.bullet_style = BulletStyle::preset({}); },
         C::BulletStyle{std::nullopt}, true, [](Preferences& p) { p.bullet_style.reset(); }},
        {"ordered style", none, C::OrderedStyle{OrderedStyle::Outline}, true,
         [](Preferences& p) { p.ordered_style = OrderedStyle::Outline; }},
        {"layout", none, C::Layout{LayoutMode::Classic}, true, [](Preferences& p) { p.layout = LayoutMode::Classic; }},
        {"paper", none, C::Paper{PaperSize::Letter}, true, [](Preferences& p) { p.paper_size = PaperSize::Letter; }},
        {"same paper", none, C::Paper{PaperSize::A4}, false, none},
        {"pill style", none, C::SelectionPillStyle{SelectionPillStyle::Compact}, true,
         [](Preferences& p) { p.selection_pill_style = SelectionPillStyle::Compact; }},
        {"asset folder", none, C::AssetFolder{AssetFolderMode::Custom}, true,
         [](Preferences& p) { p.asset_folder = AssetFolderMode::Custom; }},
        {"window behavior", none, C::WindowBehavior{WindowBehavior::TabsInOneWindow}, true,
         [](Preferences& p) { p.window_behavior = WindowBehavior::TabsInOneWindow; }},
        {"toggle hot exit off", none, C::Toggle{PreferenceFlag::HotExit, false}, true,
         [](Preferences& p) { p.hot_exit = false; }},
        {"toggle to the same value", none, C::Toggle{PreferenceFlag::Spellcheck, false}, false, none},
        {"sixth top-bar item refused", none, C::Toggle{PreferenceFlag::TopbarFocus, true}, false, none},
        {"fifth top-bar item allowed", [](Preferences& p) { p.topbar.search = false; },
         C::Toggle{PreferenceFlag::TopbarFocus, true}, true, [](Preferences& p) { p.topbar.focus = true; }},
        {"an item already on can be set on", none, C::Toggle{PreferenceFlag::TopbarSearch, true}, false, none},
        {"page numbers", none, C::Toggle{PreferenceFlag::PageNumbers, false}, true,
         [](Preferences& p) { p.page_numbers = false; }},
    };
    for (const ChangeCase& c : cases) {
        Preferences p;
        c.before(p);
        // Copied after `before` has run and before the change is applied, so `after` has to state
        // only the effect of the change.
        Preferences expected = p;
        c.after(expected);
        EXPECT_EQ(apply_preference_change(p, c.change), c.changed) << c.name;
        EXPECT_EQ(p, expected) << c.name;
    }
}

// Every flag reaches its own field and no other.
TEST(PrefsChange, EveryFlagTogglesItsField) {
    for (std::size_t i = 0; i < PREFERENCE_FLAG_COUNT; ++i) {
        // Valid because the enumerators run without gaps from 0 to 13; a new flag is covered only
        // when PREFERENCE_FLAG_COUNT grows with it.
        auto flag = static_cast<PreferenceFlag>(i);
        Preferences p;
        // With the defaults, turning focus on would make six items and be refused. Search can
        // still be tested from here: it is off, and turning it on gives five.
        p.topbar.search = false;  // room for the focus item
        bool was = flag_value(p, flag);
        Preferences other_flags = p;
        ASSERT_TRUE(apply_preference_change(p, PreferenceChange::Toggle{flag, !was})) << i;
        EXPECT_EQ(flag_value(p, flag), !was) << i;
        for (std::size_t j = 0; j < PREFERENCE_FLAG_COUNT; ++j) {
            if (j == i)
                continue;
            auto other = static_cast<PreferenceFlag>(j);
            EXPECT_EQ(flag_value(p, other), flag_value(other_flags, other)) << i << " touched " << j;
        }
    }
}

TEST(PrefsChange, CustomAssetFolderThatCannotBeStoredIsRefused) {
    // The reasons are compared as exact text. U+0085 at the end of a path is a control character
    // and also Unicode white space, and its row fixes which reason is given; U+00A0 shows that
    // white space is not limited to ASCII.
    struct Case {
        std::string path;
        const char* reason;  // nullptr: accepted
    } cases[] = {
        {"/home/u/Pictures", nullptr},
        {"/home/u/My Images #1 'x' = y", nullptr},
        {"/home/u/\u00C9t\u00E9", nullptr},
        {"", "the folder path is empty"},
        {"/home/u/\xFF", "the folder path is not valid UTF-8"},
        {"/home/u/a\nb", "the folder path contains a control character"},
        {"/home/u/a\tb", "the folder path contains a control character"},
        {"/home/u/a\u0085", "the folder path contains a control character"},
        {"/home/u/images ", "the folder path begins or ends with white space"},
        {"\u00A0/home/u/images", "the folder path begins or ends with white space"},
    };
    for (const Case& c : cases) {
        Preferences p;
        // No row repeats this value, so an accepted path differs and reports true, and a refused
        // one can be seen to leave it in place.
        p.custom_asset_folder = "/previous";
        Result<bool> r = set_custom_asset_folder(p, std::filesystem::path(c.path));
        if (c.reason) {
            ASSERT_FALSE(r) << c.path;
            EXPECT_EQ(r.error().text, c.reason) << c.path;
            EXPECT_EQ(p.custom_asset_folder, std::filesystem::path("/previous"));
        } else {
            ASSERT_TRUE(r) << c.path;
            EXPECT_TRUE(*r);
            EXPECT_EQ(p.custom_asset_folder->native(), c.path);
            // What is accepted comes back from the file unchanged.
            EXPECT_EQ(parse_preferences(serialize_preferences(p)).custom_asset_folder->native(), c.path);
        }
    }
    Preferences p;
    p.custom_asset_folder = "/a/b";
    // The same components as `/a/b`, so the result is a success that holds false, not an error.
    EXPECT_EQ(set_custom_asset_folder(p, std::filesystem::path("/a//b/")), false);
    EXPECT_EQ(set_custom_asset_folder(p, std::nullopt), true);
    EXPECT_EQ(set_custom_asset_folder(p, std::nullopt), false);
}

TEST(PrefsPaths, ComponentsDecideEquality) {
    // A leading `.` counts, so `./a` is not `a`; `..` is compared as written and not resolved, so
    // `/a/../b` is not `/b`.
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"/a/b", "/a/b", true},    {"/a//b", "/a/b", true},  {"/a/b/", "/a/b", true},  {"/a/./b", "/a/b", true},
        {"/a/b/.", "/a/b", true},  {"./a", "a", false},      {"a/./b", "a/b", true},   {"/a/../b", "/b", false},
        {"/a/b", "/a/c", false},   {"a/b", "/a/b", false},   {"//a", "/a", true},      {"", "", true},
        {".", "", false},          {"/A", "/a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paths_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        // Both orders are tried, since a comparison that stops at the end of one path could pass
        // in one order only.
        EXPECT_EQ(paths_equal(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
    // The root alone has neither name nor parent, while `/a/..` has a parent but no name. The
    // parent keeps the path's own spelling: `//x//y//` gives `//x`, with its double separator
    // still there.
    struct NameCase {
        const char* path;
        std::optional<std::string_view> name;
        std::optional<std::string_view> parent;
    } names[] = {
        {"/a/b.md", "b.md", "/a"}, {"/a/b/", "b", "/a"},       {"/a/b/.", "b", "/a"},
        {"/b", "b", "/"},          {"/", std::nullopt, std::nullopt}, {"/a/..", std::nullopt, "/a"},
        {"/a/./b", "b", "/a"},     {"//x//y//", "y", "//x"},
    };
    for (const NameCase& c : names) {
        EXPECT_EQ(normal_file_name(c.path), c.name) << c.path;
        EXPECT_EQ(parent_text(c.path), c.parent) << c.path;
    }
}

}  // namespace
}  // namespace morv
