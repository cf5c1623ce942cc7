// Two small text operations of the interface's painters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morv::ui {

// The first `n` characters (Unicode scalar values) of a UTF-8 text.
std::string take_chars(std::string_view text, std::size_t n);
// The text without the box-drawing characters U+2500 to U+257F, which TeX errors draw with.
std::string strip_box_drawing(std::string_view text);

}  // namespace morv::ui
