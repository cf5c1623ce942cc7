// PDF syntax: numbers, names and strings written so that no outside text can change the file's
// structure, and Flate compression.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace morv::pdf::detail {

// The largest magnitudes readers take: integers are 32-bit, reals those of a 32-bit float.
inline constexpr double MAX_PDF_INTEGER = 2147483647.0;
inline constexpr double MAX_PDF_REAL = 3.4e38;

// A real number in fixed notation with at most `decimals` digits after the point, trailing zeros
// dropped and no "-0"; a magnitude past MAX_PDF_REAL is written as MAX_PDF_REAL, and one past
// MAX_PDF_INTEGER always with a point. Non-finite numbers are a broken invariant: callers skip
// them first.
void put_number(std::string& out, double value, int decimals = 4);
std::string number(double value, int decimals = 4);

// "/" and the name, every byte outside '!'..'~' and every delimiter and '#' written as #XX.
void put_name(std::string& out, std::string_view name);

// A text string: UTF-16BE with a byte-order mark, as a hex string. Ill-formed UTF-8 reads as
// U+FFFD.
void put_text_string(std::string& out, std::string_view utf8);
// Any bytes as a hex string.
void put_hex_string(std::string& out, std::string_view bytes);

// A URI as a hex string of 7-bit bytes: those outside '!'..'~' percent-encoded.
void put_uri_string(std::string& out, std::string_view uri);
std::string percent_encode(std::string_view uri);

// UTF-16 code units of UTF-8 text, ill-formed bytes as U+FFFD.
std::u16string utf16(std::string_view utf8);
// Appends four upper-case hex digits per code unit.
void put_utf16_hex(std::string& out, std::u16string_view units);

// zlib (FlateDecode) compression at its default level.
std::string deflate(std::string_view bytes);

}  // namespace morv::pdf::detail
