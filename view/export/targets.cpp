// Collecting the navigation targets of a paginated export and the outline built from them.
#include "view/export/targets.hpp"

#include <algorithm>
#include <set>

#include "base/check.hpp"
#include "view/editor/editor_view.hpp"
#include "view/export/export_layout.hpp"

namespace morv {
namespace {

// Turns a paginated export into link targets, backlinks and a PDF outline. collect_export_targets
// walks pages and fragments in order and passes them, repeated headers aside, to a Collector,
// which appends to the layout's target list and remembers the references it placed; backlinks are
// then chosen from that set. build_export_outline converts the stored targets from page pixels to
// points, so it has to run after collection. It leaves the last headings open, and close_outline
// must follow to move them into the roots.
constexpr float PDF_POINTS = 0.75f;

// Where one fragment's unit coordinates land on its page.
struct Origin {
    // Page position of the unit's own (0, 0), which may lie above the band when the fragment
    // starts further down the unit.
    float x = 0, y = 0, scale = 1;
    float top = 0, bottom = 0;  // the fragment's band on the page
};

// The lines of a field that meet [from, to] (unit coordinates): [first, end).
std::pair<std::size_t, std::size_t> lines_meeting(const Field& field, float from, float to) {
    const auto lines = field.layout.lines();
    const float dy = field.origin_y;
    const auto first = std::partition_point(lines.begin(), lines.end(),
                                            [&](const text::Line& l) { return dy + l.bottom < from; });
    const auto end = std::partition_point(first, lines.end(), [&](const text::Line& l) { return dy + l.top <= to; });
    return {std::size_t(first - lines.begin()), std::size_t(end - lines.begin())};
}

// Holds references to the document's notes, the units, the page setup and the output list, so it
// must not outlive the layout it collects for. Its own state spans all pages: seen_ marks units
// already met, placed_ the reference keys already written.
class Collector {
public:
    Collector(const Document& document, const std::vector<Unit>& units, const pagination::PageSetup& page,
              std::vector<ExportTarget>& out)
        : notes_(document.notes()), units_(units), page_(page), out_(out), seen_(units.size(), false),
          content_width_(export_content_width(page)) {}

    void fragment(std::size_t page, const pagination::Fragment& f, bool references) {
        if (f.unit >= units_.size())
            return;
        const Unit& unit = units_[f.unit];
        Origin o;
        o.x = page_.margin_left;
        o.scale = f.scale;
        // Chosen so that unit coordinate f.from lands on the band's top. With a margin of 72, f.y
        // 100, scale 1 and f.from 300, o.y is -128, and unit y 300 comes out at 172.
        o.y = page_.margin_top + f.y - f.scale * f.from;
        o.top = page_.margin_top + f.y;
        o.bottom = o.top + f.scale * (f.to - f.from);
        // A unit split over several pages gets its heading or note target from its first fragment;
        // later fragments can add references but not a second target.
        if (!seen_[f.unit]) {
            seen_[f.unit] = true;
            if (unit.heading_level)
                heading(page, std::size_t(f.unit), unit, o);
            else if (const FootnoteTarget* note = unit.origin.note())
                this->note(page, *note, unit, f, o);
        }
        if (references)
            this->references(page, unit, f, o);
    }

    const std::set<TargetKey::Reference>& placed() const { return placed_; }

private:
    void heading(std::size_t page, std::size_t index, const Unit& unit, const Origin& o) {
        // The fallback for a heading without lines is the left margin at the top of the band.
        float x = o.x, y = o.top;
        const auto& fields = unit.layout.fields;
        if (!fields.empty() && !fields.front().layout.lines().empty()) {
            const Field& field = fields.front();
            const text::Line& line = field.layout.lines().front();
            x = o.x + o.scale * (field.origin_x + line.x);
            // Clamped so that a line starting above the band still gives a point inside it.
            y = std::max(o.y + o.scale * (field.origin_y + line.top), o.top);
        }
        out_.push_back(ExportTarget{TargetKey{TargetKey::Heading{index}}, page, x, y});
    }

    void note(std::size_t page, const FootnoteTarget& target, const Unit& unit, const pagination::Fragment& f,
              const Origin& o) {
        // A note is anchored at its first label. Without labels, f.from maps exactly to the top of
        // the band.
        const float top = unit.layout.labels.empty() ? f.from : unit.layout.labels.front().y;
        const float y = std::max(o.y + o.scale * top, o.top);
        out_.push_back(ExportTarget{TargetKey{TargetKey::Note{target}}, page, o.x, y});
    }

    void references(std::size_t page, const Unit& unit, const pagination::Fragment& f, const Origin& o) {
        const VisibleFields visible = unit.visible_fields(f.from, f.to);
        for (const Field& field : visible.fields) {
            const auto [first, end] = lines_meeting(field, f.from, f.to);
            // Also keeps end - 1 from wrapping around when no line meets the band.
            if (first >= end)
                continue;
            for (const ChipRect& chip : chip_rects(field, first, end - 1)) {
                const auto* ref = std::get_if<FootnoteChip>(&chip.chip->content);
                // A call whose key has no winning definition gets no target. The walker makes the
                // same test before it sends a footnote link.
                if (!ref || !notes_.winner(ref->key))
                    continue;
                // The chip is cut to the content width and to the band, so the target is the
                // corner of its visible part. A chip at 90 to 110 in a band starting at 100 is
                // anchored at 100.
                const float left = std::max(o.x + o.scale * chip.rect.x, o.x);
                const float right = std::min(o.x + o.scale * (chip.rect.x + chip.rect.width), o.x + content_width_);
                const float top = std::max(o.y + o.scale * chip.rect.y, o.top);
                const float bottom = std::min(o.y + o.scale * (chip.rect.y + chip.rect.height), o.bottom);
                // The negated test drops chips cut away entirely and also coordinates that are not
                // numbers.
                if (!(right > left && bottom > top))
                    continue;
                TargetKey::Reference key{unit.block, field.sub, chip.chip->box.position};
                // The same call can meet the bands of two fragments; the set lets the first one
                // through and ignores the rest.
                if (placed_.insert(key).second)
                    out_.push_back(ExportTarget{TargetKey{key}, page, left, top});
            }
        }
    }

    const FootnoteIndex& notes_;
    const std::vector<Unit>& units_;
    const pagination::PageSetup& page_;
    std::vector<ExportTarget>& out_;
    std::vector<bool> seen_;
    std::set<TargetKey::Reference> placed_;
    float content_width_;
};

}  // namespace

bool collect_export_targets(ExportLayout& layout, const ExportCancel& cancel) {
    const Document& document = *layout.document_;
    const FootnoteIndex& notes = document.notes();
    const std::vector<FootnoteTarget>& order = notes.display_order();
    const bool headings = std::any_of(layout.units_.begin(), layout.units_.end(),
                                      [](const Unit& u) { return u.heading_level.has_value(); });
    if (order.empty() && !headings)
        return true;

    Collector collector(document, layout.units_, layout.page_, layout.targets_);
    for (std::size_t page = 0; page < layout.pages_.size(); ++page) {
        for (const pagination::Fragment& f : layout.pages_[page].fragments) {
            if (export_cancelled(cancel))
                return false;
            // Repeated headers show content again, so taking targets from them would compete with
            // those of the original place.
            if (f.repeated_header)
                continue;
            collector.fragment(page, f, !order.empty());
        }
    }

    for (const FootnoteTarget& entry : order) {
        const FootnoteDef* def = document.footnote_definition(entry);
        // An entry that lost its key to another definition gets no backlink.
        if (!def || notes.winner(def->key) != entry)
            continue;
        // Runs after all pages are collected, because a call earlier in the list may have no
        // visible chip. If calls A, B and C exist and just B and C were placed, the note links
        // back to B.
        for (const TextPoint& call : notes.calls(def->key)) {
            const TargetKey::Reference key{call.block, call.sub, call.offset};
            if (collector.placed().contains(key)) {
                layout.backlinks_.insert_or_assign(entry, key);
                break;
            }
        }
    }
    return true;
}

void push_outline_node(ExportOutline& outline, std::uint8_t level, std::string title, ExportDestination destination) {
    // With levels 1, 2 and 3 open, a new level 2 first moves 3 into the children of 2, then 2 into
    // the children of 1, and opens beside it. A skipped level needs no filler: a 3 after a 1
    // becomes its direct child.
    while (!outline.open.empty() && outline.open.back().level >= level) {
        // The node is moved out and popped before its parent is looked up, so that open.back() is
        // the parent and not the node itself.
        OutlineNode done = std::move(outline.open.back());
        outline.open.pop_back();
        (outline.open.empty() ? outline.roots : outline.open.back().children).push_back(std::move(done));
    }
    outline.open.push_back(OutlineNode{level, std::move(title), destination, {}});
}

void close_outline(ExportOutline& outline) {
    while (!outline.open.empty()) {
        OutlineNode done = std::move(outline.open.back());
        outline.open.pop_back();
        (outline.open.empty() ? outline.roots : outline.open.back().children).push_back(std::move(done));
    }
}

// Nesting follows the order of the targets, which is page and fragment order. A heading key must
// name an existing unit, since at() throws otherwise.
void build_export_outline(const ExportLayout& layout, ExportOutline& outline, NamedDestinations& named) {
    for (const ExportTarget& target : layout.targets()) {
        const ExportDestination destination{target.page, target.x * PDF_POINTS, target.y * PDF_POINTS};
        if (const auto* heading = std::get_if<TargetKey::Heading>(&target.key.value)) {
            const Unit& unit = layout.units().at(heading->unit);
            if (!unit.heading_level)
                fatal("heading destination has a level");
            std::string title = unit.texts.empty() ? std::string() : std::string(unit.texts.front().text());
            push_outline_node(outline, *unit.heading_level, std::move(title), destination);
        } else {
            named.try_emplace(target.key, destination);
        }
    }
}

std::optional<TargetKey::Reference> backlink_for(const ExportBacklinks& backlinks, const FootnoteTarget& note) {
    if (auto it = backlinks.find(note); it != backlinks.end())
        return it->second;
    return std::nullopt;
}

}  // namespace morv
