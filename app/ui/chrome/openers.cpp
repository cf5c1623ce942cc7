/*
 * Opens the two export dialogs, answers presses on their controls and applies a built-in theme.
 * Both openers fill an ExportDialog value and pass it to one helper that clears competing panels
 * and stores it in the chrome. From then on the control handler edits that stored value until it
 * resets it; its presence is what makes the dialog open. Results go back to the caller as a
 * UiResponse, which carries an action for an export.
 */
#include "app/ui/chrome/openers.hpp"

#include <fmt/format.h>


namespace morv::ui {
namespace {

void open_export_dialog(Chrome& chrome, ExportDialog dialog) {
    chrome.close_transients();
    if (chrome.panels().find_bar) {
        chrome.panels().find_bar.reset();
        chrome.bump();
    }
    chrome.export_dialog = std::move(dialog);
    chrome.panels().text_drag = TextDrag::None;
    chrome.bump();
}

Theme theme_for(std::uint8_t choice, bool system_dark) {
    switch (choice) {
    case 0: return system_dark ? Theme::QuietDark : Theme::PaperLight;
    case 2: return Theme::WarmSepia;
    case 3: return Theme::QuietDark;
    default: return Theme::PaperLight;
    }
}

}  // namespace

std::string export_dialog_subtitle(std::string_view document_name, std::uint64_t words) {
    return fmt::format("{} · {} {}", document_name, words, words == 1 ? "word" : "words");
}

void open_pdf_export_dialog(Chrome& chrome, std::string_view document_name, std::uint64_t words,
                            ExportOptions options, std::optional<std::string> note) {
    open_export_dialog(chrome, ExportDialog{export_dialog_subtitle(document_name, words), std::move(note), options,
                                            ExportKind::Pdf, std::nullopt});
}

void open_docx_export_dialog(Chrome& chrome, std::string_view document_name, std::uint64_t words,
                             ExportOptions options) {
    // The switch must be read out of the theme byte before that byte is cleared; in the other
    // order page numbers would end up 0 whatever the caller asked for.
    options.page_numbers = options.theme;
    options.theme = 0;
    open_export_dialog(chrome, ExportDialog{export_dialog_subtitle(document_name, words), std::nullopt, options,
                                            ExportKind::Word, std::nullopt});
}

UiResponse export_dialog_control(Chrome& chrome, std::uint8_t control, std::uint8_t value) {
    if (!chrome.export_dialog)
        return UiResponse::none();
    ExportDialog& dialog = *chrome.export_dialog;
    // Taking the open menu out also closes it, so the controls below start with no menu open and
    // was_open tells which one stood: 0 for paper, 1 for theme.
    const std::optional<std::uint8_t> was_open = std::exchange(dialog.dropdown, std::nullopt);
    const bool pdf = dialog.kind == ExportKind::Pdf;
    using namespace export_control;
    auto close = [&] {
        chrome.export_dialog.reset();
        chrome.bump();
        return UiResponse::taken_with();
    };
    auto changed = [&] {
        chrome.bump();
        return UiResponse::taken_with();
    };
    switch (control) {
    case BACKDROP: return was_open ? changed() : close();
    case CANCEL:
    case CLOSE: return close();
    case EXPORT: {
        // The options are copied first because close() destroys the dialog that the reference
        // points into.
        ExportOptions options = dialog.options;
        close();
        if (pdf)
            return UiResponse::taken_with({UiAction{UiAction::ExportPdf{options}}});
        options.theme = 0;
        return UiResponse::taken_with({UiAction{UiAction::ExportDocx{options}}});
    }
    case PAPER_DROPDOWN:
        // An empty was_open also differs from 0, so the menu opens from closed or from the theme
        // menu; if it was open already, the exchange above has closed it and it stays closed.
        if (was_open != 0)
            dialog.dropdown = 0;
        return changed();
    case THEME_DROPDOWN:
        if (pdf && was_open != 1)
            dialog.dropdown = 1;
        return changed();
    case PAGE_NUMBERS: dialog.options.page_numbers = dialog.options.page_numbers ? 0 : 1; return changed();
    case PAPER_CHOICE:
        if (value <= 1)
            dialog.options.paper = value;
        return changed();
    default:
        // Theme choices; values the dialog does not offer are ignored.
        if (pdf && value <= 1)
            dialog.options.theme = value;
        return changed();
    }
}

bool select_theme(Chrome& chrome, EditorView& view, std::uint8_t choice) {
    if (choice > 3)
        return false;
    if (choice != chrome.theme_choice() || chrome.custom_colors()) {
        chrome.sync_theme_palette(choice, std::nullopt);
        chrome.header_cache.reset();
        chrome.drawer.painted_view.reset();
        chrome.bump();
    }
    // Read before both setters, so that the answer covers the palette and the theme together.
    const std::uint64_t before = view.paint_revision();
    view.set_custom_palette(std::nullopt);
    view.set_theme(theme_for(choice, chrome.system_dark()));
    return view.paint_revision() != before;
}

}  // namespace morv::ui
