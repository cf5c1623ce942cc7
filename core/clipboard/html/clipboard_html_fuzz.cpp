// libFuzzer target for the clipboard HTML reader: the token stream ends and stays inside the
// input, and parse_html's blocks stay within every cap, for any text (repaired to UTF-8 first,
// as the clipboard layer does).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/utf8.hpp"
#include "core/clipboard/html/html.hpp"

namespace {

// Calls abort instead of assert, so the checks also hold in builds that define NDEBUG; libFuzzer
// takes the abort as a crash and saves the input that led to it.
void require(bool ok) {
    if (!ok)
        std::abort();
}

// Every rich text reached from check_block comes through here except table cells, whose count
// alone is checked. A footnote label must hold at least one byte, and its cap counts bytes, not
// characters.
void check_text(const morv::RichText& text) {
    require(text.is_normal());
    for (const morv::InlineRun& run : text.runs)
        if (run.atom)
            if (const auto* ref = std::get_if<morv::FootnoteRef>(&*run.atom))
                require(!ref->label.empty() && ref->label.size() <= morv::clipboard::MAX_FOOTNOTE_LABEL_BYTES);
}

// A template because task lists hold another item type than bullet and ordered lists; it needs
// only depth and text from an item. A list block without items counts as a failure.
template <class Items>
void check_items(const Items& items) {
    require(!items.empty());
    for (const auto& item : items) {
        require(item.depth <= morv::MAX_LIST_DEPTH);
        check_text(item.text);
    }
}

void check_block(const morv::BlockKind& block) {
    using morv::BlockKind;
    // as gives a null pointer for any other kind, so one branch runs per block. Only a paragraph
    // must have text here; a heading may be empty.
    if (const auto* p = block.as<BlockKind::Paragraph>()) {
        require(!p->text.empty());
        check_text(p->text);
    } else if (const auto* h = block.as<BlockKind::Heading>()) {
        require(h->level >= 1 && h->level <= 6);
        check_text(h->text);
    } else if (const auto* b = block.as<BlockKind::BulletList>()) {
        check_items(b->items);
    } else if (const auto* o = block.as<BlockKind::OrderedList>()) {
        require(o->start <= morv::MAX_LIST_START);
        check_items(o->items);
    } else if (const auto* t = block.as<BlockKind::TaskList>()) {
        check_items(t->items);
    } else if (const auto* q = block.as<BlockKind::BlockQuote>()) {
        for (const morv::RichText& para : q->paragraphs)
            check_text(para);
    } else if (const auto* c = block.as<BlockKind::CodeBlock>()) {
        require(c->lang.size() <= morv::clipboard::MAX_CODE_LANGUAGE_CHARS);
    } else if (const auto* table = block.as<BlockKind::Table>()) {
        const morv::TableData& data = table->data;
        require(data.columns() >= 1 && data.columns() <= morv::clipboard::MAX_TABLE_COLUMNS);
        // The 1 stands for the header row, which data.rows leaves out. At 256 columns and a cap of
        // 10,000 cells, 39 rows pass (9,984 cells) and 40 do not (10,240).
        require(data.columns() * (data.rows.size() + 1) <= morv::clipboard::MAX_TABLE_CELLS);
        require(data.header.size() == data.columns());
        for (const auto& row : data.rows)
            require(row.size() == data.columns());
    } else {
        // A block kind that has no branch above must be one of these two, so a newly added kind
        // aborts here until it gets its own checks.
        require(block.is<BlockKind::ThematicBreak>() || block.is<BlockKind::FencedEmbed>());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The repaired copy must outlive the tokenizer, since the text tokens are checked below as
    // views into its buffer.
    std::string html = morv::utf8::repair(std::string_view(reinterpret_cast<const char*>(data), size));

    morv::clipboard::Tokenizer tokenizer(html);
    std::size_t last = 0;
    std::size_t tokens = 0;
    while (std::optional<morv::clipboard::HtmlToken> token = tokenizer.next()) {
        // Strict growth together with the upper bound is what ends the loop: each token uses up at
        // least one byte.
        require(tokenizer.position() > last && tokenizer.position() <= html.size());  // always moves on
        last = tokenizer.position();
        if (const auto* start = std::get_if<morv::clipboard::StartTag>(&*token))
            require(start->attrs.size() <= morv::clipboard::MAX_ATTRIBUTES);
        else if (const auto* text = std::get_if<morv::clipboard::Text>(&*token))
            require(text->text.data() >= html.data() && text->text.data() + text->text.size() <= html.data() + html.size());
        // The count is raised before the comparison, so an input of 5 bytes may give 5 tokens but
        // not a sixth.
        require(++tokens <= html.size());
    }

    for (const morv::BlockKind& block : morv::clipboard::parse_html(html))
        check_block(block);
    return 0;
}
