// libFuzzer target: any opening text, keys and typed bytes in the math popover and the
// edit-source sheet, committed against a document read from the input, and the popovers, the
// export dialog and the notice drawn in any window. The preview always shows the area's text;
// the error line stays one cut line; an edit goes out only for changed text and only to a target
// that still holds what was opened; an image edit only for exactly one image; nothing drawn or
// registered has a negative size.
#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "app/ui/panels/export_dialog/export_dialog.hpp"
#include "app/ui/panels/export_dialog/export_widgets.hpp"
#include "app/ui/panels/popovers/math_popover.hpp"
#include "app/ui/panels/popovers/source_popover.hpp"
#include "base/utf8.hpp"
#include "core/markdown/read.hpp"
#include "testing/fuzz/fuzz_input.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

namespace {

using namespace morv;
using namespace morv::ui;

// Holds the raw input and a trace of the key results, so that a broken property is reported
// together with both. input is a view into the buffer libFuzzer passes in, so a Run must not
// outlive that call.
struct Run {
    std::string_view input;
    std::string trace;

    void require(bool ok, std::string_view property) const {
        if (!ok)
            fuzz::broken(property, input, trace);
    }
};

// Casts a number from 0 to 11 to a KeyName, so a name numbered 12 or above is never pressed here
// until this bound is raised.
ChromeKey key_from(fuzz::Choices& c) {
    const auto name = KeyName(c.below(12));
    ChromeKey k = ChromeKey::named(name, c.flag(), c.flag(), c.flag());
    // Text bytes are drawn for a Text key only, so the other keys leave that part of the input to
    // later choices.
    if (name == KeyName::Text)
        k.text = c.bytes(8);
    return k;
}

float size_from(fuzz::Choices& c) {
    // The list puts edge cases beside ordinary sizes: zero, a negative, NaN, infinity, and pairs
    // one point apart. 263 and 264 lie on either side of the window width below which the math
    // popover falls back to 240 wide.
    static constexpr float SIZES[] = {0, -5, 1, 120, 263, 264, 379, 380, 549, 550, 560, 1000, 2400, NAN, INFINITY};
    return SIZES[c.below(std::size(SIZES))];
}

// Builds the layout on the first call and shares it with every later input, which spares loading
// the fonts each time. Anything the layout keeps inside therefore carries over from one input to
// the next.
TextLayout& fonts() {
    static TextLayout layout = TextLayout::from_fonts(morv::testing::builtin_fonts());
    return layout;
}

// Every rectangle pushed and every region is of non-negative size.
void check_sizes(const Run& run, const Overlay& overlay, const std::vector<HitRegion>& regions) {
    // The test is written as not below zero because every comparison with NaN is false: NaN passes
    // here, where width >= 0 would reject it. size_from can hand out NaN, so the two forms are not
    // interchangeable.
    for (const Prim& prim : overlay.prims())
        if (auto* r = std::get_if<Prim::Rect>(&prim.value))
            run.require(!(r->width < 0) && !(r->height < 0), "a rectangle of negative size");
    for (const HitRegion& r : regions)
        run.require(!(r.rect.width < 0) && !(r.rect.height < 0), "a region of negative size");
}

// Passes the message through math_error_line again and walks the result by code point. Validity is
// checked first, since the decoding loop relies on it.
void check_error_line(const Run& run, std::string_view message) {
    const std::string line = math_error_line(message);
    run.require(utf8::is_valid(line), "the error line is not UTF-8");
    run.require(line.find('\n') == std::string::npos, "the error line has a line feed");
    std::size_t count = 0;
    // count rises once per decoded character while i moves by that character's bytes, so the limit
    // below is measured in characters: 74 times é counts 74, not 148.
    for (std::size_t i = 0; i < line.size(); ++count) {
        const auto d = utf8::decode(line, i);
        // U+2500 to U+257F is the Unicode box-drawing block, both ends included.
        run.require(!(d.cp >= 0x2500 && d.cp <= 0x257F), "a box-drawing character kept");
        i += d.size;
    }
    // The comparison is strict and the ellipsis counts too: 75 letters come back as 73 and an
    // ellipsis, 74 characters in all.
    run.require(count < MATH_ERROR_LIMIT, "the error line is not cut");
}

// Opens the popover on a target in doc, presses keys, asks for the commit and then draws the state
// the keys left. doc is never changed, so each edit is checked against the document it was
// computed from.
void math_run(Run& run, fuzz::Choices& c, const Document& doc) {
    // The block may be of any kind, not just display math, so commits to an unsuitable target are
    // tried as well.
    const bool block = c.flag() && !doc.blocks().empty();
    const std::size_t index = doc.blocks().empty() ? 0 : c.below(doc.blocks().size());
    // An empty document has no block to point at, so id 1 serves as a target that cannot be found
    // in it.
    const BlockId id = doc.blocks().empty() ? BlockId{1} : doc.blocks()[index].id;
    // The offset runs from 0 to 15 whatever the length of the text, so it may miss the formula or
    // lie past the end.
    const MathHost host = block ? MathHost{id} : MathHost{TextPoint{id, SubTarget{}, c.below(16), Affinity::Downstream}};
    MathPopover m = math_popover_state(c.bytes(24), host, c.flag(), std::nullopt);
    for (int step = 0; step < 40 && !c.done(); ++step) {
        const MathKey k = math_popover_key(m, key_from(c));
        run.trace += fmt::format("m{} ", int(k));
        if (k == MathKey::Changed)
            run.require(m.preview_text == m.area.text() && m.preview, "the preview lags the text");
        // Leaving the loop does not skip the commit below. It is also asked for after Close, and
        // when the input or the 40 steps run out, so its rules must hold for any state the keys
        // can reach.
        if (k == MathKey::Commit || k == MathKey::Close)
            break;
    }
    if (m.preview && m.preview->error)
        check_error_line(run, *m.preview->error);
    const MathCommit commit = math_popover_commit(m, doc);
    // Unchanged text must not even report a stale target, whether or not the target still exists.
    if (m.area.text() == m.opened_tex)
        run.require(!commit.edit && !commit.stale, "unchanged TeX sent something");
    if (commit.edit) {
        if (auto* set = std::get_if<EditCommand::SetMathBlockTex>(&commit.edit->value)) {
            const Block* b = doc.block(set->block);
            run.require(b && b->kind.is<BlockKind::MathBlock>(), "a block edit to no math block");
        } else if (auto* set = std::get_if<EditCommand::SetInlineMath>(&commit.edit->value)) {
            // A missing block, a field without rich text or an offset without a formula each leave
            // atom empty, which fails the check below instead of dereferencing null.
            const auto field = doc.field(set->block, set->sub);
            const RichText* text = field ? field->rich() : nullptr;
            const auto atom = text ? text->math_at(set->offset) : std::nullopt;
            // The document still holds the old formula because the edit has not been applied, so
            // the comparison is with opened_tex and not with the area's text.
            run.require(atom && atom->math.tex == m.opened_tex, "an inline edit to another formula");
        }
    }
    Overlay overlay;
    std::vector<HitRegion> regions;
    LabelCache labels;
    Painter p{std::nullopt, std::nullopt, overlay, regions, fonts(), labels, builtin_chrome_colors(Theme::PaperLight),
              std::nullopt};
    const float w = size_from(c), h = size_from(c);
    draw_math_popover(p, Rect{size_from(c), size_from(c), 40, 20}, m, c.flag(), w, h);
    check_sizes(run, overlay, regions);
}

void source_run(Run& run, fuzz::Choices& c, const Document& doc) {
    const auto kind = SourceKind(c.below(3));
    const BlockId id = doc.blocks().empty() ? BlockId{1} : doc.blocks()[c.below(doc.blocks().size())].id;
    // The label is absent, the word chart, or arbitrary bytes, so the chart case comes up often
    // instead of having to be spelled out by the input.
    std::optional<std::string> label;
    if (c.flag())
        label = c.flag() ? std::string("chart") : c.bytes(8);
    SourcePopover s = source_popover_state(c.bytes(48), kind, label, id);
    for (int step = 0; step < 40 && !c.done(); ++step) {
        const SourceKey k = source_popover_key(s, key_from(c));
        run.trace += fmt::format("s{} ", int(k));
        if (k == SourceKey::Apply || k == SourceKey::Close)
            break;
    }
    // source_popover_edit judges the text alone; source_popover_commit further down also looks the
    // target up in doc. Both are called on the same sheet state.
    const SourceEdit edit = source_popover_edit(s);
    // The equality checks both directions: an untouched text that yields an edit fails, and so
    // does a changed text reported as unchanged.
    run.require(std::holds_alternative<SourceUnchanged>(edit) == (s.area.text() == s.initial_text),
                "Unchanged is not the untouched text");
    if (kind == SourceKind::Image && std::holds_alternative<EditCommand>(edit)) {
        // The text is parsed again here, independently of the sheet, and must give a single block
        // that is an image.
        const Document parsed = parse_markdown(s.area.text());
        run.require(parsed.blocks().size() == 1 && parsed.blocks()[0].kind.is<BlockKind::Image>(),
                    "an image edit from a text that is not one image");
    }
    const SourceCommit commit = source_popover_commit(s, doc);
    if (commit.stale)
        run.require(!std::holds_alternative<EditCommand>(commit.edit), "a stale commit still edits");
    Overlay overlay;
    std::vector<HitRegion> regions;
    LabelCache labels;
    Painter p{std::nullopt, std::nullopt, overlay, regions, fonts(), labels, builtin_chrome_colors(Theme::QuietDark),
              std::nullopt};
    draw_source_popover(p, s, c.flag(), size_from(c), size_from(c));
    check_sizes(run, overlay, regions);
}

// Takes no keys: it fills the dialog's fields from the input, draws the dialog and the notice into
// one overlay, then probes points with export_control_at.
void export_run(Run& run, fuzz::Choices& c) {
    ExportDialog d;
    d.subtitle = c.bytes(24);
    if (c.flag())
        d.note = c.bytes(80);
    d.kind = c.flag() ? ExportKind::Word : ExportKind::Pdf;
    d.options.paper = std::uint8_t(c.below(3));
    d.options.theme = std::uint8_t(c.below(3));
    d.options.page_numbers = std::uint8_t(c.below(2));
    if (c.flag())
        d.dropdown = std::uint8_t(c.below(3));
    const Rect window{0, 0, size_from(c), size_from(c)};
    Overlay overlay;
    std::vector<HitRegion> regions;
    LabelCache labels;
    Painter p{std::nullopt, std::nullopt, overlay, regions, fonts(), labels,
              builtin_chrome_colors(Theme(c.below(3))), std::nullopt};
    // This theme is drawn separately from the one behind the painter's colours, so the two may
    // differ.
    export_dialog_build(d, p, window, Theme(c.below(3)));
    draw_export_notice(p, window, d.subtitle, d.note, c.flag(), d.kind);
    check_sizes(run, overlay, regions);
    for (int i = 0; i < 8; ++i) {
        const auto hit = export_control_at(d, window, size_from(c), size_from(c));
        // THEME_CHOICE is taken as the highest control number, so a control numbered above it
        // would fail here.
        run.require(!hit || hit->control <= export_control::THEME_CHOICE, "a control number out of range");
        if (hit && d.kind == ExportKind::Word)
            run.require(hit->control != export_control::THEME_DROPDOWN && hit->control != export_control::THEME_CHOICE,
                        "a theme control in the Word dialog");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    fuzz::Choices c(input);
    Run run{input, {}};
    // The document takes its bytes before the target is chosen. Reordering these reads changes
    // what every saved input means.
    const Document doc = parse_markdown(c.bytes(96));
    switch (c.below(3)) {
    case 0: math_run(run, c, doc); break;
    case 1: source_run(run, c, doc); break;
    default: export_run(run, c); break;
    }
    // libFuzzer expects 0 for an input that ran normally; broken properties are reported through
    // Run::require instead.
    return 0;
}
