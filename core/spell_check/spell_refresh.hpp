// Keeping one field's cached spelling valid after its block changed, and the view's underlines
// in step with the cache.
#pragma once

#include <cstdint>

#include "core/model/block_id.hpp"
#include "core/model/rich_text.hpp"
#include "core/model/sub_target.hpp"
#include "core/spell_check/spell_cache.hpp"
#include "core/spell_check/spell_service.hpp"
#include "core/spell_check/spelling_view.hpp"

namespace morv {

class Document;

// Called for a field when a spelling result for it arrives (before the new misspellings are
// merged) and when its next spelling request is prepared. `generation` is the block's current
// spelling generation, read from the view just before.
//
// A field the cache does not hold is left alone (false). When the generation moved on and the
// field's digest changed (its text, or its code, verbatim, link or atom segments), the entry
// starts over: nothing counts as checked and the misspellings are the ones the view shows now;
// an unchanged digest keeps everything. With accepted words, misspellings of those words (and
// ranges that no longer fit the entry's text) are dropped for good. The view is told only when
// it does not already show the entry's ranges; the result is whether its spelling changed.
bool refresh_field_spelling(SpellCache& cache, SpellingView& view, const Document& document, BlockId block,
                            const SubTarget& target, std::uint64_t generation, const RichText& field,
                            const AcceptedWords& accepted_words);

}  // namespace morv
