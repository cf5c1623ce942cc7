// The command line's usage text, printed by -h and --help and after a bad option.
#pragma once

#include <string_view>

namespace morv {

std::string_view usage_text();

}  // namespace morv
