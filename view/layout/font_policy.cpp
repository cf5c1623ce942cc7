/*
 * Shapes text or code for an export and shapes it again when the export's test refuses a face the
 * result uses. shape_with_fallback runs up to three passes and checks the runs of each layout
 * against the policy. The policy keeps its verdicts, substitutions and unresolved flag between
 * calls, so one object gathers the outcome of all the texts shaped with it.
 */
#include "view/layout/font_policy.hpp"

#include <algorithm>

#include "view/layout/fonts.hpp"
#include "view/layout/shaping.hpp"

namespace morv {
namespace {

text::Layout shape_once(text::LayoutBuilder& scratch, const ShapeInput& input, const TextStyle& style) {
    if (auto* field = std::get_if<FieldInput>(&input))
        return build_text_layout(scratch, field->text, field->runs, field->boxes, style, field->wrap, field->alignment);
    auto& code = std::get<CodeInput>(input);
    return build_code_layout(scratch, code.code, code.spans, style, code.wrap);
}

// A run without a face draws nothing that would need embedding.
bool accepted(ExportFontPolicy& policy, const text::GlyphRun& run) {
    // The test for a missing face has to come first, because face_verdict reads the face's data
    // id, index and family.
    return !run.face || policy.face_verdict(run.face).accepted;
}

bool all_accepted(ExportFontPolicy& policy, const text::Layout& layout) {
    return std::all_of(layout.runs().begin(), layout.runs().end(),
                       [&](const text::GlyphRun& run) { return accepted(policy, run); });
}

// Run ranges are half open: a run from 0 to 5 holds positions 0 to 4, and 5 belongs to the next
// run.
const text::GlyphRun* run_at(const text::Layout& layout, std::size_t position) {
    for (const text::GlyphRun& run : layout.runs())
        if (run.start <= position && position < run.end)
            return &run;
    return nullptr;
}

}  // namespace

ExportFontPolicy::ExportFontPolicy(Accepts accepts) : accepts_(std::move(accepts)) {}

const FaceVerdict& ExportFontPolicy::face_verdict(const text::FontFace& face) {
    const std::pair key{face.data().id(), face.index()};
    // The returned reference outlives later insertions, since an unordered_map does not move its
    // elements when it rehashes and no verdict is erased.
    if (auto it = verdicts_.find(key); it != verdicts_.end())
        return it->second;
    FaceVerdict verdict;
    verdict.family = face.family().empty() ? "Unknown font" : face.family();
    // An empty accepts_ refuses every face instead of throwing std::bad_function_call.
    verdict.accepted = accepts_ && accepts_(face, verdict.family);
    return verdicts_.emplace(key, std::move(verdict)).first->second;
}

void ExportFontPolicy::record_substitution(std::string_view system_family, std::string_view builtin_family) {
    if (system_family == builtin_family)
        return;
    FontSubstitution pair{std::string(system_family), std::string(builtin_family)};
    if (std::find(substitutions_.begin(), substitutions_.end(), pair) == substitutions_.end())
        substitutions_.push_back(std::move(pair));
}

text::LayoutBuilder& ExportFontPolicy::builtin_scratch() {
    if (!builtin_)
        builtin_.emplace(builtin_font_context());
    return *builtin_;
}

text::Layout shape_with_fallback(ExportFontPolicy& policy, text::LayoutBuilder& scratch, FontRole role, FontChoice font,
                                 const ShapeInput& input, const TextStyle& style) {
    TextStyle first_style = style;
    // Overrides the caller's flag, so the first pass uses the full stacks.
    first_style.builtin_only = false;
    text::Layout first = shape_once(scratch, input, first_style);
    if (first.lines().empty() || all_accepted(policy, first))
        return first;

    TextStyle builtin_style = style;
    builtin_style.builtin_only = true;
    text::Layout result = shape_once(scratch, input, builtin_style);
    if (!all_accepted(policy, result)) {
        // A built-in-only stack still ends in generic families, which the shared context may
        // resolve to an installed face; this context has none.
        result = shape_once(policy.builtin_scratch(), input, builtin_style);
        if (!all_accepted(policy, result))
            policy.mark_unresolved();
    }

    // The names of refused families are in the first layout only. Both layouts come from the same
    // input, so a start position in one can be looked up in the other.
    for (const text::GlyphRun& run : first.runs()) {
        if (accepted(policy, run))
            continue;
        const std::string refused = policy.face_verdict(run.face).family;
        const text::GlyphRun* replacement = run_at(result, run.start);
        if (replacement && replacement->face)
            policy.record_substitution(refused, policy.face_verdict(replacement->face).family);
        else
            policy.record_substitution(refused, builtin_family(role, font));
    }
    return result;
}

}  // namespace morv
