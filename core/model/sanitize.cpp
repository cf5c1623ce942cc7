/*
 * Brings block content into its stored shape in two strengths. BlockKind::sanitize branches on the
 * kind, repairs it in place and sends fences through BlockKind::fenced, which can turn code into
 * an embed or an embed into code. clean_kind runs that first and then cleans text, because the
 * final kind decides which fields there are to clean. Both recurse into the children of footnote
 * definitions. Several steps first test for input that is already normal, so that it passes
 * through without being rebuilt.
 */
#include "core/model/sanitize.hpp"

#include <algorithm>

#include "core/model/label.hpp"
#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

// A pasted grid has thousands of cells, nearly all without a break: they are left as they are.
bool has_line_break(const RichText& text) {
    return std::ranges::any_of(text.runs, [](const InlineRun& run) { return run.text.find('\n') != std::string::npos; });
}

void flatten_cell(RichText& cell) {
    if (has_line_break(cell))
        cell = RichText::flatten_breaks(std::move(cell));
}

// U+0000-U+0008, U+000B-U+001F, U+007F-U+009F, U+FEFF.
bool is_field_control(char32_t cp) {
    // Tab and LF are the only characters below U+0020 let through. CR counts as a control, so line
    // endings must be converted before controls are removed.
    return cp <= 0x08 || (cp >= 0x0B && cp <= 0x1F) || (cp >= 0x7F && cp <= 0x9F) || cp == 0xFEFF;
}

bool has_field_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        // An ASCII byte is its own code point and is tested without decoding. The rest must be
        // decoded, since U+0080-U+009F and U+FEFF take several bytes in UTF-8.
        if (b < 0x80) {
            if (is_field_control(b))
                return true;
            ++i;
            continue;
        }
        utf8::Decoded d = utf8::decode(text, i);
        if (is_field_control(d.cp))
            return true;
        i += d.size;
    }
    return false;
}

template <class Item>
void ensure_item(std::vector<Item>& items) {
    if (items.empty())
        items.push_back(Item{});
}

template <class Item>
void normalize_depths_of(std::vector<Item>& items) {
    // Depths that start at 0 and rise by at most one a step are their own normal form, which
    // is what nearly every list read from a file has.
    bool normal = true;
    // The sum is computed as int, so a depth of 255 does not wrap. Depths 0, 1, 3 stop at the
    // third item, because 3 is more than 1 + 1, and are rebuilt as 0, 1, 2.
    for (std::size_t i = 0; i < items.size() && normal; ++i)
        normal = items[i].depth <= (i == 0 ? 0 : items[i - 1].depth + 1) && items[i].depth <= MAX_LIST_DEPTH;
    if (normal)
        return;
    std::vector<std::uint8_t> raw;
    raw.reserve(items.size());
    for (const Item& item : items)
        raw.push_back(item.depth);
    std::vector<std::uint8_t> fixed = normalized_depths(raw);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].depth = fixed[i];
}

// Children are sanitised before make, which takes them as they are, derives the key from the label
// again and supplies a paragraph when there are none.
FootnoteDef sanitized_def(FootnoteDef def) {
    for (BlockKind& child : def.children)
        child = BlockKind::sanitized(std::move(child));
    return FootnoteDef::make(std::move(def.label), std::move(def.children));
}

// Cleaning can break the normal form: a run holding only U+FEFF becomes empty, and normalize then
// drops it and may join its neighbours.
void clean_rich(RichText& text) {
    clean_run_texts(text.runs);
    text.normalize();
}

}  // namespace

namespace model {

// The whole first word has to match: "chart bar" passes, while "charts" and a blank info do not.
bool is_embed_info(std::string_view info) {
    std::string_view s = unicode::trim_white_space(info);
    std::size_t end = 0;
    while (end < s.size()) {
        utf8::Decoded d = utf8::decode(s, end);
        if (unicode::is_white_space(d.cp))
            break;
        end += d.size;
    }
    return s.substr(0, end) == "chart";
}

}  // namespace model

// Controls are replaced rather than removed so that words stay apart: "chart", a tab and "bar"
// give "chart bar". Trimming comes last, so controls at either end disappear too.
std::string embed_kind_of(std::string_view info) {
    std::string spaced;
    spaced.reserve(info.size());
    for (std::size_t i = 0; i < info.size();) {
        utf8::Decoded d = utf8::decode(info, i);
        if (d.cp < 0x20 || (d.cp >= 0x7F && d.cp <= 0x9F))
            spaced.push_back(' ');
        else
            spaced.append(info.substr(i, d.size));
        i += d.size;
    }
    return std::string(unicode::trim_white_space(spaced));
}

std::vector<std::uint8_t> normalized_depths(const std::vector<std::uint8_t>& depths) {
    std::vector<std::uint8_t> stack;
    std::vector<std::uint8_t> out;
    out.reserve(depths.size());
    for (std::uint8_t d : depths) {
        // The stack holds the raw depths of the current item's ancestors, strictly rising. Popping
        // equal or deeper entries leaves only ancestors, so the stack size is the new depth. Raw
        // 2, 5, 3 gives 0, 1, 1: the 3 pops the 5 and stays under the 2. The cap applies to the
        // output only, so the stack can grow beyond it and later items still find their parent.
        while (!stack.empty() && stack.back() >= d)
            stack.pop_back();
        out.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(stack.size(), MAX_LIST_DEPTH)));
        stack.push_back(d);
    }
    return out;
}

BlockKind normalize_list_depths(BlockKind kind) {
    if (auto* b = kind.as<BlockKind::BulletList>())
        normalize_depths_of(b->items);
    else if (auto* o = kind.as<BlockKind::OrderedList>())
        normalize_depths_of(o->items);
    else if (auto* t = kind.as<BlockKind::TaskList>())
        normalize_depths_of(t->items);
    return kind;
}

FootnoteDef FootnoteDef::make(std::string label, std::vector<BlockKind> children) {
    FootnoteDef def;
    // The key is derived while label still holds its text; the next line moves it away.
    def.key = normalize_label(label);
    def.label = std::move(label);
    def.children = std::move(children);
    if (def.children.empty())
        def.children.emplace_back(BlockKind::Paragraph{});
    return def;
}

TableData TableData::empty(std::size_t rows, std::size_t columns) {
    std::size_t c = std::max<std::size_t>(columns, 1);
    TableData t;
    t.alignments.assign(c, ColumnAlign::None);
    t.header.assign(c, RichText{});
    // `rows` counts the header, so 3 rows and 2 columns give a header and two body rows of two
    // cells. The test also keeps rows - 1 from wrapping when rows is 0.
    if (rows > 1)
        t.rows.assign(rows - 1, std::vector<RichText>(c));
    return t;
}

TableData TableData::rectangularize(TableData table) {
    // The width is the largest found anywhere in the table, so the resizes below only add empty
    // cells and never cut one off. A two-column header over a three-cell row gains a third, empty
    // header cell.
    std::size_t width = std::max<std::size_t>({table.alignments.size(), table.header.size(), 1});
    for (const auto& row : table.rows)
        width = std::max(width, row.size());
    table.alignments.resize(width, ColumnAlign::None);
    table.header.resize(width);
    for (RichText& cell : table.header)
        flatten_cell(cell);
    for (auto& row : table.rows) {
        row.resize(width);
        for (RichText& cell : row)
            flatten_cell(cell);
    }
    return table;
}

namespace {

// Whether fenced gives a code block of this info string back as it is: printable ASCII, no
// space at either end, and not a chart.
bool fenced_gives_back(std::string_view info) {
    // Bytes of 0x80 and above fail whether char is signed or not: they are either negative or
    // greater than 0x7F. An empty info passes. These tests must stay in step with fenced, or
    // sanitize would skip a block that fenced would change.
    if (!std::ranges::all_of(info, [](char c) { return c >= 0x20 && c < 0x7F; }))
        return false;
    if (!info.empty() && (info.front() == ' ' || info.back() == ' '))
        return false;
    return info.substr(0, info.find(' ')) != "chart";
}

}  // namespace

BlockKind BlockKind::fenced(std::string info, std::string body) {
    // Printable ASCII, the common info string, has no control to blank and no white space but
    // the space: trimmed in place, it is what embed_kind_of gives.
    if (std::ranges::all_of(info, [](char c) { return c >= 0x20 && c < 0x7F; })) {
        // For an empty or all-space info, end is npos and the string is cleared. The search for a
        // leading non-space then gives npos as well, which std::min turns into a harmless erase of
        // nothing.
        std::size_t end = info.find_last_not_of(' ');
        info.erase(end == std::string::npos ? 0 : end + 1);
        info.erase(0, std::min(info.find_first_not_of(' '), info.size()));
        if (std::string_view(info).substr(0, info.find(' ')) == "chart")
            return FencedEmbed{std::move(info), std::move(body)};
        return CodeBlock{std::move(info), std::move(body)};
    }
    std::string cleaned = embed_kind_of(info);
    if (model::is_embed_info(cleaned))
        return FencedEmbed{std::move(cleaned), std::move(body)};
    return CodeBlock{std::move(cleaned), std::move(body)};
}

BlockKind BlockKind::sanitized(BlockKind kind) {
    sanitize(kind);
    return kind;
}

void BlockKind::sanitize(BlockKind& kind) {
    if (auto* h = kind.as<Heading>()) {
        h->text = RichText::flatten_breaks(std::move(h->text));
        h->level = std::clamp<std::uint8_t>(h->level, 1, 6);
    } else if (auto* b = kind.as<BulletList>()) {
        ensure_item(b->items);
        normalize_depths_of(b->items);
    } else if (auto* o = kind.as<OrderedList>()) {
        ensure_item(o->items);
        o->start = std::min(o->start, MAX_LIST_START);
        normalize_depths_of(o->items);
    } else if (auto* t = kind.as<TaskList>()) {
        ensure_item(t->items);
        normalize_depths_of(t->items);
    } else if (auto* q = kind.as<BlockQuote>()) {
        ensure_item(q->paragraphs);
    } else if (auto* c = kind.as<Callout>()) {
        ensure_item(c->paragraphs);
    } else if (auto* code = kind.as<CodeBlock>()) {
        // Most code blocks come from fenced already, which would give them back as they are.
        if (!fenced_gives_back(code->lang)) {
            // `code` points into `kind`, so the result is built apart from it and assigned
            // afterwards; `code` must not be used after that. A block whose language is "chart"
            // leaves here as an embed.
            BlockKind made = fenced(std::move(code->lang), std::move(code->code));
            kind = std::move(made);
        }
    } else if (auto* e = kind.as<FencedEmbed>()) {
        // The "raw-markdown" embed is exempt because its first word is not "chart", so fenced
        // would turn it into a code block. Other embeds of that sort do become code.
        if (e->kind != "raw-markdown") {
            BlockKind made = fenced(std::move(e->kind), std::move(e->source));
            kind = std::move(made);
        }
    } else if (auto* m = kind.as<MathBlock>()) {
        m->tex = normalize_line_endings(std::move(m->tex));
    } else if (auto* table = kind.as<Table>()) {
        table->data = TableData::rectangularize(std::move(table->data));
    } else if (auto* d = kind.as<FootnoteDefinition>()) {
        d->def = sanitized_def(std::move(d->def));
    } else if (auto* fc = kind.as<FootnoteContainer>()) {
        for (FootnoteDef& note : fc->notes)
            note = sanitized_def(std::move(note));
    }
}

// r reads and w writes, with w never ahead of r. For "a\r\nb\rc" the first CR is written as LF at
// 1 and r skips to 3; "b" moves to 2, the next LF goes to 3, "c" moves to 4, and the text is cut
// to five bytes: "a\nb\nc".
std::string normalize_line_endings(std::string text) {
    if (text.find('\r') == std::string::npos)
        return text;
    // In place, a stretch between carriage returns at a time: the text only shrinks.
    std::size_t w = 0;
    for (std::size_t r = 0; r < text.size();) {
        std::size_t cr = text.find('\r', r);
        std::size_t stop = cr == std::string::npos ? text.size() : cr;
        // The source and target stretches can overlap, which move allows and copy would not.
        if (w != r)
            std::char_traits<char>::move(text.data() + w, text.data() + r, stop - r);
        w += stop - r;
        if (cr == std::string::npos)
            break;
        text[w++] = '\n';
        // The LF was written at or before cr, so the byte after cr is still the original one when
        // it is tested here.
        r = cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
    }
    text.resize(w);
    return text;
}

std::string strip_field_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        utf8::Decoded d = utf8::decode(text, i);
        if (!is_field_control(d.cp))
            out.append(text.substr(i, d.size));
        i += d.size;
    }
    return out;
}

std::string clean_text(std::string text) {
    if (!has_field_control(text))
        return text;
    // Line endings go first because stripping removes CR: in the other order "a\rb" would become
    // "ab" instead of two lines. A CR alone is enough to get past the early return.
    return strip_field_controls(normalize_line_endings(std::move(text)));
}

void clean_run_texts(std::vector<InlineRun>& runs) {
    for (InlineRun& run : runs)
        if (!run.atom)
            run.text = clean_text(std::move(run.text));
}

BlockKind clean_kind(BlockKind kind) {
    // Sanitising may replace one kind by another, so the pointers below are taken only from its
    // result.
    kind = BlockKind::sanitized(std::move(kind));
    using K = BlockKind;
    if (auto* d = kind.as<K::FootnoteDefinition>()) {
        for (BlockKind& child : d->def.children)
            child = clean_kind(std::move(child));
        return kind;
    }
    if (auto* code = kind.as<K::CodeBlock>()) {
        // Only the body is left to clean; sanitising has already turned the control characters in
        // the language into spaces.
        code->code = clean_text(std::move(code->code));
        return kind;
    }
    if (auto* e = kind.as<K::FencedEmbed>()) {
        e->source = clean_text(std::move(e->source));
        return kind;
    }
    if (kind.is<K::ThematicBreak>() || kind.is<K::Image>() || kind.is<K::FootnoteContainer>() ||
        kind.is<K::MathBlock>())
        return kind;
    if (auto* table = kind.as<K::Table>()) {
        // The cells in field order, walked directly rather than field by field.
        const auto clean_cell = [](RichText& cell) {
            if (cell.empty())  // most cells of a pasted grid: nothing to clean
                return;
            clean_rich(cell);
            // A cleaned CR would be a line break again; cells stay single-line.
            flatten_cell(cell);
        };
        std::ranges::for_each(table->data.header, clean_cell);
        for (auto& row : table->data.rows)
            std::ranges::for_each(row, clean_cell);
        return kind;
    }
    bool single_line = kind.is<K::Heading>() || kind.is<K::Table>();
    // Line breaks survive in the multi-line kinds. A heading "a\rb" passes the earlier flattening,
    // which looks for LF only, becomes "a\nb" in cleaning and ends as "a b".
    for_each_rich_field(kind, [single_line](RichText& rt) {
        clean_rich(rt);
        // A cleaned CR would be a line break again; headings and cells stay single-line.
        if (single_line)
            rt = RichText::flatten_breaks(std::move(rt));
    });
    return kind;
}

}  // namespace morv
