// Markdown writing: documents back to the text of a Markdown file.
//
// serialize_markdown keeps three promises. An unchanged document read from Markdown is written
// back byte for byte. In a changed document every unchanged block is written from its kept
// source wherever that is proven safe, and only the others in the canonical form of write_block.
// Whatever is written reads back, through the reader, to the same blocks: every output except
// the byte-for-byte one is read back before it is returned, reuse of kept source is withdrawn
// step by step where that fails (at most 16 attempts), and then the whole document is written
// canonically. serialize_markdown_canonical writes without reuse and without a read-back; it is
// the fallback and the form of a selection copied as Markdown. Both end in finish_output, which
// restores the line endings and byte-order mark of the file read. Nothing here fails.
//
// The proof needs the reader. The writer takes it as a MarkdownReader, a table of the reader's
// entry points; markdown_reader() is the program's own. Where the table is empty nothing can be
// proven: kept source is used only on the byte-for-byte path, inline text is written in its
// fully escaped form, math blocks in the "morv-math" fence, raw Markdown verbatim and footnote
// containers as their source.
//
// Rich text goes through write_inline in one of three contexts (body, heading, table cell);
// the character-level forms (escapes, link destinations, images, math) are in
// core/markdown/write_inline.hpp, the part list and list markers in core/markdown/write_parts.hpp.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "core/markdown/label_scope.hpp"
#include "core/model/block_kind.hpp"
#include "core/model/document.hpp"

namespace morv {

// The reader's entry points that the writer and the file functions use. Every member may be
// empty; the writer then proves nothing (see above).
struct MarkdownReader {
    // Reads a text into top-level blocks with their source ranges (settle, figures).
    std::function<std::vector<Segment>(std::string_view text, const LabelScope& scope, bool settle, bool figures)>
        parse_blocks;
    // The same blocks handed over one at a time (optional: without it the writer walks what
    // parse_blocks returns).
    std::function<void(std::string_view text, const LabelScope& scope, bool settle, bool figures,
                       const std::function<void(Segment&&)>& each)>
        each_block;
    // The byte offset just past front matter at the start of the text, or none.
    std::function<std::optional<std::size_t>(std::string_view text)> front_matter_end;
    // Adds the link and footnote definitions of a raw Markdown text to the scope.
    std::function<void(LabelScope& scope, std::string_view text)> collect_definitions;
    // Appends a footnote container's source with only its changed notes rewritten.
    std::function<void(std::string& out, std::string_view source, const std::vector<FootnoteDef>& notes,
                       const LabelScope& labels)>
        write_nested_notes;
    std::function<Document(std::string_view text)> parse_markdown;
    std::function<Document(std::string_view text)> parse_plain_text;

    bool can_read_back() const { return static_cast<bool>(parse_blocks); }
};

// The program's reader.
const MarkdownReader& markdown_reader();

// ---- Documents ----

std::string serialize_markdown(const Document& document, const MarkdownReader& reader = markdown_reader());

// The text, and the blocks it could not carry exactly (ascending positions' ids, in document
// order): each reads back as close to the model as Markdown allows, and the caller tells the
// user. Empty when every block reads back with its text, marks, links, code and atoms.
struct SerializedMarkdown {
    std::string text;
    std::vector<BlockId> approximate;
};
SerializedMarkdown serialize_markdown_reported(const Document& document,
                                               const MarkdownReader& reader = markdown_reader());
std::string serialize_markdown_canonical(const Document& document,
                                         const MarkdownReader& reader = markdown_reader());

// The labels a fragment of the document may refer to: footnote definitions (nested ones too),
// the notes of footnote containers and the definitions inside raw Markdown.
LabelScope collect_label_scope(const Document& document, const MarkdownReader& reader = markdown_reader());

// True for a block that writes nothing: a paragraph without runs once prepared, a math block of
// white space, a raw-markdown embed of spaces, tabs and line feeds.
bool is_blank_block(const BlockKind& kind);

// A leading U+FEFF of a document without a byte-order mark becomes "&#xFEFF;"; then the
// document's CR LF line endings and byte-order mark are put back. The writer's own texts never
// lead with it: fields escape it, and verbatim text (raw Markdown, kept source) that would
// lead with it is written after a blank line, which keeps its bytes.
std::string finish_output(std::string text, const Document& document);
// The last two steps alone: line endings, then the byte-order mark.
std::string restore_line_endings_and_bom(std::string text, const Document& document);

// ---- Blocks ----

// Appends the canonical Markdown of one block, without separators. `marker` is the bullet
// ('-', '*', '+') or ordered delimiter ('.', ')'); none gives '-' and '.'.
void write_block(std::string& out, const BlockKind& kind, std::optional<char> marker, const LabelScope& labels,
                 const MarkdownReader& reader = markdown_reader());
// One fenced block: backticks unless the info holds one, longer than any fence run in the body.
void write_fence(std::string& out, std::string_view info, std::string_view body);
// A list item's inline text, with a backslash in front where it would read as a task box or a
// thematic break.
std::string write_list_item_text(const RichText& text, const LabelScope& labels,
                                 const MarkdownReader& reader = markdown_reader());
void write_table_row(std::string& out, const std::vector<RichText>& cells, const LabelScope& labels,
                     const MarkdownReader& reader = markdown_reader());
// "[^label]:" and the children, the first paragraph on the label's line, later lines indented
// by four spaces, children apart by a blank line.
void write_footnote_definition(std::string& out, const FootnoteDef& def, const LabelScope& labels,
                               const MarkdownReader& reader = markdown_reader());
// True when `markdown` read alone is exactly one math block of exactly `tex`.
bool math_reads_back(std::string_view tex, std::string_view markdown, const MarkdownReader& reader);
// The first line, trailing white space removed, is "[!" letters "]" and nothing else.
bool is_callout_header_line(std::string_view text);
void repeat_char(std::string& out, char c, std::size_t count);

// ---- Inline text ----

enum class InlineContext : std::uint8_t { Body = 0, Heading = 1, TableCell = 2 };

// The Markdown of one rich-text field that reads back, in its context, to the same styled
// characters; the plainest passing form is chosen.
std::string write_inline(const RichText& text, InlineContext context, const LabelScope& labels,
                         const MarkdownReader& reader = markdown_reader());

// The runs as the writer writes them and the reader reads them: math and line breaks cleaned
// for the context (in a body field a line break under the code mark is a hard break between
// two code spans), hard breaks tidied (blanks before one go unless a backslash stands before
// them), trailing blanks gone, raw HTML of blanks alone plain white space, no U+FFFC in image
// descriptions, no mark beginning or ending with white space.
std::vector<InlineRun> prepare_runs(const RichText& text, InlineContext context);
std::vector<InlineRun> prepare_runs(std::vector<InlineRun> runs, InlineContext context);
// True only when prepare_runs certainly leaves the runs as they are, read off without copying
// them: runs in normal form with no line feed, no math, no code mark on raw HTML, no blank
// where a body field begins and none at its end, no marked span with white space at its edges
// and none cut by another span begun before it. False says nothing: prepare_runs may still
// change nothing. `no_line_feed`: the caller knows that no run's text holds a line feed, which
// is then not searched for.
bool plainly_prepared(const std::vector<InlineRun>& runs, InlineContext context, bool no_line_feed = false);

// The kind with every styled or linked field replaced by the runs the inline writer settles on;
// none when some field does not settle.
std::optional<BlockKind> normalize_inline(const BlockKind& kind, const LabelScope& labels,
                                          const MarkdownReader& reader = markdown_reader());

// One field as normalize_inline settles it; false when it does not settle. `first_text` may
// carry what first_inline_text gave for the field, so that it is not rendered twice.
bool settle_inline_field(RichText& text, InlineContext context, const LabelScope& labels,
                         const MarkdownReader& reader = markdown_reader(), const std::string* first_text = nullptr);
// The first text the writer tries when it settles the field (its plainest Markdown), or none
// when the runs are not as prepare_runs leaves them. When it is a text that reads back to the
// events the field was read from, settling leaves the field as it is: the reader checks that.
std::optional<std::string> first_inline_text(const RichText& text, InlineContext context);

// The kind as Markdown can carry it, for comparing what was written with what reads back: the
// kind sanitised, every rich field's runs as prepare_runs gives them in the field's context (no
// blank or hard break at the start or end of a field, and in headings and cells no white space
// there at all; no mark beginning or ending with white space), no U+FFFC in image descriptions,
// and raw HTML as text (whole_raw_html compares the tags). These are the only differences a save
// may make to a block's content; everything else (text, marks, links, code, atoms) must come
// back.
BlockKind comparable_content(const BlockKind& kind);

// Raw inline HTML (the text of a VERBATIM run) cut into what the reader finds in it: each
// whole tag, comment, processing instruction, declaration or CDATA section (`whole`), and the
// text between them, which an edit broke and which reads back as text. In order, covering the
// text. Without a reader nothing can be told apart: the text is one whole piece.
struct RawPiece {
    std::size_t start = 0;
    std::size_t end = 0;
    bool whole = false;
};
std::vector<RawPiece> raw_html_pieces(std::string_view text, const MarkdownReader& reader = markdown_reader());
// The whole raw HTML pieces of every rich field of the kind, sorted: what a save must give back
// as HTML.
std::vector<std::string> whole_raw_html(const BlockKind& kind, const MarkdownReader& reader = markdown_reader());

// Link destination: the URL itself, or in angle brackets when it holds white space, controls,
// parentheses, angle brackets or backslashes; entity-like "&" escaped.
std::string link_destination(std::string_view url);
// A backslash before every "&" that starts an entity-like sequence ("&amp;", "&#123;").
std::string escape_entity_refs(std::string text);
// "![alt](src "title")" with alt and title escaped.
std::string image_markdown(std::string_view src, std::string_view alt, std::string_view title);
// "$tex$" / "$$tex$$", or the code span "morv-math:" with a kind tag and the TeX in hexadecimal.
std::string write_math_atom(const InlineMath& math, bool tagged);

// ---- Lists ----

// The list marker at the start of a text: '*', '+', '-', or the '.' or ')' after digits.
std::optional<char> list_marker_of(std::string_view text);

// ---- Files ----

// serialize_plain_text for a plain document, serialize_markdown otherwise.
std::string serialize(const Document& document, const MarkdownReader& reader = markdown_reader());
// Every field's text in order, one field per line (plain documents keep their own line breaks).
std::string serialize_plain_text(const Document& document);
// Serialises, then replaces the file atomically (links followed, permissions kept). On success,
// the blocks written only approximately (see serialize_markdown_reported), for the user to hear of.
Result<std::vector<BlockId>> save_file_atomic(const std::filesystem::path& path, const Document& document,
                                              const MarkdownReader& reader = markdown_reader());
// Reads a document file: a ".txt" name as plain text, anything else as Markdown.
Result<Document> open_file(const std::filesystem::path& path, const MarkdownReader& reader = markdown_reader());

}  // namespace morv
