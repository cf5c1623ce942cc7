// Tests only: short builders of runs and blocks.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/model/block_kind.hpp"
#include "core/model/label.hpp"

namespace morv::testing {

inline InlineRun text(std::string s, MarkSet marks = {}) { return InlineRun{std::move(s), marks, {}, {}}; }
// A footnote call, its key normalised from the label.
inline InlineRun call(std::string label) {
    std::string key = normalize_label(label);
    return InlineRun::of_atom(FootnoteRef{std::move(label), std::move(key)});
}
inline RichText rich(std::vector<InlineRun> runs) { return RichText::from_runs(std::move(runs)); }
inline BlockKind para(std::vector<InlineRun> runs) { return BlockKind::Paragraph{rich(std::move(runs))}; }
inline BlockKind def(std::string label, std::vector<BlockKind> children) {
    return BlockKind::FootnoteDefinition{FootnoteDef::make(std::move(label), std::move(children))};
}

}  // namespace morv::testing
