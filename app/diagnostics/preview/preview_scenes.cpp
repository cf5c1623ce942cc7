// The scene tables of the preview options.
#include "app/diagnostics/preview/preview_scenes.hpp"

#include <array>
#include <span>
#include <string>

namespace morv::diagnostics {

namespace {

// The scene whose name equals `name` in the table, else the option's error.
Result<std::uint8_t> lookup(std::span<const std::string_view> names, std::string_view name, std::string_view error) {
    // The index found here is the scene number, so the order of a table is an agreement with the
    // enum of its setup: in the M11 table "caret" gives 3, and a name inserted before it would
    // make it 4. An empty argument equals no table entry and ends in the error.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return std::uint8_t(i);
    // The rejected name is not part of the text, because the fuzz target checks that an option
    // answers every unknown name with the same error.
    return fail(std::string(error));
}

// "winter-pine": the starter's id without its prefix.
constexpr std::string_view STARTER_NAME = PREVIEW_STARTER_ID.substr(8);

}  // namespace

Result<std::uint8_t> parse_m10_scene(std::string_view name) {
    // "fixed" is an older name of Classic Page, kept out of the list the error shows.
    if (name == "fixed")
        return std::uint8_t(6);
    // "classic" stands at place 6, the number returned for "fixed" above, so a name inserted
    // before it means changing that number too. With eleven names the highest number is 10, the
    // limit the fuzz target checks; a twelfth name needs a higher limit there.
    static constexpr std::array<std::string_view, 11> names = {
        "expanded-light", "expanded-dark", "headings", "lists",     "compact", "responsive",
        "classic",        "palette",       "appearance", "top-bar", "writing"};
    // The list in the error is typed by hand, not built from the table, so a new name has to be
    // added in both places.
    return lookup(names, name,
                  "M10 scenes: expanded-light, expanded-dark, headings, lists, compact, responsive, classic, palette, "
                  "appearance, top-bar, writing");
}

Result<std::uint8_t> parse_m11_scene(std::string_view name) {
    static constexpr std::array<std::string_view, 5> names = {"paper-light", "warm-sepia", "quiet-dark", "caret",
                                                              "settings"};
    return lookup(names, name, "M11 scenes: paper-light, warm-sepia, quiet-dark, caret, settings");
}

Result<std::uint8_t> parse_m12_scene(std::string_view name) {
    static constexpr std::array<std::string_view, 6> names = {"peek-light", "peek-dark", "notes-light",
                                                              "notes-dark", "format",    "slash"};
    return lookup(names, name, "M12 scenes: peek-light, peek-dark, notes-light, notes-dark, format, slash");
}

Result<std::uint8_t> parse_m13a_scene(std::string_view name) {
    // The four A4 names must stay in front: setup_preview_m13a takes every number up to A4Keep,
    // which is 3, as a scene that draws a frame and scrolls to a sheet boundary.
    static constexpr std::array<std::string_view, 6> names = {"a4-light", "a4-sepia",       "a4-dark",
                                                              "a4-keep",  "letter-sidebar", "settings"};
    return lookup(names, name, "M13A scenes: a4-light, a4-sepia, a4-dark, a4-keep, letter-sidebar, settings");
}

Result<std::uint8_t> parse_m14_scene(std::string_view name) {
    // The places match Launch, LaunchDark and M14Settings in the spelling setups, which switch on
    // these numbers.
    static constexpr std::array<std::string_view, 3> names = {"launch", "launch-dark", "settings"};
    return lookup(names, name, "M14 scenes: launch, launch-dark, settings");
}

Result<std::uint8_t> parse_m15_scene(std::string_view name) {
    // "pdf" has to stay at place 5, the value of M15_PDF_SCENE. A name added before it would shift
    // it away from that constant, and setup_preview_m15 has no case for it.
    static constexpr std::array<std::string_view, 6> names = {"autofit-light", "autofit-dark",    "drag",
                                                              "classic",       "trailing-escape", "pdf"};
    return lookup(names, name, "M15 scenes: autofit-light, autofit-dark, drag, classic, trailing-escape, pdf");
}

Result<std::uint8_t> parse_m17_scene(std::string_view name) {
    static constexpr std::array<std::string_view, 5> names = {"light", "dark", "loaded-light", "loaded-dark",
                                                              "settings"};
    return lookup(names, name, "M17 scene must be light, dark, loaded-light, loaded-dark, or settings");
}

Result<std::uint8_t> parse_m19_scene(std::string_view name) {
    static constexpr std::array<std::string_view, 7> names = {
        "titlebar-centered-light",    "titlebar-centered-dark",         "narrow-560-ellipsis",
        "custom-theme-nord",          "settings-appearance-themes",     "list-markers-academic-and-disc",
        "titlebar-fullscreen"};
    // This error lists no names, so a new scene touches only the table and the M19 enum.
    return lookup(names, name, "Unknown M19 capture scene");
}

Result<std::uint8_t> parse_m20_scene(std::string_view name) {
    static constexpr std::array<std::string_view, 5> names = {
        "multitab-light-5tabs-sidebar", "multitab-dark-5tabs-sidebar", "multitab-narrow-640-pinned-plus",
        "multitab-single-tab-mode-off", "settings-general-window-behavior"};
    return lookup(names, name, "Unknown M20 capture scene");
}

Result<std::uint8_t> parse_m22_scene(std::string_view name) {
    // The table below holds views, so this string must outlive the lookup; as a static it is built
    // once, on the first call. Its text comes out as "winter-pine-settings-and-sidebar-synced".
    static const std::string synced = std::string(STARTER_NAME) + "-settings-and-sidebar-synced";
    // The table is not constexpr like the others because one entry views a string made at run
    // time. That entry is scene 2, the one that needs the starter theme, so its place matters.
    const std::array<std::string_view, 4> names = {"window-sidebar-global-theme-dropdown",
                                                   "window-sidebar-global-settings", synced,
                                                   "tab-dock-insertion-preview"};
    return lookup(names, name, "Unknown M22 capture scene");
}

Result<std::uint8_t> parse_m23_scene(std::string_view name) {
    // The starter's name is the last entry, so "winter-pine" gives 2, which is M23Starter in the
    // setup. A changed starter id changes the accepted argument with it.
    static constexpr std::array<std::string_view, 3> names = {"light", "dark", STARTER_NAME};
    return lookup(names, name, "Unknown M23 capture scene");
}

Result<std::uint8_t> parse_preview_scene(PreviewStage stage, std::string_view name) {
    // There is no default case, which lets a compiler warn when a new stage has no parser here.
    switch (stage) {
    case PreviewStage::M10: return parse_m10_scene(name);
    case PreviewStage::M11: return parse_m11_scene(name);
    case PreviewStage::M12: return parse_m12_scene(name);
    case PreviewStage::M13a: return parse_m13a_scene(name);
    case PreviewStage::M14: return parse_m14_scene(name);
    case PreviewStage::M15: return parse_m15_scene(name);
    case PreviewStage::M17: return parse_m17_scene(name);
    case PreviewStage::M19: return parse_m19_scene(name);
    case PreviewStage::M20: return parse_m20_scene(name);
    case PreviewStage::M22: return parse_m22_scene(name);
    case PreviewStage::M23: return parse_m23_scene(name);
    }
    // Each case returns, so this is reached only by a stage value that matches none of them, such
    // as a number cast to the enum.
    return fail("unknown preview stage");
}

}  // namespace morv::diagnostics
