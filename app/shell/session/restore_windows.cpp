// The windows and tabs of a stored session rebuilt at launch: drafts parsed, clean files read
// again, carets and scrolls put back, frames of older sessions converted, and a session that
// cannot be used set aside instead of ending every launch.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/shell/documents/files.hpp"
#include "app/shell/session/hot_exit.hpp"
#include "app/shell/tab/table_widths.hpp"
#include "app/shell/window/windows.hpp"
#include "app/table_widths/table_widths.hpp"
#include "base/utf8.hpp"

namespace morv {

namespace {

constexpr std::uint64_t LARGEST_ID = std::numeric_limits<std::uint64_t>::max();
// The title bar an older session's content size left out.
constexpr std::uint32_t TITLE_BAR_HEIGHT = 28;

std::FILE* err_of(const EditorApp& app) { return app.env ? app.env->err : stderr; }

std::uint64_t seconds_since_1970() {
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::string set_aside_text(const std::filesystem::path& where) {
    return fmt::format("Your Hot Exit session could not be restored. It was set aside in {}.",
                       utf8::repair(where.native()));
}

constexpr std::string_view HOT_EXIT_OFF_TEXT =
    "Your Hot Exit session could not be restored or set aside; Hot Exit is off until Morv is started again.";

// A session the shell cannot use goes where an unreadable one goes, with the same lines; when
// even that fails nothing may write over it for the rest of the run.
void set_session_aside(EditorApp& app, std::string_view reason) {
    HotExitState& state = app.hot_exit;
    fmt::print(err_of(app), "morv: could not restore Hot Exit session: {}\n", reason);
    auto moved = quarantine_session_folder(state.saver->folder(), seconds_since_1970());
    if (moved) {
        fmt::print(err_of(app), "morv: quarantined unreadable Hot Exit session to {}\n", moved->native());
        state.launch_alert = set_aside_text(*moved);
        return;
    }
    fmt::print(err_of(app),
               "morv: could not quarantine Hot Exit session: {}; leaving it untouched and disabling Hot Exit for "
               "this session\n",
               moved.error().text);
    state.saver.reset();
    state.launch_alert = std::string(HOT_EXIT_OFF_TEXT);
}

// Frames of versions 1 (pixels) and 2 (content size without the title bar) in points.
std::optional<WindowFrame> prepared_frame(const RestoredWindow& stored, const std::vector<window::Monitor>& monitors) {
    if (!stored.frame)
        return std::nullopt;
    const SessionFrame& f = *stored.frame;
    WindowFrame frame{f.x, f.y, f.width, f.height};
    switch (stored.format) {
    case SessionFormat::Version3: return frame;
    case SessionFormat::Version2:
        frame.height = f.height > std::numeric_limits<std::uint32_t>::max() - TITLE_BAR_HEIGHT
                           ? std::numeric_limits<std::uint32_t>::max()
                           : f.height + TITLE_BAR_HEIGHT;
        return frame;
    case SessionFormat::Version1: break;
    }
    std::vector<window::LogicalRect> screens;
    for (const window::Monitor& m : monitors)
        screens.push_back({std::round(m.bounds.x * m.scale), std::round(m.bounds.y * m.scale),
                           std::round(m.bounds.width * m.scale), std::round(m.bounds.height * m.scale)});
    double scale = 1.0;
    if (auto index = screen_for_frame(frame, screens))
        scale = monitors[*index].scale;
    if (!std::isfinite(scale))
        scale = 1.0;
    scale = std::max(scale, std::numeric_limits<double>::min());
    auto coordinate = [&](double v) {
        return static_cast<std::int32_t>(std::clamp(std::round(v / scale), double(std::numeric_limits<std::int32_t>::min()),
                                                    double(std::numeric_limits<std::int32_t>::max())));
    };
    auto length = [&](double v) {
        return static_cast<std::uint32_t>(
            std::clamp(std::round(v / scale), 1.0, double(std::numeric_limits<std::uint32_t>::max())));
    };
    return WindowFrame{coordinate(f.x), coordinate(f.y), length(f.width), length(f.height)};
}

// A tab rebuilt from its record, with what the window must do for it once it exists.
struct RestoredTabState {
    EditorTab tab;
    SavedCaret caret;
    double scroll = 0;
    bool check_disk = false;
};

struct PreparedWindow {
    std::uint64_t id = 0;
    std::optional<WindowFrame> frame;
    std::vector<RestoredTabState> tabs;
    std::size_t active = 0;
    bool focused = false;
};

// The tab of a record: its draft, else its file read again, else an empty document; none when
// the file can no longer be read (said on standard error).
Result<std::optional<RestoredTabState>> restore_tab(EditorApp& app, const RestoredTab& stored) {
    const SessionTab& record = stored.tab;
    const bool plain = record.kind == DocumentKind::PlainText;
    std::optional<DiskStamp> stamp;
    if (record.fingerprint)
        stamp = DiskStamp{record.fingerprint->modified_ns, record.fingerprint->size, record.fingerprint->sha256};
    std::optional<Document> document;
    bool unsaved = false;
    if (stored.draft) {
        document = draft_document(record.kind, *stored.draft);
        unsaved = record.dirty || !record.path;
    } else if (!record.path) {
        document = Document::from_kinds(plain, {});
    } else {
        auto loaded = load_document(*record.path, plain);
        if (!loaded) {
            fmt::print(err_of(app), "morv: could not reopen {}: {}\n", utf8::repair(record.path->native()),
                       loaded.error().text);
            return std::optional<RestoredTabState>{};
        }
        document = std::move(loaded->document);
        stamp = loaded->stamp;
    }
    RestoredTabState out{EditorTab::create(std::move(*document), *app.settings),
                         SavedCaret{std::size_t(record.caret_block), record.caret_field, std::size_t(record.caret_offset)},
                         record.scroll, stored.draft && record.path};
    if (auto bound = bind_tab_session(app, out.tab, record.id); !bound)
        return std::unexpected(bound.error());
    if (record.path)
        out.tab.bind_file(record.path, stamp);
    if (unsaved)
        out.tab.engine().mark_unsaved();
    if (record.buffer)
        out.tab.restore_revision(record.buffer->revision);
    return std::optional(std::move(out));
}

// The tabs of every stored window, before any window is made, so that a bad record leaves
// nothing half restored.
Result<std::vector<PreparedWindow>> prepare_windows(EditorApp& app, const RestoredSession& session,
                                                    const std::vector<window::Monitor>& monitors) {
    std::vector<PreparedWindow> prepared;
    for (const RestoredWindow& stored : session.windows) {
        PreparedWindow window{stored.id, prepared_frame(stored, monitors), {}, 0, stored.active};
        std::optional<std::size_t> active;
        for (std::size_t i = 0; i < stored.tabs.size(); ++i) {
            auto tab = restore_tab(app, stored.tabs[i]);
            if (!tab)
                return std::unexpected(tab.error());
            if (!*tab)
                continue;
            if (i == stored.active_tab)
                active = window.tabs.size();
            window.tabs.push_back(std::move(**tab));
        }
        if (window.tabs.empty())
            continue;  // every file of it is gone
        window.active = std::min(active.value_or(0), window.tabs.size() - 1);
        prepared.push_back(std::move(window));
    }
    return prepared;
}

// The view laid out for the window's size, so that the scroll lands where it was.
void lay_out_for(EditorWindow& window, EditorTab& tab) {
    const auto size = window.window.inner_size();
    const double scale = window.window.scale_factor();
    if (size.width == 0 || size.height == 0 || !std::isfinite(scale) || scale <= 0)
        return;
    const Rect viewport{0, 0, float(size.width / scale), float(size.height / scale)};
    tab.view().set_geometry(tab.engine().document(), viewport, float(scale));
}

// A window of restored tabs: carets and scrolls back, widths restored, documents whose draft
// has a file checked against it.
Result<WindowId> open_restored_window(EditorApp& app, window::EventLoop& loop, std::vector<RestoredTabState> restored,
                                      std::size_t active, std::optional<WindowFrame> frame,
                                      std::optional<std::uint64_t> session) {
    auto native = create_native_window(app, loop, frame, std::nullopt, session);
    if (!native)
        return std::unexpected(native.error());
    std::vector<EditorTab> tabs;
    for (RestoredTabState& state : restored)
        tabs.push_back(std::move(state.tab));
    const WindowId id = create_editor_window(app, loop, std::move(*native), std::move(tabs), active, frame);
    EditorWindow& window = *app.find(id);
    for (std::size_t i = 0; i < window.tabs.size(); ++i) {
        EditorTab& tab = window.tabs[i];
        restore_table_widths(tab, window.table_widths_file);
        lay_out_for(window, tab);
        restore_tab_caret(tab, restored[i].caret, restored[i].scroll);
    }
    const Instant now = loop.now();
    for (std::size_t i = 0; i < window.tabs.size(); ++i)
        if (restored[i].check_disk)
            reload_if_changed_on_disk(window, i, now);
    sync_conflict_flag(window);
    refresh_window(app, loop, id);
    return id;
}

}  // namespace

Result<void> restore_hot_exit_session(EditorApp& app, window::EventLoop& loop) {
    if (!hot_exit_active(app))
        return {};
    HotExitState& state = app.hot_exit;
    SessionRestore restore = restore_or_quarantine_session(state.saver->folder());
    if (restore.hot_exit_off) {
        state.saver.reset();
        state.launch_alert = std::string(HOT_EXIT_OFF_TEXT);
        return {};
    }
    if (restore.quarantined) {
        state.launch_alert = set_aside_text(*restore.quarantined);
        return {};
    }
    const RestoredSession& session = restore.session;
    std::uint64_t largest = 0;
    for (const RestoredWindow& window : session.windows) {
        largest = std::max(largest, window.id);
        for (const RestoredTab& tab : window.tabs)
            largest = std::max(largest, tab.tab.id);
    }
    if (largest == LARGEST_ID) {
        set_session_aside(app, "Invalid Hot Exit session id");
        return {};
    }
    if (session.windows.empty()) {
        state.saver->adopt_restored(session);
        return {};
    }
    // Fresh ids (the extra windows of separate windows) come after every stored one.
    (void)app.take_session_id(largest);

    auto prepared = prepare_windows(app, session, loop.available_monitors());
    if (!prepared) {
        set_session_aside(app, prepared.error().text);
        return {};
    }
    state.saver->adopt_restored(session);

    const bool one_window =
        app.preferences && app.preferences->window_behavior == WindowBehavior::TabsInOneWindow;
    std::optional<WindowId> focus;
    for (PreparedWindow& window : *prepared) {
        std::optional<WindowId> holds_active;
        if (window.tabs.size() == 1 || one_window) {
            auto id = open_restored_window(app, loop, std::move(window.tabs), window.active, window.frame, window.id);
            if (!id)
                return std::unexpected(id.error());
            holds_active = *id;
        } else {
            // One window per tab; the first keeps the stored frame. None is the stored window any
            // more, so each takes a fresh id.
            for (std::size_t i = 0; i < window.tabs.size(); ++i) {
                std::vector<RestoredTabState> one;
                one.push_back(std::move(window.tabs[i]));
                auto id = open_restored_window(app, loop, std::move(one), 0, i == 0 ? window.frame : std::nullopt,
                                               std::nullopt);
                if (!id)
                    return std::unexpected(id.error());
                if (i == window.active)
                    holds_active = *id;
            }
        }
        if (window.focused)
            focus = holds_active;
    }
    if (focus)
        if (EditorWindow* window = app.find(*focus)) {
            bump_window_mru(app, *focus);
            window->window.focus();
        }
    return {};
}

void show_hot_exit_launch_alert(EditorApp& app) {
    auto text = std::exchange(app.hot_exit.launch_alert, std::nullopt);
    if (!text)
        return;
    EditorWindow* window = app.active_window() ? app.find(*app.active_window()) : nullptr;
    if (!window && !app.window_order.empty())
        window = app.find(app.window_order.back());
    if (window && window->dialogs)
        window->dialogs->show_error(*text);
    else
        fmt::print(err_of(app), "morv: {}\n", *text);
}

}  // namespace morv
