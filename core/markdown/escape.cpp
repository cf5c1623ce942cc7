// Character-level forms of inline Markdown: rendering tokens with escapes, line-start guards,
// link destinations, entity guards, images and math atoms.
#include <charconv>
#include <cstdint>
#include <cstring>

#include "core/markdown/write_inline.hpp"
#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

bool is_ascii_alnum(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_punct(char32_t c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
bool is_line_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// "&" followed by one or more of '#', ASCII letters and digits, then ";".
bool entity_like_at(std::string_view text, std::size_t amp) {
    std::size_t i = amp + 1;
    while (i < text.size() && (text[i] == '#' || is_ascii_alnum(static_cast<unsigned char>(text[i]))))
        ++i;
    // The first test demands at least one character between "&" and ";": "&amp;" matches, while
    // "&;" and "&a b;" do not.
    return i > amp + 1 && i < text.size() && text[i] == ';';
}

void push_reference(std::string& out, char32_t c) {
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(c));
    (void)ec;
    out += "&#";
    out.append(digits, end);
    out += ';';
}

// Byte ranges of bare web addresses in a text token.
std::vector<std::pair<std::size_t, std::size_t>> bare_url_ranges(std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    static constexpr std::string_view URL_STARTS[] = {"http://", "https://", "ftp://", "www."};
    std::size_t i = 0;
    while (i < text.size()) {
        bool hit = false;
        for (std::string_view s : URL_STARTS) {
            if (text.substr(i).starts_with(s)) {
                hit = true;
                break;
            }
        }
        if (hit && i > 0) {
            char32_t before = utf8::decode(text, utf8::previous_start(text, i)).cp;
            if (is_inline_alphanumeric(before))
                hit = false;
        }
        if (!hit) {
            i += utf8::decode(text, i).size;
            continue;
        }
        std::size_t end = i;
        while (end < text.size()) {
            utf8::Decoded d = utf8::decode(text, end);
            if (is_inline_white(d.cp) || d.cp == '<')
                break;
            end += d.size;
        }
        ranges.emplace_back(i, end);
        i = end > i ? end : i + 1;
    }
    return ranges;
}

// Whether `at` lies in one of `ranges` (sorted and disjoint). `cursor` carries the first range
// not yet passed, so increasing positions cost one step each instead of a scan of every range.
bool in_ranges(const std::vector<std::pair<std::size_t, std::size_t>>& ranges, std::size_t& cursor,
               std::size_t at) {
    // The cursor moves only forward, so callers must ask with positions that do not decrease.
    // Asking twice for the same position is fine, and render_tokens does so.
    while (cursor < ranges.size() && ranges[cursor].second <= at)
        ++cursor;
    return cursor < ranges.size() && at >= ranges[cursor].first;
}

// Recognises the code spans that write_math_atom produces, so that render_tokens can keep
// neighbours apart.
bool is_tagged_math_span(std::string_view raw) { return raw.size() > 10 && raw.starts_with("`morv-math:"); }

bool all_of(std::string_view text, std::string_view set) { return text.find_first_not_of(set) == std::string_view::npos; }

constexpr std::uint64_t ONES = 0x0101010101010101ULL, HIGH = 0x8080808080808080ULL;

// Characters are the bytes other than continuation bytes (10xxxxxx), counted eight at a time.
std::size_t char_count(std::string_view text) {
    std::size_t i = 0, continuation = 0;
    for (; i + 8 <= text.size(); i += 8) {
        // Shifting left by one brings each byte's bit 6 under its bit 7, so the mask keeps bit 7
        // just where the top bits are 10. For the bytes C3 A9 the second is flagged and the first
        // is not, which makes one character. At most eight flags are summed, so the top byte
        // cannot overflow.
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        // One per continuation byte in each byte's low bit, summed into the top byte.
        continuation += static_cast<std::size_t>((((w & ~(w << 1) & HIGH) >> 7) * 0x0101010101010101ULL) >> 56);
    }
    for (; i < text.size(); ++i)
        continuation += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    return text.size() - continuation;
}

// The first line feed or carriage return at or after `from`, or the end: eight bytes at a time
// up to the word that holds one.
std::size_t next_line_break(std::string_view text, std::size_t from) {
    std::size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        // The XOR turns a matching byte into zero, and the test below is nonzero exactly when the
        // word has a zero byte. A borrow may also flag a byte above the match, so the test tells
        // whether there is a break but not where; the byte loop finds the place.
        const std::uint64_t lf = w ^ (ONES * '\n'), cr = w ^ (ONES * '\r');
        if ((((lf - ONES) & ~lf) | ((cr - ONES) & ~cr)) & HIGH)
            break;
    }
    while (i < text.size() && text[i] != '\n' && text[i] != '\r')
        ++i;
    return i;
}

// Whether escape_line_start may change a line: only these first characters can begin a block.
bool may_start_block(std::string_view line, bool several_lines) {
    if (line.empty())
        return false;
    // Keep this list in step with escape_line_start: render_tokens skips that function for a
    // single line when this returns false. True means only that a check is needed, as "2 cats"
    // passes here and is then left unchanged.
    char first = line[0];
    return first == '#' || first == '>' || first == '+' || first == '-' || (first >= '0' && first <= '9') ||
           (several_lines && (first == ':' || first == '=' || first == '|'));
}

}  // namespace

bool is_inline_white(char32_t c) { return unicode::is_white_space(c); }

bool is_inline_alphanumeric(char32_t c) {
    if (c < 0x80)
        return is_ascii_alnum(c);
    return unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

void push_escaped(std::string& out, char c) {
    out += '\\';
    out += c;
}

// `at` must be the start of a character. The neighbours are looked up within the token alone and
// are 0 at its edges, so a character at an edge is judged without knowing what the adjoining token
// contributes, and several cases then choose to escape.
bool needs_escape(const Token& token, std::size_t at, const Token* next, const OptionSet& options) {
    std::string_view text = token.text;
    utf8::Decoded d = utf8::decode(text, at);
    char32_t c = d.cp;
    bool last = at + d.size == text.size();
    char32_t before = at > 0 ? utf8::decode(text, utf8::previous_start(text, at)).cp : 0;
    char32_t after = last ? 0 : utf8::decode(text, at + d.size).cp;
    switch (c) {
    case '_':
        // Underscores between two letters or digits, as in "a_b", cannot open or close emphasis
        // and stay bare. At a token edge one neighbour is 0, so the underscore is escaped.
        return options.boundary_refs || !(before && after && is_inline_alphanumeric(before) && is_inline_alphanumeric(after));
    case '$':
    case '*':
    case '[':
    case '\\':
    case '`':
    case '~':
        return true;
    case '!':
        // A bare "!" before a raw "[" would turn a link or note into an image. Within the token
        // this cannot arise, since "[" in text is itself escaped in the same modes.
        return last && next && next->kind == Token::Kind::Raw && next->text.starts_with("[");
    case ']':
        return token.in_link;
    case '&':
        // A final "&" is escaped because the next token could supply the rest of an entity.
        return last || entity_like_at(text, at);
    case '<':
        // Anything that can follow "<" in an autolink (a scheme, an e-mail address's local part)
        // or in raw HTML (a tag, "</", "<!", "<?").
        return last || is_ascii_letter(after) || (after >= '0' && after <= '9') ||
               (after < 0x80 && std::string_view(".!#$%&'*+/=?^_`{|}~-").find(static_cast<char>(after)) !=
                                    std::string_view::npos);
    default:
        return false;
    }
}

// Guards one finished line against being read as the start of a block. A line before a hard break
// still carries the trailing backslash that render_tokens wrote, which is why a lone "\" counts as
// blank after a marker. At most one backslash is added.
std::string escape_line_start(std::string_view line, bool several_lines) {
    auto with_backslash = [&] { return "\\" + std::string(line); };
    if (line.empty())
        return std::string(line);
    char first = line[0];
    if (first == '#') {
        std::size_t n = line.find_first_not_of('#');
        // "# x", "##" and "#\" are escaped, while "#tag" is no heading and stays as it is.
        if (n == std::string_view::npos || is_line_blank(line[n]) || line.substr(n) == "\\")
            return with_backslash();
    }
    if (first == '>')
        return with_backslash();
    if (first == '+' || first == '-') {
        // On a single line "-5" stays bare, but "- 5", "-" and "--" are escaped. Among several
        // lines any leading sign is escaped, since a row of dashes under text would make that text
        // a heading.
        std::string_view rest = line.substr(1);
        if (rest.empty() || several_lines || is_line_blank(rest[0]) || rest == "\\" || all_of(line, "- \t") ||
            line.starts_with("---") || line.starts_with("+++"))
            return with_backslash();
    }
    // These matter only beside other lines: a row of "=" under text, for example, makes it a
    // heading.
    if (several_lines && (first == ':' || first == '=' || first == '|'))
        return with_backslash();
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
        ++digits;
    // List numbers have at most nine digits in Markdown, so longer ones need no guard. The
    // backslash goes before the delimiter because it has no escaping effect on a digit: "12. x"
    // becomes "12\. x", and "1.5 m" is unchanged.
    if (digits >= 1 && digits <= 9 && digits < line.size() && (line[digits] == '.' || line[digits] == ')')) {
        std::string_view after = line.substr(digits + 1);
        if (after.empty() || is_line_blank(after[0]) || after == "\\") {
            std::string out(line.substr(0, digits));
            out += '\\';
            out += line.substr(digits);
            return out;
        }
    }
    return std::string(line);
}

// Writes the tokens in order into one string and then applies the rules of the context to the
// whole. `forced` holds character positions that must be literal whatever the mode; they count the
// characters of text and raw tokens, while Open and Close tokens take no position.
std::string render_tokens(const std::vector<Token>& tokens, InlineContext context, const OptionSet& options,
                          EscapeMode mode, const std::set<std::size_t>& forced) {
    std::string out;
    // The tokens' own texts with room for a few escapes: the text rarely grows past it.
    std::size_t size = 0;
    for (const Token& token : tokens)
        size += token.text.size();
    out.reserve(size + size / 8 + 8);
    std::size_t position = 0;
    std::size_t previous_raw_start = 0;  // where the last raw token began in `out`
    // Minimal mode escapes forced characters alone, so with none forced the stretches between line
    // breaks can be copied unread.
    bool can_escape = mode != EscapeMode::Minimal || !forced.empty();
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token& token = tokens[k];
        const Token* prev = k > 0 ? &tokens[k - 1] : nullptr;
        const Token* next = k + 1 < tokens.size() ? &tokens[k + 1] : nullptr;
        switch (token.kind) {
        case Token::Kind::Open:
        case Token::Kind::Close:
            out += token.text;
            continue;
        case Token::Kind::Raw:
            // Two code spans side by side would join their backticks into one longer run and no
            // longer read as two spans. The comment is written only when one of them is tagged
            // math and no Open or Close token lies between.
            if (token.text.starts_with("`") && prev && prev->kind == Token::Kind::Raw && prev->text.size() >= 1 &&
                prev->text.starts_with("`") && prev->text.ends_with("`") &&
                (is_tagged_math_span(token.text) || is_tagged_math_span(prev->text)))
                out += "<!--morv-math-->";
            // Taken after the separating comment, so that the line-start test for notes looks at
            // the character just before the token itself.
            previous_raw_start = out.size();
            out += token.text;
            position += token.chars;
            continue;
        case Token::Kind::Text:
            break;
        }
        // The continues above belong to the token loop, so only text tokens get here.
        std::string_view text = token.text;
        // The addresses are found only once a character is escaped: most text has no escapes.
        std::optional<std::vector<std::pair<std::size_t, std::size_t>>> urls;
        std::size_t url_cursor = 0;
        auto in_url = [&](std::size_t at) {
            if (!urls)
                urls = bare_url_ranges(text);
            return in_ranges(*urls, url_cursor, at);
        };
        bool after_note = prev && prev->kind == Token::Kind::Raw && prev->text.starts_with("[^");
        bool note_at_line_start = after_note && (previous_raw_start == 0 || out[previous_raw_start - 1] == '\n');
        for (std::size_t i = 0; i < text.size();) {
            // Where nothing can be escaped, the characters up to the next line break are copied
            // as they are.
            if (!can_escape && !options.boundary_refs && (i > 0 || !after_note)) {
                const std::size_t stop = next_line_break(text, i);
                if (stop > i) {
                    std::string_view stretch = text.substr(i, stop - i);
                    out.append(stretch);
                    position += char_count(stretch);
                    i = stop;
                    continue;
                }
            }
            utf8::Decoded d = utf8::decode(text, i);
            char32_t c = d.cp;
            std::size_t at = i;
            i += d.size;
            // The position advances before any special case, so a character written as a longer
            // reference still counts as one and `forced` stays aligned.
            std::size_t pos = position++;
            bool first = at == 0;
            bool last = i == text.size();
            // A line feed in text is a hard break, written as a backslash at the end of the line.
            if (c == '\n') {
                out += "\\\n";
                continue;
            }
            if (c == '\r') {
                // A carriage return would end the line: a table row or heading breaks there.
                out += "&#13;";
                continue;
            }
            // Right after "[^n]" a "(" would read as a link target and "[" as a reference label,
            // and at the start of a line ":" would make the note a definition. This applies in
            // every mode.
            if (first && after_note) {
                if (c == '(') {
                    out += "&#40;";
                    continue;
                }
                if (c == '[') {
                    out += "&#91;";
                    continue;
                }
                if (c == ':' && note_at_line_start) {
                    out += "&#58;";
                    continue;
                }
            }
            // Emphasis delimiters next to a letter may fail to open or close: in "**a.**b" the
            // second pair cannot close, since punctuation stands before it and a letter after.
            // Written as "&#98;", the b begins with punctuation and the pair closes. White space
            // and ASCII punctuation do not need this.
            if (options.boundary_refs && !is_inline_white(c) && !is_ascii_punct(c) &&
                ((first && prev && prev->kind == Token::Kind::Close) ||
                 (last && next && next->kind == Token::Kind::Open))) {
                push_reference(out, c);
                continue;
            }
            // A forced character is escaped in any mode, even inside an address; the exemption for
            // addresses below is reached only by characters that were not forced.
            bool escape = forced.contains(pos);
            if (!escape && mode != EscapeMode::Minimal && c < 0x80) {
                escape = needs_escape(token, at, next, options);
                if (escape && mode == EscapeMode::FullExceptUrls && in_url(at))
                    escape = false;
            }
            if (!escape) {
                out.append(text.substr(at, d.size));
            } else if (in_url(at) || c >= 0x80) {
                // A backslash escapes only ASCII punctuation: anything else forced literal goes
                // as a character reference.
                push_reference(out, c);
            } else {
                push_escaped(out, static_cast<char>(c));
            }
        }
    }

    // A U+FEFF that begins a file would be taken for a byte order mark and lost, so it is spelt
    // out.
    if (out.starts_with("\xEF\xBB\xBF"))
        out.replace(0, 3, "&#xFEFF;");
    switch (context) {
    case InlineContext::TableCell: {
        std::string cell;
        cell.reserve(out.size());
        // Tables are split into cells before inline syntax is read, so a pipe inside a code span
        // or other raw token needs its backslash too. That is why this pass runs over the finished
        // text and not over text tokens.
        for (char c : out) {
            if (c == '|')
                cell += '\\';
            cell += c;
        }
        return cell;
    }
    case InlineContext::Heading:
        // A closing run of "#" would be dropped from the heading. Escaping its last character is
        // enough: "a ##" becomes "a #\#".
        if (out.ends_with("#") && !(out.size() >= 2 && out[out.size() - 2] == '\\'))
            out.insert(out.size() - 1, "\\");
        return out;
    case InlineContext::Body: {
        // Line feeds may come from hard breaks or from raw tokens, so they are looked for in the
        // finished output.
        bool several = out.find('\n') != std::string::npos;
        if (!several && !may_start_block(out, false))
            return out;
        std::string body;
        body.reserve(out.size() + 4);
        std::size_t start = 0;
        while (true) {
            std::size_t nl = out.find('\n', start);
            // On the last line nl is npos, which as a length means the rest of the string.
            std::string_view line = std::string_view(out).substr(start, nl == std::string::npos ? nl : nl - start);
            body += escape_line_start(line, several);
            if (nl == std::string::npos)
                break;
            body += '\n';
            start = nl + 1;
        }
        return body;
    }
    }
    return out;
}

std::string escape_entity_refs(std::string text) {
    if (text.find('&') == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size() + 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Other ampersands stay as they are: "?a=1&b=2" is unchanged, while "&copy;" becomes
        // "\&copy;".
        if (text[i] == '&' && entity_like_at(text, i))
            out += '\\';
        out += text[i];
    }
    return out;
}

std::string link_destination(std::string_view url) {
    // An empty URL takes the angle form and gives "<>".
    bool bare = !url.empty();
    for (std::size_t i = 0; bare && i < url.size();) {
        utf8::Decoded d = utf8::decode(url, i);
        i += d.size;
        char32_t c = d.cp;
        // Parentheses rule out the bare form even when balanced, so "a(b)" is written "<a(b)>".
        // Without the angle brackets a space would end the destination and an unmatched ")" would
        // close the link.
        if (c < 0x20 || c == ' ' || (c >= 0x7F && c <= 0x9F) || is_inline_white(c) || c == '(' || c == ')' || c == '<' ||
            c == '>' || c == '\\')
            bare = false;
    }
    if (bare)
        return escape_entity_refs(std::string(url));
    std::string out = "<";
    for (char c : url) {
        if (c == '<' || c == '>' || c == '\\')
            push_escaped(out, c);
        else
            out += c;
    }
    out += '>';
    out = escape_entity_refs(std::move(out));
    // No line ending may stand in a destination: written as character references, which read
    // back as the line endings they stand for (after the escaping pass, which would escape them).
    if (out.find_first_of("\r\n") == std::string::npos)
        return out;
    std::string spelt;
    spelt.reserve(out.size() + 8);
    for (char c : out) {
        if (c == '\n')
            spelt += "&#10;";
        else if (c == '\r')
            spelt += "&#13;";
        else
            spelt += c;
    }
    return spelt;
}

std::string image_markdown(std::string_view src, std::string_view alt_text, std::string_view title) {
    // The reader drops U+FFFC from descriptions (it stands for inline objects), so it is not written.
    std::string alt;
    alt.reserve(alt_text.size());
    for (std::size_t at = 0; at < alt_text.size();) {
        // compare shortens its range at the end of the string, so a tail of one or two bytes
        // simply fails to match.
        if (alt_text.compare(at, 3, "\xEF\xBF\xBC") == 0) {
            at += 3;
        } else {
            alt.push_back(alt_text[at]);
            ++at;
        }
    }
    std::string out = "![";
    for (char c : alt) {
        switch (c) {
        case '[':
        case '\\':
        case ']':
        case '_':
        case '`':
        case '~':
        case '*':
        case '<':
        case '&':
        case '$':  // else "$...$" in a description reads as math, whose text keeps the escapes
            push_escaped(out, c);
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    out += "](";
    // With a title but no source, "<>" holds the place of the destination, as in "![a](<> "t")";
    // otherwise the title would stand first. With neither, the parentheses stay empty.
    if (!src.empty() || !title.empty())
        out += link_destination(src);
    if (!title.empty()) {
        out += " \"";
        for (char c : title) {
            // A bare quote would end the title. Here "&" is escaped even where no entity follows,
            // unlike in the destination.
            if (c == '"' || c == '&' || c == '\\')
                push_escaped(out, c);
            else if (c == '\n')
                out += "&#10;";
            else if (c == '\r')
                out += "&#13;";
            else
                out += c;
        }
        out += '"';
    }
    out += ')';
    return out;
}

namespace {

// Every "$" preceded by an odd number of backslashes.
bool dollars_escaped(std::string_view tex) {
    for (std::size_t i = 0; i < tex.size(); ++i) {
        if (tex[i] != '$')
            continue;
        std::size_t slashes = 0;
        while (slashes < i && tex[i - 1 - slashes] == '\\')
            ++slashes;
        // An even number of backslashes pairs off and leaves the dollar active: "\$" passes and
        // "\\$" fails. Text without a dollar passes.
        if (slashes % 2 == 0)
            return false;
    }
    return true;
}

}  // namespace

std::string write_math_atom(const InlineMath& math, bool tagged) {
    bool multiline = math.tex.find('\n') != std::string::npos;
    // Dollar delimiters work only if the formula cannot disturb them: a final backslash would
    // escape the closing dollar, and an unescaped dollar inside would end the formula early.
    // Anything else, and anything the caller wants tagged, goes into a code span as hexadecimal.
    if (!multiline && !tagged && !math.tex.ends_with("\\") && dollars_escaped(math.tex)) {
        if (math.display)
            return "$$" + math.tex + "$$";
        // Inline math loses its outer white space here, while the display form and the hexadecimal
        // form keep it.
        return "$" + std::string(unicode::trim_white_space(math.tex)) + "$";
    }
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    std::string out = "`morv-math:";
    // Display math over several lines carries no label, so a span without one means exactly that
    // form. A tagged display "x" becomes "`morv-math:display:78`".
    if (!math.display)
        out += "inline:";
    else if (!multiline)
        out += "display:";
    // Hexadecimal digits hold no backtick, pipe or line break, so the span survives table cells
    // and line guards. The bytes are taken as unsigned so that the shift gives an index from 0 to
    // 15.
    for (unsigned char b : math.tex) {
        out += HEX_DIGITS[b >> 4];
        out += HEX_DIGITS[b & 15];
    }
    out += '`';
    return out;
}

}  // namespace morv
