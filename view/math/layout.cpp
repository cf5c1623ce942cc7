#include "view/math/layout.hpp"

namespace morv {

// Until formula layout proper arrives every formula is an empty layout; the callers (the formula
// cache, chips, overlays) treat it like any other result.
std::shared_ptr<const MathLayout> layout_formula(std::string_view, float, bool) {
    return std::make_shared<const MathLayout>();
}

}  // namespace morv
