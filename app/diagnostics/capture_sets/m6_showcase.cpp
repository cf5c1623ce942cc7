// The M6 showcase's text.
#include "app/diagnostics/capture_sets/capture_sets.hpp"

namespace morv {

namespace {

// Holds the whole Markdown page as one compile-time string and hands it out through a single
// accessor. The compiler joins the adjacent literals without adding anything between them, so
// every line of the page has to end in its own newline escape. The text has static storage, so the
// returned view stays valid for the whole run.
constexpr std::string_view M6_SHOWCASE =
    "# Morv v0.2 — Milestone 6 Showcase\n"
    "\n"
    "This page gathers what the sixth milestone added to the editor, so that one capture shows them together. Every block below is plain Markdown in a file.\n"
    "\n"
    "#### Smaller headings keep their rhythm\n"
    "\n"
    "##### Level five stays distinct from the body text\n"
    "\n"
    "###### Level six is the quietest heading\n"
    "\n"
    "1. **Bold** and *italic* marks sit inside list items without changing their height.\n"
    "2. A hard break keeps the item together,\\\n"
    "   and the second line starts under the first.\n"
    "3. *Numbers* stay aligned on the **right** edge of the gutter.\n"
    "\n"
    "> [!NOTE]\n"
    "> Callouts carry a tinted rail and an icon of their kind.\n"
    "\n"
    "> [!TIP]\n"
    "> Press the command key and K to reach any command from the palette.\n"
    "\n"
    "> [!WARNING]\n"
    "> Unsaved drafts are kept by Hot Exit, but exports are only written when you ask.\n"
    "\n"
    "```rust\n"
    "fn main() {\n"
    "    let words = [\"quiet\", \"focused\", \"native\"];\n"
    "    for (i, word) in words.iter().enumerate() {\n"
    "        println!(\"{}: {}\", i + 1, word);\n"
    "    }\n"
    "}\n"
    "```\n";
// The size counts bytes, not characters: in UTF-8 the em dash of the title takes three. Changing
// the text means updating this number, or the build stops.
static_assert(M6_SHOWCASE.size() == 976);

}  // namespace

std::string_view m6_showcase_fixture() { return M6_SHOWCASE; }

}  // namespace morv
