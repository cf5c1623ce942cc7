// The showcase as the application holds it while the user works: written with its fixture
// images into a temporary folder, opened from there and made dirty by typing at the start of
// its first paragraph. The exports must leave all of it as it was.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/diagnostics/stage_support.hpp"
#include "base/error.hpp"
#include "core/engine/engine.hpp"

namespace morv::diagnostics {

struct ShowcaseDraft {
    TempFolder folder;
    std::filesystem::path file;  // "Field notes on attention.md"
    std::string written;         // the bytes written to it
    std::unique_ptr<EditorEngine> engine;
    std::string reference;  // serialize_markdown after the edit
};

// "missing showcase paragraph" when the text has no paragraph; file and open errors pass through.
Result<ShowcaseDraft> open_showcase_draft(std::string_view markdown);

// Whether the engine is still dirty, still serialises to the reference and the file still holds
// what was written.
bool draft_untouched(const ShowcaseDraft& draft);

}  // namespace morv::diagnostics
