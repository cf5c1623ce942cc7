// Markdown reading: the text of a document file to a Document whose every block remembers the
// exact bytes it came from.
//
// parse_markdown reads a file's text. A leading byte-order mark is dropped and remembered, line
// endings are normalised for the parse (CR LF files are remembered as such; for mixed endings
// the cuts are mapped back so that sources and gaps hold the file's own bytes), and the text is
// cut into top-level blocks. Each block keeps its source and the gap text before it, the
// document keeps the text after the last block, so concatenating the first gap, every source
// with its gap and the tail gives the text back byte for byte (with "\n" turned back into
// "\r\n" for a crlf document, and the mark put back for a bom one).
//
// Whatever the model cannot hold is never approximated: the whole top-level block becomes a
// FencedEmbed of kind "raw-markdown" (or a FootnoteContainer when footnote definitions lie
// inside), front matter becomes a raw-markdown embed, and non-blank text that no block accounts
// for (top-level link reference definitions, say) becomes raw-markdown embeds too.
//
// parse_blocks is the one reading path: parse_markdown, the writer's read-back and the engine's
// fragment reader (parse_block_kinds) all go through it. `settle` passes every block through the
// writer's inline normalisation, falling back to raw Markdown where that fails; `figures` reads a
// paragraph of one lone image as an Image block and one of lone display math as a MathBlock.
//
// A LabelScope chain carries the definitions a fragment may refer to: a footnote reference to a
// label the chain knows reads as a reference even though its definition is elsewhere, and a
// reference link resolves through the chain's link definitions.
//
// Nothing here fails. Text that is not valid UTF-8 is repaired (ill-formed bytes become U+FFFD)
// by parse_markdown and parse_plain_text; the file loader refuses such files before that.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/markdown/label_scope.hpp"
#include "core/markdown/write.hpp"
#include "core/model/block_kind.hpp"
#include "core/model/document.hpp"
#include "platform/markdown/markdown.hpp"

namespace morv {

// ---- Documents ----

Document parse_markdown(std::string_view text);
// One paragraph per line, lines broken at "\r\n" and "\n" (a lone "\r" stays in its line);
// every paragraph after the first keeps the break before it as its gap. crlf is set when the
// "\r\n" breaks outnumber the "\n" ones.
Document parse_plain_text(std::string_view text);

// The top-level blocks of a text whose line endings are "\n", in text order, with their source
// ranges.
std::vector<Segment> parse_blocks(std::string_view text, const LabelScope& scope, bool settle, bool figures);
// The same blocks handed to `each` one at a time, in text order, none kept after its call: for
// a caller that only looks at each block once.
void parse_blocks_each(std::string_view text, const LabelScope& scope, bool settle, bool figures,
                       const std::function<void(Segment&&)>& each);

// The offset just past front matter ("---" or "+++" fences, "---" also closed by "...") at the
// start of the text, or none.
std::optional<std::size_t> front_matter_end(std::string_view text);

// ---- Fragments ----

// The blocks of a fragment (any line endings), read with a root scope that knows `labels`
// (footnote labels or keys defined elsewhere in the document), each kind sanitised.
std::vector<BlockKind> parse_block_kinds(std::string_view text, std::span<const std::string> labels);
// A root scope whose footnotes are the labels under their keys, the first of a key winning.
LabelScope scope_from_labels(std::span<const std::string> labels);

// An event as two readings are compared: blank text and blank HTML lines dropped, text without
// its trailing spaces, tabs and line feeds, HTML lines trimmed; everything else unchanged.
std::optional<markdown::Event> comparable_event(const markdown::Event& event);
// True when both sequences mean the same once made comparable: same kinds, tags and payloads
// (heading level, alert, code block info, list start, note label, table alignments, link type,
// destination, title and id) and equal texts; ranges take no part.
bool same_events(std::span<const markdown::Event> a, std::span<const markdown::Event> b);

// ---- Labels and footnote sources ----

// The key of a link label: split at Unicode white space, pieces joined by single spaces, then
// upper-cased and that lower-cased.
std::string normalize_link_label(std::string_view label);

// The footnote label written at the start of `text` ("[^", then up to the first "]" that no
// backslash escapes; no line break or "[" inside), or none.
std::optional<std::string_view> note_label(std::string_view text);

// Adds the link reference definitions and footnote labels defined in a Markdown text to the
// scope (first entry of a key wins).
void collect_definitions(LabelScope& scope, std::string_view text);

// Appends a footnote container's source with only the definitions whose note changed rewritten
// (by write_footnote_definition); an unchanged container is appended byte for byte.
void write_nested_notes(std::string& out, std::string_view source, const std::vector<FootnoteDef>& notes,
                        const LabelScope& labels);

// Footnote key -> the new label, written as given.
using FootnoteRenames = std::map<std::string, std::string, std::less<>>;

// The source with the labels of the footnote definitions and references the reader recognises
// renamed; `known` holds labels (or keys) defined outside the source. Every other byte is copied.
std::string relabel_footnote_source(std::string_view source, const FootnoteRenames& renames,
                                    const std::set<std::string, std::less<>>& known);

}  // namespace morv
