// Tests only: the handlers' view of an engine, for tests that drive recorded primitives and note
// operations directly or set up records that only commands would leave.
#pragma once

#include "core/engine/edit_state.hpp"

namespace morv {

struct EngineInternals {
    static EditState state(EditorEngine& engine) { return EditState(engine); }
};

}  // namespace morv
