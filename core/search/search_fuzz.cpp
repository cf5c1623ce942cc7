// libFuzzer target for find in a document: the input up to its first NUL is a Markdown document
// and the rest the query (without a NUL, the first three bytes are the query). In both letter-case
// modes every match lies in a live field, on grapheme boundaries, in find order without overlap;
// a match over plain text is the query (folded alike when case-insensitive); text holding the
// query somewhere is found.
//
// fuzz-seeds: markdown
// fuzz-dict: platform/markdown/markdown_fuzz.dict
// fuzz-options: -max_len=2048
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/utf8.hpp"
#include "core/markdown/read.hpp"
#include "core/model/document.hpp"
#include "core/search/search.hpp"
#include "platform/unicode/search_fold.hpp"
#include "testing/fuzz/fuzz_input.hpp"

namespace morv {
namespace {

std::string describe(const search::SearchMatch& m) {
    return "block " + std::to_string(m.block.value) + " " + debug_string(m.sub) + " " + std::to_string(m.range.start) +
           ".." + std::to_string(m.range.end);
}

void check(std::string_view input, const Document& doc, const std::string& query, bool case_sensitive) {
    std::vector<search::SearchMatch> matches = search::search(doc, query, case_sensitive);
    const search::SearchMatch* previous = nullptr;
    bool in_notes = false;
    for (const search::SearchMatch& m : matches) {
        const Block* block = doc.block(m.block);
        std::optional<FieldRef> field = doc.field(m.block, m.sub);
        if (!block || !field)
            fuzz::broken("matches lie in live fields", input, describe(m));
        bool note = block->kind.is<BlockKind::FootnoteDefinition>() || block->kind.is<BlockKind::FootnoteContainer>();
        if (in_notes && !note)
            fuzz::broken("body matches come before the notes' matches", input, describe(m));
        in_notes = in_notes || note;
        const search::MatchRange& r = m.range;
        if (r.start > r.end || r.end > field->length() || !field->is_grapheme_boundary(r.start) ||
            !field->is_grapheme_boundary(r.end))
            fuzz::broken("matches lie on grapheme boundaries of their field", input, describe(m));
        if (previous && previous->block == m.block && previous->sub == m.sub) {
            if (r.start < previous->range.end || (r.start == previous->range.start && r.end == previous->range.end))
                fuzz::broken("matches in a field are in order without overlap", input,
                             describe(*previous) + "\n" + describe(m));
        } else if (previous && !in_notes) {
            std::size_t a = *doc.index_of(previous->block), b = *doc.index_of(m.block);
            if (b < a || (a == b && *block->kind.sub_index(m.sub) < *block->kind.sub_index(previous->sub)))
                fuzz::broken("body matches are in document order", input, describe(*previous) + "\n" + describe(m));
        }
        previous = &m;
        std::string found = field->text().substr(r.start, r.end - r.start);
        if (r.start == r.end || found.find(OBJECT_REPLACEMENT) != std::string::npos)
            continue;  // a display-math block, or a hit on an atom's spelling
        bool same = case_sensitive ? found == query : unicode::search_fold(found) == unicode::search_fold(query);
        if (!same)
            fuzz::broken("a match over plain text is the query", input, describe(m) + " found " + fuzz::cpp_literal(found));
    }
    // Printable ASCII between parentheses is found.
    bool printable = !query.empty() && std::ranges::all_of(query, [](char c) { return c >= 0x20 && c < 0x7F; });
    if (printable) {
        Document lone = Document::from_kinds(false, {BlockKind::Paragraph{RichText::plain("(" + query + ")")}});
        if (search::search(lone, query, case_sensitive).empty())
            fuzz::broken("text holding the query is found", input);
    }
}

}  // namespace
}  // namespace morv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t nul = input.find('\0');
    std::string_view doc_text = nul == std::string_view::npos ? input : input.substr(0, nul);
    std::string query = utf8::repair(nul == std::string_view::npos ? input.substr(0, 3) : input.substr(nul + 1));
    Document doc = parse_markdown(doc_text);
    check(input, doc, query, true);
    check(input, doc, query, false);
    return 0;
}
