// The developer modes the process hands over to: the self-tests (with the native stages on the
// event loop), the benchmark, the captures and the previews.
#pragma once

#include "app/shell/entry.hpp"

namespace morv::diagnostics {

// The modes with their runners; also installs the capture windows' view-command step, which runs
// view commands as a window does.
DeveloperModes developer_modes();

}  // namespace morv::diagnostics
