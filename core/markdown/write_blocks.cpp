// The canonical block writer: the Markdown of each block kind, without separators. write_block
// hands each kind to its own writer; the forms shared with other writers (fences, list item
// text, table rows, footnote definitions) are public in core/markdown/write.hpp.
#include <charconv>
#include <variant>

#include "base/overloaded.hpp"
#include "core/markdown/write_inline.hpp"
#include "core/markdown/write_parts.hpp"
#include "core/model/sanitize.hpp"
#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

std::string rtrim(std::string_view text, std::string_view set) {
    std::size_t end = text.find_last_not_of(set);
    return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

void append_number(std::string& out, std::uint64_t n) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    (void)ec;
    out.append(digits, end);
}

// Every "\n" of `text` followed by `prefix`.
std::string continue_lines(std::string_view text, std::string_view prefix) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += prefix;
    }
    return out;
}

// The only content of a paragraph is one image, or one display-math atom, without marks or link.
enum class LoneAtom { None, Image, DisplayMath };

LoneAtom lone_atom(const RichText& text, const InlineRun** which) {
    // Only the blanks the inline writer drops at a field's ends may stand beside the atom: any
    // other white space (a no-break space) is content the atom alone would lose.
    // (as is_blank_block counts them: code of line feeds alone is hard breaks, raw HTML of
    // blanks no tag)
    auto blank = [](const InlineRun& r) {
        bool code = r.marks.contains(MarkSet::CODE) && !r.marks.contains(MarkSet::VERBATIM);
        return !r.atom && r.text.find_first_not_of(code ? "\n" : " \t\v\f\n") == std::string::npos;
    };
    const auto& runs = text.runs;
    std::size_t i = 0;
    while (i < runs.size() && blank(runs[i]))
        ++i;
    if (i == runs.size())
        return LoneAtom::None;
    const InlineRun& run = runs[i];
    if (!run.atom || !run.marks.empty() || run.link)
        return LoneAtom::None;
    for (std::size_t k = i + 1; k < runs.size(); ++k)
        if (!blank(runs[k]))
            return LoneAtom::None;
    *which = &run;
    if (std::holds_alternative<InlineImage>(*run.atom))
        return LoneAtom::Image;
    if (auto* m = std::get_if<InlineMath>(&*run.atom); m && m->display)
        return LoneAtom::DisplayMath;
    return LoneAtom::None;
}

std::string_view callout_name(CalloutKind kind) {
    switch (kind) {
    case CalloutKind::Note:
        return "NOTE";
    case CalloutKind::Tip:
        return "TIP";
    case CalloutKind::Important:
        return "IMPORTANT";
    case CalloutKind::Warning:
        return "WARNING";
    case CalloutKind::Caution:
        return "CAUTION";
    }
    return "NOTE";
}

// A heading underline if it followed text: spaces and '-', ':', '\\', '|' only.
bool looks_like_underline(std::string_view text) {
    std::string_view first = text.substr(0, text.find('\n'));
    return first.find_first_not_of(" -:\\|") == std::string_view::npos;
}

struct ItemView {
    std::uint8_t depth;
    const RichText* text;
    std::optional<bool> checked;  // task items
    bool loose = false;
};

// Whether a blank line goes before item n > 0: between siblings of a loose list, and before a
// nested list whose parent is the only item of a loose list (nothing else would keep it loose).
// Blank lines after a nested list's last item do not loosen it, so the item after it decides.
bool blank_line_before(const std::vector<ItemView>& items, std::size_t n) {
    const ItemView& item = items[n];
    const ItemView& before = items[n - 1];
    if (item.depth <= before.depth)
        return item.loose;
    if (!before.loose)
        return false;
    auto sibling_at = [&](std::size_t k) { return items[k].depth == before.depth; };
    for (std::size_t k = n - 1; k-- > 0 && items[k].depth >= before.depth;)
        if (sibling_at(k))
            return false;
    for (std::size_t k = n; k < items.size() && items[k].depth >= before.depth; ++k)
        if (sibling_at(k))
            return false;
    return true;
}

struct ListShape {
    bool ordered = false;
    std::uint32_t start = 1;  // of an ordered list
    char marker = '-';        // the bullet or the delimiter after the number
    bool task = false;
};

// Numbers the items of an ordered list per depth, the first top-level one from `start`.
class ItemNumbers {
public:
    explicit ItemNumbers(std::uint32_t start) : start_(start) {}

    std::uint64_t next(std::uint8_t depth) {
        if (counters_.size() > static_cast<std::size_t>(depth) + 1)
            counters_.resize(depth + 1);
        while (counters_.size() < static_cast<std::size_t>(depth) + 1)
            counters_.push_back(0);
        std::uint64_t number = counters_[depth] + (depth == 0 ? start_ : 1);
        if (number > MAX_LIST_START)
            number = MAX_LIST_START;
        ++counters_[depth];
        return number;
    }

private:
    std::uint32_t start_;
    std::vector<std::uint64_t> counters_;
};

void write_list(std::string& out, const std::vector<ItemView>& items, const ListShape& shape, const LabelScope& labels,
                const MarkdownReader& reader) {
    std::vector<std::size_t> indents;
    ItemNumbers numbers(shape.start);
    std::optional<std::uint8_t> previous_depth;
    bool previous_had_text = false;
    for (std::size_t n = 0; n < items.size(); ++n) {
        const ItemView& item = items[n];
        if (indents.size() > item.depth)
            indents.resize(item.depth);
        std::size_t parent = indents.empty() ? 0 : indents.back();
        std::string prefix;
        std::size_t width;
        if (shape.ordered) {
            append_number(prefix, numbers.next(item.depth));
            prefix += shape.marker;
            prefix += ' ';
            width = prefix.size();
        } else {
            prefix += shape.marker;
            prefix += ' ';
            width = 2;
            if (shape.task)
                prefix += *item.checked ? "[x] " : "[ ] ";
        }
        std::size_t indent = parent + width;
        indents.push_back(indent);
        std::string text = write_list_item_text(*item.text, labels, reader);
        if (n > 0) {
            out += '\n';
            // Right after text, an empty or underline-like nested item could make that text a
            // heading or a table header.
            if (blank_line_before(items, n) ||
                (!shape.task && previous_depth && item.depth == *previous_depth + 1 && previous_had_text &&
                 (text.empty() || looks_like_underline(text))))
                out += '\n';
        }
        out.append(parent, ' ');
        out += prefix;
        out += continue_lines(text, std::string(indent, ' '));
        previous_depth = item.depth;
        previous_had_text = !text.empty();
    }
}

// Appends one child of a footnote definition: its first line after the label when `same_line`,
// every other line on a line of its own, indented by four spaces unless empty.
void append_note_child(std::string& out, std::string_view text, bool same_line) {
    std::size_t start = 0;
    bool first_line = true;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
        if (first_line && same_line) {
            out += ' ';
            out += line;
        } else {
            out += '\n';
            if (!line.empty())
                out += "    ";
            out += line;
        }
        first_line = false;
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
}

}  // namespace

void repeat_char(std::string& out, char c, std::size_t count) { out.append(count, c); }

bool is_callout_header_line(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    line = unicode::trim_white_space_end(line);
    if (line.size() < 4 || !line.starts_with("[!") || !line.ends_with("]"))
        return false;
    for (char c : line.substr(2, line.size() - 3))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

namespace {

void write_fence_of(std::string& out, char fence_char, std::string_view info, std::string_view raw_body) {
    // A carriage return ends a line in Markdown: inside a fence it can only be a line feed.
    std::string normal = normalize_line_endings(std::string(raw_body));
    std::string_view body = normal;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < body.size();) {
        if (body[i] != fence_char) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < body.size() && body[j] == fence_char)
            ++j;
        longest = std::max(longest, j - i);
        i = j;
    }
    std::size_t length = std::max<std::size_t>(longest + 1, 3);
    repeat_char(out, fence_char, length);
    if (!info.empty() && info.front() == fence_char)
        out += ' ';
    std::string escaped;
    for (char c : info) {
        escaped += c;
        if (c == '\\')
            escaped += '\\';
    }
    out += escape_entity_refs(std::move(escaped));
    out += '\n';
    out += body;
    if (body.find_first_not_of('\n') != std::string_view::npos)
        out += '\n';
    repeat_char(out, fence_char, length);
}

}  // namespace

void write_fence(std::string& out, std::string_view info, std::string_view body) {
    write_fence_of(out, info.find('`') != std::string_view::npos ? '~' : '`', info, body);
}

std::string write_list_item_text(const RichText& text, const LabelScope& labels, const MarkdownReader& reader) {
    std::string out = write_inline(text, InlineContext::Body, labels, reader);
    bool guard = false;
    if (out.starts_with("[ ]") || out.starts_with("[x]") || out.starts_with("[X]")) {
        guard = out.size() == 3 || unicode::is_white_space(utf8::decode(out, 3).cp);
    } else if (out.starts_with("*")) {
        guard = out.find_first_not_of("* \t") == std::string::npos;
    }
    if (guard)
        out.insert(0, "\\");
    return out;
}

void write_table_row(std::string& out, const std::vector<RichText>& cells, const LabelScope& labels,
                     const MarkdownReader& reader) {
    out += '|';
    for (const RichText& cell : cells) {
        out += ' ';
        out += write_inline(cell, InlineContext::TableCell, labels, reader);
        out += " |";
    }
}

bool math_reads_back(std::string_view tex, std::string_view markdown, const MarkdownReader& reader) {
    if (!reader.can_read_back())
        return false;
    std::vector<Segment> read = reader.parse_blocks(markdown, LabelScope{}, false, true);
    if (read.size() != 1)
        return false;
    const auto* math = read.front().kind.as<BlockKind::MathBlock>();
    return math && math->tex == tex;
}

void write_footnote_definition(std::string& out, const FootnoteDef& def, const LabelScope& labels,
                               const MarkdownReader& reader) {
    out += "[^";
    out += def.label;
    out += "]:";
    std::vector<Part> parts;
    for (std::size_t i = 0; i < def.children.size(); ++i)
        if (!is_blank_block(def.children[i]))
            parts.push_back(Part::of(def.children[i], i));
    choose_list_markers(parts);
    for (std::size_t n = 0; n < parts.size(); ++n) {
        const BlockKind& child = parts[n].kind();
        // Only a first paragraph of text starts on the label's line.
        bool same_line = false;
        if (n == 0) {
            if (auto* p = child.as<BlockKind::Paragraph>()) {
                const InlineRun* atom = nullptr;
                same_line = lone_atom(p->text, &atom) == LoneAtom::None;
            }
        }
        std::string text;
        // In a note "$$" reads as display math inside a paragraph: a math block keeps its fence.
        if (const auto* math = child.as<BlockKind::MathBlock>())
            write_fence(text, "morv-math", strip_line_feeds(normalize_line_endings(math->tex)));
        else
            write_block(text, child, parts[n].marker, labels, reader);
        if (n > 0)
            out += '\n';
        append_note_child(out, text, same_line);
    }
}

namespace {

// What every block writer appends to and writes with.
struct BlockOutput {
    std::string& out;
    std::optional<char> marker;  // a list's bullet or delimiter, if chosen
    const LabelScope& labels;
    const MarkdownReader& reader;
};

// A paragraph that is only an image or only display math is written as that atom alone.
void write_paragraph(const BlockOutput& o, const BlockKind::Paragraph& paragraph) {
    const InlineRun* atom = nullptr;
    switch (lone_atom(paragraph.text, &atom)) {
    case LoneAtom::Image: {
        const auto& image = std::get<InlineImage>(*atom->atom);
        o.out += image_markdown(image.src, image.alt, image.title);
        return;
    }
    case LoneAtom::DisplayMath: {
        InlineMath math = std::get<InlineMath>(*atom->atom);
        math.tex = strip_line_feeds(normalize_line_endings(std::move(math.tex)));
        o.out += write_math_atom(math, true);
        return;
    }
    case LoneAtom::None:
        o.out += write_inline(paragraph.text, InlineContext::Body, o.labels, o.reader);
        return;
    }
}

void write_heading(const BlockOutput& o, const BlockKind::Heading& heading) {
    repeat_char(o.out, '#', heading.level);
    std::string text = write_inline(heading.text, InlineContext::Heading, o.labels, o.reader);
    if (!text.empty()) {
        o.out += ' ';
        o.out += text;
    }
}

std::vector<ItemView> item_views(const std::vector<ListItem>& items) {
    std::vector<ItemView> views;
    for (const ListItem& i : items)
        views.push_back({i.depth, &i.text, std::nullopt, i.loose});
    return views;
}

void write_bullet_list(const BlockOutput& o, const BlockKind::BulletList& list) {
    write_list(o.out, item_views(list.items), {.marker = o.marker.value_or('-')}, o.labels, o.reader);
}

void write_ordered_list(const BlockOutput& o, const BlockKind::OrderedList& list) {
    write_list(o.out, item_views(list.items), {.ordered = true, .start = list.start, .marker = o.marker.value_or('.')},
               o.labels, o.reader);
}

void write_task_list(const BlockOutput& o, const BlockKind::TaskList& list) {
    std::vector<ItemView> views;
    for (const TaskItem& i : list.items)
        views.push_back({i.depth, &i.text, i.checked, i.loose});
    write_list(o.out, views, {.marker = o.marker.value_or('-'), .task = true}, o.labels, o.reader);
}

// The paragraphs that write any text, as written.
std::vector<std::string> written_paragraphs(const BlockOutput& o, const std::vector<RichText>& paragraphs) {
    std::vector<std::string> texts;
    for (const RichText& paragraph : paragraphs)
        if (std::string text = write_inline(paragraph, InlineContext::Body, o.labels, o.reader); !text.empty())
            texts.push_back(std::move(text));
    return texts;
}

void write_quote(const BlockOutput& o, const BlockKind::BlockQuote& quote) {
    std::vector<std::string> texts = written_paragraphs(o, quote.paragraphs);
    if (texts.empty()) {
        o.out += '>';
        return;
    }
    for (std::size_t n = 0; n < texts.size(); ++n) {
        if (n == 0) {
            o.out += "> ";
            // Escaped, or the quote would read back as a callout.
            if (is_callout_header_line(texts[n]))
                o.out += '\\';
        } else {
            o.out += "\n>\n> ";
        }
        o.out += continue_lines(texts[n], "> ");
    }
}

void write_callout(const BlockOutput& o, const BlockKind::Callout& callout) {
    o.out += "> [!";
    o.out += callout_name(callout.kind);
    o.out += ']';
    std::vector<std::string> texts = written_paragraphs(o, callout.paragraphs);
    for (std::size_t n = 0; n < texts.size(); ++n) {
        o.out += n == 0 ? "\n> " : "\n>\n> ";
        o.out += continue_lines(texts[n], "> ");
    }
}

void write_code_block(const BlockOutput& o, const BlockKind::CodeBlock& code) {
    // The reader takes a backtick "morv-math" fence for a math block.
    if (unicode::trim_white_space(code.lang) == "morv-math")
        write_fence_of(o.out, '~', code.lang, code.code);
    else
        write_fence(o.out, code.lang, code.code);
}

void write_rule(const BlockOutput& o, const BlockKind::ThematicBreak&) { o.out += "---"; }

void write_image(const BlockOutput& o, const BlockKind::Image& image) {
    o.out += image_markdown(image.src, image.alt, image.title);
}

std::string_view delimiter_cell(ColumnAlign align) {
    switch (align) {
    case ColumnAlign::None:
        return " --- |";
    case ColumnAlign::Left:
        return " :--- |";
    case ColumnAlign::Center:
        return " :---: |";
    case ColumnAlign::Right:
        return " ---: |";
    }
    return " --- |";
}

void write_table(const BlockOutput& o, const BlockKind::Table& table) {
    write_table_row(o.out, table.data.header, o.labels, o.reader);
    o.out += "\n|";
    for (ColumnAlign align : table.data.alignments)
        o.out += delimiter_cell(align);
    for (const auto& row : table.data.rows) {
        o.out += '\n';
        write_table_row(o.out, row, o.labels, o.reader);
    }
}

void write_footnote_block(const BlockOutput& o, const BlockKind::FootnoteDefinition& footnote) {
    write_footnote_definition(o.out, footnote.def, o.labels, o.reader);
}

// Without a reader to rewrite the changed notes the container's source stands as it was read.
void write_footnote_container(const BlockOutput& o, const BlockKind::FootnoteContainer& container) {
    if (o.reader.write_nested_notes)
        o.reader.write_nested_notes(o.out, container.source, container.notes, o.labels);
    else
        o.out += container.source;
}

// Raw Markdown is its own text; a chart is a fence with its kind as the info.
void write_embed(const BlockOutput& o, const BlockKind::FencedEmbed& embed) {
    if (embed.kind == "raw-markdown")
        o.out += rtrim(embed.source, "\n \t");
    else
        write_fence(o.out, embed.kind, embed.source);
}

// The first form that reads back alone as this math block: "$$" on lines of their own, "$$" on
// the TeX's one line, and at last the "morv-math" fence, which always does.
void write_math_block(const BlockOutput& o, const BlockKind::MathBlock& math) {
    std::string tex = strip_line_feeds(normalize_line_endings(math.tex));
    std::string display = "$$\n" + tex + "\n$$";
    if (math_reads_back(tex, display, o.reader)) {
        o.out += display;
        return;
    }
    if (tex.find('\n') == std::string::npos) {
        std::string one_line = "$$ " + tex + " $$";
        if (math_reads_back(tex, one_line, o.reader)) {
            o.out += one_line;
            return;
        }
    }
    write_fence(o.out, "morv-math", tex);
}

}  // namespace

void write_block(std::string& out, const BlockKind& kind, std::optional<char> marker, const LabelScope& labels,
                 const MarkdownReader& reader) {
    using K = BlockKind;
    const BlockOutput o{out, marker, labels, reader};
    std::visit(Overloaded{
                   [&](const K::Paragraph& paragraph) { write_paragraph(o, paragraph); },
                   [&](const K::Heading& heading) { write_heading(o, heading); },
                   [&](const K::BulletList& list) { write_bullet_list(o, list); },
                   [&](const K::OrderedList& list) { write_ordered_list(o, list); },
                   [&](const K::TaskList& list) { write_task_list(o, list); },
                   [&](const K::BlockQuote& quote) { write_quote(o, quote); },
                   [&](const K::Callout& callout) { write_callout(o, callout); },
                   [&](const K::CodeBlock& code) { write_code_block(o, code); },
                   [&](const K::ThematicBreak& rule) { write_rule(o, rule); },
                   [&](const K::Image& image) { write_image(o, image); },
                   [&](const K::Table& table) { write_table(o, table); },
                   [&](const K::FootnoteDefinition& footnote) { write_footnote_block(o, footnote); },
                   [&](const K::FootnoteContainer& container) { write_footnote_container(o, container); },
                   [&](const K::FencedEmbed& embed) { write_embed(o, embed); },
                   [&](const K::MathBlock& math) { write_math_block(o, math); },
               },
               kind.value);
}

}  // namespace morv
