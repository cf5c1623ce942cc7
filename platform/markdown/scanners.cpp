// Hand-written scanners for HTML, autolinks and link syntax. Each is a single forward walk;
// the inline HTML scanner remembers where terminators were found so that many unclosed
// openers stay linear.
#include "platform/markdown/detail/internal.hpp"

#include <array>
#include <cstring>

namespace morv::markdown::detail {

namespace {

// Recognises the HTML, autolink and link pieces of Markdown at a given place in a string, without
// building events or unescaping anything. Most scanners take the text and the offset of the
// opening character and return the length matched from there, with 0 for no match;
// scan_link_destination differs because an empty match is valid there. html_block_start sorts a
// line into kinds 1 to 7, and html_block_end takes that kind to look for its end marker. Both
// html_block_start and scan_inline_html go through the same open and closing tag scanners. The
// only state kept between calls is the HtmlScanCache that the caller passes to scan_inline_html.
constexpr std::string_view BLOCK_TAGS[] = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center",
    "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset",
    "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5",
    "h6", "head", "header", "hr", "html", "iframe", "legend", "li", "link", "main", "menu",
    "menuitem", "nav", "noframes", "ol", "optgroup", "option", "p", "param", "search", "section",
    "summary", "table", "tbody", "td", "tfoot", "th", "thead", "title", "tr", "track", "ul",
};

// Only s is folded to lower case, so prefix must already be lower case or it can't match.
bool starts_with_ci(std::string_view s, std::size_t at, std::string_view prefix) {
    // When at lies past the end the subtraction wraps to a huge value and passes the first test;
    // the second test catches that case before s is indexed.
    if (s.size() - at < prefix.size() || at > s.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(s[at + i]) != prefix[i])
            return false;
    return true;
}

// The needle must be lower case and not empty, since needle[0] is read as a quick filter before
// the full comparison.
bool contains_ci(std::string_view s, std::string_view needle) {
    if (needle.size() > s.size())
        return false;
    for (std::size_t i = 0; i + needle.size() <= s.size(); ++i)
        if (ascii_lower(s[i]) == needle[0] && starts_with_ci(s, i, needle))
            return true;
    return false;
}

// Form feed and vertical tab count too, so they can separate attributes and they end an unquoted
// value.
bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Tag name [A-Za-z][A-Za-z0-9-]*; returns the end.
std::size_t scan_tag_name(std::string_view s, std::size_t i) {
    if (i >= s.size() || !is_alpha(s[i]))
        return std::string_view::npos;
    ++i;
    while (i < s.size() && (is_alnum(s[i]) || s[i] == '-'))
        ++i;
    return i;
}

// White space in a tag: spaces, tabs and line endings (no blank line can occur in content).
std::size_t skip_html_space(std::string_view s, std::size_t i) {
    while (i < s.size() && is_html_space(s[i]))
        ++i;
    return i;
}

// Attributes, optional '/', '>' after a tag name ending at i; returns the end past '>'.
std::size_t scan_open_tag_rest(std::string_view s, std::size_t i) {
    for (;;) {
        std::size_t ws = skip_html_space(s, i);
        if (ws < s.size() && s[ws] == '>')
            return ws + 1;
        if (ws + 1 < s.size() && s[ws] == '/' && s[ws + 1] == '>')
            return ws + 2;
        // If no white space was skipped, what follows touches the tag name or the previous value.
        // So `<a b="1"c>` fails at c, while `<a b="1">` has already returned at the '>' test.
        if (ws == i)
            return std::string_view::npos;  // attributes need white space before them
        i = ws;
        if (i >= s.size())
            return std::string_view::npos;
        char c = s[i];
        if (!(is_alpha(c) || c == '_' || c == ':'))
            return std::string_view::npos;
        ++i;
        while (i < s.size() && (is_alnum(s[i]) || s[i] == '_' || s[i] == '.' || s[i] == ':' || s[i] == '-'))
            ++i;
        // White space after a name may lead to '=' or to the next attribute. This keeps the
        // position before it, so that for `<a b c>` the next round finds the space it demands in
        // front of c.
        std::size_t before_value = i;
        std::size_t j = skip_html_space(s, i);
        if (j < s.size() && s[j] == '=') {
            j = skip_html_space(s, j + 1);
            if (j >= s.size())
                return std::string_view::npos;
            char q = s[j];
            if (q == '"' || q == '\'') {
                // Inside quotes everything up to the same quote belongs to the value, including
                // '>' and line endings; a backslash escapes nothing here.
                auto close = s.find(q, j + 1);
                if (close == std::string_view::npos)
                    return std::string_view::npos;
                i = close + 1;
            } else {
                std::size_t k = j;
                while (k < s.size() && !is_html_space(s[k]) && s[k] != '"' && s[k] != '\'' &&
                       s[k] != '=' && s[k] != '<' && s[k] != '>' && s[k] != '`')
                    ++k;
                // An unquoted value needs at least one character, so `<a b=>` is no tag.
                if (k == j)
                    return std::string_view::npos;
                i = k;
            }
        } else {
            i = before_value;
        }
    }
}

// Allows white space but no attributes after the name: `</a >` gives 5 and `</a b>` gives 0.
std::size_t scan_closing_tag(std::string_view s, std::size_t at) {
    // s[at] == '<', s[at+1] == '/'
    std::size_t i = scan_tag_name(s, at + 2);
    if (i == std::string_view::npos)
        return 0;
    i = skip_html_space(s, i);
    if (i < s.size() && s[i] == '>')
        return i + 1 - at;
    return 0;
}

// Turns the end offset of scan_open_tag_rest into a length from at, and its npos into 0: `<a b>`
// at offset 10 ends at 15 and gives 5.
std::size_t scan_open_tag(std::string_view s, std::size_t at) {
    std::size_t i = scan_tag_name(s, at + 1);
    if (i == std::string_view::npos)
        return 0;
    i = scan_open_tag_rest(s, i);
    return i == std::string_view::npos ? 0 : i - at;
}

// Finds `terminator` at or after `from`, remembering the answer so that later searches from
// before the found place cost nothing.
std::size_t find_cached(std::string_view s, std::size_t from, std::string_view terminator,
                        std::size_t& found_at, std::size_t& searched_from) {
    // The stored answer holds for any start between the earlier start and the found place, as no
    // terminator lies between them. A stored npos holds for every later start, so a run of
    // unclosed openers pays for one scan to the end. With a search from 2 that found 20, a start
    // of 12 reuses 20, while 25 searches anew. Only offsets are kept, so one pair of variables
    // must serve a single text and a single terminator.
    if (searched_from != std::string_view::npos && from >= searched_from &&
        (found_at == std::string_view::npos || from <= found_at))
        return found_at;
    found_at = s.find(terminator, from);
    searched_from = from;
    return found_at;
}

}  // namespace

// Returns 0 when the line opens no HTML block. The line must begin at the '<', with any
// indentation already removed. The tests run in order of kind and the first match wins.
int html_block_start(std::string_view line, bool in_paragraph) {
    if (line.empty() || line[0] != '<')
        return 0;
    static constexpr std::string_view KIND1[] = {"pre", "script", "style", "textarea"};
    for (auto name : KIND1) {
        if (starts_with_ci(line, 1, name)) {
            std::size_t e = 1 + name.size();
            // The name must end here, otherwise `<prefix>` would count as `<pre`. The end of the
            // line is enough, so the tag needn't be closed.
            if (e >= line.size() || line[e] == ' ' || line[e] == '\t' || line[e] == '>' || is_line_end(line[e]))
                return 1;
        }
    }
    if (line.substr(0, 4) == "<!--")
        return 2;
    if (line.substr(0, 2) == "<?")
        return 3;
    if (line.size() >= 3 && line[1] == '!' && is_alpha(line[2]))
        return 4;
    if (line.substr(0, 9) == "<![CDATA[")
        return 5;
    std::size_t i = 1;
    if (i < line.size() && line[i] == '/')
        ++i;
    std::size_t name_end = i;
    while (name_end < line.size() && is_alnum(line[name_end]))
        ++name_end;
    // The longest names in BLOCK_TAGS have 10 letters, such as blockquote, so a longer name can't
    // match, and the limit also keeps the copy within lower[12]. A longer table entry would need
    // both numbers raised.
    if (name_end > i && name_end - i <= 10) {
        char lower[12];
        for (std::size_t k = i; k < name_end; ++k)
            lower[k - i] = ascii_lower(line[k]);
        std::string_view name(lower, name_end - i);
        for (auto tag : BLOCK_TAGS) {
            if (tag == name) {
                std::size_t e = name_end;
                // Unlike kind 7, the tag needn't be complete: `<div` alone or `<div class=`
                // already opens a block.
                if (e >= line.size() || line[e] == ' ' || line[e] == '\t' || is_line_end(line[e]) ||
                    line[e] == '>' || (line[e] == '/' && e + 1 < line.size() && line[e + 1] == '>'))
                    return 6;
                break;
            }
        }
    }
    // Kind 7 takes any tag name, so it is barred inside a paragraph; there a line holding only
    // `<b>` stays part of the paragraph's text.
    if (!in_paragraph) {
        std::size_t n = 0;
        if (line.size() > 1 && line[1] == '/')
            n = scan_closing_tag(line, 0);
        else
            n = scan_open_tag(line, 0);
        if (n > 0) {
            // The tag must be complete and alone on its line (spaces after it allowed).
            std::size_t k = n;
            while (k < line.size() && is_space_or_tab(line[k]))
                ++k;
            if (k < line.size() && !is_line_end(line[k]))
                return 0;
            // The tag must stay on one line.
            for (std::size_t j = 0; j < n; ++j)
                if (is_line_end(line[j]))
                    return 0;
            std::size_t ns = line[1] == '/' ? 2 : 1, ne = ns;
            while (ne < line.size() && (is_alnum(line[ne]) || line[ne] == '-'))
                ++ne;
            std::string_view name = line.substr(ns, ne - ns);
            // Names of kind 1 reach this point when they failed its stricter test, as `</pre>` and
            // `<pre/>` do, and they must not open a block as kind 7 instead.
            for (auto bad : KIND1)
                if (name.size() == bad.size() && starts_with_ci(name, 0, bad))
                    return 0;
            return 7;
        }
    }
    return 0;
}

// Tests one line for the marker that closes a block of the given kind. Kinds 6 and 7 have no such
// marker and always give false, so the caller has to end them by another rule.
bool html_block_end(std::string_view line, int kind) {
    switch (kind) {
        case 1:
            // Any of the four closing tags ends the block, whichever tag opened it.
            return contains_ci(line, "</pre>") || contains_ci(line, "</script>") ||
                   contains_ci(line, "</style>") || contains_ci(line, "</textarea>");
        case 2: return line.find("-->") != std::string_view::npos;
        case 3: return line.find("?>") != std::string_view::npos;
        case 4: return line.find('>') != std::string_view::npos;
        case 5: return line.find("]]>") != std::string_view::npos;
        default: return false;
    }
}

// s[at] must be the '<'. Pass the same cache for all calls on one text, and a fresh one for
// another text, because it holds offsets into s.
std::size_t scan_inline_html(std::string_view s, std::size_t at, HtmlScanCache& cache) {
    std::size_t i = at + 1;
    if (i >= s.size())
        return 0;
    char c = s[i];
    if (is_alpha(c))
        return scan_open_tag(s, at);
    if (c == '/')
        return scan_closing_tag(s, at);
    if (c == '?') {
        auto e = find_cached(s, i + 1, "?>", cache.pi_end, cache.pi_from);
        return e == std::string_view::npos ? 0 : e + 2 - at;
    }
    if (c == '!') {
        if (s.substr(i, 3) == "!--") {
            std::size_t body = i + 3;
            // The two short comments must be tested before the search for "-->", which starts
            // after "<!--" and would run on past them to a later terminator.
            if (body < s.size() && s[body] == '>')
                return body + 1 - at;  // <!-->
            if (s.substr(body, 2) == "->")
                return body + 2 - at;  // <!--->
            auto e = find_cached(s, body, "-->", cache.comment_end, cache.comment_from);
            return e == std::string_view::npos ? 0 : e + 3 - at;
        }
        if (s.substr(i, 8) == "![CDATA[") {
            auto e = find_cached(s, i + 8, "]]>", cache.cdata_end, cache.cdata_from);
            return e == std::string_view::npos ? 0 : e + 3 - at;
        }
        // For a declaration such as `<!X y>` the first '>' ends it, even within quotes; this
        // example gives 7.
        if (i + 1 < s.size() && is_alpha(s[i + 1])) {
            auto e = find_cached(s, i + 2, ">", cache.decl_end, cache.decl_from);
            return e == std::string_view::npos ? 0 : e + 1 - at;
        }
    }
    return 0;
}

std::size_t scan_uri_autolink(std::string_view s, std::size_t at) {
    std::size_t i = at + 1;
    std::size_t scheme_start = i;
    if (i >= s.size() || !is_alpha(s[i]))
        return 0;
    ++i;
    while (i < s.size() && (is_alnum(s[i]) || s[i] == '+' || s[i] == '.' || s[i] == '-'))
        ++i;
    std::size_t scheme_len = i - scheme_start;
    // A scheme has 2 to 32 characters, so `<a:b>` is refused and `<ab:>`, with nothing after the
    // colon, gives 5.
    if (scheme_len < 2 || scheme_len > 32 || i >= s.size() || s[i] != ':')
        return 0;
    ++i;
    while (i < s.size()) {
        auto u = static_cast<unsigned char>(s[i]);
        if (s[i] == '>')
            return i + 1 - at;
        // NUL reads as U+FFFD, which is no control character
        if ((u <= 0x20 && u != 0) || s[i] == '<' || u == 0x7F)
            return 0;
        ++i;
    }
    return 0;
}

std::size_t scan_email_autolink(std::string_view s, std::size_t at) {
    static constexpr std::string_view LOCAL_EXTRA = ".!#$%&'*+/=?^_`{|}~-";
    std::size_t i = at + 1, start = i;
    while (i < s.size() && (is_alnum(s[i]) || LOCAL_EXTRA.find(s[i]) != std::string_view::npos))
        ++i;
    if (i == start || i >= s.size() || s[i] != '@')
        return 0;
    ++i;
    for (;;) {
        // one label: [a-zA-Z0-9]([a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?
        std::size_t ls = i;
        // The walk stops after 63 characters. If the label goes on, the next character is neither
        // '.' nor '>', and the address is refused below.
        while (i < s.size() && (is_alnum(s[i]) || s[i] == '-') && i - ls < 63)
            ++i;
        // Refuses an empty label as well, so both `<a@>` and `<a@b.>` give 0.
        if (i == ls || s[ls] == '-' || s[i - 1] == '-')
            return 0;
        if (i < s.size() && s[i] == '.') {
            ++i;
            continue;
        }
        if (i < s.size() && s[i] == '>')
            return i + 1 - at;
        return 0;
    }
}

// On success inner is the text between the brackets with its backslashes kept; on failure it is
// left untouched. `[]` gives 2 with an empty inner, so a caller that needs a non-blank label must
// check that itself.
std::size_t scan_link_label(std::string_view s, std::size_t at, std::string_view& inner) {
    if (at >= s.size() || s[at] != '[')
        return 0;
    std::size_t i = at + 1;
    while (i < s.size()) {
        char c = s[i];
        if (c == '[')
            return 0;
        if (c == ']') {
            inner = s.substr(at + 1, i - at - 1);
            return i + 1 - at;
        }
        // Stepping over the escaped character keeps `\]` from closing the label and `\[` from
        // making it fail.
        if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1]))
            i += 2;
        else
            ++i;
        // Counts bytes, escapes included: 999 are accepted and the next one ends the scan, which
        // also bounds the work for an unclosed '['.
        if (i - at - 1 > 999)
            return 0;
    }
    return 0;
}

// Returns npos on failure, since 0 is a valid result: an empty bare destination, as in `()`. The
// form `<>` gives 2, also with an empty raw. Once a '<' has been seen, a failure does not fall
// back to the bare form.
std::size_t scan_link_destination(std::string_view s, std::size_t at, std::string_view& raw) {
    constexpr auto NONE = std::string_view::npos;
    std::size_t i = at;
    if (i < s.size() && s[i] == '<') {
        ++i;
        while (i < s.size()) {
            char c = s[i];
            if (c == '>') {
                raw = s.substr(at + 1, i - at - 1);
                return i + 1 - at;
            }
            if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1]))
                i += 2;
            else if (c == '<' || is_line_end(c))
                return NONE;
            else
                ++i;
        }
        return NONE;
    }
    int depth = 0;
    while (i < s.size()) {
        char c = s[i];
        auto u = static_cast<unsigned char>(c);
        if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
            i += 2;
        } else if (c == '(') {
            if (++depth > 32)
                return NONE;
            ++i;
        } else if (c == ')') {
            // A ')' with no open partner belongs to the surrounding link, so `a(b)c)` stops before
            // the last one and gives 5.
            if (depth == 0)
                break;
            --depth;
            ++i;
        } else if ((u <= 0x20 && u != 0) || u == 0x7F) {
            break;
        } else {
            ++i;
        }
    }
    // Stopping at white space or the end with a parenthesis still open, as in `(a b`, makes the
    // whole destination invalid.
    if (depth != 0)
        return NONE;
    raw = s.substr(at, i - at);
    return i - at;
}

// A match includes both delimiters, so even the empty title `""` gives 2 and can't be confused
// with the 0 for failure. Line endings are let through, so a caller that must keep blank lines out
// has to do so itself.
std::size_t scan_link_title(std::string_view s, std::size_t at, std::string_view& raw) {
    if (at >= s.size())
        return 0;
    char open = s[at];
    char close;
    if (open == '"' || open == '\'')
        close = open;
    else if (open == '(')
        close = ')';
    else
        return 0;
    std::size_t i = at + 1;
    while (i < s.size()) {
        char c = s[i];
        if (c == close) {
            raw = s.substr(at + 1, i - at - 1);
            return i + 1 - at;
        }
        if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1]))
            i += 2;
        else if (open == '(' && c == '(')
            return 0;
        else
            ++i;
    }
    return 0;
}

// Skips blanks around at most one line ending, which may be "\n", "\r" or "\r\n"; " \r\n  " gives
// 5. A second line ending is left in place, so the skip can't cross a blank line. It can't fail: 0
// means there was nothing to skip.
std::size_t skip_spnl(std::string_view s, std::size_t at) {
    std::size_t i = at;
    while (i < s.size() && is_space_or_tab(s[i]))
        ++i;
    if (i < s.size() && s[i] == '\r')
        ++i;
    if (i < s.size() && s[i] == '\n')
        ++i;
    while (i < s.size() && is_space_or_tab(s[i]))
        ++i;
    return i - at;
}

}  // namespace morv::markdown::detail
