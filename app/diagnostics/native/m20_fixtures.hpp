// The documents of the m20 stage: the 787-byte quarterly review the window opens, and the four
// notes appended as tabs, each followed by its caret probe and the late image.
#pragma once

#include <array>
#include <string_view>

namespace morv::diagnostics::m20 {

// The name stands apart from the text, which does not repeat it: the document's own heading is
// "Quarterly Review".
inline constexpr std::string_view QUARTERLY_REVIEW_NAME = "quarterly-review.md";
// The raw literal starts right after the opening parenthesis and ends with one newline after the
// last paragraph. Each blank line and table bar counts as a byte, so any edit can change the size
// stated at the top.
inline constexpr std::string_view QUARTERLY_REVIEW = R"(# Quarterly Review

This review gathers what the team shipped this quarter, what slipped, and what we plan to carry into the next one. Figures are rounded to the nearest week.

## Highlights

- Tab switching stays under a millisecond with five documents open.
- Detached tabs keep their caret, undo history and unsaved edits.
- Background exports report to the tab that started them.

## Milestones

| Milestone | Planned | Delivered |
| --- | --- | --- |
| Multi-tab windows | Week 3 | Week 4 |
| Session restore | Week 7 | Week 7 |
| Export routing | Week 10 | Week 11 |

## Next quarter

We will measure the restored session against the saved one after every release, and keep each window's layout when the preference changes between launches of the editor, whatever the window held.
)";

// "{}\n\nCaret probe.\n\n![Late reply]({})\n" of the note and LATE_IMAGE.
inline constexpr std::string_view NOTE_FORMAT = "{}\n\nCaret probe.\n\n![Late reply]({})\n";
inline constexpr std::string_view LATE_IMAGE = "m20-late.png";

// Both members are views that own nothing; the notes below point at string literals, which live as
// long as the program.
struct Note {
    std::string_view name;
    std::string_view text;
};

// The texts end without a newline because NOTE_FORMAT adds the blank line: "...at every width." is
// followed by two newlines and "Caret probe.". Adjacent literals are joined as they stand, so the
// space closing a piece separates two words.
inline constexpr std::array<Note, 4> NOTES = {{
    {"architecture.md", "# Multi-Tab Architecture\n\nEvery tab owns its document, its history and its view; the "
                        "window only chooses which one is shown.\n\n## Async Routing\n\nReplies from background "
                        "work name the tab that asked, wherever that tab lives now."},
    {"design-notes.md", "# Design Notes\n\nA tab strip appears with the second tab and keeps its plus button "
                        "in reach at every width."},
    {"roadmap-2026.md", "# Roadmap 2026\n\n- Tabs that move between windows without a reload.\n- Sessions "
                        "that restore every window as it was."},
    {"changelog.md", "# Changelog\n\n## Unreleased\n\n- Tab reordering by drag.\n- Detaching a tab into a "
                     "window of its own."},
}};

}  // namespace morv::diagnostics::m20
