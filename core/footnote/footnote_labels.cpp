/*
 * Gathers the footnote keys a document already uses and picks numbers outside that set. Indexed
 * keys come from the document's notes, and a scan of its blocks adds references typed as plain
 * text. The label picker then extends the same set and advances the caller's counter, so repeated
 * calls give distinct labels.
 */
#include "core/footnote/footnote_labels.hpp"

#include <charconv>
#include <string_view>

#include "core/model/label.hpp"
#include "core/model/document.hpp"

namespace morv {

void collect_literal_footnote_keys(const BlockKind& kind, std::set<std::string>& keys) {
    const std::size_t count = kind.field_count();
    for (std::size_t i = 0; i < count; ++i) {
        const RichText* rt = kind.rich(kind.sub_at(i));
        if (!rt)
            continue;
        for (const InlineRun& run : rt->runs) {
            if (run.atom || run.marks.intersects(MarkSet::CODE))
                continue;
            const std::string_view text = run.text;
            for (std::size_t at = text.find("[^"); at != std::string_view::npos; at = text.find("[^", at + 2)) {
                // Stopping at either bracket drops a label cut off by another: in "[^a[^b]" the
                // first search stops at the second "[", and the next round finds b.
                const std::size_t close = text.find_first_of("[]", at + 2);
                if (close == std::string_view::npos || text[close] != ']')
                    continue;
                std::string key = normalize_label(text.substr(at + 2, close - at - 2));
                if (!key.empty())
                    keys.insert(std::move(key));
            }
        }
    }
}

std::set<std::string> used_footnote_keys(const Document& document) {
    std::set<std::string> keys = document.notes().keys_in_use();
    for (const Block& block : document.blocks())
        collect_literal_footnote_keys(block.kind, keys);
    return keys;
}

std::string next_free_footnote_label(std::set<std::string>& used, std::uint64_t& counter) {
    while (true) {
        char digits[24];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, counter);
        (void)ec;
        ++counter;
        // emplace tests and reserves in one step: with "1" and "2" used and the counter at 1, two
        // rounds fail, "3" is added and the counter stands at 4.
        auto [it, added] = used.emplace(digits, end);
        if (added)
            return *it;
    }
}

}  // namespace morv
