// The texts of exported fields and the fields of a unit that meet a band.
#include <algorithm>

#include "view/export/export_layout.hpp"

namespace morv {

// Prepares what the walker reads beside the shaped layout: a field's text with its link spans and
// inline images, and the slice of a unit's fields that meets a band. Links and images are recorded
// by byte offset in run order, so they come out sorted, and the walker's binary searches depend on
// that.
TextSource TextSource::rich(const RichText& text) {
    TextSource out;
    std::size_t offset = 0;
    for (const InlineRun& run : text.runs) {
        const std::size_t end = offset + run.text.size();
        if (run.link) {
            const std::string_view target = run.link.value();
            // Adjoining runs with the same target become one span: 0-2 and 2-4 turn into 0-4, so a
            // change of style inside a link does not split it.
            if (!out.links_.empty() && out.links_.back().end == offset && out.links_.back().target == target)
                out.links_.back().end = end;
            else
                out.links_.push_back(LinkSpan{offset, end, target});
        }
        if (run.atom)
            if (const auto* image = std::get_if<InlineImage>(&*run.atom))
                out.images_.push_back(InlineImageAt{offset, image->src});
        offset = end;
    }
    if (text.runs.size() == 1)
        out.borrowed_ = text.runs.front().text;
    else if (text.runs.size() > 1)
        out.joined_ = text.text();
    return out;
}

TextSource TextSource::plain(std::string_view code) {
    TextSource out;
    out.borrowed_ = code;
    return out;
}

VisibleFields Unit::visible_fields(float top, float bottom) const {
    const std::vector<Field>& fields = layout.fields;
    // Fields are laid out top to bottom; a row of cells shares one top.
    const auto a = std::size_t(std::partition_point(fields.begin(), fields.end(),
                                                    [&](const Field& f) { return f.box.y + f.box.h < top; }) -
                               fields.begin());
    const auto b = std::size_t(std::partition_point(fields.begin(), fields.end(),
                                                    [&](const Field& f) { return f.box.y <= bottom; }) -
                               fields.begin());
    VisibleFields out;
    // Keeps the span length from wrapping below zero if a lies past b.
    out.first = std::min(a, b);
    out.end = b;
    out.fields = std::span<const Field>(fields).subspan(out.first, out.end - out.first);
    // With too few texts the span stays empty, and the walker treats those fields as having no
    // source.
    if (texts.size() >= out.end)
        out.texts = std::span<const TextSource>(texts).subspan(out.first, out.end - out.first);
    return out;
}

}  // namespace morv
