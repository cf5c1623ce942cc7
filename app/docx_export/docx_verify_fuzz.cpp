// libFuzzer target: package bytes reaching the strict ZIP reader and the Word package verifier.
// The first byte picks the input:
//   even: the rest is a package as it is;
//   odd:  a package of the part writers whose main document body is the rest of the input
//         as text, escaped as every writer escapes it, or (second byte odd) put in unescaped.
// Properties: the verifier never stops the program; text escaped by push_xml_text always passes
// the scanner's text rule; a package of the part writers around escaped text always passes;
// and a package that passes lists the parts the reader returns, in order.
//
// fuzz-options: -max_len=16384
#include <cstdint>
#include <string>
#include <string_view>

#include "app/docx_export/testing/docx_testing.hpp"
#include "app/docx_export/verify.hpp"
#include "base/xml_text.hpp"
#include "platform/zip/zip.hpp"
#include "testing/fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using morv::fuzz::broken;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.empty())
        return 0;
    std::string_view rest = input.substr(1);
    std::string bytes;
    bool escaped = false;
    if (input[0] & 1) {
        escaped = rest.empty() || (rest[0] & 1) == 0;
        morv::docx::testing::Assembly a;
        a.body.clear();
        if (escaped) {
            std::string text;
            morv::push_xml_text(text, rest);
            if (auto e = morv::docx::xml_text_error(text))
                broken("escaped text passes the XML text rule", input, *e);
            a.body = "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
        } else {
            a.body = std::string(rest.substr(1));
        }
        bytes = morv::docx::testing::assemble(a);
    } else {
        bytes = std::string(rest);
    }
    auto verified = morv::docx::verify_docx_package(bytes);
    if (escaped && !verified)
        broken("a package of the part writers around escaped text passes", input, verified.error().text);
    if (verified) {
        auto parts = morv::zip::read_zip_package(bytes);
        if (!parts || parts->size() != verified->part_names.size())
            broken("a verified package lists the parts the reader returns", input);
        for (std::size_t i = 0; i < parts->size(); ++i)
            if ((*parts)[i].name != verified->part_names[i])
                broken("a verified package lists the parts in package order", input, (*parts)[i].name);
    }
    return 0;
}
