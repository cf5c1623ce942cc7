// The PDF sink of the export walker: shapes, clips, glyph runs, images and links on a page.
#include "app/pdf_export/painter.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "base/check.hpp"

namespace morv {
namespace {

// 1 − 0.5522848: where a quarter circle's cubic puts its control points, from the corner.
constexpr float CORNER_CONTROL = 0.44771522f;

pdf::Color pdf_color(Color c) { return {c.r, c.g, c.b, c.a}; }

bool finite(float v) { return std::isfinite(v); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether the UTF-8 text holds a C0 or C1 control character or DEL.
bool has_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and
        // count as control characters.
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7f)
            return true;
        // U+0080 to U+009F are C2 80 to C2 9F.
        if (b == 0xc2 && i + 1 < text.size()) {
            // U+0085 is C2 85 and is caught, while the no-break space, C2 A0, passes.
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f)
                return true;
        }
    }
    return false;
}

// Order and exact values both count. The same axes listed in another order are taken as a
// different instance.
bool same_variations(std::span<const AxisValue> a, std::span<const AxisValue> b) {
    return std::ranges::equal(a, b, [](const AxisValue& x, const AxisValue& y) { return x.tag == y.tag && x.value == y.value; });
}

}  // namespace

pdf::Path rounded_rect_path(pdf::Rect rect, float radius) {
    if (!rect.usable())
        return {};
    // The radius is held to half the shorter side so that corners cannot overlap: a 10 by 4
    // rectangle asked for radius 8 gets 2.
    const float r = std::min({radius, rect.width / 2, rect.height / 2});
    // Written as a negated comparison so that a NaN radius also falls back to the plain rectangle.
    if (!(r > 0))
        return pdf::Path::rectangle(rect);
    const float left = rect.x, top = rect.y, right = rect.x + rect.width, bottom = rect.y + rect.height;
    // With a radius of 10 the control points lie about 4.48 from the corner, and so about 5.52
    // from the ends of the arc.
    const float k = r * CORNER_CONTROL;
    pdf::Path path;
    path.move_to({left + r, top})
        .line_to({right - r, top})
        .cubic_to({right - k, top}, {right, top + k}, {right, top + r})
        .line_to({right, bottom - r})
        .cubic_to({right, bottom - k}, {right - k, bottom}, {right - r, bottom})
        .line_to({left + r, bottom})
        .cubic_to({left + k, bottom}, {left, bottom - k}, {left, bottom - r})
        .line_to({left, top + r})
        .cubic_to({left, top + k}, {left + k, top}, {left + r, top})
        .close();
    check(!path.empty(), "a rounded rectangle of a finite rectangle has a path");
    return path;
}

// Works from a list of accepted schemes, so "file:" and "javascript:" links are refused, and so is
// a relative link with no colon. Case does not matter: "HTTPS:" passes.
bool pdf_link_allowed(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || has_control(url))
        return false;
    std::string scheme;
    for (char c : url.substr(0, colon))
        scheme += ascii_lower(c);
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel" || scheme == "ftp";
}

// Notes and references are counted separately in map order: note, reference, note become note-1,
// ref-1, note-2. Other kinds of key get no name, so no destination is registered for them and
// add_link finds none.
PdfDestinationNames pdf_destination_names(const NamedDestinations& destinations) {
    PdfDestinationNames names;
    std::size_t notes = 0, references = 0;
    for (const auto& [key, place] : destinations) {
        if (std::holds_alternative<TargetKey::Note>(key.value))
            names.emplace(key, fmt::format("note-{}", ++notes));
        else if (std::holds_alternative<TargetKey::Reference>(key.value))
            names.emplace(key, fmt::format("ref-{}", ++references));
    }
    return names;
}

// One face used with two sets of axis values counts as two.
std::size_t PdfPainter::font_instances() const {
    std::size_t n = 0;
    for (const auto& [key, list] : fonts_)
        n += list.size();
    return n;
}

void PdfPainter::paint(const ExportPrimitive& primitive) {
    check(page_ != nullptr, "the PDF painter paints on a page");
    std::visit(
        [&](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, ShapePrimitive>) {
                paint_shape(p);
            } else if constexpr (std::is_same_v<T, PushClip>) {
                // A radius of 0 gives a plain rectangle. An unusable one is still pushed, as an
                // empty path, so that pushes and pops stay paired.
                page_->push_clip(rounded_rect_path({p.x, p.y, p.w, p.h}, 0));
            } else if constexpr (std::is_same_v<T, PopClip>) {
                page_->pop_clip();
            } else if constexpr (std::is_same_v<T, GlyphRun>) {
                paint_run(p);
            } else if constexpr (std::is_same_v<T, Image>) {
                // These images were loaded during layout, so a lookup is enough; one that failed
                // draws nothing here.
                if (const auto image = images_.find(p.source))
                    paint_image(*image, {p.x, p.y, p.w, p.h}, p.radius);
            } else if constexpr (std::is_same_v<T, ImageBySource>) {
                paint_by_source(p);
            } else if constexpr (std::is_same_v<T, Link>) {
                add_link(p);
            }
        },
        primitive);
}

void PdfPainter::paint_shape(const ShapePrimitive& shape) {
    // The meaning of the values depends on the shape. A Rect starts with its x at v[0], while the
    // other shapes keep a radius or stroke width there and their coordinates from v[1].
    const float* v = shape.values;
    const pdf::Color color = pdf_color(shape.color);
    switch (shape.shape) {
    case PrimitiveShape::Rect: {
        const pdf::Rect rect{v[0], v[1], v[2], v[3]};
        if (rect.usable())
            page_->fill(pdf::Path::rectangle(rect), color);
        break;
    }
    case PrimitiveShape::RoundedRect: {
        const pdf::Rect rect{v[1], v[2], v[3], v[4]};
        if (rect.usable() && finite(v[0]))
            page_->fill(rounded_rect_path(rect, v[0]), color);
        break;
    }
    case PrimitiveShape::EllipseOutline: {
        const float w = v[0];
        // A stroke spreads half its width to each side of the path, so the path is moved in by
        // that half. A 20 by 20 box with width 2 gives an 18 by 18 path at offset 1, and the ink
        // ends exactly at the box. Half the inset width as radius then makes it a circle.
        const pdf::Rect inset{v[1] + w / 2, v[2] + w / 2, v[3] - w, v[4] - w};
        if (finite(w) && inset.usable())
            page_->stroke(rounded_rect_path(inset, inset.width / 2), color, w, 10);
        break;
    }
    case PrimitiveShape::Line: {
        // One value that is not finite drops the whole line.
        if (!finite(v[0]) || !finite(v[1]) || !finite(v[2]) || !finite(v[3]) || !finite(v[4]))
            break;
        pdf::Path path;
        path.move_to({v[1], v[2]}).line_to({v[3], v[4]});
        page_->stroke(path, color, v[0], 10);
        break;
    }
    }
}

std::optional<pdf::FontId> PdfPainter::font_for(const GlyphRun& run) {
    const text::FontFace& face = run.face;
    // The first sight of a face creates an empty list, which the permission test below relies on.
    auto& list = fonts_[FaceKey{face.data().id(), face.index()}];
    for (const Instance& instance : list)
        if (same_variations(instance.variations, run.variations))
            return instance.id;
    // Embedding permission belongs to the face, not to its axis values, so it is asked only while
    // the face has no instance yet. A stored instance means the answer was yes.
    if (list.empty() && !pdf::font_permits_pdf_embedding(face.data(), face.index())) {
        font_error_ = "A font selected for export does not permit PDF embedding";
        return std::nullopt;
    }
    std::vector<text::FontSetting> settings;
    settings.reserve(run.variations.size());
    for (const AxisValue& axis : run.variations)
        settings.push_back({axis.tag, axis.value});
    auto id = document_.embed_font(face.data(), face.index(), settings);
    if (!id) {
        font_error_ = "Could not embed a positioned font instance";
        return std::nullopt;
    }
    // Stored only after embedding worked, so the list holds only ids that can be drawn with.
    list.push_back({run.variations, *id});
    return *id;
}

void PdfPainter::paint_run(const GlyphRun& run) {
    // After a font failure no further text is drawn; the export reads the error at the end of the
    // page.
    if (font_error_ || !run.face || run.glyphs.empty())
        return;
    const auto font = font_for(run);
    if (!font)
        return;
    // The buffer is a member so that its capacity is reused from run to run.
    glyphs_.clear();
    for (const RunGlyph& g : run.glyphs)
        glyphs_.push_back({g.id, g.x, g.y, g.start, g.end});
    pdf::TextRun text;
    text.font = *font;
    text.size = run.size;
    text.color = pdf_color(run.color);
    text.text = run.text;
    text.glyphs = glyphs_;
    text.embolden = run.bold;
    text.skew_degrees = run.skew ? float(*run.skew) : 0.f;
    // A glyph the face lacks or a range outside the text is the walker's fault, not the user's:
    // that run is left out rather than ending the export.
    (void)page_->draw_text(text);
}

void PdfPainter::paint_image(const PdfImage& image, pdf::Rect rect, float radius) {
    if (!(rect.width > 0) || !(rect.height > 0) || !rect.usable())
        return;
    // The clip is pushed and popped within this call, so it does not reach whatever is painted
    // next. Square corners need no clip.
    const bool clipped = radius > 0;
    if (clipped)
        page_->push_clip(rounded_rect_path(rect, radius));
    page_->draw_image(image.id, rect);
    if (clipped)
        page_->pop_clip();
}

// Unlike the Image case, the source may be loaded for the first time here, in the middle of a
// page. That can take long, hence the cancel test and the yield before it.
void PdfPainter::paint_by_source(const ImageBySource& p) {
    if (control_.cancelled())
        return;
    control_.yield();
    // Twice the drawn width, rounded up: 100.3 gives 201.
    const float max_side = std::ceil(2 * p.w);
    // Converting a float beyond the integer's range is undefined, so the side is capped at 1e9
    // first. A side that is not finite or is below 1 becomes 1.
    const std::uint32_t largest =
        std::isfinite(max_side) && max_side >= 1 ? std::uint32_t(std::min(max_side, 1e9f)) : 1u;
    const auto image = images_.load(p.source, largest);
    if (!image)
        return;
    const pdf::Rect box{p.x, p.y, p.w, p.h};
    if (!box.usable())
        return;
    // The smaller ratio fits the whole image inside the box: 400 by 200 in a 100 by 100 box scales
    // by 0.25 to 100 by 50, centred with 25 free above and below.
    const float scale = std::min(p.w / float(image->width), p.h / float(image->height));
    const float w = float(image->width) * scale, h = float(image->height) * scale;
    // The backdrop covers the whole box and goes down first, so it shows in the free strips and
    // through transparent pixels.
    page_->fill(rounded_rect_path(box, 2), pdf_color(backdrop_));
    paint_image(*image, {p.x + (p.w - w) * 0.5f, p.y + (p.h - h) * 0.5f, w, h}, 1);
}

void PdfPainter::add_link(const Link& link) {
    const pdf::Rect rect{link.x, link.y, link.w, link.h};
    if (!rect.usable())
        return;
    std::visit(
        [&](const auto& target) {
            using T = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<T, std::string_view>) {
                // A refused address only loses its link; the text painted for it stays.
                if (pdf_link_allowed(target))
                    links_.push_back({std::string(target), {}, rect});
            } else {
                // A footnote target has to be wrapped as a Note to match the keys the destinations
                // were stored under; the other target type builds its key directly.
                const TargetKey key = [&] {
                    if constexpr (std::is_same_v<T, FootnoteTarget>)
                        return TargetKey{TargetKey::Note{target}};
                    else
                        return TargetKey{target};
                }();
                // Without a registered name no link is added, so the page never points to a
                // destination missing from `destinations_`.
                if (const auto found = destinations_.find(key); found != destinations_.end())
                    links_.push_back({std::nullopt, found->second, rect});
            }
        },
        link.target);
}

}  // namespace morv
