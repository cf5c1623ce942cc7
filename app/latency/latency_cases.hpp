// The documents and caret spots of the latency benchmark's cases.
#pragma once

#include "app/latency/latency_report.hpp"
#include "core/model/document.hpp"
#include "core/model/text_point.hpp"

namespace morv::latency {

// The case's document: an empty one, the trailing table, or a copy of the large fixture.
Document case_document(LatencyPosition position, const Document& fixture);

// Where the caret goes: the start of an empty document, else the middle of the chosen field
// (its byte length halved, floored to a grapheme boundary). A fixture that lacks the block a
// position needs is a broken invariant: the built-in fixtures always have them.
TextPoint case_caret(LatencyPosition position, const Document& document);

}  // namespace morv::latency
