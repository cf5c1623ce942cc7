// Any Markdown, read as a document and laid out for export on A4 or Letter at a text scale chosen
// from the input (not-a-number and infinities included):
// - the layout exists, with one unit per body block and footnote, at least one page and one
//   label "n / N" per page, and pages equal to the page breaker's over the same units;
// - every target lies on a page at a finite point, each heading and note once, each reference
//   once; every backlink names a placed reference; the outline holds every heading;
// - every link span and inline image lies inside its field's text, spans in order;
// - a cancel at a check chosen from the input gives nothing.
//
// fuzz-seeds: markdown
// fuzz-options: -max_len=4096
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "core/markdown/read.hpp"
#include "testing/fuzz/fuzz_input.hpp"
#include "view/classic/break_unit.hpp"
#include "view/export/export_layout.hpp"
#include "view/pagination/pagination.hpp"

namespace morv {
namespace {

const SharedFonts& fonts() {
    static const SharedFonts shared;
    return shared;
}

std::uint64_t mix(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
}

std::size_t count_nodes(const std::vector<OutlineNode>& nodes) {
    std::size_t n = nodes.size();
    for (const OutlineNode& node : nodes)
        n += count_nodes(node.children);
    return n;
}

}  // namespace
}  // namespace morv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::uint64_t h = mix(input);
    static constexpr float SCALES[] = {1, 0.5f, 2, std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::infinity(), 1.125f, 0.8f, 1.5f};
    auto document = std::make_shared<const Document>(parse_markdown(input));
    pagination::PageSetup page;
    page.paper = (h >> 3) & 1 ? pagination::PaperSize::Letter : pagination::PaperSize::A4;
    const auto font = FontChoice(((h >> 4) % FONT_CHOICE_COUNT));
    auto layout = build_plain_export_layout(document, fonts(), page, font, SCALES[h % 8]);
    if (!layout)
        fuzz::broken("a document lays out for export", input, "");

    std::size_t body = 0;
    for (const Block& block : document->blocks())
        body += !block.kind.is<BlockKind::FootnoteDefinition>();
    if (layout->units().size() != body + document->notes().display_order().size())
        fuzz::broken("one unit per body block and footnote", input, std::to_string(layout->units().size()));
    const auto& pages = layout->pages();
    if (pages.empty() || layout->page_labels().size() != pages.size())
        fuzz::broken("a page at least, one label each", input, "");
    const std::string last = std::to_string(pages.size()) + " / " + std::to_string(pages.size());
    if (layout->page_labels().back().layout.text() != last)
        fuzz::broken("the last label counts the pages", input, std::string(layout->page_labels().back().layout.text()));
    std::vector<pagination::BreakUnit> units;
    for (const Unit& unit : layout->units())
        units.push_back(classic::break_unit(unit.origin.kind(), unit.layout));
    if (pagination::paginate_all(page, units) != pages)
        fuzz::broken("the pages are the page breaker's", input, "");

    std::set<TargetKey> keys;
    std::size_t headings = 0;
    for (const ExportTarget& t : layout->targets()) {
        if (t.page >= pages.size() || !std::isfinite(t.x) || !std::isfinite(t.y))
            fuzz::broken("a target lies on a page", input, std::to_string(t.page));
        if (!keys.insert(t.key).second)
            fuzz::broken("every target once", input, "");
        headings += std::holds_alternative<TargetKey::Heading>(t.key.value);
    }
    for (const auto& [note, reference] : layout->backlinks())
        if (!keys.contains(TargetKey{reference}))
            fuzz::broken("a backlink names a placed reference", input, "");
    ExportOutline outline;
    NamedDestinations named;
    build_export_outline(*layout, outline, named);
    close_outline(outline);
    if (count_nodes(outline.roots) != headings || named.size() + headings != layout->targets().size())
        fuzz::broken("the outline holds the headings, the destinations the rest", input, "");

    for (const Unit& unit : layout->units()) {
        if (unit.texts.size() != unit.layout.fields.size())
            fuzz::broken("one text per field", input, "");
        for (const TextSource& text : unit.texts) {
            std::size_t at = 0;
            for (const LinkSpan& span : text.links()) {
                if (span.start < at || span.end < span.start || span.end > text.text().size())
                    fuzz::broken("link spans lie in order inside the text", input, "");
                at = span.end;
            }
            for (const InlineImageAt& image : text.images())
                if (image.offset >= text.text().size())
                    fuzz::broken("an inline image lies inside the text", input, "");
        }
    }

    // A cancel at one of the checks.
    std::size_t calls = 0;
    const std::size_t at = 1 + (h >> 8) % (document->blocks().size() + 4);
    ExportHooks hooks;
    hooks.embeddable = [](const text::FontFace&, std::string_view) { return true; };
    hooks.cancel = [&] { return ++calls >= at; };
    if (build_export_layout(document, fonts(), page, ExportStyle{}, {}, hooks))
        fuzz::broken("a cancelled export gives nothing", input, std::to_string(at));
    return 0;
}
