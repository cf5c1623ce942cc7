// libFuzzer target for plain-text documents, over any bytes (repaired to UTF-8 as the reader
// does): the document keeps its invariants and an unchanged one is written back byte for byte;
// the plain text of the same bytes read as Markdown is UTF-8.
//
// fuzz-options: -max_len=4096
#include <cstdint>
#include <string>

#include "base/utf8.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "testing/fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string text = utf8::repair(input);
    Document doc = parse_plain_text(input);
    doc.assert_invariants();
    if (!doc.plain())
        fuzz::broken("a plain-text file reads as a plain document", input);
    std::string written = serialize(doc);
    if (written != text)
        fuzz::broken("an unchanged plain document is written back byte for byte", input,
                     "written: " + fuzz::cpp_literal(written));
    if (!utf8::is_valid(serialize_plain_text(parse_markdown(input))))
        fuzz::broken("the plain text of a Markdown document is UTF-8", input);
    return 0;
}
