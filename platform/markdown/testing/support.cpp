/*
 * Helpers that judge the parser's events: one path turns them into HTML to compare with expected
 * output, the others check rules the events must keep and return a message for the first breach,
 * or an empty string. render_html feeds the events in order to one HtmlWriter, whose state carries
 * over from event to event. check_ranges follows the nesting with a stack of open Starts, and
 * check_handed_over parses a text twice, whole and in batches, and compares the results. An End
 * has to carry the data of its Start, since the writer and the checks read it there.
 */
#include "platform/markdown/testing/support.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <span>

namespace morv::markdown::testing {

namespace {

void escape_html(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
}

// Works on bytes, so a non-ASCII letter becomes one escape per UTF-8 byte: é, bytes C3 A9, gives
// %C3%A9, and a space gives %20. The percent sign is in SAFE, so an escape already present in the
// destination, such as %20, isn't escaped a second time.
void escape_href(std::string& out, std::string_view s) {
    static constexpr std::string_view SAFE = "-_.+!*(),%#@?=;:/$~";
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            SAFE.find(c) != std::string_view::npos)
            out.push_back(c);
        else if (c == '&')
            out += "&amp;";
        else if (c == '\'')
            out += "&#x27;";
        else {
            out.push_back('%');
            out.push_back(HEX[u >> 4]);
            out.push_back(HEX[u & 15]);
        }
    }
}

const char* tag_name(Tag t) {
    switch (t) {
        case Tag::Paragraph: return "Paragraph";
        case Tag::Heading: return "Heading";
        case Tag::BlockQuote: return "BlockQuote";
        case Tag::CodeBlock: return "CodeBlock";
        case Tag::HtmlBlock: return "HtmlBlock";
        case Tag::List: return "List";
        case Tag::Item: return "Item";
        case Tag::FootnoteDefinition: return "FootnoteDefinition";
        case Tag::Table: return "Table";
        case Tag::TableHead: return "TableHead";
        case Tag::TableRow: return "TableRow";
        case Tag::TableCell: return "TableCell";
        case Tag::Emphasis: return "Emphasis";
        case Tag::Strong: return "Strong";
        case Tag::Strikethrough: return "Strikethrough";
        case Tag::Link: return "Link";
        case Tag::Image: return "Image";
    }
    return "?";
}

const char* kind_name(EventKind k) {
    switch (k) {
        case EventKind::Start: return "Start";
        case EventKind::End: return "End";
        case EventKind::Text: return "Text";
        case EventKind::Code: return "Code";
        case EventKind::InlineMath: return "InlineMath";
        case EventKind::DisplayMath: return "DisplayMath";
        case EventKind::Html: return "Html";
        case EventKind::InlineHtml: return "InlineHtml";
        case EventKind::FootnoteReference: return "FootnoteReference";
        case EventKind::SoftBreak: return "SoftBreak";
        case EventKind::HardBreak: return "HardBreak";
        case EventKind::Rule: return "Rule";
        case EventKind::TaskListMarker: return "TaskListMarker";
    }
    return "?";
}

// Decides which Starts check_ranges holds to the line boundary rule. TableCell is left out with
// the inline tags, since several cells share one line.
bool is_block(Tag t) {
    switch (t) {
        case Tag::Paragraph: case Tag::Heading: case Tag::BlockQuote: case Tag::CodeBlock:
        case Tag::HtmlBlock: case Tag::List: case Tag::Item: case Tag::FootnoteDefinition:
        case Tag::Table: case Tag::TableHead: case Tag::TableRow:
            return true;
        default:
            return false;
    }
}

// Writes the HTML of events one at a time; inside an image only the alt text is written.
class HtmlWriter {
public:
    // The image test comes first, so that within an image even the Starts and Ends of other tags
    // reach alt_text and write no markup into the open attribute.
    void write(const Event& e) {
        if (image_depth_ > 0)
            alt_text(e);
        else if (e.kind == EventKind::Start || e.kind == EventKind::End)
            tag(e, e.kind == EventKind::Start);
        else
            leaf(e);
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
    int image_depth_ = 0;
    // One set of table state is enough as long as no table opens inside another. It is set at the
    // Start of the table and of its rows, and read by the cells.
    std::vector<Align> aligns_;
    std::size_t column_ = 0;
    bool head_ = false, body_open_ = false;

    // Starts a new line unless the output is empty or already at one. So text directly in an item
    // stands right after the li tag, while a paragraph or nested list begins on a line of its own.
    void cr() {
        if (!out_.empty() && out_.back() != '\n')
            out_.push_back('\n');
    }
    void alt_text(const Event& e);
    void tag(const Event& e, bool start);
    void block_tag(const Event& e, bool start);
    void table_tag(const Event& e, bool start);
    void inline_tag(const Event& e, bool start);
    void leaf(const Event& e);
};

// Flattens an image's content to plain text: emphasised words leave just the words. Nested images
// only move the depth up and down, so the attribute is closed by the End of the outermost image
// and not by an inner one.
void HtmlWriter::alt_text(const Event& e) {
    switch (e.kind) {
        case EventKind::Start:
            if (e.tag == Tag::Image)
                ++image_depth_;
            break;
        case EventKind::End:
            // The title follows the alt text in the output, so it is read from the End event,
            // which has to carry it as the Start does.
            if (e.tag == Tag::Image && --image_depth_ == 0) {
                out_ += "\"";
                if (!e.title().empty()) {
                    out_ += " title=\"";
                    escape_html(out_, e.title());
                    out_ += "\"";
                }
                out_ += " />";
            }
            break;
        case EventKind::Text: case EventKind::Code: case EventKind::InlineMath:
        case EventKind::DisplayMath: case EventKind::InlineHtml:
            escape_html(out_, e.text);
            break;
        case EventKind::SoftBreak: case EventKind::HardBreak:
            out_ += " ";
            break;
        default:
            break;
    }
}

void HtmlWriter::tag(const Event& e, bool start) {
    switch (e.tag) {
        case Tag::Paragraph: case Tag::Heading: case Tag::BlockQuote: case Tag::CodeBlock:
        case Tag::HtmlBlock: case Tag::List: case Tag::Item: case Tag::FootnoteDefinition:
            block_tag(e, start);
            break;
        case Tag::Table: case Tag::TableHead: case Tag::TableRow: case Tag::TableCell:
            table_tag(e, start);
            break;
        case Tag::Emphasis: case Tag::Strong: case Tag::Strikethrough: case Tag::Link: case Tag::Image:
            inline_tag(e, start);
            break;
    }
}

void HtmlWriter::block_tag(const Event& e, bool start) {
    switch (e.tag) {
        case Tag::Paragraph:
            if (start) {
                cr();
                out_ += "<p>";
            } else {
                out_ += "</p>\n";
            }
            break;
        case Tag::Heading:
            if (start)
                cr();
            out_ += start ? fmt::format("<h{}>", e.level) : fmt::format("</h{}>\n", e.level);
            break;
        case Tag::BlockQuote:
            cr();
            out_ += start ? "<blockquote>\n" : "</blockquote>\n";
            break;
        case Tag::CodeBlock:
            if (start) {
                cr();
                out_ += "<pre><code";
                // The class takes the first word of the info string: rust ignore gives
                // language-rust. Without a blank find_first_of returns npos and the whole string
                // is kept; an empty one gives no class.
                auto info = e.text.substr(0, e.text.find_first_of(" \t\n"));
                if (!info.empty()) {
                    out_ += " class=\"language-";
                    escape_html(out_, info);
                    out_ += "\"";
                }
                out_ += ">";
            } else {
                out_ += "</code></pre>\n";
            }
            break;
        // The block has no tags of its own; its content comes as separate events, and this just
        // keeps it apart from what stands before and after.
        case Tag::HtmlBlock:
            cr();
            break;
        case Tag::List:
            if (start) {
                cr();
                // The presence of a start number makes a list ordered, not its value, so one
                // starting at 0 gets start 0. Only 1, the HTML default, is left out.
                if (!e.list_start())
                    out_ += "<ul>\n";
                else if (*e.list_start() == 1)
                    out_ += "<ol>\n";
                else
                    out_ += fmt::format("<ol start=\"{}\">\n", *e.list_start());
            } else {
                out_ += e.list_start() ? "</ol>\n" : "</ul>\n";
            }
            break;
        case Tag::Item:
            if (start) {
                cr();
                out_ += "<li>";
            } else {
                out_ += "</li>\n";
            }
            break;
        case Tag::FootnoteDefinition:
            if (start) {
                cr();
                out_ += "<div class=\"footnote\" data-label=\"";
                escape_html(out_, e.text);
                out_ += "\">\n";
            } else {
                cr();
                out_ += "</div>\n";
            }
            break;
        default:
            break;
    }
}

// Rows, cells and the table's End write according to what earlier events left in the table fields,
// so a table's events must come complete and in order. The body element opens at the first row
// after the head, and a table with just a head gets none.
void HtmlWriter::table_tag(const Event& e, bool start) {
    switch (e.tag) {
        case Tag::Table:
            if (start) {
                cr();
                out_ += "<table>\n";
                aligns_.assign(e.aligns().begin(), e.aligns().end());
                body_open_ = false;
            } else {
                if (body_open_)
                    out_ += "</tbody>\n";
                out_ += "</table>\n";
            }
            break;
        case Tag::TableHead:
        case Tag::TableRow:
            if (start) {
                head_ = e.tag == Tag::TableHead;
                if (head_) {
                    out_ += "<thead>\n";
                } else if (!body_open_) {
                    out_ += "<tbody>\n";
                    body_open_ = true;
                }
                out_ += "<tr>\n";
                column_ = 0;
            } else {
                // Fills a short row: with 3 columns and one cell given, column_ is 1 here, so two
                // empty cells are added.
                for (; column_ < aligns_.size(); ++column_)
                    out_ += head_ ? "<th></th>\n" : "<td></td>\n";
                out_ += "</tr>\n";
                if (head_)
                    out_ += "</thead>\n";
            }
            break;
        case Tag::TableCell:
            if (start) {
                out_ += head_ ? "<th" : "<td";
                // column_ moves on at a cell's End, so at its Start it is still this cell's index.
                // A cell beyond the declared columns gets no alignment instead of a read past the
                // vector.
                Align a = column_ < aligns_.size() ? aligns_[column_] : Align::None;
                if (a == Align::Left)
                    out_ += " align=\"left\"";
                else if (a == Align::Center)
                    out_ += " align=\"center\"";
                else if (a == Align::Right)
                    out_ += " align=\"right\"";
                out_ += ">";
            } else {
                out_ += head_ ? "</th>\n" : "</td>\n";
                ++column_;
            }
            break;
        default:
            break;
    }
}

void HtmlWriter::inline_tag(const Event& e, bool start) {
    switch (e.tag) {
        case Tag::Emphasis:
            out_ += start ? "<em>" : "</em>";
            break;
        case Tag::Strong:
            out_ += start ? "<strong>" : "</strong>";
            break;
        case Tag::Strikethrough:
            out_ += start ? "<del>" : "</del>";
            break;
        case Tag::Link:
            if (start) {
                out_ += "<a href=\"";
                if (e.link_type == LinkType::Email)
                    out_ += "mailto:";
                escape_href(out_, e.destination());
                out_ += "\"";
                if (!e.title().empty()) {
                    out_ += " title=\"";
                    escape_html(out_, e.title());
                    out_ += "\"";
                }
                out_ += ">";
            } else {
                out_ += "</a>";
            }
            break;
        // Only the Start comes here: setting the depth to 1 sends the events that follow, the
        // image's own End among them, to alt_text, which closes the attribute and the tag left
        // open here.
        case Tag::Image:
            out_ += "<img src=\"";
            escape_href(out_, e.destination());
            out_ += "\" alt=\"";
            image_depth_ = 1;
            break;
        default:
            break;
    }
}

void HtmlWriter::leaf(const Event& e) {
    switch (e.kind) {
        case EventKind::Text:
            escape_html(out_, e.text);
            break;
        case EventKind::Code:
            out_ += "<code>";
            escape_html(out_, e.text);
            out_ += "</code>";
            break;
        case EventKind::InlineMath:
            out_ += "<span class=\"math inline\">";
            escape_html(out_, e.text);
            out_ += "</span>";
            break;
        case EventKind::DisplayMath:
            out_ += "<span class=\"math display\">";
            escape_html(out_, e.text);
            out_ += "</span>";
            break;
        case EventKind::Html:
        case EventKind::InlineHtml:
            out_ += e.text;
            break;
        case EventKind::FootnoteReference:
            out_ += "<sup class=\"footnote-ref\">";
            escape_html(out_, e.text);
            out_ += "</sup>";
            break;
        case EventKind::SoftBreak:
            out_ += "\n";
            break;
        case EventKind::HardBreak:
            out_ += "<br />\n";
            break;
        case EventKind::Rule:
            cr();
            out_ += "<hr />\n";
            break;
        case EventKind::TaskListMarker:
            out_ += e.checked ? "<input checked=\"\" disabled=\"\" type=\"checkbox\"> "
                              : "<input disabled=\"\" type=\"checkbox\"> ";
            break;
        default:
            break;
    }
}

}  // namespace

std::string render_html(const std::vector<Event>& events) {
    HtmlWriter writer;
    for (const Event& e : events)
        writer.write(e);
    return writer.take();
}

// Checks each event's half-open byte range against the text, its parent and the sibling before it.
// Take a paragraph 0..6 holding text 0..2 and an emphasis 2..5 with text 3..4. The paragraph is
// pushed with last_end 0, the text moves that to 2, the emphasis may start at 2, moves it to 5 and
// is pushed with 2, and its own text fits between 2 and 5. Gaps are allowed, overlaps are not.
std::string check_ranges(std::string_view text, const std::vector<Event>& events) {
    struct Open {
        std::size_t index;
        std::size_t last_end;  // end of the latest child
    };
    std::vector<Open> stack;
    std::size_t top_last_end = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        // The comparison with End relies on Start and End being the first two kinds; other kinds
        // show no tag.
        auto where = [&] { return fmt::format("event {} ({} {})", i, kind_name(e.kind), e.kind <= EventKind::End ? tag_name(e.tag) : ""); };
        if (e.start > e.end || e.end > text.size())
            return where() + fmt::format(": range {}..{} outside 0..{}", e.start, e.end, text.size());
        // Outside code and HTML blocks, a text or code span cut from the source holds no line
        // feed: its lines come apart.
        bool literal = !stack.empty() && (events[stack.back().index].tag == Tag::CodeBlock ||
                                          events[stack.back().index].tag == Tag::HtmlBlock);
        // Only slices of the source are held to the line feed rule; text stored elsewhere is
        // exempt. std::less_equal gives a total order even for pointers into unrelated storage,
        // which the plain operator doesn't promise.
        bool from_source = !e.text.empty() && std::less_equal<>{}(text.data(), e.text.data()) &&
                           std::less_equal<>{}(e.text.data() + e.text.size(), text.data() + text.size());
        if ((e.kind == EventKind::Text || e.kind == EventKind::Code) && !literal && from_source &&
            e.text.find('\n') != std::string_view::npos)
            return where() + ": a text cut from the source holds a line feed";
        // An End must repeat the tag and range of the innermost open Start. It then skips the
        // sibling checks, because its range was already counted when the Start came.
        if (e.kind == EventKind::End) {
            if (stack.empty())
                return where() + ": end without start";
            const Event& s = events[stack.back().index];
            if (s.tag != e.tag || s.start != e.start || s.end != e.end)
                return where() + fmt::format(": end {}..{} does not match start {}..{}", e.start, e.end, s.start, s.end);
            stack.pop_back();
            continue;
        }
        // This refers into the stack when an element is open, so it has to be updated before the
        // push_back further down, which may move the elements.
        std::size_t& last_end = stack.empty() ? top_last_end : stack.back().last_end;
        if (!stack.empty()) {
            const Event& p = events[stack.back().index];
            if (e.start < p.start || e.end > p.end)
                return where() + fmt::format(": range {}..{} outside parent {}..{}", e.start, e.end, p.start, p.end);
        }
        if (e.start < last_end)
            return where() + fmt::format(": range {}..{} overlaps previous sibling ending at {}", e.start, e.end, last_end);
        last_end = e.end;
        bool block = (e.kind == EventKind::Start && is_block(e.tag)) || e.kind == EventKind::Rule;
        // A block has to take its whole last line: it ends just after a line feed or carriage
        // return, or where the text ends.
        if (block && e.end != text.size() && text[e.end - 1] != '\n' && text[e.end - 1] != '\r')
            return where() + fmt::format(": block range {}..{} does not end at a line boundary", e.start, e.end);
        if (e.kind == EventKind::Start)
            stack.push_back({i, e.start});
    }
    if (!stack.empty())
        return "start without end";
    return {};
}

std::string describe(const std::vector<Event>& events) {
    std::string out;
    for (const Event& e : events) {
        out += kind_name(e.kind);
        if (e.kind == EventKind::Start || e.kind == EventKind::End)
            out += fmt::format(" {}", tag_name(e.tag));
        out += fmt::format(" {}..{}", e.start, e.end);
        if (!e.text.empty()) {
            out += " \"";
            for (char c : e.text)
                out += c == '\n' ? std::string("\\n") : std::string(1, c);
            out += "\"";
        }
        out += "\n";
    }
    return out;
}

// Compares contents and not addresses: the two events come from separate parses, so views into
// different storage are equal when their characters match.
bool same_event(const Event& a, const Event& b) {
    return a.kind == b.kind && a.tag == b.tag && a.level == b.level && a.alert == b.alert && a.fenced == b.fenced &&
           a.checked == b.checked && a.link_type == b.link_type && a.list_start() == b.list_start() &&
           a.start == b.start && a.end == b.end && a.text == b.text && a.destination() == b.destination() &&
           a.title() == b.title() && a.id() == b.id() && std::ranges::equal(a.aligns(), b.aligns());
}

// Takes the whole parse as the reference and holds parse_each to it: ready has to come once and
// before the first batch, what it tells has to agree with the reference, and the batches put
// together have to give the same events. breach keeps the first mismatch, which is why each test
// asks whether it is still empty.
std::string check_handed_over(std::string_view text, const Options& options, const Resolver& resolver) {
    Parsed whole = parse(text, options, resolver);
    std::vector<std::string_view> definition_labels;
    for (const LinkDefinition& d : whole.link_definitions)
        definition_labels.push_back(d.label);
    std::vector<std::string_view> note_labels;
    // A Start with all up to its End is one group, and so is a leaf outside them. A paragraph
    // followed by a rule goes to depth 1, back to 0 for group 1, then the rule makes group 2.
    // Testing depth for 0 first keeps the unsigned counter from wrapping.
    std::size_t groups = 0, depth = 0;
    for (const Event& e : whole.events) {
        if (e.kind == EventKind::Start && e.tag == Tag::FootnoteDefinition)
            note_labels.push_back(e.text);
        if (e.kind == EventKind::Start)
            ++depth;
        else if (depth == 0 || (e.kind == EventKind::End && --depth == 0))
            ++groups;
    }

    std::string breach;
    int readies = 0;
    std::size_t at = 0;  // events of `whole` matched so far
    auto ready = [&](const Parsed& head) {
        ++readies;
        std::vector<std::string_view> labels;
        for (const LinkDefinition& d : head.link_definitions)
            labels.push_back(d.label);
        if (breach.empty() && at > 0)
            breach = "ready came after events";
        if (breach.empty() && labels != definition_labels)
            breach = "the link definitions differ";
        if (breach.empty() && head.footnote_labels != note_labels)
            breach = "the footnote labels are not those of the definitions' events";
        if (breach.empty() && head.top_level_blocks != groups)
            breach = fmt::format("{} top-level blocks told, {} groups given", head.top_level_blocks, groups);
    };
    // A batch can hold several top-level blocks but must not be empty or end inside one. open is
    // counted afresh for each batch, while at runs on across them.
    auto each = [&](std::span<const Event> events) {
        std::size_t open = 0;
        for (const Event& e : events) {
            if (breach.empty() && (at >= whole.events.size() || !same_event(e, whole.events[at])))
                breach = fmt::format("event {} differs", at);
            open += e.kind == EventKind::Start;
            if (e.kind == EventKind::End && open > 0)
                --open;
            ++at;
        }
        if (breach.empty() && (events.empty() || open != 0))
            breach = fmt::format("a batch ending at event {} is not whole top-level blocks", at);
    };
    parse_each(text, options, resolver, ready, each);
    // The tests after the call catch what the callbacks can't see from inside: a ready that never
    // came, and events missing at the end.
    if (breach.empty() && readies != 1)
        breach = fmt::format("ready was called {} times", readies);
    if (breach.empty() && at != whole.events.size())
        breach = fmt::format("{} events handed over, {} parsed", at, whole.events.size());
    return breach;
}

}  // namespace morv::markdown::testing
