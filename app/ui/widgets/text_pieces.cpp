/*
 * Both functions walk the text by decoded character but copy its original bytes, so ill-formed
 * sequences pass through unrepaired.
 */
#include "app/ui/widgets/text_pieces.hpp"

#include "base/utf8.hpp"

namespace morv::ui {

std::string take_chars(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    // Stops early when the text is shorter than n; two characters of "aéb" end at byte 3.
    for (std::size_t taken = 0; taken < n && at < text.size(); ++taken)
        at += utf8::decode(text, at).size;
    return std::string(text.substr(0, at));
}

std::string strip_box_drawing(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const utf8::Decoded d = utf8::decode(text, at);
        if (d.cp < 0x2500 || d.cp > 0x257F)
            out.append(text.substr(at, d.size));
        at += d.size;
    }
    return out;
}

}  // namespace morv::ui
