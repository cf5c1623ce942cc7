// Field shaping with inline chips, and the two kinds of label.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/check.hpp"
#include "base/siphash.hpp"
#include "base/utf8.hpp"
#include "core/model/footnote_index.hpp"
#include "view/images/image_state.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

constexpr std::uint8_t LABEL_KIND = 2;
// Longer texts are cut to this many code points before shaping, so a label's cost does not grow
// with its text.
constexpr std::size_t LINE_LABEL_CHARS = 180;
constexpr std::size_t HASHED_UP_TO = 4096;
// Gives each unhashed layout a number of its own. Relaxed order is enough because only the
// uniqueness of the number matters.
std::atomic<std::uint64_t> g_unhashed_layouts{0};

// Floats are compared and hashed by their bit pattern, so the two agree: NaN equals itself, and 0
// differs from -0.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// What a footnote reference shows: its number, "·" when it is resolved without a number, or "?"
// when it is not resolved. Without an index the result is the last of these.
struct NoteShown {
    std::optional<std::size_t> number;
    bool resolved = false;
};

NoteShown note_shown(const FootnoteIndex* notes, std::string_view key) {
    if (!notes)
        return {};
    NoteShown out;
    out.number = notes->number(key);
    out.resolved = out.number.has_value() || notes->winner(key).has_value();
    return out;
}

// Feeds one run to the hash. The byte 0xFF never occurs in UTF-8, so it marks where a text ends:
// "ab" then "c" does not hash like "a" then "bc". The link flag and the atom number, 0 for none,
// keep absent parts apart from empty ones.
void hash_run(SipHash13& h, const InlineRun& run) {
    h.update(run.text);
    h.update_byte(0xFF);
    h.update_byte(run.marks.bits);
    h.update_byte(run.link ? 1 : 0);
    if (run.link) {
        h.update(*run.link);
        h.update_byte(0xFF);
    }
    if (!run.atom) {
        h.update_byte(0);
        return;
    }
    h.update_byte(std::uint8_t(1 + run.atom->index()));
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, InlineImage>) {
                for (std::string_view s : {std::string_view(a.src), std::string_view(a.alt), std::string_view(a.title)}) {
                    h.update(s);
                    h.update_byte(0xFF);
                }
            } else if constexpr (std::is_same_v<A, FootnoteRef>) {
                h.update(a.label);
                h.update_byte(0xFF);
                h.update(a.key);
                h.update_byte(0xFF);
            } else {
                h.update(a.tex);
                h.update_byte(a.display ? 1 : 0);
            }
        },
        *run.atom);
}

// Equal runs for reuse: the kept Markdown source of an image counts too.
bool same_runs(const std::vector<InlineRun>& a, std::span<const InlineRun> b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i]))
            return false;
        // hash_run leaves the source out, so images that differ only there share a hash and are
        // told apart here.
        if (a[i].atom)
            if (auto* ia = std::get_if<InlineImage>(&*a[i].atom))
                if (ia->source != std::get<InlineImage>(*b[i].atom).source)
                    return false;
    }
    return true;
}

// Unicode white space at the end of a text, as one-line labels trim it.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Steps back by whole code points, since white space such as U+3000 takes several bytes in UTF-8.
std::string_view trim_end(std::string_view s) {
    while (!s.empty()) {
        const std::size_t start = utf8::previous_start(s, s.size());
        if (!is_space(utf8::decode(s, start).cp))
            break;
        s = s.substr(0, start);
    }
    return s;
}

// The byte length of the first `n` code points.
std::size_t prefix_bytes(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < s.size() && count < n; ++count)
        i += utf8::decode(s, i).size;
    return i;
}

// The text past a layout's stop: as many lines as its bytes fill at the density of the lines
// laid out, each as high as theirs on average.
float unlaid_height(const text::Layout& layout) {
    // With 1000 of 3000 bytes laid out in 10 lines of 200 total height, a line holds 100 bytes, so
    // 20 more lines of 20 give 400. A finished or empty layout adds nothing, and this test also
    // keeps the divisions below from a zero divisor.
    const std::size_t lines = layout.lines().size(), done = layout.laid_out(), size = layout.text().size();
    if (lines == 0 || done == 0 || done >= size)
        return 0;
    const double bytes_per_line = double(done) / double(lines);
    return float(std::ceil(double(size - done) / bytes_per_line) * layout.height() / double(lines));
}

}  // namespace

// The width is part of the key only for wrapped labels, so an unwrapped one matches whatever width
// was passed. Size and line height go in scaled, which keeps labels from another scale from
// matching.
LabelKey TextLayout::label_key(std::string_view text, const TextStyle& style, bool wrap, float width) const {
    const float s = usable_scale(metrics.scale);
    return LabelKey{std::string(text),
                    wrap ? std::optional<float>(width) : std::nullopt,
                    style.size * s,
                    std::round(style.line_height * s),
                    style.weight,
                    pack_style(document_font, style.family, style.color, style.italic, style.strike),
                    LABEL_KIND};
}

Label TextLayout::shape_label(std::string_view text, const TextStyle& style, bool wrap, float width) {
    LabelKey key = label_key(text, style, wrap, width);
    if (std::optional<Label> hit = labels_.take(key))
        return std::move(*hit);
    text::Layout layout = shape_styled(text, style, wrap ? std::optional<float>(width) : std::nullopt);
    return Label{std::move(layout), std::move(key), 0, 0};
}

// Yields a single line: the text itself if it fits, otherwise its beginning with "…". Unlike
// shape_label it does not ask labels_ for an earlier label.
Label TextLayout::shape_line_label(std::string_view text, const TextStyle& style, float width) {
    const float s = usable_scale(metrics.scale);
    const float w = std::isfinite(width) ? width : 1.f;
    // Only the text before the first line break is shown, and the "\r" of a "\r\n" pair goes too.
    std::size_t cut = text.find('\n');
    if (cut != std::string_view::npos) {
        text = text.substr(0, cut);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
    }
    auto labelled = [&](std::string_view shown, text::Layout layout) {
        LabelKey key{policy_ ? std::string(shown) : std::string(),
                     std::nullopt,
                     style.size * s,
                     std::round(style.line_height * s),
                     style.weight,
                     pack_style(document_font, style.family, style.color, style.italic, style.strike),
                     LABEL_KIND};
        return Label{std::move(layout), std::move(key), 0, 0};
    };
    const std::size_t short_end = prefix_bytes(text, LINE_LABEL_CHARS);
    // A text of up to 180 code points is shaped whole first, and kept if it takes one line. A
    // longer one gets the "…" in any case, even where it would have fitted.
    if (short_end == text.size()) {
        text::Layout whole = shape_styled(text, style, w);
        if (whole.lines().size() <= 1)
            return labelled(text, std::move(whole));
    }
    text = text.substr(0, short_end);
    const float f = style.size * s;
    // Below one and a half font sizes there is no room for a character and the "…", so the label
    // is empty. At size 13 and scale 1 that is a width under 19.5.
    if (w < 1.5f * f)
        return labelled({}, shape_styled({}, style, std::nullopt));
    // Wrapping finds the cut: the first line at a width that leaves 1.5 font sizes for the "…" is
    // what stays. The result is then shaped without a width, so it cannot wrap again.
    text::Layout wrapped = shape_styled(text, style, std::max(w - 1.5f * f, 1.f));
    std::string shown;
    if (!wrapped.lines().empty())
        shown = std::string(trim_end(wrapped.line_text(0)));
    shown += "…";
    text::Layout layout = shape_styled(shown, style, std::nullopt);
    return labelled(shown, std::move(layout));
}

// Tries the cheapest source first: the recent cells, then cell_repeats_ by hash, then the block's
// old fields in fields_, and only then shapes anew. Each way ends in place, which sets the target
// and position, so a field found elsewhere never keeps its old ones.
Field TextLayout::shape_field(const SubTarget& sub, const RichText& rich, const TextStyle& style,
                              const FieldContext& context, float x, float y) {
    const float s = usable_scale(metrics.scale);
    const float w = std::isfinite(context.width) ? std::max(context.width, 1.f) : 1.f;
    const float f = s * style.size;
    const float line = std::round(s * style.line_height);
    const std::uint32_t packed = pack_style(document_font, style.family, style.color, style.italic, style.strike);

    const bool reuse = field_reuse && !policy_;

    auto place = [&](Field field) {
        // A reused field may have stood at another place in the block (an item inserted above).
        field.sub = sub;
        // The box counts the estimated height of text not yet laid out and is at least one line
        // high, so an empty field still takes up room.
        field.box = FieldBox{x, y, w, std::max(field.layout.height() + field.unlaid_height, line)};
        field.origin_x = x;
        field.origin_y = y;
        return field;
    };

    // Decides whether an old field can stand in for this one. A hash only suggests a candidate;
    // this full comparison settles it, so a hash collision cannot bring in the wrong text. A field
    // whose layout stopped early is refused, because its remaining text was never laid out.
    auto matches = [&](const Field& old) {
        if (!old.reuse_key || old.layout.laid_out() < old.layout.text().size())
            return false;
        const FieldReuseKey& k = *old.reuse_key;
        if (bits(k.width) != bits(w) || bits(k.size) != bits(f) || bits(k.line_height) != bits(line) ||
            bits(k.weight) != bits(style.weight) || k.style != packed || k.alignment != context.alignment ||
            !same_runs(k.runs, rich.runs))
            return false;
        // Footnote numbers come from the index and not from the runs: a note added further up can
        // turn 2 into 3 while the runs stay equal. The number shown then is compared with the one
        // due now.
        for (const InlineChip& chip : old.chips)
            if (auto* note = std::get_if<FootnoteChip>(&chip.content)) {
                const NoteShown now = note_shown(context.notes, note->key);
                if (now.number != note->number || now.resolved != note->resolved)
                    return false;
            }
        return true;
    };
    // Shaping is deterministic: a table cell repeating an earlier cell of the block shares its
    // layout. Only in views (the export's font policy sees every text) and without atoms, whose
    // chips depend on more than the text. The cells met last are compared before any hashing:
    // a grid of empty or repeated cells then costs a comparison and a copy per cell.
    const bool repeats = reuse && std::holds_alternative<SubTarget::TableCell>(sub.value) &&
                         std::ranges::none_of(rich.runs, [](const InlineRun& run) { return run.atom.has_value(); });
    // After a run of misses (a grid whose cells all differ) the recent cells are skipped until
    // the hash finds a repeat again.
    if (repeats && recent_misses_ < RECENT_MISSES_TRIED) {
        // The list is filled from the front, so the first empty entry ends the search. A hit moves
        // to the front, where a run of equal cells finds it at the first comparison.
        for (std::size_t i = 0; i < recent_cells_.size() && recent_cells_[i]; ++i)
            if (matches(*recent_cells_[i])) {
                std::swap(recent_cells_[0], recent_cells_[i]);
                recent_misses_ = 0;
                return place(*recent_cells_[0]);
            }
        ++recent_misses_;
    }
    auto key = [&] {
        // A long text that is never reused is not hashed, which would cost in proportion to its
        // length on every keystroke: its key only tells this layout from others (spelling waves).
        if (!reuse && rich.size() > HASHED_UP_TO) {
            // Keyed differently from the content hash below, so counter values and hashed content
            // do not share one sequence.
            SipHash13 h(0, 1);
            h.update_u64(g_unhashed_layouts.fetch_add(1, std::memory_order_relaxed));
            return h.finish();
        }
        SipHash13 h(0, 0);
        h.update_u64(rich.runs.size());
        for (const InlineRun& run : rich.runs)
            hash_run(h, run);
        // Two 32-bit patterns fill each 64-bit word. The style is shifted by 8 bits to leave the
        // low byte to the alignment.
        h.update_u64((std::uint64_t(bits(w)) << 32) | bits(f));
        h.update_u64((std::uint64_t(bits(line)) << 32) | bits(style.weight));
        h.update_u64((std::uint64_t(packed) << 8) | std::uint8_t(context.alignment));
        // The per-chip part of the hash, known before shaping for footnotes and math.
        for (const InlineRun& run : rich.runs) {
            if (!run.atom)
                continue;
            if (auto* ref = std::get_if<FootnoteRef>(&*run.atom)) {
                const NoteShown shown = note_shown(context.notes, ref->key);
                // Adding 1 leaves 0 to mean that there is no number.
                h.update_u64(shown.number ? *shown.number + 1 : 0);
                h.update_byte(shown.resolved ? 1 : 0);
            }
        }
        return h.finish();
    };
    const std::uint64_t hash = key();

    // Stores a copy under the hash, replacing a field kept there, and puts it first in the recent
    // list. If the list held A, B, C, then remembering B gives B, A, C, and a new D gives D, A, B:
    // without an entry to move, the last one drops out.
    auto remember = [&](const Field& field) {
        // Map nodes keep their place, so the recent list may point into the map.
        const Field* kept = &cell_repeats_.insert_or_assign(hash, field).first->second;
        auto at = std::ranges::find(recent_cells_, kept);
        if (at == recent_cells_.end())
            --at;
        std::shift_right(recent_cells_.begin(), at + 1, 1);
        recent_cells_[0] = kept;
    };
    if (repeats) {
        if (const auto it = cell_repeats_.find(hash); it != cell_repeats_.end() && matches(it->second)) {
            recent_misses_ = 0;
            return place(it->second);
        }
    }
    if (reuse) {
        if (std::optional<Field> hit = fields_.take(hash, matches)) {
            // The copy must be made before the field is moved out on the next step.
            if (repeats)
                remember(*hit);
            return place(std::move(*hit));
        }
    }

    Field field;
    field.sub = sub;
    field.key_hash = hash;
    // The text of a field of several runs in a buffer kept from field to field: a long
    // paragraph is joined on every keystroke, and fresh room that large would be mapped page
    // by page each time.
    std::string& joined = joined_;
    joined.clear();
    std::vector<text::InlineBox> boxes;
    std::size_t run_end = 0;
    for (const InlineRun& run : rich.runs) {
        // offset is the byte position at which this run starts and run_end the one after it. An
        // atom after a run of 5 bytes gets position 5. The sum is kept for a single run too,
        // although nothing is joined then.
        const std::size_t offset = std::exchange(run_end, run_end + run.text.size());
        if (rich.runs.size() > 1)
            joined += run.text;
        if (!run.atom)
            continue;
        InlineChip chip;
        // The box id is the chip's index in field.chips, so boxes and chips must be added in step.
        chip.box.id = field.chips.size();
        chip.box.position = offset;
        if (auto* ref = std::get_if<FootnoteRef>(&*run.atom)) {
            const NoteShown shown = note_shown(context.notes, ref->key);
            const std::string text = shown.number ? fmt::format("{}", *shown.number) : shown.resolved ? "·" : "?";
            const TextStyle chip_style{11, 16, 590, shown.number ? color_role::ACCENT : color_role::MUTED,
                                       FontChoice::HelveticaNeue, FontRole::Interface};
            FootnoteChip note{shown.number, shape_label(text, chip_style, false, 0), ref->key, shown.resolved, {}};
            if (policy_)
                note.shown = text;
            chip.box.width = std::min(note.label.width() + 8 * s, w);
            chip.box.height = 14 * s;
            chip.box.placement = text::BoxPlacement::Centred;
            chip.content = std::move(note);
        } else if (auto* math = std::get_if<InlineMath>(&*run.atom)) {
            auto formula = cached_formula(math->tex, math->display, std::max(1.06f * f, 10.f));
            const float fw = formula ? formula->width : 0;
            // The width left for the formula after 2 * s on either side, but at least 16.
            const float a = std::max(w - 4 * s, 16.f);
            // Shrinks a formula that is too wide, never below 0.45, and never enlarges one. With
            // 300 available, a width of 400 gives 0.75; a width of 1000 stops at 0.45 and needs
            // 450, so the box is capped at the field's width.
            const float k = fw > 0 && fw > a ? std::clamp(a / fw, 0.45f, 1.f) : 1.f;
            const float above = formula ? formula->ascent : 0;
            const float below = formula ? formula->descent : 0;
            chip.box.width = std::min(4 * s + fw * k, w);
            // At least the font size high. When there is no formula the box has that height and
            // only the side room as its width.
            chip.box.height = std::max(k * std::max(above + below, 1.f), f);
            chip.box.placement = text::BoxPlacement::Baseline;
            chip.box.baseline = k * above;
            chip.content = MathChip{std::move(formula), math->tex, k, 2 * s, math->display};
        } else {
            const auto& image = std::get<InlineImage>(*run.atom);
            std::shared_ptr<const std::string> source;
            std::string caption;
            ColorRole color = color_role::MUTED;
            const auto remote = context.images ? context.images->remote_entry(image.src) : std::nullopt;
            std::string_view action;
            if (remote) {
                // Only these three states offer an action or show progress. In any other state
                // action stays empty, and the chip gets the plain image label and a null source.
                const auto& state = remote->second->value;
                if (std::holds_alternative<LoadState::RemoteOffered>(state))
                    action = "Load image", color = color_role::ACCENT;
                else if (std::holds_alternative<LoadState::RemoteLoading>(state))
                    action = "Loading image…";
                else if (std::holds_alternative<LoadState::RemoteFailed>(state))
                    action = "Retry", color = color_role::ACCENT;
            }
            if (!action.empty()) {
                source = remote->first;
                caption = action;
                const std::string_view alt = trim_end(image.alt);
                // An alt text of nothing but white space adds no separator, so the caption is the
                // action alone.
                if (alt.find_first_not_of(" \t\r\n") != std::string_view::npos) {
                    caption += " · ";
                    caption += image.alt;
                }
            } else {
                caption = image_label(image.alt, image.src);
            }
            check(!caption.empty(), "an inline image has a label");
            // Icon and padding shrink with a narrow field. At scale 1 a field 400 wide has icon 6
            // and padding 12, which leaves the label 210 - 18 - 12 = 180; one 40 wide has 4.8 and
            // 10, which leaves 15.6.
            const float icon = std::min(6 * s, 0.12f * w);
            const float pad = std::min(12 * s, 0.25f * w);
            const TextStyle caption_style{13, 18, 400, color, FontChoice::HelveticaNeue, FontRole::Interface};
            Label label = shape_line_label(caption, caption_style, std::max(std::min(w, 210 * s) - 3 * icon - pad, 1.f));
            chip.box.width = std::min(pad + label.width() + 3 * icon, w);
            chip.box.height = std::round(18 * s);
            chip.box.placement = text::BoxPlacement::Centred;
            chip.content = ImageChip{std::move(source), pad, icon, std::move(label)};
        }
        // The box is copied, so its size and placement must be final here; later changes to the
        // chip would not reach the shaping.
        boxes.push_back(chip.box);
        field.chips.push_back(std::move(chip));
    }
    TextStyle effective = style;
    effective.size = f;
    effective.line_height = line;
    effective.font = document_font;
    effective.builtin_only = false;
    // A field of one run is its text: a long paragraph typed in is one run, not copied again.
    const std::string_view shaped = rich.runs.size() == 1 ? std::string_view(rich.runs[0].text) : joined;
    // The stop holds for the next build only, so it is set after the chip labels are shaped, right
    // before the field itself. Its bottom is given in block coordinates, and subtracting y makes
    // it relative to the field.
    if (field_stop && !policy_ && shaped.size() >= LONG_FIELD_BYTES)
        scratch_.stop_next_build(text::LayoutStop{field_stop->offset, field_stop->bottom - y});
    field.layout = shape_text(FieldInput{shaped, rich.runs, boxes, w, context.alignment}, effective);
    field.unlaid_height = unlaid_height(field.layout);
    field.content_width = field.layout.width();
    // Keeps a copy of the runs with the measures they were shaped for. matches refuses a field
    // without this key, so one shaped while reuse is off is not taken later.
    if (reuse)
        field.reuse_key = std::make_shared<const FieldReuseKey>(
            FieldReuseKey{rich.runs, w, f, line, style.weight, packed, context.alignment});
    if (repeats)
        remember(field);
    return place(std::move(field));
}

}  // namespace morv
