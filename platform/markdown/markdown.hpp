// The Markdown event parser: CommonMark 0.31.2 with GFM tables, task lists and strikethrough,
// and our footnotes, `$`/`$$` math and alert quotes.
//
// `parse` reads a UTF-8 text and reports a flat list of events in document pre-order, each with
// the byte range of the source it covers, and the link reference definitions it collected. It is
// a pure function of the text, the options, the footnote labels known from outside and the
// resolver's answers; no input makes it fail or throw.
//
// Events
//   A construct with content is a `Start` and a matching `End` event; both carry the same tag,
//   payload and range (the construct's whole extent). Everything else is one event:
//     Text               literal text; adjacent pieces are coalesced into one event, so text
//                        boundaries never depend on offsets or container prefixes
//     Code               a code span; `text` is its content after the usual normalisation
//     InlineMath         `$...$`; `text` is the content, verbatim
//     DisplayMath        `$$...$$`; `text` is the content, verbatim, possibly over lines
//     Html               one line of an HTML block, with its line feed
//     InlineHtml         raw inline HTML
//     FootnoteReference  `[^label]` naming a known footnote; `text` is the label as written
//     SoftBreak          a line ending inside a paragraph
//     HardBreak          backslash or two or more spaces before a line ending
//     Rule               a thematic break
//     TaskListMarker     `[ ]`, `[x]` or `[X]` at the start of a list item; `checked`
//   Block tags: Paragraph, Heading (`level`), BlockQuote (`alert`), CodeBlock (`fenced`, info
//   string in `text`), HtmlBlock, List (`list_start` present means ordered), Item,
//   FootnoteDefinition (label as written in `text`), Table (`aligns`), TableHead, TableRow,
//   TableCell. Inline tags: Emphasis, Strong, Strikethrough, Link and Image (`link_type`,
//   decoded `destination` and `title`, `id` = the reference label as written; an e-mail
//   autolink's destination is the bare address).
//   The paragraphs of a tight list item report no Paragraph events: their inline events sit
//   directly inside the Item. TableHead holds the header cells directly; a body row reports
//   only the cells present, at most the header's count. A code block's content is one Text
//   event per line including its line feed (container prefixes and indentation removed, tabs
//   expanded as CommonMark says); an HTML block's is one Html event per line. Footnote
//   definitions stay where they stand in the text.
//
// Ranges (byte offsets into the text, `start` <= `end` <= length)
//   Every block ends at a line boundary: just past the line feed of its last line, or at the
//   end of the text. Leaf blocks start at their first non-blank byte after container prefixes
//   (indented code at the line's first byte within its container); a setext heading covers
//   both lines; fenced code runs through its closing fence or to the end of its container;
//   indented code excludes trailing blank lines; a table runs from its header row to its last
//   body row; a cell covers its content trimmed of surrounding blanks. A block quote runs from
//   its first `>` through its last line (with a marker or lazy); a list and an item from the
//   marker through the last content line, trailing blank lines excluded; a footnote
//   definition from the `[` of `[^`. Inline: Text covers the source bytes it came from; code,
//   math, emphasis, strong and strikethrough run from opening to closing delimiter inclusive;
//   a link or image from `[` or `!` to the end of the whole construct; a footnote reference
//   from `[` to past `]`; a soft break is its line-ending byte; a hard break the backslash or
//   the spaces plus the line feed; a task marker its 3 bytes. Children lie within their
//   parents and siblings are increasing and disjoint.
//
// Options
//   Every switch off gives CommonMark 0.31.2 exactly. `tables`, `strikethrough` and
//   `tasklists` follow the GFM extensions (`\|` in a cell is unescaped before the cell's inline
//   parsing, code spans included; a `~` run of one or two characters strikes through between
//   runs of equal length). `footnotes`: a definition `[^label]:` at a block start (indented at
//   most 3 columns, label up to the first unescaped `]`, no line break or `[` in it, 1 to 999
//   bytes) holds the rest of its line and every following line that is blank, indented 4 or
//   more columns (those removed) or a lazy continuation; it does not interrupt a paragraph.
//   `[^label]` is a reference only when its normalised label names a definition anywhere in
//   the text or in `known_footnotes`; an inline link or a full or collapsed reference that
//   parses wins over it, and it wins over a shortcut reference. `math`: `$$` opens display
//   math that the next unescaped `$$` closes; a single `$` (not next to another `$`) opens
//   inline math when the next character is not white space and closes where the previous
//   character is not white space and the next is not an ASCII digit; `\$` is content. Math,
//   code spans, autolinks and raw HTML are scanned together left to right: the first complete
//   one wins. `alerts`: a quote whose first paragraph's first line is exactly `[!NOTE]`,
//   `[!TIP]`, `[!IMPORTANT]`, `[!WARNING]` or `[!CAUTION]` (ASCII case-insensitive, trailing
//   blanks ignored) carries that alert and loses the line.
//
// Resolver
//   Called with the label as written for a full, collapsed or shortcut reference whose label
//   no definition in the text names; an answer makes the link exactly as an in-text definition
//   would (same link type). Answers are cached per normalised label within one parse.
//
// Link definitions
//   Every definition in text order: label as written, decoded destination and title, and its
//   range from the label's `[` to past the line feed of its last line, in text coordinates
//   even inside containers. The first definition of a label wins for links.
//
// Limits
//   Containers nest at most 128 deep (deeper markers read as text); every phase runs in
//   near-linear time without recursion. NUL and character references to invalid code points
//   become U+FFFD. The text must be valid UTF-8 (the caller repairs it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morv::markdown {

enum class EventKind : std::uint8_t {
    Start, End, Text, Code, InlineMath, DisplayMath, Html, InlineHtml, FootnoteReference,
    SoftBreak, HardBreak, Rule, TaskListMarker,
};

enum class Tag : std::uint8_t {
    Paragraph, Heading, BlockQuote, CodeBlock, HtmlBlock, List, Item, FootnoteDefinition,
    Table, TableHead, TableRow, TableCell, Emphasis, Strong, Strikethrough, Link, Image,
};

enum class Alert : std::uint8_t { None, Note, Tip, Important, Warning, Caution };
enum class Align : std::uint8_t { None, Left, Center, Right };
enum class LinkType : std::uint8_t { Inline, Reference, Collapsed, Shortcut, Autolink, Email };

// What a few kinds of events carry beside their text; a Start and its End share one.
struct EventDetail {
    std::string_view destination;             // Link, Image
    std::string_view title;                   // Link, Image
    std::string_view id;                      // Link, Image: reference label as written
    std::span<const Align> aligns;            // Table
    std::optional<std::uint64_t> list_start;  // List: present for an ordered list
};

// One event, 48 bytes. Views point into the owning `Parsed` or, where a text is the source's
// own bytes, into the text parsed: both must outlive the views. Outside code and HTML blocks, a
// Text or Code text that views the text parsed holds no line feed (a line ending comes as a
// break between texts, or is made a space in code). Fields not named for a kind are left empty. The rarer payloads sit in an
// EventDetail the event points to.
struct Event {
    EventKind kind = EventKind::Text;
    Tag tag = Tag::Paragraph;            // Start and End
    std::uint8_t level = 0;              // Heading: 1 to 6
    Alert alert = Alert::None;           // BlockQuote
    bool fenced = false;                 // CodeBlock
    bool checked = false;                // TaskListMarker
    LinkType link_type = LinkType::Inline;  // Link, Image
    std::size_t start = 0;
    std::size_t end = 0;
    std::string_view text;               // content; CodeBlock info; footnote label
    const EventDetail* detail = nullptr;  // Link, Image, Table, ordered List

    std::string_view destination() const { return detail ? detail->destination : std::string_view(); }
    std::string_view title() const { return detail ? detail->title : std::string_view(); }
    std::string_view id() const { return detail ? detail->id : std::string_view(); }
    std::span<const Align> aligns() const { return detail ? detail->aligns : std::span<const Align>(); }
    std::optional<std::uint64_t> list_start() const { return detail ? detail->list_start : std::nullopt; }
};

struct LinkDefinition {
    std::string_view label;  // as written between the brackets
    std::string_view destination;
    std::string_view title;
    std::size_t start = 0;
    std::size_t end = 0;
};

// The result of a parse. Move-only: the events' views point into its own storage and into the
// text parsed.
class Parsed {
public:
    std::vector<Event> events;
    std::vector<LinkDefinition> link_definitions;
    // The label of every footnote definition, as written, in the text's order.
    std::vector<std::string_view> footnote_labels;
    // How many top-level blocks the text holds: groups of events, each a Start with all up to
    // its End or a lone event.
    std::size_t top_level_blocks = 0;

    Parsed() = default;
    Parsed(Parsed&&) = default;
    Parsed& operator=(Parsed&&) = default;
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    // Copies `s` into this result's storage; the view stays valid as long as the result.
    std::string_view keep(std::string_view s);
    std::span<const Align> keep(std::span<const Align> aligns);
    // Stores an event's detail; the pointer stays valid as long as the result.
    const EventDetail* keep(EventDetail detail);

private:
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::vector<std::unique_ptr<Align[]>> align_chunks_;
    std::deque<EventDetail> details_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};

struct Options {
    bool tables = false;
    bool footnotes = false;
    bool strikethrough = false;
    bool tasklists = false;
    bool math = false;
    bool alerts = false;
    // Footnote labels defined outside the text (as written or normalised); a reference to one
    // of them is a footnote reference.
    std::vector<std::string> known_footnotes;

    // Every extension on, as the program reads documents.
    static Options all();
};

struct ResolvedLink {
    std::string destination;
    std::string title;
};

using Resolver = std::function<std::optional<ResolvedLink>(std::string_view label)>;

Parsed parse(std::string_view text, const Options& options = {}, const Resolver& resolver = {});

// `parse` handed over as it goes, for a reader that holds one top-level block's events at a
// time rather than a whole large text's: `ready` is called once, before any event, with the
// result holding the link definitions and footnote labels but no events; `each` then with the
// events of each top-level block in turn, valid until it returns. Together they are the events
// `parse` gives; the views in them stay valid until parse_each returns.
void parse_each(std::string_view text, const Options& options, const Resolver& resolver,
                const std::function<void(const Parsed&)>& ready,
                const std::function<void(std::span<const Event>)>& each);

// The key of a link or footnote label: blanks (tab, LF, VT, FF, CR, space) trimmed, inner runs
// of them made one space, every other character fully case-folded. Idempotent.
std::string normalize_label(std::string_view label);

}  // namespace morv::markdown
