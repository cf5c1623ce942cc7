// Long texts laid out only as far as they are shown: a build to a stop keeps the pieces from
// the start that reach it (layout_segments.cpp), the rest of the text waits for a later build.
#include <algorithm>

#include "platform/text/detail/layout_internal.hpp"

namespace morv::text {

void LayoutBuilder::stop_next_build(LayoutStop stop) { s_->stop = stop; }

std::size_t Layout::laid_out() const { return std::min(data_->laid_out, data_->text.size()); }

}  // namespace morv::text
