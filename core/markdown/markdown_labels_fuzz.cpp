// libFuzzer target for labels, over any text (repaired to UTF-8): the footnote key is idempotent
// and keeps the documented shape, the link key is UTF-8; a footnote label the writer calls writable reads
// back from Markdown as a reference with that label, both in a file and written from the
// model; note_label finds a label only where the text starts with it.
//
// fuzz-options: -max_len=1100
#include <cstdint>
#include <string>

#include "base/utf8.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "core/model/label.hpp"
#include "testing/fuzz/fuzz_input.hpp"

namespace morv {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The one footnote reference of the first paragraph, if it is that.
const FootnoteRef* first_reference(const Document& doc) {
    const auto* p = doc.blocks().front().kind.as<BlockKind::Paragraph>();
    if (!p)
        return nullptr;
    for (const InlineRun& run : p->text.runs)
        if (run.atom)
            if (const auto* ref = std::get_if<FootnoteRef>(&*run.atom))
                return ref;
    return nullptr;
}

void check_writable(const std::string& label) {
    std::string key = normalize_label(label);
    std::string file = "x[^" + label + "]\n\n[^" + label + "]: note\n";
    Document read = parse_markdown(file);
    const FootnoteRef* ref = first_reference(read);
    if (!ref || ref->label != label || ref->key != key)
        fuzz::broken("a writable footnote label reads as a reference to it", label,
                     "read: " + debug_string(read.blocks().front().kind));

    std::vector<BlockKind> kinds;
    kinds.push_back(BlockKind::Paragraph{RichText::from_runs(
        {InlineRun{"x", {}, std::nullopt, std::nullopt}, InlineRun::of_atom(FootnoteRef{label, key})})});
    kinds.push_back(BlockKind::FootnoteDefinition{FootnoteDef::make(label, {BlockKind::Paragraph{RichText::plain("note")}})});
    Document made = Document::from_kinds(false, std::move(kinds));
    std::string written = serialize_markdown(made);
    Document back = parse_markdown(written);
    ref = first_reference(back);
    if (!ref || ref->label != label || ref->key != key)
        fuzz::broken("a writable footnote label written from the model reads back", label,
                     "written: " + fuzz::cpp_literal(written) + "\nread: " + debug_string(back.blocks().front().kind));
}

}  // namespace
}  // namespace morv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    std::string text = utf8::repair(std::string_view(reinterpret_cast<const char*>(data), size));

    std::string key = normalize_label(text);
    if (normalize_label(key) != key)
        fuzz::broken("normalize_label is idempotent", text, "key: " + fuzz::cpp_literal(key));
    if (!utf8::is_valid(key))
        fuzz::broken("a key is UTF-8", text);
    for (std::size_t i = 0; i < key.size(); ++i)
        if (is_blank(key[i]) && (key[i] != ' ' || i == 0 || i + 1 == key.size() || key[i + 1] == ' '))
            fuzz::broken("a key has single inner spaces and no other blanks", text, "key: " + fuzz::cpp_literal(key));

    if (!utf8::is_valid(normalize_link_label(text)))
        fuzz::broken("a link key is UTF-8", text);

    if (std::optional<std::string_view> label = note_label(text)) {
        if (label->data() != text.data() + 2 || !text.starts_with("[^") || text.size() < label->size() + 3 ||
            text[label->size() + 2] != ']')
            fuzz::broken("note_label gives the label the text starts with", text);
    }

    if (is_writable_footnote_label(text))
        check_writable(text);
    return 0;
}
