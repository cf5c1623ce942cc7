/*
 * Answers ASCII with a plain range test and leaves other code points to ICU's binary properties,
 * so common text needs no property lookup.
 */
#include "platform/spell/letter_case.hpp"

#include <unicode/uchar.h>

namespace morv::spell {

bool is_lowercase(char32_t cp) {
    if (cp < 0x80)
        return cp >= 'a' && cp <= 'z';
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_LOWERCASE);
}

bool is_uppercase(char32_t cp) {
    if (cp < 0x80)
        return cp >= 'A' && cp <= 'Z';
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_UPPERCASE);
}

}  // namespace morv::spell
