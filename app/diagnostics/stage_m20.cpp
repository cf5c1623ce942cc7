// The m20 stage: the window-behaviour preference through its text, a Hot Exit session of two
// windows and three tabs through the saver and back, session files of versions 1 and 2, and the
// tab strip of the top bar at four window widths with 1, 5 and 12 tabs.
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "app/diagnostics/headless_stages.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/preferences/preferences.hpp"
#include "app/session/restore.hpp"
#include "app/session/saver.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/chrome/overlay.hpp"
#include "app/ui/clock.hpp"
#include "app/ui/paint/hit_target.hpp"
#include "app/ui/topbar/topbar.hpp"
#include "core/markdown/read.hpp"
#include "core/snapshot/snapshot.hpp"
#include "platform/fs/fs.hpp"

namespace morv::diagnostics {

namespace {

namespace stdfs = std::filesystem;

// The window controls' inset of the stage's top bar.
constexpr float LEFT_INSET = 80;

// Passes on the text alone, in the Error type that the stage functions return.
std::unexpected<Error> session_failure(const SessionError& error) { return fail(error.text); }

// Sets the preference through the same change call that other code can use, then sends it through
// serialized text, so both writing and parsing have to know the value.
Result<void> check_preferences() {
    Preferences prefs;
    apply_preference_change(prefs, PreferenceChange::WindowBehavior{WindowBehavior::TabsInOneWindow});
    if (parse_preferences(serialize_preferences(prefs)).window_behavior != WindowBehavior::TabsInOneWindow)
        return fail("M20 window_behavior did not round-trip");
    return {};
}

// Builds one tab of a save request. A dirty tab gets draft revision 1, while a clean one keeps the
// request's default. Path and fingerprint are empty for a tab that has no file.
SessionTabRequest tab_request(std::uint64_t id, DocumentKind kind, bool dirty, std::optional<stdfs::path> path,
                              std::optional<DiskFingerprint> fingerprint) {
    SessionTabRequest request;
    request.tab.id = id;
    request.tab.kind = kind;
    request.tab.dirty = dirty;
    request.tab.path = std::move(path);
    request.tab.fingerprint = fingerprint;
    if (dirty)
        request.draft_revision = 1;
    return request;
}

// Saves two windows with three tabs, restores them from the same folder and compares. Tab 11 is a
// clean file on disk; tabs 12 and 13 have no path, so their text can come back through the drafts
// alone.
Result<void> check_session_v3(const stdfs::path& folder) {
    const stdfs::path note = folder / "kept-clean.md";
    if (auto written = write_text(note, fixture::M20_KEPT_CLEAN); !written)
        return written;
    auto read = fs::read_file_with_stamp(note);
    if (!read)
        return fail(read.error().text);
    // Time, size and hash come from the same read, so together they describe one state of the
    // note.
    const DiskFingerprint disk{read->stamp.modified, read->stamp.size, read->stamp.sha256};

    SessionSaver saver = spawn_session_saver(folder / "session", start_plain_saver_thread);
    std::vector<SessionWindowRequest> windows(2);
    windows[0].id = 1;
    windows[0].frame = SessionFrame{80, 60, 1040, 948};
    // Set to 1 so that the restore has a value other than the first position to bring back.
    windows[0].active_tab = 1;
    windows[0].active = true;
    windows[0].tabs.push_back(tab_request(11, DocumentKind::Markdown, false, note, disk));
    windows[0].tabs.push_back(tab_request(12, DocumentKind::Markdown, true, std::nullopt, std::nullopt));
    windows[1].id = 2;
    windows[1].frame = SessionFrame{140, 90, 860, 700};
    windows[1].tabs.push_back(tab_request(13, DocumentKind::PlainText, true, std::nullopt, std::nullopt));
    // The views point at the fixtures, and the text is copied into a string when the draft source
    // asks for it.
    const std::map<std::uint64_t, std::string_view> unsaved = {{12, fixture::M20_UNSAVED_B},
                                                               {13, fixture::M20_UNSAVED_C}};
    DraftSource drafts;
    // Captures unsaved by reference, so the map has to outlive the save. An id without an entry,
    // such as 11, gives no draft, and the revision argument is ignored.
    drafts.text = [&](const SessionTab& tab, std::uint64_t) -> std::optional<std::string> {
        auto it = unsaved.find(tab.id);
        return it == unsaved.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // The restore below reads the folder straight away, so the session must be completely written
    // when this returns.
    if (auto saved = save_session_and_wait(saver, windows, drafts, false); !saved)
        return session_failure(saved.error());

    auto restored = restore_session(saver.folder());
    if (!restored)
        return std::unexpected(restored.error());
    const std::vector<RestoredWindow>& back = restored->windows;
    // Checked first, because back[0] and back[1] are read right after it.
    if (back.size() != 2)
        return fail("M20 session v3 window count");
    const RestoredWindow& one = back[0];
    const RestoredWindow& two = back[1];
    // The order of the conditions matters: the tab counts are tested before the tabs are indexed,
    // so a short list fails the check instead of being read past its end.
    if (one.format != SessionFormat::Version3 || one.active_tab != 1 || one.tabs.size() != 2 ||
        one.tabs[0].tab.id != 11 || one.tabs[1].tab.id != 12 || one.tabs[1].draft != fixture::M20_UNSAVED_B ||
        two.tabs.size() != 1 || two.tabs[0].draft != fixture::M20_UNSAVED_C)
        return fail("M20 session v3 round-trip mismatch");

    // Reads the note again after the save and the restore, to show that neither changed the user's
    // file.
    auto again = fs::read_file_with_stamp(note);
    if (!again)
        return fail(again.error().text);
    if (again->bytes != fixture::M20_KEPT_CLEAN)
        return fail("M20 session touched user Markdown file (Zero-Git-Diff)");
    return {};
}

// Writes the same session text with version 1 and then 2, each into its own folder, and expects
// one window with one tab from both.
Result<void> check_legacy_sessions(const stdfs::path& folder) {
    for (int version : {1, 2}) {
        const stdfs::path legacy = folder / fmt::format("legacy-v{}", version);
        std::error_code error;
        stdfs::create_directories(legacy, error);
        if (error)
            return fail(fmt::format("cannot create {}: {}", legacy.string(), error.message()));
        // fmt::runtime is needed because the template is not checked as a literal at compile time;
        // a malformed one would throw here instead.
        if (auto written = write_text(legacy / "session.conf", fmt::format(fmt::runtime(fixture::M20_LEGACY_SESSION), version));
            !written)
            return written;
        // The saver over the folder, as the shell starts it before a restore; it writes nothing.
        SessionSaver saver = spawn_session_saver(legacy, start_plain_saver_thread);
        auto restored = restore_session(saver.folder());
        if (!restored)
            return std::unexpected(restored.error());
        const auto& windows = restored->windows;
        // The enum counts from zero, so version 1 must give the value 0 and version 2 the value 1.
        // The window count is tested before windows[0] is read.
        if (windows.size() != 1 || windows[0].format != static_cast<SessionFormat>(version - 1) ||
            windows[0].tabs.size() != 1)
            return fail("M20 legacy v1/v2 session compat failed");
    }
    return {};
}

// Makes items for the half-open range from first to end, so 0 and 5 give note-0.md to note-4.md.
// The two flags depend on the number, not on the position: the first is set for note 1, the second
// for note 0.
std::vector<ui::TabItem> numbered_tab_items(std::size_t first, std::size_t end) {
    std::vector<ui::TabItem> items;
    for (std::size_t i = first; i < end; ++i)
        items.push_back({fmt::format("note-{}.md", i), i == 1, i == 0});
    return items;
}

// Goes through four widths with three tab counts, twelve cases, and checks the positions, the
// new-tab button, a click on a tab and scrolling to the last one.
Result<void> check_tab_strip() {
    EditorEngine engine(parse_markdown(fixture::M20_KEPT_CLEAN));
    EditorView view = EditorView::create(engine.document());
    // One snapshot serves all the frames, since nothing here dispatches a command to the engine.
    const EditorSnapshot snapshot = snapshot::editor(engine);
    const ui::SteadyClock clock;
    // One fixed instant for all the updates, so no time passes between two frames of a case.
    const ui::Instant now = clock.now();
    for (float width : {560.f, 640.f, 860.f, 1040.f}) {
        view.set_geometry(engine.document(), Rect{0, 40, width, 600}, 2.f);
        view.settle(engine.document());
        for (std::size_t tabs : {1u, 5u, 12u}) {
            // A new Chrome for each case, so a scroll offset left by one tab count cannot reach
            // the next.
            ui::Chrome chrome(false, clock);
            chrome.set_tabs(true, numbered_tab_items(0, tabs));
            // Updates the chrome and then measures it. It has to run again after each change of
            // tab_scroll, because a HeaderGeometry taken earlier still describes the old offset.
            auto frame = [&] {
                chrome.update(view, engine, snapshot, ui::ChromeFrameInputs{now, width, 640, LEFT_INSET, false, true});
                return ui::tab_strip_geometry(chrome, width, width, LEFT_INSET);
            };
            ui::HeaderGeometry g = frame();
            const float left = g.strip.x, w = g.tab_width;
            const Rect plus = g.new_tab_button;
            // Written as a negated conjunction, so a NaN in the geometry fails too, as its
            // comparisons are false. Tabs must be 110 to 210 wide, and the button must lie between
            // the start of the strip and the window's right edge.
            if (!(w >= 110 && w <= 210 && left >= LEFT_INSET && plus.x >= left && plus.x + plus.width <= width))
                return fail("M20 Variant A geometry out of bounds");
            // Aims at the middle of the button, where a hit region that is slightly off at its
            // edges does not matter.
            auto hit = ui::hit_test(chrome.hit_regions, plus.x + plus.width / 2, plus.y + plus.height / 2);
            if (!hit || hit->kind != ui::HitKind::RunCommand || hit->command != Command(CommandKind::NewTab))
                return fail("M20 pinned `+` button not clickable");
            // Index 2 needs at least three tabs, so this runs with 5 and 12 tabs but not with 1.
            if (tabs >= 3 && g.scroll == 0) {
                // Our top bar keeps its buttons beside the strip, so a narrow window can hide tab 2
                // at scroll 0: it is scrolled into view first, and the click allows for the scroll.
                ui::HeaderGeometry at = g;
                // Tests the point that will be clicked, 20 inside tab 2, with 4 between tabs. With
                // the strip at 80 and tabs 110 wide it is 80 + 228 + 20 = 328, so a strip ending
                // at 320 has to scroll first.
                if (std::round(at.strip.x + 2 * (w + 4)) + 20 > at.strip.x + at.strip.width) {
                    chrome.tab_scroll = ui::tab_strip_scroll_for(at, 2);
                    at = frame();
                }
                // Uses the geometry after the scroll. Continuing the numbers above, a scroll of 30
                // moves the click from 328 to 298.
                const float x = std::round(at.strip.x + 2 * (at.tab_width + 4) - at.scroll) + 20;
                ui::UiResponse pressed =
                    ui::press_at(chrome, false, 1, engine.document(), engine.selection(), snapshot, x, 20);
                // Exactly one action is required before its type is looked at, so an empty list is
                // not indexed and an extra action counts as a failure.
                const auto* select = pressed.actions.size() == 1
                                         ? std::get_if<ui::UiAction::SwitchTab>(&pressed.actions[0].value)
                                         : nullptr;
                if (!select || select->index != 2)
                    return fail("M20 clicking tab 2 did not emit SelectTab(2)");
                // Back to the start, with a new measurement, so the scroll check below does not
                // begin from the offset used for the click.
                chrome.tab_scroll = 0;
                g = frame();
            }
            // Twelve tabs of at least 110 need 1320 even without gaps, more than the 860 of the
            // widest window tested here, so the strip must be able to scroll.
            if (tabs == 12 && width <= 860) {
                if (!(g.max_scroll > 0))
                    return fail("M20 12 tabs did not enable horizontal scroll");
                chrome.tab_scroll = ui::tab_strip_scroll_for(g, 11);
                g = frame();
                // Left edge of the last tab, index 11. With the strip at 80, tabs 110 wide and a
                // scroll of 664 it is 80 + 1254 - 664 = 670, and the right edge is 780.
                const float l = std::round(g.strip.x + 11 * (g.tab_width + 4) - g.scroll);
                const float r = l + std::round(g.tab_width);
                // Positions are rounded, so one unit of overhang is accepted on either side.
                if (!(l >= g.strip.x - 1 && r <= g.strip.x + g.strip.width + 1))
                    return fail("M20 ensure_tab_visible did not scroll last tab into view");
            }
        }
    }
    return {};
}

}  // namespace

// The preference check needs no files and runs before the folder is created. The two session
// checks share that folder but use different subfolders, and the first failure ends the stage.
Result<void> check_m20_sessions(std::FILE* out, const StageFixtures&) {
    if (auto done = check_preferences(); !done)
        return done;
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    if (auto done = check_session_v3(folder->path()); !done)
        return done;
    if (auto done = check_legacy_sessions(folder->path()); !done)
        return done;
    if (auto done = check_tab_strip(); !done)
        return done;
    fmt::print(out, "M20 headless: morv-session 3 (v1/v2 compat + Zero-Git-Diff), Variant A geometry/hit-testing "
                    "(1/5/12 tabs, 560\u20131040 pt) passed\n");
    return {};
}

}  // namespace morv::diagnostics
