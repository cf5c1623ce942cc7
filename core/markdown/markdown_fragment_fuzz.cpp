// libFuzzer target for the fragment reader (Markdown pasted into a document) and the helpers that
// read footnote sources, over any text (repaired to UTF-8, as the engine repairs its payloads):
// - parse_block_kinds gives sanitised kinds that make a sound document, and the fragment copied
//   as Markdown (the canonical writer) and pasted again gives the same blocks back as the user
//   sees them (apart from the writer's "<!-- -->" separators);
// - relabelling with no renames, or every label renamed to itself, copies the source;
// - front matter ends inside the text, on a line start;
// - the plain-text form of the fragment is UTF-8.
//
// fuzz-seeds: markdown
// fuzz-dict: platform/markdown/markdown_fuzz.dict
// fuzz-options: -max_len=4096
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "core/markdown/plain_text.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/read_events.hpp"
#include "core/markdown/write.hpp"
#include "core/model/label.hpp"
#include "core/model/sanitize.hpp"
#include "testing/fuzz/fuzz_input.hpp"

namespace morv {
namespace {

std::string describe(const std::vector<BlockKind>& kinds) {
    std::string out;
    for (const BlockKind& kind : kinds)
        out += "  " + debug_string(kind) + "\n";
    return out;
}

// The writer's "<!-- -->", which keeps a list or note from running into what follows.
bool is_separator(const BlockKind& kind) {
    const auto* embed = kind.as<BlockKind::FencedEmbed>();
    return embed && embed->kind == "raw-markdown" && embed->source == "<!-- -->";
}

// A block as the user sees it after a copy and a paste: the writer's comparable content, a math
// block without the outer line feeds the writer drops, and verbatim sources with NUL shown as the
// U+FFFD it reads as.
BlockKind seen(const BlockKind& kind) {
    BlockKind out = comparable_content(kind);
    auto nul_shown = [](std::string& text) {
        for (std::size_t at; (at = text.find('\0')) != std::string::npos;)
            text.replace(at, 1, "\xEF\xBF\xBD");
    };
    if (auto* m = out.as<BlockKind::MathBlock>()) {
        std::size_t first = m->tex.find_first_not_of('\n');
        m->tex = first == std::string::npos ? "" : m->tex.substr(first, m->tex.find_last_not_of('\n') + 1 - first);
    }
    if (auto* c = out.as<BlockKind::FootnoteContainer>())
        nul_shown(c->source);
    else if (auto* e = out.as<BlockKind::FencedEmbed>())
        nul_shown(e->source);
    return out;
}

// The labels of the footnote definitions and references in the kinds.
void collect_labels(const BlockKind& kind, std::set<std::string, std::less<>>& labels) {
    BlockKind copy = kind;
    for_each_inline_atom<FootnoteRef>(copy, [&](FootnoteRef& ref) { labels.insert(ref.label); });
    if (const auto* d = kind.as<BlockKind::FootnoteDefinition>()) {
        labels.insert(d->def.label);
        for (const BlockKind& child : d->def.children)
            collect_labels(child, labels);
    }
    if (const auto* c = kind.as<BlockKind::FootnoteContainer>())
        for (const FootnoteDef& note : c->notes)
            labels.insert(note.label);
}

}  // namespace
}  // namespace morv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    std::string text = utf8::repair(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> labels;
    if (text.size() % 2)
        labels.push_back("1");

    std::vector<BlockKind> kinds = parse_block_kinds(text, labels);
    for (const BlockKind& kind : kinds)
        if (BlockKind::sanitized(kind) != kind)
            fuzz::broken("the fragment reader gives sanitised kinds", text, describe(kinds));
    Document doc = Document::from_kinds(false, kinds);
    doc.assert_invariants();

    // Copied as Markdown and pasted again. The fragment is read without outside labels here: the
    // copy cannot carry what only the pasting document defines.
    Document alone = labels.empty() ? doc : Document::from_kinds(false, parse_block_kinds(text, {}));
    std::string copied = serialize_markdown_canonical(alone);
    std::vector<BlockKind> pasted;
    for (BlockKind& kind : parse_block_kinds(copied, {}))
        if (!is_separator(kind))
            pasted.push_back(std::move(kind));
    std::vector<BlockKind> want;
    for (const Block& block : alone.blocks())
        if (!is_blank_block(block.kind) && !is_separator(block.kind))
            want.push_back(block.kind);
    if (!std::ranges::equal(pasted, want, [](const BlockKind& a, const BlockKind& b) { return seen(a) == seen(b); }))
        fuzz::broken("a fragment copied as Markdown pastes back as the same blocks", text,
                     "copied: " + fuzz::cpp_literal(copied) + "\nfragment:\n" + describe(want) + "pasted:\n" +
                         describe(pasted));

    if (!utf8::is_valid(clipboard::fragment_to_plain(kinds)))
        fuzz::broken("the plain-text form is UTF-8", text);

    std::set<std::string, std::less<>> known;
    FootnoteRenames same;
    for (const BlockKind& kind : kinds)
        collect_labels(kind, known);
    std::map<std::string, std::set<std::string>> spellings;
    for (const std::string& label : known)
        spellings[normalize_label(label)].insert(label);
    std::string normalized = normalize_line_endings(text);
    // Labels spelled in sources the kinds keep whole (a container, raw Markdown) count too: a key
    // spelled two ways there is not renamed to itself by any one spelling.
    LabelScope known_scope;
    for (const std::string& label : known)
        known_scope.add_footnote(label);
    with_events(normalized, &known_scope, [&](const TextEvents& te) {
        for (const markdown::Event& e : te.events) {
            bool definition = e.kind == markdown::EventKind::Start && e.tag == markdown::Tag::FootnoteDefinition;
            if (!definition && e.kind != markdown::EventKind::FootnoteReference)
                continue;
            if (std::optional<std::string_view> written = note_label(std::string_view(normalized).substr(e.start)))
                spellings[normalize_label(e.text)].insert(std::string(*written));
        }
    });
    for (const auto& [key, spelled] : spellings)
        if (spelled.size() == 1)
            same[key] = *spelled.begin();
    if (relabel_footnote_source(normalized, {}, known) != normalized)
        fuzz::broken("relabelling without renames copies the source", text);
    if (relabel_footnote_source(normalized, same, {}) != normalized)
        fuzz::broken("relabelling every label to itself copies the source", text);

    if (std::optional<std::size_t> end = front_matter_end(normalized))
        if (*end > normalized.size() || (*end > 0 && *end < normalized.size() && normalized[*end - 1] != '\n'))
            fuzz::broken("front matter ends inside the text on a line start", text);
    LabelScope scope;
    collect_definitions(scope, normalized);
    return 0;
}
