// The program's reader, as the writer's read-back and open_file call it.
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"

namespace morv {

// Fills a table of callables on the first call and returns the same const object from then on. Its
// entries forward their arguments unchanged to the free functions of the same names, except
// each_block, which goes to parse_blocks_each.
const MarkdownReader& markdown_reader() {
    // Initialisation of a function-local static runs once even if threads race to the first call;
    // were it to throw, the next call would try again.
    static const MarkdownReader reader = [] {
        MarkdownReader r;
        r.parse_blocks = [](std::string_view text, const LabelScope& scope, bool settle, bool figures) {
            return parse_blocks(text, scope, settle, figures);
        };
        // Segments reach `each` as rvalues, so a callback may move their contents out.
        r.each_block = [](std::string_view text, const LabelScope& scope, bool settle, bool figures,
                          const std::function<void(Segment&&)>& each) {
            parse_blocks_each(text, scope, settle, figures, each);
        };
        r.front_matter_end = [](std::string_view text) { return front_matter_end(text); };
        r.collect_definitions = [](LabelScope& scope, std::string_view text) { collect_definitions(scope, text); };
        r.write_nested_notes = [](std::string& out, std::string_view source, const std::vector<FootnoteDef>& notes,
                                  const LabelScope& labels) { write_nested_notes(out, source, notes, labels); };
        r.parse_markdown = [](std::string_view text) { return parse_markdown(text); };
        r.parse_plain_text = [](std::string_view text) { return parse_plain_text(text); };
        return r;
    }();
    return reader;
}

}  // namespace morv
