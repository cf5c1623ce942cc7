// The preview options end to end on the headless back end: the scene names, the command line's
// errors, each preview's first frame in the state its setup promises, and the setups' failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "app/diagnostics/developer_modes.hpp"
#include "app/diagnostics/preview/preview_fixtures.hpp"
#include "app/diagnostics/preview/preview_scenes.hpp"
#include "app/diagnostics/preview/preview_setups.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/shell/window/windows.hpp"
#include "app/usage.hpp"
#include "core/markdown/read.hpp"
#include "view/pagination/page_setup.hpp"

namespace morv {
namespace {

using diagnostics::make_preview_run;
using diagnostics::parse_preview_scene;
using Look = std::function<void(EditorApp&, EditorWindow&)>;

// ---- the scene names ----

struct SceneRow {
    PreviewStage stage;
    std::string name;
    std::variant<int, std::string> expected;  // the scene's number or the parser's error
};

// Shared by the name table and the command-line test, which expects the same text after "morv: ".
const std::string M10_ERROR =
    "M10 scenes: expanded-light, expanded-dark, headings, lists, compact, responsive, classic, palette, appearance, "
    "top-bar, writing";

// Each option adds its valid names with their list positions as the expected numbers, then four
// misfits made from its first name or from no name of its own. One loop at the end runs all rows
// through the parser, so a row has to carry all that its failure message needs.
TEST(Preview, SceneNamesMapToTheirNumbersAndOtherNamesToTheOptionsText) {
    using S = PreviewStage;
    std::vector<SceneRow> rows;
    auto scenes = [&](S stage, std::vector<std::string> names, std::string error) {
        // The position in the list is the expected number, so the order of the names is itself
        // under test: in the m10 list "lists" stands fourth and must parse to 3. A new scene put
        // in the middle shifts every later number.
        for (std::size_t i = 0; i < names.size(); ++i)
            rows.push_back({stage, names[i], int(i)});
        // Case-sensitive, whole names only.
        rows.push_back({stage, "nope", error});
        rows.push_back({stage, "", error});
        std::string upper = names[0];
        // The cast is needed because std::toupper is undefined for negative char values. Only the
        // first letter changes, so "a4-light" becomes "A4-light"; a first name that began with a
        // digit would stay valid and break the row.
        upper[0] = char(std::toupper(static_cast<unsigned char>(upper[0])));
        rows.push_back({stage, upper, error});
        // A trailing space shows that the parser does not trim what it is given.
        rows.push_back({stage, names[0] + " ", error});
    };
    scenes(S::M10, {"expanded-light", "expanded-dark", "headings", "lists", "compact", "responsive", "classic",
                    "palette", "appearance", "top-bar", "writing"},
           M10_ERROR);
    // A second spelling of "classic", which is at position 6, so two names share one number.
    rows.push_back({S::M10, "fixed", 6});
    rows.push_back({S::M10, "Lists", M10_ERROR});
    scenes(S::M11, {"paper-light", "warm-sepia", "quiet-dark", "caret", "settings"},
           "M11 scenes: paper-light, warm-sepia, quiet-dark, caret, settings");
    scenes(S::M12, {"peek-light", "peek-dark", "notes-light", "notes-dark", "format", "slash"},
           "M12 scenes: peek-light, peek-dark, notes-light, notes-dark, format, slash");
    scenes(S::M13a, {"a4-light", "a4-sepia", "a4-dark", "a4-keep", "letter-sidebar", "settings"},
           "M13A scenes: a4-light, a4-sepia, a4-dark, a4-keep, letter-sidebar, settings");
    scenes(S::M14, {"launch", "launch-dark", "settings"}, "M14 scenes: launch, launch-dark, settings");
    scenes(S::M15, {"autofit-light", "autofit-dark", "drag", "classic", "trailing-escape", "pdf"},
           "M15 scenes: autofit-light, autofit-dark, drag, classic, trailing-escape, pdf");
    scenes(S::M17, {"light", "dark", "loaded-light", "loaded-dark", "settings"},
           "M17 scene must be light, dark, loaded-light, loaded-dark, or settings");
    scenes(S::M19, {"titlebar-centered-light", "titlebar-centered-dark", "narrow-560-ellipsis", "custom-theme-nord",
                    "settings-appearance-themes", "list-markers-academic-and-disc", "titlebar-fullscreen"},
           "Unknown M19 capture scene");
    scenes(S::M20, {"multitab-light-5tabs-sidebar", "multitab-dark-5tabs-sidebar", "multitab-narrow-640-pinned-plus",
                    "multitab-single-tab-mode-off", "settings-general-window-behavior"},
           "Unknown M20 capture scene");
    scenes(S::M22, {"window-sidebar-global-theme-dropdown", "window-sidebar-global-settings",
                    "winter-pine-settings-and-sidebar-synced", "tab-dock-insertion-preview"},
           "Unknown M22 capture scene");
    scenes(S::M23, {"light", "dark", "winter-pine"}, "Unknown M23 capture scene");
    // A name of another option is no name of this one.
    rows.push_back({S::M14, "lists", "M14 scenes: launch, launch-dark, settings"});
    // A valid name behind a prefix must be refused too, so a match on the end of the text would
    // not do.
    rows.push_back({S::M23, "starter:winter-pine", "Unknown M23 capture scene"});
    for (const SceneRow& row : rows) {
        auto got = parse_preview_scene(row.stage, row.name);
        // The alternative held by the row decides which way the parser has to answer: an int asks
        // for a value, a string for an error.
        if (const int* number = std::get_if<int>(&row.expected)) {
            // ASSERT and not EXPECT, because the next line reads the value. The message reads the
            // error only when the check fails, which is just when there is one.
            ASSERT_TRUE(got.has_value()) << "\"" << row.name << "\": " << got.error().text;
            EXPECT_EQ(int(*got), *number) << row.name;
        } else {
            ASSERT_FALSE(got.has_value()) << "\"" << row.name << "\" became " << int(*got);
            EXPECT_EQ(got.error().text, std::get<std::string>(row.expected)) << row.name;
        }
    }
}

// ---- runs ----

class PreviewRunTest : public testing::ShellTest {
protected:
    // Runs the command line with the developer modes; `look` sees the first presented frame's
    // window, then the run ends.
    int preview(std::vector<std::string> args, Look look = {}) {
        // Tells a run whose frame was looked at from one that ended without a frame; the callback
        // sets it through its reference.
        bool looked = false;
        env.on_presented = [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
            // The exchange comes first in the condition, so the flag is set by the first frame
            // even without a look, and a second frame before the loop ends does not run the look
            // again.
            if (!std::exchange(looked, true) && look)
                look(app, *app.find(id));
            // Outside the condition, so every presented frame asks the loop to end; without it the
            // run would wait for input that does not come.
            loop.exit();
        };
        const int status = app_main(args, env, diagnostics::developer_modes());
        // The checks of a test live inside its look. If no frame came they would not run and the
        // test could pass on the exit status alone, so a run with a look must have presented one.
        if (look) {
            EXPECT_TRUE(looked) << "no frame was presented: " << err.text();
        }
        return status;
    }
    // run_app with a launch of the test's own.
    Result<bool> launch(std::shared_ptr<PreviewRun> run, Look look = {}, PreviewStage stage = PreviewStage::M10) {
        // The look is captured by value because the callback stays in env after this method
        // returns. Unlike in preview(), it runs on each presented frame.
        env.on_presented = [look](EditorApp& app, window::EventLoop& loop, WindowId id) {
            if (look)
                look(app, *app.find(id));
            loop.exit();
        };
        (void)diagnostics::developer_modes();
        // The scene in the mode is fixed at 0 here; the scene under test is the one the caller
        // built into the run or passes to a setup in its step.
        LaunchMode mode{LaunchMode::Preview{stage, 0, std::move(run)}};
        // The Result comes back as it is, so a test can compare the error's text, where preview()
        // gives only the exit status and what was written to err.
        return run_app(std::move(mode), window::Clock::now(), env);
    }
    // The inner size is in pixels, and the scale factor turns it into points: 1280 pixels at scale
    // 2 are 640 points. The tests can so name one width whatever the scale.
    static double width_points(EditorWindow& w) { return w.window.inner_size().width / w.window.scale_factor(); }
};

// A launch that opens a document and runs a setup on it.
class ScriptedRun final : public PreviewRun {
public:
    using Step = std::function<Result<void>(EditorApp&, window::EventLoop&, WindowId)>;
    // The text is copied into a string of the run's own, since open is called later, when the
    // viewed text might be gone.
    ScriptedRun(std::string_view text, Step step) : text_(text), step_(std::move(step)) {}
    Result<void> open(EditorApp& app, window::EventLoop& loop) override {
        // The document gets no path, and the step runs only once its window exists. An error from
        // either one is the result of open, which is how a setup's failure reaches launch.
        auto id = open_new_window(app, loop, parse_markdown(text_), std::nullopt);
        if (!id)
            return std::unexpected(id.error());
        return step_(app, loop, *id);
    }

private:
    std::string text_;
    Step step_;
};

// The stream keeps its text from run to run within one test, so the second expectation begins with
// the first run's message. The second command line has a valid scene and one argument too many,
// and gets the usage text instead of a list of scenes.
TEST_F(PreviewRunTest, BadScenesAndExtraArgumentsExitOneBeforeAnyWindow) {
    EXPECT_EQ(preview({"--preview-m10", "Lists"}), 1);
    EXPECT_EQ(err.text(), "morv: " + M10_ERROR + "\n");
    EXPECT_EQ(preview({"--preview-m19", "narrow-560-ellipsis", "more"}), 1);
    EXPECT_EQ(err.text(), "morv: " + M10_ERROR + "\nmorv: " + std::string(usage_text()) + "\n");
    EXPECT_EQ(out.text(), "");
}

TEST_F(PreviewRunTest, TheSpellingPreviewOpensItsCaretScene) {
    ASSERT_EQ(preview({"--preview-m11", "caret"},
                      [](EditorApp&, EditorWindow& w) {
                          // The caret scene needs focus mode on and a bare caret, so a selection
                          // left by the setup would fail here.
                          EXPECT_TRUE(w.active().view().focus_mode());
                          EXPECT_TRUE(w.active().engine().selection().is_collapsed());
                      }),
              0)
        << err.text();
}

TEST_F(PreviewRunTest, FixedAndClassicOpenTheSameClassicWindowAt1040Points) {
    // Both spellings parse to scene 6, and each is run from the command line in a window of its
    // own, so the same look must hold for both.
    for (std::string scene : {"fixed", "classic"}) {
        ASSERT_EQ(preview({"--preview-m10", scene},
                          [](EditorApp&, EditorWindow& w) {
                              EXPECT_EQ(w.active().view().layout_mode(), LayoutMode::Classic);
                              EXPECT_EQ(width_points(w), 1040);
                              // The window's title carries the program's name and an em dash,
                              // while the top bar's title is the bare file name.
                              EXPECT_EQ(w.window.title(), "Morv \u2014 Field notes.md");
                              EXPECT_EQ(w.chrome->title(), "Field notes.md");
                          }),
                  0)
            << err.text();
    }
}

TEST_F(PreviewRunTest, PillScenesSelectTheFirstSentenceOrOpenTheirMenus) {
    struct Case {
        std::string scene;
        bool expanded;
        // No value means no open menu, which differs from 0, the menu of all styles: "compact"
        // expects menu 0 open on a pill that is not expanded.
        std::optional<std::uint8_t> menu;
        double width;
    };
    // The pill's menus: 0 all styles, 1 heading levels, 2 lists.
    for (const Case& c : std::vector<Case>{{"expanded-light", true, std::nullopt, 1040},
                                           {"headings", true, 1, 1040},
                                           {"lists", true, 2, 720},
                                           {"compact", false, 0, 1040}}) {
        // The look captures the row by reference, which holds because preview() returns only after
        // the run has ended.
        ASSERT_EQ(preview({"--preview-m10", c.scene},
                          [&](EditorApp&, EditorWindow& w) {
                              EXPECT_EQ(w.chrome->pill_expanded(), c.expanded) << c.scene;
                              EXPECT_EQ(w.chrome->pill_menu(), c.menu) << c.scene;
                              EXPECT_EQ(width_points(w), c.width) << c.scene;
                              // Each scene, with a menu open or not, must still have text
                              // selected; opening a menu by a click must not have collapsed the
                              // selection.
                              EXPECT_FALSE(w.active().engine().selection().is_collapsed()) << c.scene;
                          }),
                  0)
            << c.scene << ": " << err.text();
    }
    ASSERT_EQ(preview({"--preview-m10", "expanded-dark"},
                      [](EditorApp&, EditorWindow& w) {
                          const Selection& s = w.active().engine().selection();
                          // Index 1 is the second block of the notes. The anchor is compared by
                          // block id and not by index, since that is what a selection stores.
                          const Block& paragraph = w.active().engine().document().blocks()[1];
                          EXPECT_EQ(s.anchor.block, paragraph.id);
                          EXPECT_EQ(s.anchor.offset, 0u);
                          // The selection runs from offset 0 to 44 of the paragraph, the end of
                          // its first sentence. Editing the fixture's first sentence means
                          // changing this number as well.
                          EXPECT_EQ(s.focus.offset, 44u);
                          EXPECT_EQ(w.chrome->theme_choice(), std::uint8_t(ThemeChoice::QuietDark));
                      }),
              0);
}

TEST_F(PreviewRunTest, SettingsScenesOpenTheirPages) {
    struct Case {
        std::string option, scene;
        ui::SettingsPage page;
    };
    // Four options end in the same Settings window on different pages, so a row names the option
    // as well as the scene: "settings" is a scene of more than one option.
    for (const Case& c : std::vector<Case>{{"--preview-m10", "appearance", ui::SettingsPage::Appearance},
                                           {"--preview-m10", "writing", ui::SettingsPage::EditorCanvas},
                                           {"--preview-m13a", "settings", ui::SettingsPage::EditorCanvas},
                                           {"--preview-m17", "settings", ui::SettingsPage::FilesAssets},
                                           {"--preview-m20", "settings-general-window-behavior",
                                            ui::SettingsPage::General}}) {
        ASSERT_EQ(preview({c.option, c.scene},
                          [&](EditorApp&, EditorWindow& w) {
                              // A failed ASSERT returns from this look only, and the pointer is
                              // not read. The callback still ends the loop and preview() returns
                              // its status as usual.
                              ASSERT_TRUE(w.chrome->settings) << c.scene;
                              EXPECT_EQ(w.chrome->settings->page, c.page) << c.scene;
                          }),
                  0)
            << c.scene << ": " << err.text();
    }
    // top-bar: the Appearance page scrolled down as far as it goes.
    ASSERT_EQ(preview({"--preview-m10", "top-bar"},
                      [](EditorApp&, EditorWindow& w) {
                          ASSERT_TRUE(w.chrome->settings);
                          // Checked before the comparison with max_scroll, because a page too
                          // short to scroll has 0 on both sides and would pass the next line
                          // without having moved.
                          EXPECT_GT(w.chrome->settings->scroll, 0);
                          EXPECT_EQ(w.chrome->settings->scroll, w.chrome->settings->max_scroll);
                      }),
              0);
    // m14 settings: the Appearance page pinned to its end.
    ASSERT_EQ(preview({"--preview-m14", "settings"},
                      [](EditorApp&, EditorWindow& w) {
                          ASSERT_TRUE(w.chrome->settings);
                          EXPECT_EQ(w.chrome->settings->page, ui::SettingsPage::Appearance);
                          EXPECT_EQ(w.chrome->settings->scroll, w.chrome->settings->max_scroll);
                      }),
              0);
}

TEST_F(PreviewRunTest, ClassicPagesScrollTheSheetBoundaryIntoView) {
    // Filled by the looks of four separate runs, in the order of the scene list, and compared
    // after the last one has ended.
    std::vector<double> offsets;
    float zoom = 0;
    for (std::string scene : {"a4-light", "a4-sepia", "a4-dark", "a4-keep"}) {
        ASSERT_EQ(preview({"--preview-m13a", scene},
                          [&](EditorApp&, EditorWindow& w) {
                              EditorView& view = w.active().view();
                              EXPECT_EQ(view.layout_mode(), LayoutMode::Classic);
                              EXPECT_EQ(view.classic().page.paper, PaperSize::A4);
                              // The "keep" scene stops one sheet further down than the others, so
                              // the document needs a third page for that boundary to exist.
                              EXPECT_GT(view.page_count(), 2u);
                              offsets.push_back(view.scroll());
                              // Overwritten by each run; the value used below is that of the last
                              // scene.
                              zoom = view.classic().page_scale;
                          }),
                  0)
            << scene << ": " << err.text();
    }
    // The lines below index the vector, so a run that presented no frame has to stop the test
    // here.
    ASSERT_EQ(offsets.size(), 4u);
    // The first three scenes differ in theme alone, and a theme must not move the page.
    EXPECT_EQ(offsets[0], offsets[1]);
    EXPECT_EQ(offsets[0], offsets[2]);
    const double pitch = pagination::paper_dimensions(PaperSize::A4).height + pagination::DEFAULT_PAGE_GAP;
    // One sheet further is a page height plus the gap, scaled by the page's zoom: with a pitch of
    // 1000 and a zoom of 0.5 the offsets would differ by 500. One point of slack allows for
    // rounding.
    EXPECT_NEAR(offsets[3] - offsets[0], pitch * zoom, 1.0);
    ASSERT_EQ(preview({"--preview-m13a", "letter-sidebar"},
                      [](EditorApp&, EditorWindow& w) {
                          EXPECT_EQ(w.active().view().classic().page.paper, PaperSize::Letter);
                          EXPECT_TRUE(w.chrome->drawer.open);
                          EXPECT_EQ(w.chrome->drawer.tab, ui::DrawerTab::Window);
                      }),
              0);
}

TEST_F(PreviewRunTest, FootnoteScenesShowThePeekTheNoteAndTheSlashMenu) {
    ASSERT_EQ(preview({"--preview-m12", "peek-light"},
                      [](EditorApp&, EditorWindow& w) {
                          // The panel's value is optional and read through a pointer on the next
                          // lines, so its absence has to end the look. The first part is the
                          // note's label, the second its text.
                          ASSERT_TRUE(w.chrome->panels().hover_status);
                          EXPECT_EQ(w.chrome->panels().hover_status->first, "1");
                          // Searching backwards from position 0 can only match at the start, so
                          // this is a prefix test: 0 when the note begins so, npos otherwise.
                          EXPECT_EQ(w.chrome->panels().hover_status->second.rfind("A paper notebook", 0), 0u);
                          EXPECT_TRUE(w.footnote_card_anchor());
                      }),
              0)
        << err.text();
    ASSERT_EQ(preview({"--preview-m12", "notes-dark"},
                      [](EditorApp&, EditorWindow& w) {
                          EditorView& view = w.active().view();
                          ASSERT_TRUE(view.flash());
                          // The flash is expected at one fixed strength and the jump already done,
                          // so the frame shows a still state and does not depend on how far an
                          // animation had come.
                          EXPECT_FLOAT_EQ(view.flash()->second, 0.6f);
                          EXPECT_FALSE(w.active().footnote_jump);
                          EXPECT_GT(view.scroll(), 0);
                      }),
              0)
        << err.text();
    ASSERT_EQ(preview({"--preview-m12", "format"},
                      [](EditorApp&, EditorWindow& w) {
                          ASSERT_TRUE(w.chrome->hovered());
                          EXPECT_EQ(w.chrome->hovered()->kind, ui::HitKind::Drawer);
                          // Besides the hovered target the pointer needs a position, so the hover
                          // belongs to a cursor placed in the window.
                          EXPECT_TRUE(w.pointer.cursor_position);
                      }),
              0)
        << err.text();
    ASSERT_EQ(preview({"--preview-m12", "slash"},
                      [](EditorApp&, EditorWindow& w) {
                          EXPECT_TRUE(w.chrome->panels().block_filter);
                      }),
              0)
        << err.text();
}

TEST_F(PreviewRunTest, TableScenesSetWidthsHoverABorderAndLeaveTheTrailingTable) {
    ASSERT_EQ(preview({"--preview-m15", "drag"},
                      [](EditorApp&, EditorWindow& w) {
                          EditorView& view = w.active().view();
                          ASSERT_TRUE(view.tables().active_border);
                          // The pair's second part is the border's number within its table, and
                          // the scene hovers border 1.
                          EXPECT_EQ(view.tables().active_border->second, 1u);
                          // One entry means that one table had its widths set, with no other table
                          // touched.
                          EXPECT_EQ(view.tables().table_widths.size(), 1u);
                          EXPECT_EQ(w.window.title(), "Morv \u2014 Harbor tasks.md");
                      }),
              0)
        << err.text();
    ASSERT_EQ(preview({"--preview-m15", "trailing-escape"},
                      [](EditorApp&, EditorWindow& w) {
                          const Document& d = w.active().engine().document();
                          // The table must no longer be the end of the document: the last block is
                          // a level 2 heading, reached by moving down out of the last row.
                          const Block& last = d.blocks()[d.blocks().size() - 1];
                          const auto* heading = last.kind.as<BlockKind::Heading>();
                          ASSERT_TRUE(heading) << last.kind.name();
                          EXPECT_EQ(heading->level, 2);
                          // Read only after the ASSERT above proved a heading; another kind of
                          // block might have no body field.
                          EXPECT_EQ(last.kind.field(SubTarget::body())->text(), "Next steps");
                      }),
              0)
        << err.text();
}

TEST_F(PreviewRunTest, TabWindowsShowTheirStripsAndOnlyTheSecondTabDirty) {
    for (std::string scene : {"multitab-light-5tabs-sidebar", "multitab-dark-5tabs-sidebar",
                              "multitab-narrow-640-pinned-plus"}) {
        ASSERT_EQ(preview({"--preview-m20", scene},
                          [&](EditorApp&, EditorWindow& w) {
                              const auto& tabs = w.chrome->tabs();
                              EXPECT_TRUE(w.chrome->tab_strip_shown()) << scene;
                              // The size is asserted before the loop, which would otherwise pass
                              // on an empty strip without one check. The narrow scene has a sixth
                              // tab.
                              ASSERT_EQ(tabs.size(), scene == "multitab-narrow-640-pinned-plus" ? 6u : 5u) << scene;
                              // Compares each flag with its expected value, so a clean second tab
                              // fails as surely as a dirty first one.
                              for (std::size_t i = 0; i < tabs.size(); ++i)
                                  EXPECT_EQ(tabs[i].dirty, i == 1) << scene << " tab " << i;
                              // The title is that of tab 0, which shows that the edit in the
                              // second tab did not make it active.
                              EXPECT_EQ(w.window.title(), "Morv \u2014 quarterly-review.md");
                          }),
                  0)
            << scene << ": " << err.text();
    }
    ASSERT_EQ(preview({"--preview-m20", "multitab-narrow-640-pinned-plus"},
                      [](EditorApp&, EditorWindow& w) {
                          EXPECT_EQ(width_points(w), 640);
                          // The new-tab button lies inside the window.
                          bool plus = false;
                          // The hit regions are those the first frame laid out. The kind is tested
                          // before the command, which is read only for a region that runs one.
                          for (const ui::HitRegion& r : w.chrome->hit_regions)
                              if (r.target.kind == ui::HitKind::RunCommand &&
                                  r.target.command.kind() == CommandKind::NewTab) {
                                  plus = true;
                                  // The right edge may touch the window's edge but not pass it: a
                                  // button 30 wide fits at x 610 and fails at 611.
                                  EXPECT_LE(r.rect.x + r.rect.width, 640);
                                  EXPECT_GE(r.rect.x, 0);
                              }
                          // Without this the loop would pass when no new-tab button was laid out
                          // at all.
                          EXPECT_TRUE(plus);
                      }),
              0);
    ASSERT_EQ(preview({"--preview-m20", "multitab-single-tab-mode-off"},
                      [](EditorApp&, EditorWindow& w) {
                          EXPECT_EQ(w.tabs.size(), 1u);
                          EXPECT_FALSE(w.chrome->tab_strip_shown());
                          // The scene asks build_tabs for no typed space, so its only tab has to
                          // be clean.
                          EXPECT_FALSE(w.active().engine().is_dirty());
                      }),
              0);
    ASSERT_EQ(preview({"--preview-m22", "tab-dock-insertion-preview"},
                      [](EditorApp&, EditorWindow& w) {
                          EXPECT_EQ(w.tabs.size(), 3u);
                          // The setup marks a tab only while the strip is shown, so a mark on tab
                          // 1 also proves that the strip is there.
                          EXPECT_EQ(w.chrome->marked_tab(), std::optional<std::size_t>(1));
                      }),
              0);
}

TEST_F(PreviewRunTest, ThemeScenesApplyTheirThemeFilesAndTheStarter) {
    ASSERT_EQ(preview({"--preview-m19", "custom-theme-nord"},
                      [](EditorApp&, EditorWindow& w) {
                          EXPECT_TRUE(w.active().view().custom_palette());
                          // The theme scene must carry a list style along with its colours, so the
                          // palette alone is not enough.
                          EXPECT_EQ(w.active().view().list_markers().ordered, OrderedStyle::Academic);
                          EXPECT_TRUE(w.chrome->drawer.open);
                      }),
              0)
        << err.text();
    ASSERT_EQ(preview({"--preview-m22", "window-sidebar-global-theme-dropdown"},
                      [](EditorApp&, EditorWindow& w) {
                          EXPECT_TRUE(w.chrome->drawer.theme_list_open);
                          EXPECT_EQ(w.chrome->drawer.tab, ui::DrawerTab::Window);
                      }),
              0)
        << err.text();
    ASSERT_EQ(preview({"--preview-m23", "winter-pine"},
                      [](EditorApp&, EditorWindow& w) {
                          EXPECT_TRUE(w.active().view().custom_palette());
                          EXPECT_EQ(width_points(w), 980);
                      }),
              0)
        << err.text();
}

TEST_F(PreviewRunTest, NarrowTitleIsCutInA560PointWindow) {
    ASSERT_EQ(preview({"--preview-m19", "narrow-560-ellipsis"},
                      [](EditorApp&, EditorWindow& w) {
                          EXPECT_EQ(width_points(w), 560);
                          // The name without its ending, 72 bytes long because the dash takes
                          // three. Lengths below are compared with this, as the label is drawn
                          // without ".md".
                          const std::string stem =
                              "Harbor survey \u2014 field notes from the north channel and observation log";
                          EXPECT_EQ(w.chrome->title(), stem + ".md");
                          // No label of the whole title was drawn; the drawn one ends in "…".
                          bool whole = false, cut = false;
                          for (const Prim& prim : w.chrome->frame_overlay.prims())
                              if (const auto* text = std::get_if<Prim::Text>(&prim.value)) {
                                  whole = whole || text->label->text_len == stem.size();
                                  // A label of 21 to 71 counts as the shortened title. The lower
                                  // limit keeps short labels such as button texts from being taken
                                  // for it, and 72 would be the whole title, caught above.
                                  cut = cut || (text->label->text_len > 3 && text->label->text_len < stem.size() &&
                                                text->label->text_len > 20);
                              }
                          EXPECT_FALSE(whole);
                          EXPECT_TRUE(cut);
                      }),
              0)
        << err.text();
}

TEST_F(PreviewRunTest, SetupsThatMissTheirTargetsFailWithTheirTexts) {
    // The pill is off: its heading button never appears.
    auto pill_off = std::make_shared<ScriptedRun>(
        diagnostics::preview::M10_FIELD_NOTES, [](EditorApp& app, window::EventLoop& loop, WindowId id) {
            // Turned off before the setup runs, so the frame the setup draws has no heading button
            // to press. The error shows that the setup reports this instead of going on without
            // its menu.
            app.find(id)->chrome->toggle_pill();
            return diagnostics::setup_preview_m10(app, loop, 2, id, loop.now());
        });
    // The stage that launch puts into the mode does not matter here, since a ScriptedRun calls the
    // setup named in its step.
    auto outcome = launch(pill_off);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text, "preview menu did not appear");
    // A document whose "journal" call was removed.
    auto no_call = std::make_shared<ScriptedRun>(
        "# Notes\n\nNo calls here.\n\n[^journal]: The note.\n",
        [](EditorApp& app, window::EventLoop& loop, WindowId id) {
            // Scene 2 is "notes-light", which has to find the call before it can go to the note.
            // The definition is still in the text, so the failure comes from the missing call
            // alone.
            return diagnostics::setup_preview_m12(app, loop, 2, id, loop.now());
        });
    outcome = launch(no_call);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text, "preview call site");
    // m15 on a document without a table.
    auto no_table = std::make_shared<ScriptedRun>("# Tasks\n\nNone.\n", [](EditorApp& app, window::EventLoop& loop,
                                                                          WindowId id) {
        // Scene 0 sets column widths and so needs a table; a heading and a paragraph give it none.
        return diagnostics::setup_preview_m15(app, loop, 0, id, loop.now());
    });
    outcome = launch(no_table);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text, "preview table");
    // A table with a row below the cell the caret starts in: the move down stays in the table.
    auto table_goes_on = std::make_shared<ScriptedRun>(
        "# Survey schedule\n\n| Stop | Task | Status |\n| --- | --- | --- |\n| A | B | Planned |\n"
        "| C | D | Done |\n| E | F | Later |\n",
        [](EditorApp& app, window::EventLoop& loop, WindowId id) {
            // Scene 4 is "trailing-escape". Its move down counts as an escape only if the caret
            // leaves the table, and the extra row keeps it inside.
            return diagnostics::setup_preview_m15(app, loop, 4, id, loop.now());
        });
    outcome = launch(table_goes_on);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text, "Down-arrow did not escape the trailing table");
}

TEST_F(PreviewRunTest, AMissingStarterThemeFailsNamingIt) {
    std::vector<ThemeFile> none;
    // Scene 2 needs the starter in both options, "winter-pine" in m23 and the synced Settings
    // scene in m22, so one number serves both.
    for (PreviewStage stage : {PreviewStage::M23, PreviewStage::M22}) {
        // The empty list is passed explicitly; the other tests leave this argument out and get the
        // default starters.
        auto outcome = launch(make_preview_run(stage, 2, std::span<const ThemeFile>(none)));
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().text, "Winter Pine starter theme");
    }
}

TEST_F(PreviewRunTest, EveryOptionsFirstSceneOpensItsWindow) {
    struct Case {
        std::string option, scene, title;
    };
    // Scene 0 of each listed option with the title of its document, so a setup that opened another
    // option's fixture would fail on the title.
    for (const Case& c : std::vector<Case>{{"--preview-m10", "expanded-light", "Field notes.md"},
                                           {"--preview-m12", "peek-light", "Field notes on attention.md"},
                                           {"--preview-m13a", "a4-light", "Harbor survey.md"},
                                           {"--preview-m14", "launch", "Weekly notes.md"},
                                           {"--preview-m15", "autofit-light", "Harbor tasks.md"},
                                           {"--preview-m17", "light", "Harbor survey.md"},
                                           {"--preview-m19", "titlebar-centered-light", "Harbor survey.md"},
                                           {"--preview-m20", "multitab-light-5tabs-sidebar", "quarterly-review.md"},
                                           {"--preview-m22", "window-sidebar-global-theme-dropdown",
                                            "quarterly-review.md"},
                                           {"--preview-m23", "light", "Expense notes.md"}}) {
        ASSERT_EQ(preview({c.option, c.scene},
                          [&](EditorApp& app, EditorWindow& w) {
                              // A preview has one window, also for m20 and m22, which open theirs
                              // themselves; a second one would mean that a window was opened
                              // besides the preview's.
                              EXPECT_EQ(app.windows.size(), 1u) << c.option;
                              EXPECT_EQ(w.chrome->title(), c.title) << c.option;
                              EXPECT_FALSE(app.full_application());
                          }),
                  0)
            << c.option << ": " << err.text();
        // Nothing may go to standard output, checked after each option so that the failing one is
        // known.
        EXPECT_EQ(out.text(), "");
    }
}

// Every scene of every option with a window sets up and draws its first frame.
TEST_F(PreviewRunTest, EverySceneSetsUpAndDraws) {
    struct Option {
        std::string name;
        PreviewStage stage;
        int scenes;
    };
    // The counts follow the name lists above, 55 scenes in all, and have to grow with them or a
    // new scene is not run. m15 has six names but counts 5: "pdf", the last one, is left out
    // because it has no window.
    const std::vector<Option> options = {{"m10", PreviewStage::M10, 11}, {"m12", PreviewStage::M12, 6},
                                         {"m13a", PreviewStage::M13a, 6}, {"m14", PreviewStage::M14, 3},
                                         {"m15", PreviewStage::M15, 5},   {"m17", PreviewStage::M17, 5},
                                         {"m19", PreviewStage::M19, 7},   {"m20", PreviewStage::M20, 5},
                                         {"m22", PreviewStage::M22, 4},   {"m23", PreviewStage::M23, 3}};
    for (const Option& option : options)
        for (int scene = 0; scene < option.scenes; ++scene) {
            // Built from the numbers directly, so this test covers the setups and not the parsing
            // of names.
            auto run = make_preview_run(option.stage, std::uint8_t(scene));
            auto outcome = launch(std::move(run), [](EditorApp&, EditorWindow&) {}, option.stage);
            // A run can go wrong in two ways, with an error or with a plain false, and both must
            // fail here. The message reads the error only when there is no value.
            EXPECT_TRUE(outcome && *outcome) << option.name << " scene " << scene << ": "
                                             << (outcome ? std::string("failed") : outcome.error().text);
        }
    EXPECT_EQ(out.text(), "");
}

TEST_F(PreviewRunTest, LoadedRemoteImageScenesShowThePicture) {
    ASSERT_EQ(preview({"--preview-m17", "loaded-dark"},
                      [](EditorApp&, EditorWindow& w) {
                          // The dark variant must keep its theme through the loading of the
                          // picture, and the title still names the document.
                          EXPECT_EQ(w.chrome->theme_choice(), std::uint8_t(ThemeChoice::QuietDark));
                          EXPECT_EQ(w.window.title(), "Morv \u2014 Harbor survey.md");
                      }),
              0)
        << err.text();
}

TEST_F(PreviewRunTest, TheTrailingEscapeSceneExitsCleanly) {
    // The empty look is not the same as none: it makes preview() insist that a frame was
    // presented, so status 0 without a frame would not pass.
    EXPECT_EQ(preview({"--preview-m15", "trailing-escape"}, [](EditorApp&, EditorWindow&) {}), 0) << err.text();
}

}  // namespace
}  // namespace morv
