/*
 * Turns a label into a key that different spellings share: blanks at both ends go, an inner run of
 * blanks becomes one space, and the rest is case-folded, so " Foo \t BAR " gives "foo bar".
 */
#include "core/markdown/label.hpp"

#include "platform/unicode/unicode.hpp"
#include "platform/unicode/utf8.hpp"

namespace morv {
namespace {

bool is_label_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string normalize_label(std::string_view label) {
    std::size_t begin = 0;
    std::size_t end = label.size();
    while (begin < end && is_label_blank(label[begin]))
        ++begin;
    while (end > begin && is_label_blank(label[end - 1]))
        --end;
    std::string key;
    key.reserve(end - begin);
    bool pending = false;
    for (std::size_t i = begin; i < end;) {
        char c = label[i];
        if (is_label_blank(c)) {
            pending = true;
            ++i;
            continue;
        }
        if (pending) {
            key.push_back(' ');
            pending = false;
        }
        utf8::Decoded d = utf8::decode(label, i);
        unicode::append_case_fold(key, d.cp);
        // Steps over the whole decoded sequence, so the blank test sees only the first byte of a
        // character.
        i += d.size;
    }
    return key;
}

}  // namespace morv
