#include "platform/markdown/testing/support.hpp"

#include <fmt/format.h>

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

void escape_href(std::string& out, std::string_view s) {
    static constexpr std::string_view safe = "-_.+!*(),%#@?=;:/$~";
    static constexpr char hex[] = "0123456789ABCDEF";
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            safe.find(c) != std::string_view::npos)
            out.push_back(c);
        else if (c == '&')
            out += "&amp;";
        else if (c == '\'')
            out += "&#x27;";
        else {
            out.push_back('%');
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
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

}  // namespace

std::string render_html(const std::vector<Event>& events) {
    std::string out;
    auto cr = [&] {
        if (!out.empty() && out.back() != '\n')
            out.push_back('\n');
    };
    int image_depth = 0;
    std::vector<std::string_view> image_titles;
    std::vector<Align> aligns;
    std::size_t column = 0;
    bool head = false, body_open = false;
    for (const Event& e : events) {
        if (image_depth > 0) {
            switch (e.kind) {
                case EventKind::Start:
                    if (e.tag == Tag::Image)
                        ++image_depth;
                    break;
                case EventKind::End:
                    if (e.tag == Tag::Image && --image_depth == 0) {
                        out += "\"";
                        if (!e.title.empty()) {
                            out += " title=\"";
                            escape_html(out, e.title);
                            out += "\"";
                        }
                        out += " />";
                    }
                    break;
                case EventKind::Text: case EventKind::Code: case EventKind::InlineMath:
                case EventKind::DisplayMath: case EventKind::InlineHtml:
                    escape_html(out, e.text);
                    break;
                case EventKind::SoftBreak: case EventKind::HardBreak:
                    out += " ";
                    break;
                default:
                    break;
            }
            continue;
        }
        bool start = e.kind == EventKind::Start;
        switch (e.kind) {
            case EventKind::Start:
            case EventKind::End:
                switch (e.tag) {
                    case Tag::Paragraph:
                        if (start) {
                            cr();
                            out += "<p>";
                        } else {
                            out += "</p>\n";
                        }
                        break;
                    case Tag::Heading:
                        if (start)
                            cr();
                        out += start ? fmt::format("<h{}>", e.level) : fmt::format("</h{}>\n", e.level);
                        break;
                    case Tag::BlockQuote:
                        cr();
                        out += start ? "<blockquote>\n" : "</blockquote>\n";
                        break;
                    case Tag::CodeBlock:
                        if (start) {
                            cr();
                            out += "<pre><code";
                            auto info = e.text.substr(0, e.text.find_first_of(" \t\n"));
                            if (!info.empty()) {
                                out += " class=\"language-";
                                escape_html(out, info);
                                out += "\"";
                            }
                            out += ">";
                        } else {
                            out += "</code></pre>\n";
                        }
                        break;
                    case Tag::HtmlBlock:
                        cr();
                        break;
                    case Tag::List:
                        if (start) {
                            cr();
                            if (!e.list_start)
                                out += "<ul>\n";
                            else if (*e.list_start == 1)
                                out += "<ol>\n";
                            else
                                out += fmt::format("<ol start=\"{}\">\n", *e.list_start);
                        } else {
                            out += e.list_start ? "</ol>\n" : "</ul>\n";
                        }
                        break;
                    case Tag::Item:
                        if (start) {
                            cr();
                            out += "<li>";
                        } else {
                            out += "</li>\n";
                        }
                        break;
                    case Tag::FootnoteDefinition:
                        if (start) {
                            cr();
                            out += "<div class=\"footnote\" data-label=\"";
                            escape_html(out, e.text);
                            out += "\">\n";
                        } else {
                            cr();
                            out += "</div>\n";
                        }
                        break;
                    case Tag::Table:
                        if (start) {
                            cr();
                            out += "<table>\n";
                            aligns.assign(e.aligns.begin(), e.aligns.end());
                            body_open = false;
                        } else {
                            if (body_open)
                                out += "</tbody>\n";
                            out += "</table>\n";
                        }
                        break;
                    case Tag::TableHead:
                    case Tag::TableRow:
                        if (start) {
                            head = e.tag == Tag::TableHead;
                            if (head) {
                                out += "<thead>\n";
                            } else if (!body_open) {
                                out += "<tbody>\n";
                                body_open = true;
                            }
                            out += "<tr>\n";
                            column = 0;
                        } else {
                            for (; column < aligns.size(); ++column)
                                out += head ? "<th></th>\n" : "<td></td>\n";
                            out += "</tr>\n";
                            if (head)
                                out += "</thead>\n";
                        }
                        break;
                    case Tag::TableCell:
                        if (start) {
                            out += head ? "<th" : "<td";
                            Align a = column < aligns.size() ? aligns[column] : Align::None;
                            if (a == Align::Left)
                                out += " align=\"left\"";
                            else if (a == Align::Center)
                                out += " align=\"center\"";
                            else if (a == Align::Right)
                                out += " align=\"right\"";
                            out += ">";
                        } else {
                            out += head ? "</th>\n" : "</td>\n";
                            ++column;
                        }
                        break;
                    case Tag::Emphasis:
                        out += start ? "<em>" : "</em>";
                        break;
                    case Tag::Strong:
                        out += start ? "<strong>" : "</strong>";
                        break;
                    case Tag::Strikethrough:
                        out += start ? "<del>" : "</del>";
                        break;
                    case Tag::Link:
                        if (start) {
                            out += "<a href=\"";
                            if (e.link_type == LinkType::Email)
                                out += "mailto:";
                            escape_href(out, e.destination);
                            out += "\"";
                            if (!e.title.empty()) {
                                out += " title=\"";
                                escape_html(out, e.title);
                                out += "\"";
                            }
                            out += ">";
                        } else {
                            out += "</a>";
                        }
                        break;
                    case Tag::Image:
                        out += "<img src=\"";
                        escape_href(out, e.destination);
                        out += "\" alt=\"";
                        image_depth = 1;
                        break;
                }
                break;
            case EventKind::Text:
                escape_html(out, e.text);
                break;
            case EventKind::Code:
                out += "<code>";
                escape_html(out, e.text);
                out += "</code>";
                break;
            case EventKind::InlineMath:
                out += "<span class=\"math inline\">";
                escape_html(out, e.text);
                out += "</span>";
                break;
            case EventKind::DisplayMath:
                out += "<span class=\"math display\">";
                escape_html(out, e.text);
                out += "</span>";
                break;
            case EventKind::Html:
            case EventKind::InlineHtml:
                out += e.text;
                break;
            case EventKind::FootnoteReference:
                out += "<sup class=\"footnote-ref\">";
                escape_html(out, e.text);
                out += "</sup>";
                break;
            case EventKind::SoftBreak:
                out += "\n";
                break;
            case EventKind::HardBreak:
                out += "<br />\n";
                break;
            case EventKind::Rule:
                cr();
                out += "<hr />\n";
                break;
            case EventKind::TaskListMarker:
                out += e.checked ? "<input checked=\"\" disabled=\"\" type=\"checkbox\"> "
                                 : "<input disabled=\"\" type=\"checkbox\"> ";
                break;
        }
    }
    return out;
}

std::string check_ranges(std::string_view text, const std::vector<Event>& events) {
    struct Open {
        std::size_t index;
        std::size_t last_end;  // end of the latest child
    };
    std::vector<Open> stack;
    std::size_t top_last_end = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        auto where = [&] { return fmt::format("event {} ({} {})", i, kind_name(e.kind), e.kind <= EventKind::End ? tag_name(e.tag) : ""); };
        if (e.start > e.end || e.end > text.size())
            return where() + fmt::format(": range {}..{} outside 0..{}", e.start, e.end, text.size());
        if (e.kind == EventKind::End) {
            if (stack.empty())
                return where() + ": end without start";
            const Event& s = events[stack.back().index];
            if (s.tag != e.tag || s.start != e.start || s.end != e.end)
                return where() + fmt::format(": end {}..{} does not match start {}..{}", e.start, e.end, s.start, s.end);
            stack.pop_back();
            continue;
        }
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

}  // namespace morv::markdown::testing
