// GoogleTest printers for the model's types, through their diagnostic renderings.
#pragma once

#include <ostream>

#include "core/model/block_id.hpp"
#include "core/model/block_kind.hpp"

namespace morv {

// GoogleTest finds these by argument-dependent lookup, so they must stay in the namespace of the
// types they print; elsewhere they would be ignored and a failure would show its default output.
// They are inline because several test sources may include this header.
inline void PrintTo(const InlineRun& run, std::ostream* os) { *os << debug_string(run); }
inline void PrintTo(const RichText& text, std::ostream* os) { *os << debug_string(text); }
inline void PrintTo(const BlockKind& kind, std::ostream* os) { *os << debug_string(kind); }
inline void PrintTo(const SubTarget& sub, std::ostream* os) { *os << debug_string(sub); }
inline void PrintTo(const FootnoteDef& def, std::ostream* os) { *os << debug_string(def); }
inline void PrintTo(const TableData& table, std::ostream* os) { *os << debug_string(table); }
inline void PrintTo(BlockId id, std::ostream* os) { *os << debug_string(id); }
inline void PrintTo(MarkSet marks, std::ostream* os) { *os << mark_names(marks); }

}  // namespace morv
