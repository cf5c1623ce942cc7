// Grapheme and word boundaries of a field, over the segmenters of platform/unicode.
#include <array>
#include <span>
#include <vector>

#include "core/model/rich_text.hpp"
#include "core/model/sub_target.hpp"
#include "platform/unicode/grapheme.hpp"
#include "platform/unicode/words.hpp"

namespace morv {
namespace {

// The runs of a field as the segmenters read them. Views only: the field's text is not copied,
// and fields of a few runs need no allocation either.
class SegmenterRuns {
public:
    // Up to eight runs go into small_ and nine or more into large_; runs_ then views whichever was
    // filled. A field with neither rich nor plain text leaves runs_ empty.
    explicit SegmenterRuns(const FieldRef& field) {
        if (const RichText* rt = field.rich()) {
            const std::size_t n = rt->runs.size();
            unicode::TextRun* out = small_.data();
            if (n > small_.size()) {
                large_.resize(n);
                out = large_.data();
            }
            for (std::size_t i = 0; i < n; ++i)
                out[i] = unicode::TextRun{rt->runs[i].text, rt->runs[i].atom.has_value()};
            runs_ = {out, n};
        } else if (const std::string* code = field.plain()) {
            // Plain text is handed over as a single run that is not an atom.
            small_[0] = unicode::TextRun{*code, false};
            runs_ = {small_.data(), 1};
        }
    }

    std::span<const unicode::TextRun> runs() const { return runs_; }

private:
    std::array<unicode::TextRun, 8> small_{};
    std::vector<unicode::TextRun> large_;
    // May point into small_ of this same object, so a copied SegmenterRuns would go on viewing the
    // one it was copied from.
    std::span<const unicode::TextRun> runs_;
};

}  // namespace

// Returns a copy of the text, empty for a field that has none.
std::string FieldRef::text() const {
    if (const RichText* rt = rich())
        return rt->text();
    if (const std::string* code = plain())
        return *code;
    return {};
}

// Plain text is measured in bytes, as std::string counts them.
std::size_t FieldRef::length() const {
    if (const RichText* rt = rich())
        return rt->size();
    if (const std::string* code = plain())
        return code->size();
    return 0;
}

// Offset 0 is a boundary even in a field without text, where no other offset is one.
bool FieldRef::is_grapheme_boundary(std::size_t offset) const {
    if (offset == 0)
        return true;
    if (no_text())
        return false;
    // The temporary SegmenterRuns lives until the end of the full expression, so the span stays
    // valid throughout the call. Storing the span in a variable first would leave it dangling.
    return unicode::is_grapheme_boundary(SegmenterRuns(*this).runs(), offset);
}

// With no text there is nowhere to step to, so the answer is nullopt rather than offset 0.
std::optional<std::size_t> FieldRef::next_grapheme(std::size_t offset) const {
    if (no_text())
        return std::nullopt;
    return unicode::next_grapheme(SegmenterRuns(*this).runs(), offset);
}

std::optional<std::size_t> FieldRef::prev_grapheme(std::size_t offset) const {
    if (no_text())
        return std::nullopt;
    return unicode::prev_grapheme(SegmenterRuns(*this).runs(), offset);
}

// Without text both roundings give 0, the one boundary that is_grapheme_boundary accepts there.
std::size_t FieldRef::floor_grapheme(std::size_t offset) const {
    if (no_text())
        return 0;
    return unicode::floor_grapheme(SegmenterRuns(*this).runs(), offset);
}

std::size_t FieldRef::ceil_grapheme(std::size_t offset) const {
    if (no_text())
        return 0;
    return unicode::ceil_grapheme(SegmenterRuns(*this).runs(), offset);
}

// Word steps follow the same pattern as the grapheme steps, over the same views of the runs.
std::optional<std::size_t> FieldRef::next_word(std::size_t offset) const {
    if (no_text())
        return std::nullopt;
    return unicode::next_word(SegmenterRuns(*this).runs(), offset);
}

std::optional<std::size_t> FieldRef::prev_word(std::size_t offset) const {
    if (no_text())
        return std::nullopt;
    return unicode::prev_word(SegmenterRuns(*this).runs(), offset);
}

}  // namespace morv
