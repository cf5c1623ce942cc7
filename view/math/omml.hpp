// Office Math: the TeX source of one formula as an OMML fragment (the `m:` markup of Office Open
// XML) for the Word body writer, which embeds it in a paragraph of a part declaring the `m:`
// namespace.
//
// The source is read with `parse_tex` and its tree written node by node with a fixed mapping:
// runs (`m:r`, upright ones with `<m:sty m:val="p"/>`), fractions, radicals, n-ary operators
// with their operand, limits, bars, accents, ordinary scripts, delimiters and matrices. Letters in
// a math alphabet are written as the characters of that alphabet (`styled_char`). Some trees have
// no faithful form under this mapping: a style change other than the one already in force, a
// space outside -0.2 to 2.2 em, a character XML forbids (C0 controls other than tab, line feed
// and carriage return, U+FFFE, U+FFFF). Then, as for an empty or blank source and a parse error,
// there is no result at all (never a partial fragment) and the caller falls back to another
// form of the formula.
//
// to_omml keeps no state and may run on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morv::omml {

// `<m:oMathPara><m:oMath>…</m:oMath></m:oMathPara>` for display math, `<m:oMath>…</m:oMath>`
// for inline math; none when the formula cannot be written.
std::optional<std::string> to_omml(std::string_view source, bool display);

}  // namespace morv::omml
