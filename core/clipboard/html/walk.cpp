// The element walk of parse_html: start and end tags, implicit closes, the element vocabulary,
// the close actions of each kind, line breaks, rules and code blocks.
#include <array>

#include "base/check.hpp"
#include "core/clipboard/html/builder.hpp"
#include "core/model/sanitize.hpp"

namespace morv::clipboard {
namespace {

// What an element means to the walk. Many names map to one rule, and start_element turns the rule
// into formatting or a kind.
enum class Rule : std::uint8_t {
    Bold, Italic, Strike, Code, Anchor, Sup, Heading, Block, Preformatted, Quote, List, ListItem, Table,
    Row, Cell, Skipped, LineBreak, ThematicBreak, Input, IgnoredVoid, Other
};

// These end a paragraph when they open and close, and they also bound the search for an open "p"
// in implicit_close.
constexpr std::array<std::string_view, 29> BLOCK_CONTAINERS = {
    "p", "div", "section", "article", "header", "footer", "main", "aside", "nav", "figure",
    "figcaption", "address", "center", "dl", "dt", "dd", "form", "fieldset", "legend", "details",
    "summary", "caption", "thead", "tbody", "tfoot", "body", "html", "hgroup", "menu"};

// Elements dropped with everything inside them. They are tracked on the open stack, unlike
// raw-text elements, which the tokenizer has already removed.
constexpr std::array<std::string_view, 13> SKIPPED = {
    "head", "math", "svg", "map", "audio", "video", "object", "canvas", "select", "picture",
    "template", "datalist", "frameset"};

// Elements that have no content and no effect. They are listed so that they are never pushed, as
// no end tag would take them off again.
constexpr std::array<std::string_view, 11> IGNORED_VOID = {
    "img", "col", "wbr", "meta", "link", "area", "base", "embed", "param", "track", "source"};

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    for (std::string_view n : names)
        if (n == name)
            return true;
    return false;
}

bool is_block_container(std::string_view name) { return one_of(name, BLOCK_CONTAINERS); }

// Compares exact lower-case names, which the tokenizer delivers. Names that match nothing, such as
// "span", become Other; they open an element all the same, so their style counts and their end tag
// finds its partner.
Rule rule_of(std::string_view name) {
    if (name == "b" || name == "strong")
        return Rule::Bold;
    if (name == "i" || name == "em")
        return Rule::Italic;
    if (name == "s" || name == "strike" || name == "del")
        return Rule::Strike;
    if (name == "code" || name == "samp" || name == "kbd" || name == "tt")
        return Rule::Code;
    if (name == "a")
        return Rule::Anchor;
    if (name == "sup")
        return Rule::Sup;
    // The digit test keeps "hr" out, and "h7" falls through to Other.
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
        return Rule::Heading;
    if (is_block_container(name))
        return Rule::Block;
    if (name == "pre" || name == "listing" || name == "plaintext")
        return Rule::Preformatted;
    if (name == "blockquote")
        return Rule::Quote;
    if (name == "ul" || name == "ol")
        return Rule::List;
    if (name == "li")
        return Rule::ListItem;
    if (name == "table")
        return Rule::Table;
    if (name == "tr")
        return Rule::Row;
    if (name == "td" || name == "th")
        return Rule::Cell;
    if (one_of(name, SKIPPED))
        return Rule::Skipped;
    if (name == "br")
        return Rule::LineBreak;
    if (name == "hr")
        return Rule::ThematicBreak;
    if (name == "input")
        return Rule::Input;
    if (one_of(name, IGNORED_VOID))
        return Rule::IgnoredVoid;
    return Rule::Other;
}

bool is_void(Rule rule) {
    return rule == Rule::LineBreak || rule == Rule::ThematicBreak || rule == Rule::Input || rule == Rule::IgnoredVoid;
}

// Only the exact value "pre" counts; "pre-wrap" does not. Case does not matter, since the
// declarations are stored lower-cased.
bool says_pre(const StyleDeclarations& style) {
    std::optional<std::string_view> white_space = style.last("white-space");
    return white_space && *white_space == "pre";
}

}  // namespace

// Inside a skipped element only the nesting is followed. Elsewhere open elements that the new tag
// ends are closed first, so that the new element is judged and pushed on the corrected stack.
void HtmlBuilder::start_tag(const StartTag& tag) {
    const Rule rule = rule_of(tag.name);
    if (skip_depth_ > 0) {
        // Void elements have no end tag to lower the depth again, so they must not raise it. The
        // depth and the stack grow together or not at all, because closing each Skipped entry
        // takes one off the depth.
        if (!is_void(rule) && open_.size() < MAX_OPEN_ELEMENTS) {
            ++skip_depth_;
            open_.push_back(Open{tag.name, {LinkRule::Mode::None, {}}, false, false, Switch::Inherit,
                                 Switch::Inherit, ElementKind::Skipped, 0});
        }
        return;
    }
    StyleDeclarations style;
    if (const std::string* s = tag.attr("style"))
        style = StyleDeclarations(*s);
    implicit_close(tag.name);
    start_element(tag, style);
}

// The implicit end of an open "p", "li", "dt"/"dd", "td"/"th" or "tr" that a new one of its
// kind brings, up to the element that bounds it.
bool HtmlBuilder::implicit_close(std::string_view name) {
    // Goes from the innermost element outwards and tests for closing before stopping; "p" depends
    // on this, being a block container itself. In a nested list a new "li" stops at the inner
    // "ul", so the outer "li" stays open.
    auto walk = [&](auto closes, auto stops) {
        for (std::size_t i = open_.size(); i-- > 0;) {
            std::string_view open_name = open_[i].name;
            if (closes(open_name)) {
                close_to(i);
                return true;
            }
            if (stops(open_name))
                return false;
        }
        return false;
    };
    if (name == "p")
        return walk([](std::string_view n) { return n == "p"; }, is_block_container);
    if (name == "li")
        return walk([](std::string_view n) { return n == "li"; },
                    [](std::string_view n) { return n == "ul" || n == "ol" || n == "table"; });
    if (name == "dt" || name == "dd")
        return walk([](std::string_view n) { return n == "dt" || n == "dd"; },
                    [](std::string_view n) { return n == "dl"; });
    if (name == "td" || name == "th")
        return walk([](std::string_view n) { return n == "td" || n == "th"; },
                    [](std::string_view n) { return n == "tr" || n == "table"; });
    if (name == "tr")
        return walk([](std::string_view n) { return n == "tr"; }, [](std::string_view n) { return n == "table"; });
    return false;
}

// Builds the element in steps whose order matters: the tag's own formatting, then the style, then
// the action of its kind, and the push last.
void HtmlBuilder::start_element(const StartTag& tag, const StyleDeclarations& style) {
    const Rule rule = rule_of(tag.name);
    if (is_void(rule)) {
        void_element(tag);
        return;
    }
    // When the tag is taken as a footnote reference, no element is opened for it.
    if (rule == Rule::Sup && footnote_reference(tag))
        return;
    Open element;
    element.name = tag.name;
    switch (rule) {
    case Rule::Bold: element.bold = Switch::On; break;
    case Rule::Italic: element.italic = Switch::On; break;
    case Rule::Strike: element.strike = true; break;
    case Rule::Code:
        element.code = true;
        // Serves a "code" inside a "pre": its class names the language only if the "pre" gave
        // none, so the outer class has priority.
        if (pre_depth_ > 0 && code_language_.empty() && !tag.attrs.empty())
            if (const std::string* cls = tag.attr("class"))
                code_language_ = language_from_class(*cls);
        break;
    case Rule::Anchor: {
        const std::string* href = tag.attr("href");
        // A missing and a refused href end alike: the anchor still opens as an element, but
        // without a target.
        std::optional<std::string> target = href ? safe_href(*href) : std::nullopt;
        element.link = target ? LinkRule{LinkRule::Mode::Target, std::move(*target)} : LinkRule{LinkRule::Mode::None, {}};
        break;
    }
    case Rule::Heading:
        element.kind = ElementKind::Heading;
        // rule_of let only "h1" to "h6" through, so the second character is a digit from 1 to 6.
        element.level = static_cast<std::uint8_t>(tag.name[1] - '0');
        break;
    case Rule::Block: element.kind = says_pre(style) ? ElementKind::Preformatted : ElementKind::Block; break;
    case Rule::Preformatted: element.kind = ElementKind::Preformatted; break;
    case Rule::Quote: element.kind = ElementKind::Quote; break;
    case Rule::List: element.kind = ElementKind::List; break;
    case Rule::ListItem:
        // Within an open table cell an item is handled as a block or preformatted text, not as
        // part of a list.
        if (in_open_cell())
            element.kind = says_pre(style) ? ElementKind::Preformatted : ElementKind::Block;
        else
            element.kind = ElementKind::ListItem;
        break;
    case Rule::Table: element.kind = ElementKind::Table; break;
    case Rule::Row: element.kind = ElementKind::Row; break;
    case Rule::Cell: element.kind = ElementKind::Cell; break;
    case Rule::Skipped: element.kind = ElementKind::Skipped; break;
    default: break;
    }
    if (open_.size() >= MAX_OPEN_ELEMENTS) {
        // Not tracked: its formatting and kind have no effect, but a block still ends the paragraph.
        if (element.kind != ElementKind::Inline)
            flush_paragraph();
        return;
    }
    // Placed after the switch so that an inline style overrides what the tag set.
    apply_style(element, style);
    // Pending text is flushed here while the new element is not yet on the stack, so that text
    // still belongs to the elements around it. The action may also change element.kind, and the
    // push must store the changed one.
    kind_action(element, tag, style);
    open_.push_back(std::move(element));
}

void HtmlBuilder::void_element(const StartTag& tag) {
    switch (rule_of(tag.name)) {
    case Rule::LineBreak: line_break(); break;
    case Rule::ThematicBreak: rule(); break;
    case Rule::Input: checkbox(tag); break;
    default: break;
    }
}

// Opening half of each kind; close_element undoes the same counters. Whatever is raised here under
// a kind must be lowered there under the kind the element has by then.
void HtmlBuilder::kind_action(Open& element, const StartTag& tag, const StyleDeclarations& style) {
    switch (element.kind) {
    case ElementKind::Inline: break;
    case ElementKind::Block:
        flush_paragraph();
        announce_word_list(true, style);
        break;
    case ElementKind::Heading:
        flush_paragraph();
        announce_word_list(false, style);
        break;
    case ElementKind::Skipped: ++skip_depth_; break;
    case ElementKind::Quote:
        flush_paragraph();
        ++quote_depth_;
        break;
    case ElementKind::Preformatted:
        flush_paragraph();
        // Becoming a Block also leaves pre_depth_ alone, in line with the Block branch of
        // close_element, which does not lower it.
        if (in_open_cell() || item_depth_ > 0) {
            // Inside a cell or a list item it is only a block; it closes as one too.
            element.kind = ElementKind::Block;
            break;
        }
        // Only the outermost preformatted element sets the language; nested ones just raise the
        // depth.
        if (++pre_depth_ == 1) {
            const std::string* cls = tag.attr("class");
            code_language_ = cls ? language_from_class(*cls) : std::string();
        }
        break;
    case ElementKind::List: start_list(tag); break;
    case ElementKind::ListItem: start_list_item(tag); break;
    case ElementKind::Table: start_table(); break;
    case ElementKind::Row: start_row(); break;
    case ElementKind::Cell: start_cell(tag, style); break;
    }
}

// Closes the innermost open element of that name together with everything opened inside it. An end
// tag without a partner changes nothing. A "br" end tag counts as a line break.
void HtmlBuilder::end_tag(const EndTag& tag) {
    if (tag.name == "br") {
        line_break();
        return;
    }
    for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i].name == tag.name) {
            close_to(i);
            return;
        }
    }
}

// Closes from the top of the stack down until the given number of elements is left, so passing an
// index closes that element too.
void HtmlBuilder::close_to(std::size_t length) {
    while (open_.size() > length) {
        // The element acts while it is still open (a heading's text needs its heading).
        close_element(open_.back().kind);
        open_.pop_back();
    }
}

void HtmlBuilder::close_element(ElementKind kind) {
    // Returns the value from before the step and stays at zero, so a surplus close cannot wrap the
    // counter.
    auto decrement = [](std::size_t& counter) {
        std::size_t was = counter;
        if (counter > 0)
            --counter;
        return was;
    };
    switch (kind) {
    case ElementKind::Inline: break;
    case ElementKind::Skipped: decrement(skip_depth_); break;
    case ElementKind::Quote:
        flush_paragraph();
        // For two nested quotes the inner close sees 2 and does nothing more; the outer one sees 1
        // and appends the quote. Nested quotes thus end up in one block.
        if (decrement(quote_depth_) <= 1)
            append_quote();
        break;
    case ElementKind::Preformatted:
        // With no preformatted depth left, the text is flushed as a paragraph and the counter is
        // not touched.
        if (pre_depth_ == 0) {
            flush_paragraph();
            break;
        }
        // The runs are not flushed first, because emit_code_block takes them straight from runs_;
        // a flush would turn the code into a paragraph.
        if (--pre_depth_ == 0)
            emit_code_block();
        break;
    case ElementKind::Block:
    case ElementKind::Heading:
    case ElementKind::Row: flush_paragraph(); break;
    case ElementKind::List: end_list(); break;
    case ElementKind::ListItem:
        // The item's text is flushed before the depth drops, while it still counts as inside the
        // item.
        flush_paragraph();
        decrement(item_depth_);
        break;
    case ElementKind::Table: end_table(); break;
    case ElementKind::Cell: end_cell(); break;
    }
}

// Does nothing in skipped content or within a list marker. Elsewhere a space just before the break
// is taken away, so "a " and a break give "a" and a line feed. An atom at the end is left as it
// is.
void HtmlBuilder::line_break() {
    if (skip_depth_ > 0 || in_list_marker_)
        return;
    last_was_space_ = false;
    if (!runs_.empty() && !runs_.back().atom && runs_.back().text.ends_with(' '))
        runs_.back().text.pop_back();
    push_text("\n");
}

// Always ends the paragraph, but the rule itself becomes a block only outside tables, list items
// and preformatted text.
void HtmlBuilder::rule() {
    flush_paragraph();
    if (!table_ && item_depth_ == 0 && pre_depth_ == 0)
        push_block(BlockKind::ThematicBreak{});
}

// Only the text of the runs is used, so marks and links inside the code are lost.
void HtmlBuilder::emit_code_block() {
    std::string code;
    for (const InlineRun& run : runs_)
        code += run.text;
    runs_.clear();
    last_was_space_ = false;
    // At most one line feed goes at each end: "\n\nx\n" becomes "\nx". A lone "\n" is used up by
    // the first test and leaves empty code.
    if (code.starts_with('\n'))
        code.erase(0, 1);
    if (code.ends_with('\n'))
        code.pop_back();
    // Read before code_language_ is cleared; the clearing keeps the language from leaking into the
    // next code block.
    std::string language = embed_kind_of(code_language_);
    code_language_.clear();
    // The mapped name alone decides between an embed and a code block; the text is not looked at.
    if (model::is_embed_info(language))
        push_block(BlockKind::FencedEmbed{std::move(language), std::move(code)});
    else
        push_block(BlockKind::CodeBlock{std::move(language), std::move(code)});
}

// Sends text to one of three places: the list marker, preformatted text or collapsed text. The
// marker is tested first, so its characters never reach the runs from here.
void HtmlBuilder::text(std::string_view raw) {
    if (skip_depth_ > 0)
        return;
    std::string_view decoded = decode_entities(raw, decode_buffer_);
    // Declared outside the branch because decoded may view it until the end of the method.
    std::string with_replacement;
    if (decoded.find('\0') != std::string_view::npos) {
        with_replacement.assign(decoded);
        replace_nul(with_replacement);
        decoded = with_replacement;
    }
    if (in_list_marker_) {
        list_marker_.append(decoded);
        return;
    }
    if (pre_depth_ > 0)
        preformatted_text(decoded);
    else
        collapse_text(decoded);
}

// Follows the markers around a word processor's list label. "if !supportLists" starts collecting
// text into list_marker_, and any "endif" stops it but keeps what was collected. Other conditions
// change nothing.
void HtmlBuilder::conditional(std::string_view marker) {
    std::string lower(marker);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    if (lower.size() >= 2 && lower.starts_with("if") && lower.find("supportlists") != std::string::npos) {
        in_list_marker_ = true;
        list_marker_.clear();
    } else if (lower.size() > 4 && lower.starts_with("endif")) {
        in_list_marker_ = false;
    }
}

// Ends the input: everything still pending is turned into blocks, and the cleaned blocks are
// handed over, leaving blocks_ empty.
std::vector<BlockKind> HtmlBuilder::finish() {
    // Comes first, since the closing elements may themselves add text, items or blocks that the
    // steps below collect.
    close_to(0);
    in_list_marker_ = false;
    flush_paragraph();
    if (table_) {
        std::optional<BlockKind> table = build_table(table_->take_rows());
        // The table is removed before its block is pushed, so push_block runs with no table open.
        table_.reset();
        if (table)
            push_block(std::move(*table));
    }
    // Pending list items and quoted paragraphs are not in blocks_ yet, so both must go out before
    // the loop below.
    flush_list();
    append_quote();
    std::vector<BlockKind> out;
    out.reserve(blocks_.size());
    for (BlockKind& block : blocks_) {
        BlockKind clean = BlockKind::sanitized(std::move(block));
        const auto* paragraph = clean.as<BlockKind::Paragraph>();
        // Tested after sanitizing, so a paragraph that is empty only once cleaned is dropped too.
        // Empty blocks of other kinds stay.
        if (!paragraph || !paragraph->text.empty())
            out.push_back(std::move(clean));
    }
    blocks_.clear();
    return out;
}

// Feeds each token to the builder in source order. The tokens view the input, so it must stay
// alive for the whole call.
std::vector<BlockKind> parse_html(std::string_view html) {
    HtmlBuilder builder;
    Tokenizer tokenizer(html);
    while (std::optional<HtmlToken> token = tokenizer.next()) {
        if (const auto* start = std::get_if<StartTag>(&*token))
            builder.start_tag(*start);
        else if (const auto* end = std::get_if<EndTag>(&*token))
            builder.end_tag(*end);
        else if (const auto* text = std::get_if<Text>(&*token))
            builder.text(text->text);
        else
            builder.conditional(std::get<Conditional>(*token).text);
    }
    return builder.finish();
}

}  // namespace morv::clipboard
