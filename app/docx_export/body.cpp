/*
 * Turns document blocks into WordprocessingML, appended to a string that the caller passes in.
 * write_block chooses a writer by block kind, and most of them go through open_paragraph,
 * write_runs and write_text_run, where text is escaped. DocxContext carries what has to last
 * between blocks: footnote numbers, the starts of ordered lists, and whether a note is being
 * written. References in the body hand out the footnote numbers, so the body must be complete
 * before write_native_footnotes writes those notes and write_remaining_definitions adds the
 * definitions left over.
 */
#include "app/docx_export/body.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/docx_export/links.hpp"
#include "app/docx_export/media.hpp"
#include "app/docx_export/table.hpp"
#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "base/xml_text.hpp"
#include "core/markdown/write.hpp"
#include "core/model/label.hpp"
#include "view/chart.hpp"
#include "view/math/omml.hpp"
#include "view/syntax.hpp"

namespace morv::docx {

// Opens a real Word footnote: Word fills in the number for footnoteRef itself, and the preserved
// space separates it from the text.
const std::string_view NATIVE_FOOTNOTE_PREFIX =
    R"(<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r>)";

namespace {

constexpr std::string_view REFERENCE_RPR = R"(<w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr>)";

std::string escaped(std::string_view text) {
    std::string out;
    push_xml_text(out, text);
    return out;
}

// A spacing given as in-note / elsewhere.
int note_or(const DocxContext& c, int in_note, int elsewhere) { return c.in_footnote ? in_note : elsewhere; }

// Marks can add to the base style but not remove from it: a bold run in an italic quote becomes
// bold and italic.
RunStyle with_marks(RunStyle style, MarkSet marks) {
    style.bold |= marks.contains(MarkSet::BOLD);
    style.italic |= marks.contains(MarkSet::ITALIC);
    style.strike |= marks.contains(MarkSet::STRIKE);
    style.code |= marks.contains(MarkSet::CODE);
    return style;
}

RunStyle colored(Color color) {
    RunStyle s;
    s.color = color;
    return s;
}

// Writes a reference in one of four forms: plain source text when no definition answers to the
// key, a cross-reference when the note already has a number, a new native footnote, or a bare
// number inside another note.
void write_footnote_ref(DocxContext& c, std::string& body, const FootnoteRef& ref, const std::string& rpr) {
    std::string text_form = "[^" + ref.label + "]";
    const FootnoteIndex* index = c.document ? &c.document->notes() : nullptr;
    std::optional<FootnoteTarget> winner = index ? index->winner(ref.key) : std::nullopt;
    if (!winner) {
        write_text_run(body, text_form, rpr);
        return;
    }
    // A second reference must not create a second note, so it points at the bookmark set by the
    // first. For note 1 the field names _morv_fn_1 and shows 1 until Word updates it.
    if (auto known = c.footnote_ids.find(ref.key); known != c.footnote_ids.end()) {
        body += fmt::format(R"(<w:fldSimple w:instr=" NOTEREF _morv_fn_{0} \f \h "><w:r>{1}<w:t>{0}</w:t></w:r></w:fldSimple>)",
                            known->second, REFERENCE_RPR);
        return;
    }
    if (!c.in_footnote) {
        // Pushed before the size is read, so numbers start at 1 and note n is native_footnotes[n -
        // 1], as write_native_footnotes expects. The same n serves as footnote id, bookmark id and
        // bookmark name.
        c.native_footnotes.push_back(*winner);
        std::size_t n = c.native_footnotes.size();
        c.footnote_ids.emplace(ref.key, n);
        body += fmt::format(R"(<w:bookmarkStart w:id="{0}" w:name="_morv_fn_{0}"/><w:r>{1}<w:footnoteReference w:id="{0}"/></w:r><w:bookmarkEnd w:id="{0}"/>)",
                            n, REFERENCE_RPR);
        return;
    }
    // Word does not allow a footnote reference inside a footnote, so the index number is written
    // as styled text. Nothing is registered, and the definition is left to
    // write_remaining_definitions unless the body refers to it too.
    if (std::optional<std::size_t> k = index->number(ref.key))
        body += fmt::format("<w:r>{}<w:t>{}</w:t></w:r>", REFERENCE_RPR, *k);
    else
        write_text_run(body, text_form, REFERENCE_RPR);
}

// Formulas and images have fallbacks, tried from best to plainest, so the reader still sees
// something of an atom that cannot be converted.
void write_atom(DocxContext& c, std::string& body, RelationshipList& rels, const InlineAtom& atom,
                const RunStyle& style, std::string_view char_style) {
    if (const auto* ref = std::get_if<FootnoteRef>(&atom)) {
        write_footnote_ref(c, body, *ref, run_properties(c, style, char_style));
    } else if (const auto* math = std::get_if<InlineMath>(&atom)) {
        if (std::optional<std::string> omml = omml::to_omml(math->tex, false)) {
            body += *omml;
            return;
        }
        // Tried when there is no native Word formula. If this fails too, the source is written as
        // code between its dollar signs, so x^2 becomes $x^2$.
        if (write_inline_formula(c, body, rels, math->tex, math->display))
            return;
        std::string_view fence = math->display ? "$$" : "$";
        RunStyle code = style;
        code.code = true;
        write_text_run(body, std::string(fence) + math->tex + std::string(fence), run_properties(c, code, char_style));
    } else if (const auto* image = std::get_if<InlineImage>(&atom)) {
        if (write_inline_image(c, body, rels, image->src, image->alt))
            return;
        // An alt text of spaces counts as missing and gives [image], while an alt text of Map
        // gives [Map].
        bool blank = trim_ascii_space(image->alt).empty();
        RunStyle muted = style;
        muted.color = c.palette.muted;
        write_text_run(body, "[" + (blank ? std::string("image") : image->alt) + "]", run_properties(c, muted, char_style));
    }
}

void write_run(DocxContext& c, std::string& body, RelationshipList& rels, const InlineRun& run, const RunStyle& base,
               std::string_view char_style) {
    RunStyle style = with_marks(base, run.marks);
    if (run.atom)
        write_atom(c, body, rels, *run.atom, style, char_style);
    else
        write_text_run(body, run.text, run_properties(c, style, char_style));
}

void close_paragraph(std::string& body) { body += "</w:p>"; }

void write_paragraph(DocxContext& c, std::string& body, RelationshipList& rels, std::string_view properties,
                     const RichText& text, const RunStyle& style) {
    open_paragraph(c, body, properties);
    write_runs(c, body, rels, text, style);
    close_paragraph(body);
}

// Bullet and ordered lists differ here just in num_id. The last item gets the larger gap that
// separates the list from the next block, 210 outside notes; the others get 60.
void write_list(DocxContext& c, std::string& body, RelationshipList& rels, std::span<const ListItem> items, int num_id) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        int after = i + 1 == items.size() ? note_or(c, 60, 210) : 60;
        write_paragraph(c, body, rels,
                        fmt::format(R"(<w:numPr><w:ilvl w:val="{}"/><w:numId w:val="{}"/></w:numPr><w:spacing w:after="{}"/>)",
                                    std::min<int>(items[i].depth, 8), num_id, after),
                        items[i].text, {});
    }
}

void write_task_list(DocxContext& c, std::string& body, RelationshipList& rels, std::span<const TaskItem> items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TaskItem& item = items[i];
        int after = i + 1 == items.size() ? note_or(c, 60, 210) : 60;
        // In twentieths of a point: depth 0 gives 26 * 15 = 390, depth 2 gives 70 * 15 = 1050, and
        // from depth 8 on it stays at 3030. The hanging 330 moves the box back to the left of the
        // text.
        long left = round_half_away((std::min<int>(item.depth, 8) * 22 + 26) * 15.0);
        open_paragraph(c, body, fmt::format(R"(<w:spacing w:after="{}"/><w:ind w:left="{}" w:hanging="330"/>)", after, left));
        // The tab after the box becomes a w:tab element in write_text_run and takes the text to
        // the indent.
        write_text_run(body, item.checked ? "☑\t" : "☐\t",
                       run_properties(c, colored(item.checked ? c.palette.accent : c.palette.muted)));
        RunStyle style;
        if (item.checked) {
            style.strike = true;
            style.color = c.palette.muted;
        }
        write_runs(c, body, rels, item.text, style);
        close_paragraph(body);
    }
}

// The Quote style is used in the body only. In a note a plain indent takes its place, and
// open_paragraph then adds the FootnoteText style because it finds no other.
void write_quote(DocxContext& c, std::string& body, RelationshipList& rels, std::span<const RichText> paragraphs) {
    RunStyle style;
    style.italic = true;
    style.color = c.palette.muted;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        std::string properties = c.in_footnote ? R"(<w:ind w:left="240"/>)" : R"(<w:pStyle w:val="Quote"/>)";
        if (!c.in_footnote && i + 1 < paragraphs.size())
            properties += R"(<w:spacing w:after="120"/>)";
        write_paragraph(c, body, rels, properties, paragraphs[i], style);
    }
}

std::string_view callout_label(CalloutKind kind) {
    switch (kind) {
    case CalloutKind::Note: return "NOTE";
    case CalloutKind::Tip: return "TIP";
    case CalloutKind::Important: return "IMPORTANT";
    case CalloutKind::Warning: return "WARNING";
    case CalloutKind::Caution: return "CAUTION";
    }
    // Reached for a value outside the enumerators. The switch has no default, so a compiler can
    // warn when a new kind has no case.
    return "NOTE";
}

void write_callout(DocxContext& c, std::string& body, RelationshipList& rels, const BlockKind::Callout& callout) {
    // The kind is used as an offset into two groups of palette roles, so the order of CalloutKind
    // must match the order of the roles after CALLOUT_FILL and CALLOUT.
    auto role = static_cast<ColorRole>(std::uint8_t(callout.kind));
    std::string fill = docx_color(c.palette.role(color_role::CALLOUT_FILL + role));
    Color accent = c.palette.role(color_role::CALLOUT + role);
    // The title and the paragraphs get the same borders and indents, because Word joins
    // neighbouring paragraphs into one box when these are equal.
    std::string borders = fmt::format(
        R"(<w:pBdr><w:top w:val="single" w:sz="4" w:space="6" w:color="{0}"/><w:left w:val="single" w:sz="24" w:space="8" w:color="{1}"/><w:bottom w:val="single" w:sz="4" w:space="6" w:color="{0}"/><w:right w:val="single" w:sz="4" w:space="8" w:color="{0}"/></w:pBdr><w:shd w:val="clear" w:color="auto" w:fill="{0}"/>)",
        fill, docx_color(accent));
    open_paragraph(c, body, "<w:keepNext/><w:keepLines/>" + borders +
                                R"(<w:spacing w:before="60" w:after="60"/><w:ind w:left="200" w:right="200"/>)");
    RunStyle title;
    title.bold = true;
    title.color = accent;
    title.size = half_points(c.scale, 11);
    write_text_run(body, callout_label(callout.kind), run_properties(c, title));
    close_paragraph(body);
    for (std::size_t i = 0; i < callout.paragraphs.size(); ++i) {
        // keepNext ties each paragraph to the following one. The last goes without it, so the
        // callout stays together but is not tied to the block after it.
        bool last = i + 1 == callout.paragraphs.size();
        std::string properties = last ? fmt::format(R"(<w:keepLines/>{}<w:spacing w:after="{}"/>)", borders, note_or(c, 120, 270))
                                      : fmt::format(R"(<w:keepNext/><w:keepLines/>{}<w:spacing w:after="80"/>)", borders);
        write_paragraph(c, body, rels, properties + R"(<w:ind w:left="200" w:right="200"/>)", callout.paragraphs[i], {});
    }
}

void write_highlighted(const DocxContext& c, std::string& body, std::string_view language, std::string_view code) {
    const std::string plain = run_properties(c, {}, {}, true);
    // Everything before this offset has been written. It moves forward with each accepted span, so
    // no byte is written twice or lost.
    std::size_t at = 0;
    for (const SyntaxSpan& span : syntax::highlight(language, code)) {
        // Skips spans that overlap the previous one, are empty, run past the end or cut a UTF-8
        // character. Their text comes out plain: after 0-3, a span 2-5 is dropped, and with 6-8
        // next, bytes 3 to 6 are one plain run.
        if (span.start < at || span.end <= span.start || span.end > code.size() || !utf8::is_boundary(code, span.start) ||
            !utf8::is_boundary(code, span.end))
            continue;
        write_text_run(body, code.substr(at, span.start - at), plain);
        RunStyle style = colored(c.palette.role(color_role::SYNTAX + std::uint8_t(span.kind)));
        style.italic = span.kind == SyntaxKind::Comment;
        write_text_run(body, code.substr(span.start, span.end - span.start), run_properties(c, style, {}, true));
        at = span.end;
    }
    // The rest after the last span, or the whole code if there was none.
    write_text_run(body, code.substr(at), plain);
}

// The placeholder label of a container's notes: a text its source does not hold.
std::string placeholder_label(std::string_view source) {
    std::string label = "morv-docx-omitted-note";
    // Ends because the label grows by one character each time and cannot occur in the source once
    // it is longer than it.
    while (source.find(label) != std::string_view::npos)
        label += '_';
    return label;
}

// Writes the text of a container without its notes, which are exported as notes. Each note is
// replaced by a placeholder, the container is serialized, and the lines holding the placeholder
// are dropped.
void write_container(DocxContext& c, std::string& body, const BlockKind::FootnoteContainer& container) {
    // Since the source does not contain the label, dropping a line because of it cannot remove the
    // author's own text.
    std::string label = placeholder_label(container.source);
    BlockKind::FootnoteContainer copy{container.source, {}};
    for (std::size_t i = 0; i < container.notes.size(); ++i)
        copy.notes.push_back(FootnoteDef::make(label, {BlockKind{}}));
    std::string markdown = serialize_markdown(Document::from_kinds(false, {BlockKind(std::move(copy))}));
    std::string kept;
    bool visible = false;
    for (std::size_t start = 0; start < markdown.size();) {
        std::size_t end = markdown.find('\n', start);
        std::string_view line(markdown.data() + start, (end == std::string::npos ? markdown.size() : end) - start);
        // Advanced before the placeholder test, so the continue below still moves to the next
        // line.
        start = end == std::string::npos ? markdown.size() : end + 1;
        if (line.find(label) != std::string_view::npos)
            continue;
        kept.append(line).push_back('\n');
        // Blank lines and bare quote marks are kept but do not count as content. If nothing else
        // remains, no paragraph is written.
        visible |= line.find_first_not_of(" \t\r>") != std::string_view::npos;
    }
    if (visible)
        write_code_paragraph(c, body, {}, kept, false);
}

// Tries a native Word formula, then the formula writer, and last the source as code. Blank source
// writes nothing.
void write_math_block(DocxContext& c, std::string& body, RelationshipList& rels, const std::string& tex) {
    if (trim_ascii_space(tex).empty())
        return;
    if (std::optional<std::string> omml = omml::to_omml(tex, true)) {
        open_paragraph(c, body, fmt::format(R"(<w:keepLines/><w:spacing w:before="120" w:after="{}"/><w:jc w:val="center"/>)",
                                            note_or(c, 60, 210)));
        body += *omml;
        close_paragraph(body);
        return;
    }
    if (write_formula_block(c, body, rels, tex))
        return;
    write_code_paragraph(c, body, {}, tex, false);
}

}  // namespace

// The elements are added in the order the WordprocessingML schema prescribes for run properties,
// so a new one must go in its proper place, not at the end.
std::string run_properties(const DocxContext& c, const RunStyle& style, std::string_view char_style, bool no_proof) {
    std::string p;
    if (!char_style.empty())
        p += fmt::format(R"(<w:rStyle w:val="{}"/>)", char_style);
    // no_proof marks the runs of a code paragraph, which has its own style and shading, so the
    // font and shade of inline code are left out there.
    bool code = style.code && !no_proof;
    if (code)
        p += font_element(c.code_font);
    if (style.bold)
        p += "<w:b/><w:bCs/>";
    if (style.italic)
        p += "<w:i/><w:iCs/>";
    if (style.strike)
        p += "<w:strike/>";
    if (no_proof)
        p += "<w:noProof/>";
    if (style.color)
        p += fmt::format(R"(<w:color w:val="{}"/>)", docx_color(*style.color));
    // An explicit size wins; inline code without one gets the size derived from 14.
    std::optional<long> size = code && !style.size ? std::optional<long>(half_points(c.scale, 14)) : style.size;
    if (size)
        p += fmt::format(R"(<w:sz w:val="{0}"/><w:szCs w:val="{0}"/>)", *size);
    if (code)
        p += fmt::format(R"(<w:shd w:val="clear" w:color="auto" w:fill="{}"/>)", docx_color(c.palette.shade));
    return p.empty() ? p : "<w:rPr>" + p + "</w:rPr>";
}

// Splits text into runs, because tabs and line breaks need elements of their own. For a, tab, b,
// CR, LF it writes a run for a, a tab, a run for b and one break, and drops the CR. Each run
// repeats the same properties.
void write_text_run(std::string& body, std::string_view text, std::string_view rpr) {
    std::size_t pending = 0;  // start of the text not yet written
    auto flush = [&](std::size_t end) {
        if (end > pending) {
            std::string piece;
            push_xml_text(piece, text.substr(pending, end - pending));
            // A piece with nothing left after escaping gets no empty run.
            if (!piece.empty())
                body.append("<w:r>").append(rpr).append(R"(<w:t xml:space="preserve">)").append(piece).append("</w:t></w:r>");
        }
    };
    for (std::size_t at = 0; at < text.size();) {
        char ch = text[at];
        std::size_t len = 1;
        std::string_view element;
        bool drop = false;
        if (ch == '\t')
            element = "<w:tab/>";
        else if (ch == '\n')
            element = "<w:br/>";
        else if (ch == '\r')
            drop = true;
        else if (text.substr(at).starts_with("\xE2\x80\xA8"))
            element = "<w:br/>", len = 3;
        else if (text.substr(at).starts_with(OBJECT_REPLACEMENT))
            drop = true, len = 3;
        // Other bytes are just passed over and written later in one piece. Cuts fall at ASCII
        // characters or around complete three-byte sequences, so no UTF-8 character is split.
        if (element.empty() && !drop) {
            at += len;
            continue;
        }
        flush(at);
        if (!element.empty())
            body.append("<w:r>").append(rpr).append(element).append("</w:r>");
        at += len;
        pending = at;
    }
    flush(text.size());
}

// Leaves the paragraph open, so the caller must close it.
void open_paragraph(DocxContext& c, std::string& body, std::string_view properties) {
    body += "<w:p>";
    std::string p;
    // The style element has to come first in the properties, so it goes before those of the
    // caller. It is left out when the caller sets its own style, and in table cells.
    if (c.in_footnote && !c.in_table_cell && properties.find("<w:pStyle") == std::string_view::npos)
        p = R"(<w:pStyle w:val="FootnoteText"/>)";
    p += properties;
    if (!p.empty())
        body.append("<w:pPr>").append(p).append("</w:pPr>");
    // The first paragraph opened takes the note's mark and clears it, so the mark appears once,
    // before the text.
    if (c.pending_prefix) {
        body += *c.pending_prefix;
        c.pending_prefix.reset();
    }
}

// Neighbouring runs with the same target share one hyperlink and one relationship, so a link that
// is partly bold stays a single link. Runs whose target is not acceptable are written without a
// link.
void write_runs(DocxContext& c, std::string& body, RelationshipList& rels, const RichText& text, const RunStyle& base) {
    const std::vector<InlineRun>& runs = text.runs;
    for (std::size_t i = 0; i < runs.size();) {
        if (runs[i].link && acceptable_link(*runs[i].link)) {
            std::string_view target = *runs[i].link;
            body += fmt::format(R"(<w:hyperlink r:id="{}" w:history="1">)", rels.add("hyperlink", target, true));
            for (; i < runs.size() && runs[i].link && *runs[i].link == target; ++i)
                write_run(c, body, rels, runs[i], base, "Hyperlink");
            body += "</w:hyperlink>";
        } else {
            write_run(c, body, rels, runs[i++], base, {});
        }
    }
}

void write_code_paragraph(DocxContext& c, std::string& body, std::string_view language, std::string_view code,
                          bool highlight) {
    std::string border = docx_color(c.palette.border);
    std::string properties = R"(<w:pStyle w:val="Code"/><w:pBdr>)";
    for (std::string_view side : {"top", "left", "bottom", "right"})
        properties += fmt::format(R"(<w:{} w:val="single" w:sz="4" w:space="6" w:color="{}"/>)", side, border);
    properties += fmt::format(
        R"(</w:pBdr><w:shd w:val="clear" w:color="auto" w:fill="{}"/><w:spacing w:before="60" w:after="{}"/><w:ind w:left="160" w:right="160"/>)",
        docx_color(c.palette.shade), note_or(c, 120, 270));
    open_paragraph(c, body, properties);
    // One trailing newline is removed, since it would show as an empty line at the bottom of the
    // box. Code ending in two newlines keeps one break.
    if (code.ends_with('\n'))
        code.remove_suffix(1);
    if (highlight)
        write_highlighted(c, body, language, code);
    else
        write_text_run(body, code, run_properties(c, colored(c.palette.muted), {}, true));
    close_paragraph(body);
}

void write_block(DocxContext& c, std::string& body, RelationshipList& rels, const BlockKind& kind) {
    if (const auto* p = kind.as<BlockKind::Paragraph>()) {
        write_paragraph(c, body, rels, {}, p->text, {});
    } else if (const auto* h = kind.as<BlockKind::Heading>()) {
        // Levels outside 1 to 6 move to the nearest end, so 0 becomes 1 and 9 becomes 6. In a note
        // the heading style is left out and the text follows the note's own style.
        int level = std::clamp<int>(h->level, 1, 6);
        write_paragraph(c, body, rels, c.in_footnote ? std::string() : fmt::format(R"(<w:pStyle w:val="Heading{}"/>)", level),
                        h->text, {});
    } else if (const auto* b = kind.as<BlockKind::BulletList>()) {
        write_list(c, body, rels, b->items, 1);
    } else if (const auto* o = kind.as<BlockKind::OrderedList>()) {
        // Each ordered list gets its own numbering, so one does not continue the count of another.
        // Bullet lists share id 1 and ordered ones begin at 3: the first pushes its start and gets
        // 1 - 1 + 3 = 3, the second gets 4. The start for id n is therefore ordered_starts[n - 3].
        c.ordered_starts.push_back(o->start);
        write_list(c, body, rels, o->items, int(c.ordered_starts.size() - 1 + 3));
    } else if (const auto* t = kind.as<BlockKind::TaskList>()) {
        write_task_list(c, body, rels, t->items);
    } else if (const auto* q = kind.as<BlockKind::BlockQuote>()) {
        write_quote(c, body, rels, q->paragraphs);
    } else if (const auto* callout = kind.as<BlockKind::Callout>()) {
        write_callout(c, body, rels, *callout);
    } else if (const auto* code = kind.as<BlockKind::CodeBlock>()) {
        write_code_paragraph(c, body, code->lang, code->code, true);
    } else if (kind.is<BlockKind::ThematicBreak>()) {
        open_paragraph(c, body, fmt::format(R"(<w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="{}"/></w:pBdr><w:spacing w:before="120" w:after="300"/>)",
                                            docx_color(c.palette.border)));
        close_paragraph(body);
    } else if (const auto* image = kind.as<BlockKind::Image>()) {
        write_image_block(c, body, rels, *image);
    } else if (const auto* table = kind.as<BlockKind::Table>()) {
        write_table(c, body, rels, table->data, std::nullopt);
    } else if (const auto* container = kind.as<BlockKind::FootnoteContainer>()) {
        write_container(c, body, *container);
    } else if (const auto* embed = kind.as<BlockKind::FencedEmbed>()) {
        // A chart that cannot be drawn, and every other embed, is its source as code.
        if (!chart::is_chart(embed->kind) || !write_chart_block(c, body, rels, embed->kind, embed->source))
            write_code_paragraph(c, body, {}, embed->source, false);
    } else if (const auto* math = kind.as<BlockKind::MathBlock>()) {
        write_math_block(c, body, rels, math->tex);
    }
    // A FootnoteDefinition writes nothing here: definitions become notes.
}

// Writes one note's blocks with in_footnote set, which changes spacing, styles and the way
// references are written. The flag is set to false at the end instead of being restored, so this
// must not be called from within a note.
void write_footnote_content(DocxContext& c, std::string& body, RelationshipList& rels,
                            std::span<const BlockKind> children, std::string_view prefix) {
    c.in_footnote = true;
    c.pending_prefix = std::string(prefix);
    // The mark needs a paragraph to stand in. When the note is empty or starts with a list, table
    // or code, an empty paragraph is written first to carry it.
    if (children.empty() || !children.front().is<BlockKind::Paragraph>()) {
        open_paragraph(c, body, {});
        close_paragraph(body);
    }
    for (const BlockKind& child : children)
        write_block(c, body, rels, child);
    c.pending_prefix.reset();
    c.in_footnote = false;
}

// Expects the body to be finished, because its references fill native_footnotes. Notes cannot add
// to that list while being written, as in_footnote prevents it. Links go into note_rels, since the
// footnotes part resolves ids through its own relationships.
std::string write_native_footnotes(DocxContext& c, RelationshipList& note_rels) {
    std::string notes;
    if (c.document == nullptr)
        return notes;
    for (std::size_t n = 1; n <= c.native_footnotes.size(); ++n) {
        // Cancelling returns the notes written so far, so the caller has to look at c.cancelled
        // before using them.
        if (export_cancelled(c.cancel)) {
            c.cancelled = true;
            return notes;
        }
        const FootnoteDef* def = c.document->footnote_definition(c.native_footnotes[n - 1]);
        if (def == nullptr)
            continue;
        ++c.notes_written;
        notes += fmt::format(R"(<w:footnote w:id="{}">)", n);
        write_footnote_content(c, notes, note_rels, def->children, NATIVE_FOOTNOTE_PREFIX);
        notes += "</w:footnote>";
    }
    return notes;
}

// Appends the definitions that did not become native footnotes: those without a reference, those
// referred to just from other notes, and repeated definitions of a key. They go into the body, so
// they use its relationships.
void write_remaining_definitions(DocxContext& c, std::string& body, RelationshipList& rels) {
    if (c.document == nullptr)
        return;
    const FootnoteIndex& index = c.document->notes();
    bool separated = false;
    for (const auto& [block, record] : index.ordered()) {
        for (const auto& [target, key] : record->definitions) {
            if (std::ranges::find(c.native_footnotes, target) != c.native_footnotes.end())
                continue;
            if (export_cancelled(c.cancel)) {
                c.cancelled = true;
                return;
            }
            const FootnoteDef* def = c.document->footnote_definition(target);
            if (def == nullptr)
                continue;
            // The rule above these notes is an empty paragraph with a top border, written once and
            // just when there is something to put under it. Its right indent of two thirds leaves
            // a short line: of a text width of 9000, 3000 remain.
            if (!separated) {
                body += fmt::format(R"(<w:p><w:pPr><w:keepNext/><w:pBdr><w:top w:val="single" w:sz="4" w:space="6" w:color="{}"/></w:pBdr><w:spacing w:before="360" w:after="60"/><w:ind w:right="{}"/></w:pPr></w:p>)",
                                    docx_color(c.palette.border), c.text_width * 2 / 3);
                separated = true;
            }
            std::optional<std::size_t> number = index.number(key);
            // The number belongs to the definition that won its key; another definition with the
            // same key, or one without a number, shows its label instead. The label is escaped
            // because it goes straight into the XML here.
            std::string mark = number && index.winner(key) == target ? std::to_string(*number) : escaped(def->label);
            write_footnote_content(c, body, rels, def->children,
                                   fmt::format(R"(<w:r>{}<w:t xml:space="preserve">{} </w:t></w:r>)", REFERENCE_RPR, mark));
        }
    }
}

}  // namespace morv::docx
