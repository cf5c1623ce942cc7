// libFuzzer target: to_omml on any bytes, inline and display, never crashes; a result is a
// whole fragment (its wrapper, balanced elements), valid UTF-8 without a character XML
// forbids, and there is none whenever parse_tex refuses the source.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "view/math/ast.hpp"
#include "view/math/omml.hpp"

namespace {

// Aborting makes libFuzzer record the input as a crash, so a broken rule is reported with the
// bytes that caused it.
[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "math_omml_fuzz: %s\n", what);
    std::abort();
}

void check_fragment(std::string_view out, bool display) {
    const std::string_view open = display ? "<m:oMathPara><m:oMath>" : "<m:oMath>";
    const std::string_view close = display ? "</m:oMath></m:oMathPara>" : "</m:oMath>";
    if (!out.starts_with(open) || !out.ends_with(close))
        broken("a fragment without its wrapper");
    // Has to precede the walk below, which relies on decode meeting only well-formed sequences.
    if (!morv::utf8::is_valid(out))
        broken("a fragment that is not UTF-8");
    int depth = 0;
    for (std::size_t at = 0; at < out.size();) {
        const morv::utf8::Decoded d = morv::utf8::decode(out, at);
        if ((d.cp < 0x20 && d.cp != '\t' && d.cp != '\n' && d.cp != '\r') || d.cp == 0xFFFE || d.cp == 0xFFFF)
            broken("a character XML forbids");
        if (d.cp == '<') {
            const std::size_t end = out.find('>', at);
            if (end == std::string_view::npos)
                broken("an unclosed tag");
            // Names are not compared, only counted: an opening m:e adds one, its end tag takes one
            // away, a self-closing m:deg changes nothing. Both indexes stay in range because end
            // lies past at.
            if (out[at + 1] == '/')
                --depth;
            else if (out[end - 1] != '/')
                ++depth;
            // Tested at every tag, since an end tag before its start goes to -1 and back to 0,
            // which the final check would accept.
            if (depth < 0)
                broken("an end tag without its start");
        }
        // Moves by one character, not to the end of the tag, so attribute values are checked too.
        at += d.size;
    }
    if (depth != 0)
        broken("unbalanced elements");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const bool parses = morv::parse_tex(source).has_value();
    for (bool display : {false, true}) {
        const std::optional<std::string> out = morv::omml::to_omml(source, display);
        // A source that parses may still give no result; only the reverse is a failure.
        if (!out)
            continue;
        if (!parses)
            broken("a fragment of a source parse_tex refuses");
        check_fragment(*out, display);
    }
    return 0;
}
