// Shaping for an export that may only use some faces (a PDF embeds every face it uses): the
// faces of a result are checked, and text on a refused face is shaped again with the built-in
// families, if need be in a context that holds nothing but the built-in faces. Each refused
// family and its replacement are recorded once, for the export to tell the user.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/model/rich_text.hpp"
#include "platform/text/layout.hpp"
#include "view/layout/style.hpp"
#include "view/syntax.hpp"

namespace morv {

struct FaceVerdict {
    std::string family;  // the face's family name, or "Unknown font"
    bool accepted = false;
};

struct FontSubstitution {
    std::string system_family;
    std::string builtin_family;
    friend bool operator==(const FontSubstitution&, const FontSubstitution&) = default;
};

// What shaping needs of an export's font policy. The export supplies the test of whether a face
// may be used; verdicts are cached per face (font data and face index).
class ExportFontPolicy {
public:
    using Accepts = std::function<bool(const text::FontFace& face, std::string_view family)>;

    explicit ExportFontPolicy(Accepts accepts);

    const FaceVerdict& face_verdict(const text::FontFace& face);
    // Appends the pair unless the names are equal or the pair is listed already.
    void record_substitution(std::string_view system_family, std::string_view builtin_family);
    const std::vector<FontSubstitution>& substitutions() const { return substitutions_; }

    // Set when even the built-in faces alone left text on a refused face.
    bool unresolved() const { return unresolved_; }
    void mark_unresolved() { unresolved_ = true; }

    // A builder over the built-in-only context, made on first need.
    text::LayoutBuilder& builtin_scratch();
    bool has_builtin_context() const { return builtin_.has_value(); }

private:
    struct FaceKeyHash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint32_t>& k) const {
            return std::size_t(k.first * 0x9e3779b97f4a7c15ull) ^ k.second;
        }
    };

    Accepts accepts_;
    std::unordered_map<std::pair<std::uint64_t, std::uint32_t>, FaceVerdict, FaceKeyHash> verdicts_;
    std::vector<FontSubstitution> substitutions_;
    std::optional<text::LayoutBuilder> builtin_;
    bool unresolved_ = false;
};

// A field's text with its runs and inline boxes (a plain string has no runs), or code with its
// highlight spans.
struct FieldInput {
    std::string_view text;
    std::span<const InlineRun> runs;
    std::span<const text::InlineBox> boxes;
    std::optional<float> wrap;
    text::Alignment alignment = text::Alignment::Start;
};
struct CodeInput {
    std::string_view code;
    std::span<const SyntaxSpan> spans;
    std::optional<float> wrap;
};
using ShapeInput = std::variant<FieldInput, CodeInput>;

// Shapes once in `scratch`'s context; text on a refused face is shaped again with the
// built-in-only stacks, and a third time in the built-in-only context when that still uses a
// refused face. `role` and `font` name the replacement when the final result has no run at a
// refused run's position.
text::Layout shape_with_fallback(ExportFontPolicy& policy, text::LayoutBuilder& scratch, FontRole role, FontChoice font,
                                 const ShapeInput& input, const TextStyle& style);

}  // namespace morv
