/*
 * Brings one cache entry up to date in three steps: a changed digest resets it, accepted words are
 * then taken out, and last the view is told if it shows something else. The order matters, since
 * the view is compared with the filtered ranges. Each change of storage is measured before and
 * after, which keeps the cache's byte total in step.
 */
#include "core/spell_check/spell_refresh.hpp"

#include <algorithm>
#include <string_view>

#include "core/spell_check/spell_digest.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

// bytes - old + new, never below 0 even if the count was off.
void recount(SpellCache& cache, std::uint64_t old_bytes, std::uint64_t new_bytes) {
    cache.bytes = (cache.bytes > old_bytes ? cache.bytes - old_bytes : 0) + new_bytes;
}

// Bounds come first, so the boundary tests and the later `substr` get only offsets inside the
// text.
bool still_fits(const SpellRange& r, std::string_view text) {
    return r.start <= r.end && r.end <= text.size() && utf8::is_boundary(text, r.start) &&
           utf8::is_boundary(text, r.end);
}

}  // namespace

bool refresh_field_spelling(SpellCache& cache, SpellingView& view, const Document& document, BlockId block,
                            const SubTarget& target, std::uint64_t generation, const RichText& field,
                            const AcceptedWords& accepted_words) {
    auto cached = cache.blocks.find(block);
    if (cached == cache.blocks.end())
        return false;
    auto& fields = cached->second.fields;
    auto entry_it = std::find_if(fields.begin(), fields.end(), [&](const SpellCacheField& f) { return f.target == target; });
    if (entry_it == fields.end())
        return false;
    SpellCacheField& entry = *entry_it;

    // The new generation is stored even when the digest turns out equal, so the field is hashed at
    // most once per generation.
    if (entry.generation != generation) {
        entry.generation = generation;
        const std::uint64_t digest = field_spell_digest(field.runs);
        if (digest != entry.digest) {
            const std::uint64_t before = entry.counted_bytes();
            entry.digest = digest;
            // Swapping with an empty vector gives the storage back; `clear` would keep the
            // capacity, which `counted_bytes` counts.
            std::vector<SpellRange>().swap(entry.checked);
            entry.misspelled = view.spelling_ranges(block, target);
            if (entry.misspelled.empty())
                std::string().swap(entry.text);
            else
                entry.text = field.text();
            recount(cache, before, entry.counted_bytes());
        }
    }

    if (!accepted_words.empty()) {
        const std::string_view text = entry.text;
        std::erase_if(entry.misspelled, [&](const SpellRange& r) {
            if (!still_fits(r, text))
                return true;
            return accepted_words.contains(text.substr(r.start, r.end - r.start));
        });
        // With no ranges left nothing refers to the text, so its storage is released too.
        if (entry.misspelled.empty()) {
            const std::uint64_t before = entry.counted_bytes();
            std::string().swap(entry.text);
            recount(cache, before, entry.counted_bytes());
        }
    }

    if (view.spelling_matches(block, target, entry.misspelled))
        return false;
    return view.set_spelling(document, block, target, generation, entry.misspelled);
}

}  // namespace morv
