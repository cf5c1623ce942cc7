// The export dialog's state: what it names, the options it edits and its open menu, and the
// numbers of its controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/ui/export_options.hpp"

namespace morv::ui {

// The export dialog's controls (the ExportControl target's first byte).
namespace export_control {
inline constexpr std::uint8_t BACKDROP = 0, CANCEL = 1, CLOSE = 2, EXPORT = 3, PAPER_DROPDOWN = 4,
                              THEME_DROPDOWN = 5, PAGE_NUMBERS = 6, PAPER_CHOICE = 7, THEME_CHOICE = 8;
}

struct ExportDialog {
    std::string subtitle;
    std::optional<std::string> note;
    ExportOptions options;
    ExportKind kind = ExportKind::Pdf;
    std::optional<std::uint8_t> dropdown;  // 0 paper, 1 theme
};

// Whether a control of the dialog responds: the Word dialog has no theme controls.
bool export_control_enabled(const ExportDialog& dialog, std::uint8_t control);

}  // namespace morv::ui
