/*
 * Escapes text in one pass, handling ASCII bytes in a switch and passing the rest to utf8::decode.
 * What is already in the output buffer stays as it is.
 */
#include "base/xml_text.hpp"

#include "base/utf8.hpp"

namespace morv {

void push_xml_text(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "&quot;"; break;
                case '&': out += "&amp;"; break;
                case '\'': out += "&apos;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '\t': case '\n': case '\r': out += static_cast<char>(c); break;
                default:
                    // Control characters not listed above fail this test and vanish; 0x7F passes.
                    if (c >= 0x20) out += static_cast<char>(c);
                    break;
            }
            ++at;
            continue;
        }
        const utf8::Decoded d = utf8::decode(text, at);
        if (d.cp == 0xFFFE || d.cp == 0xFFFF) {
            // forbidden in XML 1.0: dropped
        } else if (d.cp == utf8::REPLACEMENT) {
            // Reached for ill-formed input and for a real U+FFFD alike; the latter gets back the
            // same three bytes.
            utf8::append(out, utf8::REPLACEMENT);
        } else {
            // Copies the source bytes, which decode has found well formed, without encoding them
            // again.
            out.append(text.substr(at, d.size));
        }
        at += d.size;
    }
}

}  // namespace morv
