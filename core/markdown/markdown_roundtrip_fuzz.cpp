// libFuzzer target for the reader and the writer together, over any bytes (ill-formed UTF-8 is
// repaired first, as the reader does). What is checked is what a user would lose:
// - an unchanged document is written back byte for byte, with nothing reported approximate;
// - with blocks changed (their kept source dropped: all of them, and a choice of them that
//   depends on their text), the output reads back to the same blocks, except that a block the
//   writer reports approximate only keeps its kind; compared as the writer compares content
//   (comparable_content) nothing else differs; the canonical writer's output reads back to the
//   same kinds of block; a byte-order mark and CR LF line endings survive;
// - every document read keeps its invariants.
//
// fuzz-seeds: markdown
// fuzz-dict: platform/markdown/markdown_fuzz.dict
// fuzz-options: -max_len=4096
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "testing/fuzz/fuzz_input.hpp"

namespace morv {
namespace {

// The writer's "<!-- -->", which keeps a list or note from running into what follows.
bool is_separator(const BlockKind& kind) {
    const auto* embed = kind.as<BlockKind::FencedEmbed>();
    return embed && embed->kind == "raw-markdown" && embed->source == "<!-- -->";
}

// The blocks, without the writer's separators.
std::vector<BlockKind> kinds_of(const Document& document) {
    std::vector<BlockKind> out;
    for (const Block& block : document.blocks())
        if (!is_separator(block.kind))
            out.push_back(block.kind);
    return out;
}

// The ids of the blocks kinds_of gives.
std::vector<BlockId> ids_of(const Document& document) {
    std::vector<BlockId> out;
    for (const Block& block : document.blocks())
        if (!is_separator(block.kind))
            out.push_back(block.id);
    return out;
}

std::string describe(const std::vector<BlockKind>& kinds) {
    std::string out;
    for (const BlockKind& kind : kinds)
        out += "  " + debug_string(kind) + "\n";
    return out;
}

std::string compared(std::string_view written, const std::vector<BlockKind>& want, const std::vector<BlockKind>& got) {
    return "written: " + fuzz::cpp_literal(written) + "\nexpected:\n" + describe(want) + "read back:\n" + describe(got);
}

// The blocks a reader sees, blank ones (nothing left once Markdown's limits apply) left out.
std::vector<std::pair<BlockId, BlockKind>> visible_content(const Document& document) {
    std::vector<std::pair<BlockId, BlockKind>> out;
    for (const Block& b : document.blocks()) {
        BlockKind kind = comparable_content(b.kind);
        const auto* p = kind.as<BlockKind::Paragraph>();
        if (!is_blank_block(b.kind) && !(p && p->text.runs.empty()))
            out.emplace_back(b.id, std::move(kind));
    }
    return out;
}

// Raw Markdown and footnote containers are written from their source and may read back as other
// blocks; nothing typed lives in them.
bool holds_source_blocks(const Document& document) {
    return std::ranges::any_of(document.blocks(), [](const Block& b) {
        const auto* e = b.kind.as<BlockKind::FencedEmbed>();
        return (e && e->kind == "raw-markdown") || b.kind.is<BlockKind::FootnoteContainer>();
    });
}

// Every line feed is part of a CR LF pair.
bool only_crlf(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    return true;
}

std::uint64_t hash(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

void check_changed(std::string_view input, const Document& read, bool all) {
    Document changed = read;
    for (const Block& block : read.blocks())
        if (all || (hash(block.source.value_or("")) >> 7 & 1))
            changed.set_source(block.id, std::nullopt);
    const char* which = all ? "every block rewritten" : "some blocks rewritten";
    std::vector<BlockKind> want = kinds_of(read);

    SerializedMarkdown saved = serialize_markdown_reported(changed);
    if (!utf8::is_valid(saved.text))
        fuzz::broken(std::string(which) + ": the written text is valid UTF-8", input, "written: " + fuzz::cpp_literal(saved.text));
    Document back = parse_markdown(saved.text);
    back.assert_invariants();
    if (back.bom() != read.bom() || (read.crlf() && !only_crlf(saved.text)))
        fuzz::broken(std::string(which) + ": byte-order mark and line endings survive", input,
                     "written: " + fuzz::cpp_literal(saved.text));
    // Each block comes back as read, or of the same kind where the writer says it could not.
    std::vector<BlockKind> got = kinds_of(back);
    std::vector<BlockId> ids = ids_of(changed);
    bool same = got.size() == want.size();
    for (std::size_t i = 0; same && i < want.size(); ++i)
        same = got[i] == want[i] ||
               (got[i].name() == want[i].name() && std::ranges::find(saved.approximate, ids[i]) != saved.approximate.end());
    if (!same)
        fuzz::broken(std::string(which) + ": the output reads back to the blocks read", input, compared(saved.text, want, got));
    if (!holds_source_blocks(read)) {
        auto model = visible_content(changed);
        auto reopened = visible_content(back);
        bool same = model.size() == reopened.size();
        for (std::size_t i = 0; same && i < model.size(); ++i)
            same = model[i].second == reopened[i].second ||
                   std::ranges::find(saved.approximate, model[i].first) != saved.approximate.end();
        if (!same)
            fuzz::broken(std::string(which) + ": what is not reported approximate comes back", input,
                         compared(saved.text, want, got));
    }

    std::string canonical = serialize_markdown_canonical(changed);
    std::vector<BlockKind> canonical_kinds = kinds_of(parse_markdown(canonical));
    if (!std::ranges::equal(canonical_kinds, want, [](const BlockKind& a, const BlockKind& b) { return a.name() == b.name(); }))
        fuzz::broken(std::string(which) + ": the canonical output reads back to the same kinds of block", input,
                     compared(canonical, want, canonical_kinds));
}

}  // namespace
}  // namespace morv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string text = utf8::repair(input);
    Document read = parse_markdown(input);
    read.assert_invariants();

    SerializedMarkdown unchanged = serialize_markdown_reported(read);
    if (unchanged.text != text)
        fuzz::broken("an unchanged document is written back byte for byte", input,
                     "written: " + fuzz::cpp_literal(unchanged.text));
    if (!unchanged.approximate.empty())
        fuzz::broken("an unchanged document has nothing approximate", input);

    check_changed(input, read, true);
    check_changed(input, read, false);
    return 0;
}
