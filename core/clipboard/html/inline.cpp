// Inline content of parse_html: the current marks and link, text (collapsed or preformatted),
// footnote references, and paragraphs taken from the collected runs.
#include "base/utf8.hpp"
#include "core/clipboard/html/builder.hpp"
#include "core/model/label.hpp"
#include "platform/markdown/markdown.hpp"

namespace morv::clipboard {
namespace {

bool is_collapsible_space(char32_t cp) { return cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r' || cp == ' '; }
// Starts at 0x7F, so DEL counts along with the C1 controls.
bool is_c1(char32_t cp) { return cp >= 0x7F && cp <= 0x9F; }

bool all_spaces(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// A label that reads back as a footnote reference: the parser with footnotes on must see exactly
// a paragraph holding one reference in "[^label]" followed by its definition.
bool is_footnote_label(const std::string& label) {
    // The cap counts bytes, not characters, and is tested before the label is decoded and parsed.
    if (label.empty() || label.size() > MAX_FOOTNOTE_LABEL_BYTES)
        return false;
    for (std::size_t i = 0; i < label.size();) {
        utf8::Decoded d = utf8::decode(label, i);
        // Tab is the one control character let through; a line break is refused here, before it
        // could split the probe into other blocks.
        if ((d.cp < 0x20 && d.cp != '\t') || is_c1(d.cp))
            return false;
        i += d.size;
    }
    markdown::Options options;
    options.footnotes = true;
    options.known_footnotes.push_back(label);
    std::string probe = "[^" + label + "]\n\n[^" + label + "]: x";
    markdown::Parsed parsed = markdown::parse(probe, options);
    const auto& e = parsed.events;
    // Demanding the paragraph's end right after the reference rejects labels that leave stray text
    // beside it, since that text would add an event in between.
    return e.size() >= 3 && e[0].kind == markdown::EventKind::Start && e[0].tag == markdown::Tag::Paragraph &&
           e[1].kind == markdown::EventKind::FootnoteReference && e[2].kind == markdown::EventKind::End &&
           e[2].tag == markdown::Tag::Paragraph;
}

}  // namespace

void append_runs(RichText& text, const RichText& tail) {
    for (const InlineRun& run : tail.runs)
        push_run(text.runs, run);
}

// Walks from the innermost open element outwards. Strike and code add up over all the open
// elements, while bold, italic and link are settled by the innermost element that does not inherit
// them: inside a bold element, one with bold switched off gives plain text.
HtmlBuilder::Style HtmlBuilder::current_style() const {
    Style style;
    bool bold_known = false;
    bool italic_known = false;
    bool link_known = false;
    std::uint8_t marks = 0;
    for (std::size_t i = open_.size(); i-- > 0;) {
        const Open& e = open_[i];
        if (e.strike)
            marks |= MarkSet::STRIKE;
        // Inside preformatted text the code mark is left out.
        if (e.code && pre_depth_ == 0)
            marks |= MarkSet::CODE;
        if (!bold_known && e.bold != Switch::Inherit) {
            bold_known = true;
            if (e.bold == Switch::On)
                marks |= MarkSet::BOLD;
        }
        if (!italic_known && e.italic != Switch::Inherit) {
            italic_known = true;
            if (e.italic == Switch::On)
                marks |= MarkSet::ITALIC;
        }
        if (!link_known && e.link.mode != LinkRule::Mode::Inherit) {
            // Also set when the mode is not Target, so an element that rules a link out hides the
            // link of an element around it.
            link_known = true;
            if (e.link.mode == LinkRule::Mode::Target)
                style.link = e.link.target;
        }
    }
    style.marks = MarkSet(marks);
    return style;
}

// Extends the last run when marks and link are equal, so neighbouring text runs differ in style.
// An atom is not extended; text after it starts a new run.
void HtmlBuilder::push_text(std::string text) {
    if (text.empty())
        return;
    Style style = current_style();
    if (!runs_.empty()) {
        InlineRun& last = runs_.back();
        if (!last.atom && last.marks == style.marks && last.link == style.link) {
            last.text += text;
            return;
        }
    }
    runs_.push_back(InlineRun{std::move(text), style.marks, std::move(style.link), std::nullopt});
}

// Collapses white space across calls, not just within one: `last_was_space_` remembers the end of
// the previous call, so "a " followed by a bold " b" yields a single space, in the first run.
void HtmlBuilder::collapse_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        utf8::Decoded d = utf8::decode(text, i);
        if (is_collapsible_space(d.cp)) {
            if (!last_was_space_) {
                bool at_line_start = out.empty() && (runs_.empty() || runs_.back().text.empty() ||
                                                     runs_.back().text.ends_with('\n'));
                if (!at_line_start)
                    out.push_back(' ');
            }
            // Set even when no space was written, so the rest of the white space at a line start
            // is skipped as well.
            last_was_space_ = true;
        } else if (d.cp < 0x20 || is_c1(d.cp) || d.cp == 0xFEFF) {
            // removed; the space state stays
        } else {
            last_was_space_ = false;
            // A no-break space becomes an ordinary space but counts as a visible character, so it
            // does not collapse: "a", U+00A0, space, "b" gives two spaces between the letters.
            if (d.cp == 0xA0)
                out.push_back(' ');
            else
                out.append(text.substr(i, d.size));
        }
        i += d.size;
    }
    push_text(std::move(out));
}

void HtmlBuilder::preformatted_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        utf8::Decoded d = utf8::decode(text, i);
        if (d.cp == '\r') {
            out.push_back('\n');
            // Steps over the "\n" of a "\r\n" pair, so that the pair gives one line break; a lone
            // "\r" gives one too.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (d.cp == '\t' || d.cp == '\n') {
            out.push_back(static_cast<char>(d.cp));
        } else if (d.cp < 0x20 || is_c1(d.cp)) {
            // removed
        } else if (d.cp == 0xA0) {
            out.push_back(' ');
        } else {
            out.append(text.substr(i, d.size));
        }
        i += d.size;
    }
    push_text(std::move(out));
}

// Returns true when the tag became a reference. Each refusal comes before the first change to the
// builder, so after false the caller can still treat the tag as an ordinary element.
bool HtmlBuilder::footnote_reference(const StartTag& tag) {
    // A full stack refuses the reference because the Skipped entry pushed below needs a place.
    if (pre_depth_ > 0 || open_.size() >= MAX_OPEN_ELEMENTS)
        return false;
    const std::string* label = tag.attr("data-morv-footnote");
    if (!label)
        return false;
    Style style = current_style();
    if (style.marks.contains(MarkSet::CODE) || !is_footnote_label(*label))
        return false;
    runs_.push_back(InlineRun::of_atom(FootnoteRef{*label, normalize_label(*label)}, style.marks, std::move(style.link)));
    last_was_space_ = false;
    // Raised together with the Skipped entry pushed next; the count and the stack have to stay in
    // step when the element closes.
    ++skip_depth_;
    open_.push_back(Open{tag.name, {LinkRule::Mode::None, {}}, false, false, Switch::Inherit, Switch::Inherit,
                         ElementKind::Skipped, 0});
    return true;
}

// Hands over the collected runs and leaves the builder ready for the next paragraph, with no runs
// and no remembered space. Preformatted runs are returned untrimmed, because their spaces and line
// breaks are content.
RichText HtmlBuilder::take_rich_text() {
    last_was_space_ = false;
    std::vector<InlineRun> runs = std::move(runs_);
    runs_.clear();
    if (pre_depth_ > 0)
        return RichText::from_runs(std::move(runs));

    // Spaces at the edges of a formatted run keep only what the neighbour shares, so the bold of
    // "<b> word </b>" does not reach the spaces around the word.
    std::vector<InlineRun> split;
    split.reserve(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        InlineRun& run = runs[i];
        // Runs made of spaces alone leave here, so both searches below are sure to find a
        // character.
        if (run.atom || (run.marks.empty() && !run.link) || all_spaces(run.text)) {
            split.push_back(std::move(run));
            continue;
        }
        std::size_t lead = run.text.find_first_not_of(' ');
        // For " word " the size is 6 and the last other character is at 4, so `trail` is 6 - 1 - 4
        // = 1.
        std::size_t trail = run.text.size() - 1 - run.text.find_last_not_of(' ');
        auto edge = [&](const InlineRun* neighbour, std::size_t count) {
            InlineRun spaces{std::string(count, ' '), MarkSet(), std::nullopt, std::nullopt};
            if (neighbour) {
                spaces.marks = MarkSet(static_cast<std::uint8_t>(neighbour->marks.bits & run.marks.bits));
                if (neighbour->link == run.link)
                    spaces.link = run.link;
            }
            return spaces;
        };
        const InlineRun* before = i > 0 ? &runs[i - 1] : nullptr;
        const InlineRun* after = i + 1 < runs.size() ? &runs[i + 1] : nullptr;
        if (lead > 0)
            split.push_back(edge(before, lead));
        // Built before the run is moved into `split`, because edge reads the run's marks and link.
        InlineRun trailing = edge(after, trail);
        run.text = run.text.substr(lead, run.text.size() - lead - trail);
        split.push_back(std::move(run));
        if (trail > 0)
            split.push_back(std::move(trailing));
    }
    RichText text = RichText::from_runs(std::move(split));

    // Trims spaces and line breaks at the ends of the whole paragraph. `last` is one past the
    // final kept byte: " ab\n" gives slice(1, 3).
    std::string joined = text.text();
    std::size_t first = joined.find_first_not_of(" \n");
    if (first == std::string::npos)
        return RichText{};
    std::size_t last = joined.find_last_not_of(" \n") + 1;
    if (first == 0 && last == joined.size())
        return text;
    return text.slice(first, last);
}

// Ends the current paragraph and sends it to the first place that applies: open table cell, open
// list item, announced word-processor list, block quote, heading, plain paragraph. The methods
// that open or close a structure call this first, so that the text collected so far still lands
// where it was written.
void HtmlBuilder::flush_paragraph() {
    // In a code block outside cells and items, a paragraph border is just a line break; the runs
    // stay collected, and a second border in a row adds nothing.
    if (pre_depth_ > 0 && !in_open_cell() && item_depth_ == 0) {
        if (!runs_.empty() && !runs_.back().text.ends_with('\n'))
            push_text("\n");
        return;
    }
    RichText text = take_rich_text();
    // Taken even if the paragraph turns out to be empty, so a marker does not carry over to a
    // later paragraph.
    std::string marker = std::move(list_marker_);
    list_marker_.clear();
    if (text.empty())
        return;
    if (in_open_cell()) {
        add_to_cell(std::move(text));
        return;
    }
    // An item can be open while `items_` is empty, because a table inside the item flushes the
    // list; the text then falls through to the cases below.
    if (item_depth_ > 0 && !items_.empty()) {
        add_to_item(std::move(text));
        return;
    }
    // The exchange uses the announcement up, so it covers one paragraph.
    if (std::optional<std::string> identity = std::exchange(word_list_next_, std::nullopt)) {
        add_word_list_item(std::move(*identity), std::move(text), std::move(marker));
        return;
    }
    if (quote_depth_ > 0) {
        // The pending list was written before this quote paragraph and has to reach `blocks_`
        // first.
        flush_list();
        quote_paragraphs_.push_back(std::move(text));
        return;
    }
    // Searched from the inside out, so the innermost open heading gives the level.
    for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i].kind == ElementKind::Heading) {
            push_block(BlockKind::Heading{open_[i].level, std::move(text)});
            return;
        }
    }
    push_block(BlockKind::Paragraph{std::move(text)});
}

void HtmlBuilder::append_quote() {
    if (quote_paragraphs_.empty())
        return;
    // Goes to `blocks_` directly: push_block would call flush_list and come back here.
    blocks_.push_back(BlockKind::BlockQuote{std::move(quote_paragraphs_)});
    quote_paragraphs_.clear();
}

// Writes out whatever is pending before the new block, which keeps the blocks in source order. If
// a list and a quote are both pending, the quote is the older one, and flush_list appends it ahead
// of the list.
void HtmlBuilder::push_block(BlockKind block) {
    flush_list();
    append_quote();
    blocks_.push_back(std::move(block));
}

}  // namespace morv::clipboard
