// Renaming footnote labels inside raw Markdown: only the labels of definitions and references the
// reader recognises change; code, escaped brackets and unknown references stay as written.
#include <algorithm>
#include <vector>

#include "base/check.hpp"
#include "base/error.hpp"
#include "core/model/label.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/read_events.hpp"

namespace morv {

// Gathers the label spans from the reader's events first, then copies the source once with those
// spans swapped, so every offset refers to the unchanged text.
std::string relabel_footnote_source(std::string_view source, const FootnoteRenames& renames,
                                    const std::set<std::string, std::less<>>& known) {
    if (renames.empty())
        return std::string(source);
    LabelScope scope;
    // Seeds the scope so that references can resolve to notes defined outside this source.
    for (const std::string& label : known)
        scope.add_footnote(label);

    struct Replacement {
        std::size_t start;
        std::size_t length;
        // Points into `renames`, which outlives the list.
        const std::string* label;
    };
    std::vector<Replacement> replacements;
    with_events(source, &scope, [&](const TextEvents& te) {
        for (const markdown::Event& e : te.events) {
            bool definition = e.kind == markdown::EventKind::Start && e.tag == markdown::Tag::FootnoteDefinition;
            if (!definition && e.kind != markdown::EventKind::FootnoteReference)
                continue;
            // The lookup uses the normalised label, so the keys of `renames` must be normalised
            // too.
            auto it = renames.find(normalize_label(e.text));
            if (it == renames.end())
                continue;
            check(e.start <= source.size(), "footnote event inside the source");
            // Skips "[^": for "[^a]" at byte 10 the span is start 12, length 1, leaving the
            // brackets in place.
            if (std::optional<std::string_view> written = note_label(source.substr(e.start)))
                replacements.push_back({e.start + 2, written->size(), &it->second});
        }
    });
    std::ranges::sort(replacements, {}, &Replacement::start);
    std::string out;
    out.reserve(source.size());
    std::size_t copied = 0;
    for (const Replacement& r : replacements) {
        // A repeated or overlapping span is dropped; otherwise the unsigned `r.start - copied`
        // below would wrap around.
        if (r.start < copied)
            continue;
        out.append(source.substr(copied, r.start - copied));
        out.append(*r.label);
        copied = r.start + r.length;
    }
    out.append(source.substr(copied));
    return out;
}

}  // namespace morv
