// What the drawn interface answers when it handles an event: whether it took it, and the
// actions the shell carries out afterwards. The interface never changes a document, a
// preference or a window itself; everything that leaves it is one of these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/commands/command.hpp"
#include "app/ui/export_options.hpp"
#include "core/engine/edit_command.hpp"
#include "core/model/block_id.hpp"
#include "core/model/sub_target.hpp"

namespace morv::ui {

// One preference change a window queues for the window-action step, with the values the
// interface sends.
struct SettingChange {
    enum class Kind : std::uint8_t {
        Theme,               // 0 System, 1 Paper Light, 2 Warm Sepia, 3 Quiet Dark
        BulletStyle,
        OrderedStyle,
        Font,                // a FontChoice
        Layout,              // 0 Responsive, 1 Classic Page
        PaperSize,           // 0 A4, 1 US Letter
        FontScale,           // percent
        SelectionPillStyle,  // 0 compact, 1 expanded
        Switch,              // `which` below, value 0 or 1
        AssetFolder,         // 0 beside the document, 1 custom
        WindowBehavior,      // 0 separate windows, 1 tabs in one window
    };
    enum class Which : std::uint8_t {
        HotExit, SelectionPill, InputRules, AutoClosePairs, Spellcheck, RemoteImages, CopyAsMarkdownDefault,
        TopbarSearch, TopbarPalette, TopbarSpellcheck, TopbarFocus, TopbarTheme, TopbarLayout, PageNumbers,
    };
    // bullet_style: a BulletStyle preset (0 Classic … 4 Diamond); ordered_style: an
    // OrderedStyle (0 Decimal, 1 Academic, 2 Outline); this value for either: the theme's.
    static constexpr std::uint32_t FROM_THEME = 255;

    Kind kind = Kind::Theme;
    std::uint32_t value = 0;
    Which which = Which::HotExit;  // Switch only

    static SettingChange of(Kind kind, std::uint32_t value) { return {kind, value, Which::HotExit}; }
    static SettingChange toggle(Which which, bool on) { return {Kind::Switch, on ? 1u : 0u, which}; }
    friend bool operator==(const SettingChange&, const SettingChange&) = default;
};

// The spelling menu's target and the identities it was opened for.
struct SpellingCorrection {
    BlockId block;
    SubTarget sub;
    std::size_t start = 0, end = 0;
    std::string word;
    std::string guess;
    std::uint64_t tab = 0;
    std::uint64_t window = 0;
    std::uint64_t revision = 0;
    std::uint64_t generation = 0;
    friend bool operator==(const SpellingCorrection&, const SpellingCorrection&) = default;
};

struct UiAction {
    struct RunCommand { Command command; };
    struct EditThenOpenMath { EditCommand edit; };
    struct Edit { EditCommand edit; };
    struct CopyText { std::string text; };
    struct SetFontScale { std::uint16_t percent = 100; };
    struct SetPaperSize { bool us_letter = false; };
    struct ApplySetting { SettingChange change; };
    struct ChooseAssetsFolder {};
    struct ClearRemoteImageCache {};
    struct ReloadCustomTheme {};
    struct RefreshThemeList {};
    struct UseCustomTheme { std::string id; };
    struct OpenThemesFolder {};
    struct ExportThemeTemplate {};
    struct ExportPdf { ExportOptions options; };
    struct ExportDocx { ExportOptions options; };
    struct CancelExport {};
    struct KeepMine {};
    struct ReloadFromDisk {};
    struct SwitchTab { std::size_t index = 0; };
    struct CloseTabAt { std::size_t index = 0; };
    struct CorrectSpelling { SpellingCorrection correction; };
    struct IgnoreWord { std::string word; };
    struct LearnWord { std::string word; };
    // The link field's text, to be checked and set on the selection (the pill's Apply).
    struct ApplyLinkField {};

    using Value = std::variant<RunCommand, EditThenOpenMath, Edit, CopyText, SetFontScale, SetPaperSize, ApplySetting,
                               ChooseAssetsFolder, ClearRemoteImageCache, ReloadCustomTheme, RefreshThemeList,
                               UseCustomTheme, OpenThemesFolder, ExportThemeTemplate, ExportPdf, ExportDocx,
                               CancelExport, KeepMine, ReloadFromDisk, SwitchTab, CloseTabAt, CorrectSpelling,
                               IgnoreWord, LearnWord, ApplyLinkField>;
    Value value;
};
static_assert(std::variant_size_v<UiAction::Value> == 25);

struct UiResponse {
    bool taken = false;
    std::vector<UiAction> actions;

    static UiResponse none() { return {}; }
    static UiResponse taken_with(std::vector<UiAction> actions = {}) { return {true, std::move(actions)}; }
};

// Taken, with one Edit when there is an edit.
UiResponse ui_edit_response(std::optional<EditCommand> edit);
// Taken, with one UseCustomTheme when there is an id.
UiResponse ui_use_theme_response(std::optional<std::string> id);

}  // namespace morv::ui
