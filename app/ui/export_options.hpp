// What an export dialog chooses: the kind of file and the options it is written with.
#pragma once

#include <cstdint>

#include "app/preferences/preferences.hpp"

namespace morv::ui {

enum class ExportKind : std::uint8_t { Pdf, Word };

// The eight bytes the export dialogs edit.
struct ExportOptions {
    float scale = 1;
    FontChoice font = FontChoice::HelveticaNeue;
    std::uint8_t paper = 0;  // 0 A4, 1 US Letter
    std::uint8_t theme = 0;  // PDF only
    std::uint8_t page_numbers = 1;
    friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

}  // namespace morv::ui
