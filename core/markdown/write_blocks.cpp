// The canonical block writer: the Markdown of each block kind, without separators.
#include <charconv>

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
    const auto& runs = text.runs;
    std::size_t i = 0;
    while (i < runs.size() && !runs[i].marks.contains(MarkSet::CODE) && !runs[i].atom && unicode::is_all_white_space(runs[i].text))
        ++i;
    if (i == runs.size())
        return LoneAtom::None;
    const InlineRun& run = runs[i];
    if (!run.atom || !run.marks.empty() || run.link)
        return LoneAtom::None;
    for (std::size_t k = i + 1; k < runs.size(); ++k)
        if (runs[k].marks.contains(MarkSet::CODE) || runs[k].atom || !unicode::is_all_white_space(runs[k].text))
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
};

void write_list(std::string& out, const std::vector<ItemView>& items, bool ordered, std::uint32_t start, char marker,
                bool task, const LabelScope& labels, const MarkdownReader& reader) {
    std::vector<std::size_t> indents;
    std::vector<std::uint64_t> counters;
    std::optional<std::uint8_t> previous_depth;
    bool previous_had_text = false;
    for (std::size_t n = 0; n < items.size(); ++n) {
        const ItemView& item = items[n];
        if (indents.size() > item.depth)
            indents.resize(item.depth);
        std::size_t parent = indents.empty() ? 0 : indents.back();
        std::string prefix;
        std::size_t width;
        if (ordered) {
            if (counters.size() > static_cast<std::size_t>(item.depth) + 1)
                counters.resize(item.depth + 1);
            while (counters.size() < static_cast<std::size_t>(item.depth) + 1)
                counters.push_back(0);
            std::uint64_t number = counters[item.depth] + (item.depth == 0 ? start : 1);
            if (number > MAX_LIST_START)
                number = MAX_LIST_START;
            ++counters[item.depth];
            append_number(prefix, number);
            prefix += marker;
            prefix += ' ';
            width = prefix.size();
        } else {
            prefix += marker;
            prefix += ' ';
            width = 2;
            if (task)
                prefix += *item.checked ? "[x] " : "[ ] ";
        }
        std::size_t indent = parent + width;
        indents.push_back(indent);
        std::string text = write_list_item_text(*item.text, labels, reader);
        if (n > 0) {
            out += '\n';
            if (!task && previous_depth && item.depth == *previous_depth + 1 && previous_had_text &&
                (text.empty() || looks_like_underline(text)))
                out += '\n';
        }
        out.append(parent, ' ');
        out += prefix;
        out += continue_lines(text, std::string(indent, ' '));
        previous_depth = item.depth;
        previous_had_text = !text.empty();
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

void write_fence(std::string& out, std::string_view info, std::string_view body) {
    char fence_char = info.find('`') != std::string_view::npos ? '~' : '`';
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
        bool same_line = false;
        if (n == 0) {
            if (auto* p = child.as<BlockKind::Paragraph>()) {
                const InlineRun* atom = nullptr;
                same_line = lone_atom(p->text, &atom) == LoneAtom::None;
            }
        }
        std::string text;
        write_block(text, child, parts[n].marker, labels, reader);
        if (n > 0)
            out += '\n';
        std::size_t start = 0;
        bool first_line = true;
        while (true) {
            std::size_t nl = text.find('\n', start);
            std::string_view line = std::string_view(text).substr(start, nl == std::string::npos ? nl : nl - start);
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
            if (nl == std::string::npos)
                break;
            start = nl + 1;
        }
    }
}

void write_block(std::string& out, const BlockKind& kind, std::optional<char> marker, const LabelScope& labels,
                 const MarkdownReader& reader) {
    using K = BlockKind;
    if (auto* p = kind.as<K::Paragraph>()) {
        const InlineRun* atom = nullptr;
        switch (lone_atom(p->text, &atom)) {
        case LoneAtom::Image: {
            const auto& image = std::get<InlineImage>(*atom->atom);
            out += image_markdown(image.src, image.alt, image.title);
            return;
        }
        case LoneAtom::DisplayMath: {
            InlineMath math = std::get<InlineMath>(*atom->atom);
            math.tex = strip_line_feeds(normalize_line_endings(std::move(math.tex)));
            out += write_math_atom(math, true);
            return;
        }
        case LoneAtom::None:
            out += write_inline(p->text, InlineContext::Body, labels, reader);
            return;
        }
    }
    if (auto* h = kind.as<K::Heading>()) {
        repeat_char(out, '#', h->level);
        std::string text = write_inline(h->text, InlineContext::Heading, labels, reader);
        if (!text.empty()) {
            out += ' ';
            out += text;
        }
        return;
    }
    if (auto* l = kind.as<K::BulletList>()) {
        std::vector<ItemView> items;
        for (const ListItem& i : l->items)
            items.push_back({i.depth, &i.text, std::nullopt});
        write_list(out, items, false, 1, marker.value_or('-'), false, labels, reader);
        return;
    }
    if (auto* l = kind.as<K::OrderedList>()) {
        std::vector<ItemView> items;
        for (const ListItem& i : l->items)
            items.push_back({i.depth, &i.text, std::nullopt});
        write_list(out, items, true, l->start, marker.value_or('.'), false, labels, reader);
        return;
    }
    if (auto* l = kind.as<K::TaskList>()) {
        std::vector<ItemView> items;
        for (const TaskItem& i : l->items)
            items.push_back({i.depth, &i.text, i.checked});
        write_list(out, items, false, 1, marker.value_or('-'), true, labels, reader);
        return;
    }
    if (auto* q = kind.as<K::BlockQuote>()) {
        bool any = false;
        for (const RichText& paragraph : q->paragraphs) {
            std::string text = write_inline(paragraph, InlineContext::Body, labels, reader);
            if (text.empty())
                continue;
            if (!any) {
                out += "> ";
                if (is_callout_header_line(text))
                    out += '\\';
            } else {
                out += "\n>\n> ";
            }
            out += continue_lines(text, "> ");
            any = true;
        }
        if (!any)
            out += '>';
        return;
    }
    if (auto* c = kind.as<K::Callout>()) {
        out += "> [!";
        out += callout_name(c->kind);
        out += ']';
        bool any = false;
        for (const RichText& paragraph : c->paragraphs) {
            std::string text = write_inline(paragraph, InlineContext::Body, labels, reader);
            if (text.empty())
                continue;
            out += any ? "\n>\n> " : "\n> ";
            out += continue_lines(text, "> ");
            any = true;
        }
        return;
    }
    if (auto* code = kind.as<K::CodeBlock>()) {
        write_fence(out, code->lang, code->code);
        return;
    }
    if (kind.is<K::ThematicBreak>()) {
        out += "---";
        return;
    }
    if (auto* image = kind.as<K::Image>()) {
        out += image_markdown(image->src, image->alt, image->title);
        return;
    }
    if (auto* t = kind.as<K::Table>()) {
        write_table_row(out, t->data.header, labels, reader);
        out += "\n|";
        for (ColumnAlign align : t->data.alignments) {
            switch (align) {
            case ColumnAlign::None:
                out += " --- |";
                break;
            case ColumnAlign::Left:
                out += " :--- |";
                break;
            case ColumnAlign::Center:
                out += " :---: |";
                break;
            case ColumnAlign::Right:
                out += " ---: |";
                break;
            }
        }
        for (const auto& row : t->data.rows) {
            out += '\n';
            write_table_row(out, row, labels, reader);
        }
        return;
    }
    if (auto* f = kind.as<K::FootnoteDefinition>()) {
        write_footnote_definition(out, f->def, labels, reader);
        return;
    }
    if (auto* c = kind.as<K::FootnoteContainer>()) {
        if (reader.write_nested_notes)
            reader.write_nested_notes(out, c->source, c->notes, labels);
        else
            out += c->source;
        return;
    }
    if (auto* e = kind.as<K::FencedEmbed>()) {
        if (e->kind == "raw-markdown")
            out += rtrim(e->source, "\n \t");
        else
            write_fence(out, e->kind, e->source);
        return;
    }
    if (auto* m = kind.as<K::MathBlock>()) {
        std::string tex = strip_line_feeds(normalize_line_endings(m->tex));
        std::size_t mark = out.size();
        out += "$$\n";
        out += tex;
        out += "\n$$";
        if (math_reads_back(tex, std::string_view(out).substr(mark), reader))
            return;
        out.resize(mark);
        if (tex.find('\n') == std::string::npos) {
            out += "$$ ";
            out += tex;
            out += " $$";
            if (math_reads_back(tex, std::string_view(out).substr(mark), reader))
                return;
            out.resize(mark);
        }
        write_fence(out, "morv-math", tex);
        return;
    }
}

}  // namespace morv
