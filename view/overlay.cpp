/*
 * Shapes interface text into labels and collects the primitives to be painted. shape_label() loads
 * a style into the text layout's scratch builder, with the families chosen by label_stack(), and
 * the finished label answers caret and hit queries from its own layout. The overlay's methods edit
 * one vector and then take a new revision from the process-wide counter; those that return early,
 * having nothing to add or drop, keep the old one.
 */
#include "view/overlay.hpp"

#include <cmath>

namespace morv {
namespace {

using text::FamilyName;
using Kind = FamilyName::Kind;

// The interface stacks name a built-in face before the generic family, so that interface text
// lands on Inter and IBM Plex Mono wherever system-ui and the named faces are missing (and in a
// context without system fonts, where generic families resolve to nothing).
const std::vector<FamilyName>& interface_stack(bool mono) {
    // Built on first use and kept for the life of the process, so callers may hold on to the
    // returned reference.
    static const std::vector<FamilyName> sans = {
        FamilyName::generic(Kind::SystemUi), FamilyName::named("Segoe UI"), FamilyName::named("Inter"),
        FamilyName::generic(Kind::SansSerif), FamilyName::generic(Kind::Emoji)};
    static const std::vector<FamilyName> monospace = {
        FamilyName::named("SF Mono"),          FamilyName::named("Menlo"),         FamilyName::named("Consolas"),
        FamilyName::named("DejaVu Sans Mono"), FamilyName::named("IBM Plex Mono"), FamilyName::generic(Kind::Monospace),
        FamilyName::generic(Kind::Emoji)};
    return mono ? monospace : sans;
}

// Integer mix with k from 0 to 255, where adding 127 rounds to nearest. k = 0 returns the channel
// and k = 255 the tone, both exactly; k = 128 from 255 toward 0 gives 32512 / 255 = 127.
std::uint8_t tone_channel(int k, std::uint8_t tone, std::uint8_t channel) {
    return std::uint8_t((k * tone + (255 - k) * channel + 127) / 255);
}

// Alpha is kept, so toning doesn't change how transparent a primitive is.
Color toned(Color c, Color tone, int k) {
    return {tone_channel(k, tone.r, c.r), tone_channel(k, tone.g, c.g), tone_channel(k, tone.b, c.b), c.a};
}

Prim toned(Prim p, Color tone, int k) {
    std::visit(
        [&](auto& v) {
            // Formulas carry an array of colours, the other primitives a single one. A new kind of
            // primitive needs a member `colors` or `color` to compile here.
            if constexpr (requires { v.colors; }) {
                for (Color& c : v.colors)
                    c = toned(c, tone, k);
            } else {
                v.color = toned(v.color, tone, k);
            }
        },
        p.value);
    return p;
}

}  // namespace

std::atomic<std::uint64_t> NEXT_REVISION{1};

float UiLabel::line_height() const {
    auto lines = layout.lines();
    return lines.empty() ? 0.f : lines.front().bottom - lines.front().top;
}

bool UiLabel::has_glyphs() const {
    for (const text::GlyphRun& run : layout.runs())
        if (!run.glyphs.empty())
            return true;
    return false;
}

float UiLabel::caret_x(std::size_t offset) const {
    return layout.caret({std::min(offset, text_len), text::Affinity::Downstream}).x;
}

UiLabel::Hit UiLabel::hit(float x, float y) const {
    const text::Cursor c = layout.cursor_at_point(x, y);
    return {c.offset, x > layout.width()};
}

const std::vector<FamilyName>& label_stack(std::uint8_t face, bool mono) {
    // A document font ignores `mono`, which only picks between the interface stacks.
    if (face < FONT_CHOICE_COUNT)
        return font_stack(FontRole::Text, FontChoice(face), false);
    return interface_stack(mono);
}

UiLabel shape_label(TextLayout& layout, std::string_view text, const LabelStyle& style) {
    namespace prop = text::prop;
    text::LayoutBuilder& b = layout.scratch();
    b.begin(text);
    b.push_default(prop::Families{label_stack(style.face, style.mono)});
    b.push_default(prop::Size{style.size});
    b.push_default(prop::Weight{style.weight});
    b.push_default(prop::Variation{text::tag("opsz"), style.size});
    b.push_default(prop::Feature{text::tag("liga"), 0});
    b.push_default(prop::LineHeight{style.line_height});
    if (style.italic)
        b.push_default(prop::Italic{});
    b.push_default(prop::Brush{Ink{false, color_role::INK}.brush()});
    return {b.build(std::nullopt, text::Alignment::Start), text.size()};
}

void Overlay::append_toned(std::span<const Prim> prims, std::size_t keep, Color tone, float amount) {
    if (prims.empty())
        return;
    // Written as a negation so that NaN, which fails every comparison, also becomes 0 before the
    // rounding.
    if (!(amount > 0))
        amount = 0;
    else if (amount > 1)
        amount = 1;
    // Tiny amounts round to 0, and the primitives are then copied unchanged: 0.001 × 255 = 0.255
    // gives k = 0.
    const int k = int(std::lround(amount * 255));
    prims_.reserve(prims_.size() + prims.size());
    for (std::size_t i = 0; i < prims.size(); ++i)
        prims_.push_back(k == 0 || i < keep ? prims[i] : toned(prims[i], tone, k));
    changed();
}

void Overlay::push(Prim prim) {
    prims_.push_back(std::move(prim));
    changed();
}

void Overlay::math(std::shared_ptr<const MathLayout> math, const std::array<Color, 4>& colors,
                   std::optional<Rect> clip, float x, float y, float em) {
    if (!(em > 0) || !math || math->empty())
        return;
    prims_.push_back({Prim::Formula{std::move(math), clip, x, y, em, colors}});
    changed();
}

// Takes a new revision even if the list was already empty.
void Overlay::clear() {
    prims_.clear();
    changed();
}

void Overlay::truncate(std::size_t n) {
    if (n >= prims_.size())
        return;
    prims_.erase(prims_.begin() + std::ptrdiff_t(n), prims_.end());
    changed();
}

}  // namespace morv
