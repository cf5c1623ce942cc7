// Page content: paths, fills, strokes, clips, images, text and links, written as content-stream
// operators in drawing units under the page's one base transform.
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "base/check.hpp"
#include "base/utf8.hpp"
#include "platform/pdf/detail/document.hpp"
#include "platform/pdf/detail/syntax.hpp"
#include "platform/pdf/pdf.hpp"

namespace morv::pdf {

namespace {

// Glyphs closer than this (drawing units) to the current baseline share it.
constexpr float SAME_BASELINE = 1e-3f;
// Thousandths of an em below which a glyph is left where the previous one's width puts it.
constexpr double MIN_ADJUSTMENT = 0.5;

// Writes no trailing separator, so callers add the space or operator that follows the second
// number.
void put_point(std::string& out, Point p) {
    detail::put_number(out, p.x);
    out += ' ';
    detail::put_number(out, p.y);
}

// Walks the verbs while `at` runs through the shared point list: a move or line takes one point, a
// cubic three, a rectangle two and a close none. The two lists must agree, since the index is not
// checked against the number of points here.
void put_path(std::string& out, const Path& path) {
    auto points = path.points();
    std::size_t at = 0;
    for (Path::Verb verb : path.verbs()) {
        switch (verb) {
        case Path::Verb::Move:
            put_point(out, points[at++]);
            out += " m\n";
            break;
        case Path::Verb::Line:
            put_point(out, points[at++]);
            out += " l\n";
            break;
        case Path::Verb::Cubic:
            // The two control points and the end point go out in order, each followed by a space,
            // so the operator can follow directly.
            for (int i = 0; i < 3; ++i) {
                put_point(out, points[at++]);
                out += ' ';
            }
            out += "c\n";
            break;
        case Path::Verb::Close:
            out += "h\n";
            break;
        case Path::Verb::Rectangle:
            put_point(out, points[at]);
            out += ' ';
            // The second stored point is the opposite corner, while `re` wants a width and height.
            // Corners (10, 20) and (110, 70) become `10 20 100 50 re`.
            put_point(out, {points[at + 1].x - points[at].x, points[at + 1].y - points[at].y});
            out += " re\n";
            at += 2;
            break;
        }
    }
}

// Maps 0..255 channels to the 0..1 range of device RGB; 51 becomes 0.2. Opacity is not part of
// these operators and is set through Writer::alpha.
void put_rgb(std::string& out, Color c) {
    detail::put_number(out, c.r / 255.0);
    out += ' ';
    detail::put_number(out, c.g / 255.0);
    out += ' ';
    detail::put_number(out, c.b / 255.0);
}

// A path that starts somewhere: segments before the first move would have no current point.
bool drawable(const Path& path) {
    // The empty test has to come first, because front() on an empty span is undefined. A rectangle
    // may open a path since `re` brings its own starting point.
    return !path.empty() && path.finite() &&
           (path.verbs().front() == Path::Verb::Move || path.verbs().front() == Path::Verb::Rectangle);
}

}  // namespace

namespace detail {
namespace {

// The content being written and the state it has set.
class Writer {
public:
    // A Writer owns nothing. Content and tracked state live in the page, so each drawing call can
    // build a fresh one and still know what earlier calls have set.
    Writer(Document::Impl& doc, Page::State& page) : doc_(doc), page_(page) {}

    std::string& out() { return page_.page.content; }
    // The top of the stack mirrors the viewer's current graphics state. It is looked up at each
    // call, so after save() or restore() this gives the new top.
    GraphicsState& state() { return page_.states.back(); }

    // Emits `rg` only when the colour differs from the tracked one, then passes on the opacity.
    // The opacity is compared separately, so a change from opaque to half-transparent red writes
    // just a `gs`.
    void fill_colour(Color c) {
        auto rgb = std::make_tuple(c.r, c.g, c.b);
        if (state().fill != rgb) {
            put_rgb(out(), c);
            out() += " rg\n";
            state().fill = rgb;
        }
        // One graphics state entry carries both opacities, so the stroke half is handed back
        // unchanged.
        alpha(c.a, state().stroke_alpha);
    }

    // Sets colour, width and miter limit, each only if changed, but not the stroke opacity:
    // callers follow up with alpha().
    void stroke_colour(Color c, float width, float miter) {
        auto rgb = std::make_tuple(c.r, c.g, c.b);
        if (state().stroke != rgb) {
            put_rgb(out(), c);
            out() += " RG\n";
            state().stroke = rgb;
        }
        if (state().line_width != width) {
            put_number(out(), width);
            out() += " w\n";
            state().line_width = width;
        }
        if (state().miter_limit != miter) {
            put_number(out(), miter);
            out() += " M\n";
            state().miter_limit = miter;
        }
    }

    // An ExtGState for the opacities unless they are already in force.
    void alpha(std::uint8_t fill, std::uint8_t stroke) {
        if (state().fill_alpha == fill && state().stroke_alpha == stroke)
            return;
        auto key = std::make_pair(fill, stroke);
        // The candidate index is the list's size before the push, which is the position the new
        // pair will take. For a known pair emplace changes nothing and returns the earlier index,
        // so equal pairs share one entry across the document's pages.
        auto [it, added] = doc_.alpha_index.emplace(key, std::uint32_t(doc_.alpha_states.size()));
        if (added)
            doc_.alpha_states.push_back(key);
        // Recorded per page even when the pair was created on another one, because a name used in
        // the content has to be found in that page's resources. Index 2 is written as /G3.
        page_.page.resources.states.insert(it->second);
        fmt::format_to(std::back_inserter(out()), "/G{} gs\n", it->second + 1);
        state().fill_alpha = fill;
        state().stroke_alpha = stroke;
    }

    // `q` makes the viewer copy its graphics state, and the tracked copy follows, so values
    // already in force are not written again inside the clip.
    void save() {
        out() += "q\n";
        page_.states.push_back(page_.states.back());
    }

    // `Q` brings back the colours, widths, opacities and text mode from before the matching `q`.
    // Dropping the tracked top does the same here; without it, later calls would skip operators
    // that are needed again.
    void restore() {
        out() += "Q\n";
        page_.states.pop_back();
        // The bottom entry stands for the page's initial state and must survive each restore,
        // since state() reads the top without a test.
        check(!page_.states.empty(), "q and Q stay paired");
    }

private:
    Document::Impl& doc_;
    Page::State& page_;
};

}  // namespace
}  // namespace detail

void Page::fill(const Path& path, Color color) {
    if (!drawable(path))
        return;
    detail::Writer w(*doc_, *doc_->open);
    // State operators go out before the path: PDF does not allow colour or `gs` operators between
    // a path's construction and its painting.
    w.fill_colour(color);
    put_path(w.out(), path);
    w.out() += "f\n";
}

void Page::fill_rect(Rect rect, Color color) {
    if (rect.usable())
        fill(Path::rectangle(rect), color);
}

void Page::stroke(const Path& path, Color color, float width, float miter_limit) {
    // isfinite() rejects NaN, which would pass both `width <= 0` and `miter_limit < 1` as false.
    // PDF miter limits start at 1.
    if (!drawable(path) || !std::isfinite(width) || width <= 0 || !std::isfinite(miter_limit) || miter_limit < 1)
        return;
    detail::Writer w(*doc_, *doc_->open);
    w.stroke_colour(color, width, miter_limit);
    // Keeps the current fill opacity and changes just the stroke's, the mirror image of what
    // fill_colour does.
    w.alpha(w.state().fill_alpha, color.a);
    put_path(w.out(), path);
    w.out() += "S\n";
}

void Page::push_clip(const Path& path) {
    auto& page = *doc_->open;
    if (!drawable(path)) {
        // The false entry keeps pushes and pops paired: the matching pop_clip() then finds that no
        // `q` was written and emits no `Q`.
        page.clips.push_back(false);
        return;
    }
    detail::Writer w(*doc_, page);
    // The save comes before the clip because a PDF clip can only shrink; restoring the earlier
    // state is the way to widen it again.
    w.save();
    put_path(w.out(), path);
    // `W` marks the path as a clip and takes effect with the next painting operator; `n` is that
    // operator and paints nothing.
    w.out() += "W n\n";
    page.clips.push_back(true);
}

void Page::pop_clip() {
    auto& page = *doc_->open;
    check(!page.clips.empty(), "pop_clip follows a push_clip");
    bool pushed = page.clips.back();
    page.clips.pop_back();
    if (pushed)
        detail::Writer(*doc_, page).restore();
}

void Page::draw_image(ImageId image, Rect rect) {
    auto& doc = *doc_;
    check(image.value < doc.images.size(), "images are drawn by the ids the document gave");
    auto& page = *doc.open;
    float scale = page.page.scale;
    // Testing the scaled size also catches sides so small that they round to zero in points, as
    // well as plain zero sides. The negated comparison turns away NaN too.
    if (!rect.usable() || !(rect.width * scale > 0) || !(rect.height * scale > 0))
        return;
    detail::Writer w(doc, page);
    // Images take the fill opacity; they are drawn opaque.
    w.alpha(255, w.state().stroke_alpha);
    std::string& out = w.out();
    // This `q`/`Q` pair bypasses save() and restore() because just the matrix changes inside it.
    // The opacity was set before it, so it stays in force afterwards and still matches the tracked
    // state.
    out += "q\n";
    detail::put_number(out, rect.width);
    out += " 0 0 ";
    // An image fills the unit square with its top row at y = 1, while drawing units grow
    // downwards. The negative height with the origin on the lower edge turns it upright: {10, 20,
    // 100, 50} gives `100 0 0 -50 10 70 cm`, which puts y = 1 at 70 - 50 = 20.
    detail::put_number(out, -rect.height);
    out += ' ';
    put_point(out, {rect.x, rect.y + rect.height});
    fmt::format_to(std::back_inserter(out), " cm\n/I{} Do\nQ\n", image.value + 1);
    page.page.resources.images.insert(image.value);
}

void Page::add_uri_link(Rect rect, std::string_view uri) {
    // The flag tells the two kinds of link apart: true means the string is a URI, false a
    // destination key.
    if (rect.usable())
        doc_->open->page.links.push_back({rect, true, std::string(uri)});
}

void Page::add_destination_link(Rect rect, std::string_view name) {
    if (rect.usable())
        doc_->open->page.links.push_back({rect, false, detail::destination_key(name)});
}

namespace {

struct Segment {
    // Half-open range into the run's glyphs. Segments come out in order and without gaps, so
    // drawing them in turn draws each glyph once.
    std::size_t begin, end;                // glyphs
    std::optional<std::u16string> actual;  // the text of a cluster its glyphs do not map to
};

// Splits the run into clusters and marks those that need /ActualText; records each glyph's
// first text on the way.
std::vector<Segment> map_clusters(detail::FontInstance& font, const TextRun& run) {
    std::vector<Segment> segments;
    auto& glyphs = run.glyphs;
    for (std::size_t i = 0; i < glyphs.size();) {
        // Just neighbouring glyphs with the same byte range are grouped; the same range met again
        // later in the run starts a new cluster.
        std::size_t j = i + 1;
        while (j < glyphs.size() && glyphs[j].text_start == glyphs[i].text_start &&
               glyphs[j].text_end == glyphs[i].text_end)
            ++j;
        std::u16string text =
            detail::utf16(run.text.substr(glyphs[i].text_start, glyphs[i].text_end - glyphs[i].text_start));
        bool plain = false;
        if (j == i + 1) {
            // The glyph's recorded text has to equal this cluster's. A glyph recorded for one text
            // and drawn again for another therefore gets a span, as does a single glyph whose text
            // range is empty.
            plain = font.use(glyphs[i].id, text) == text && !text.empty();
        } else {
            // No single glyph of a larger cluster stands for its text, so each is registered
            // without one and the span carries the whole.
            for (std::size_t k = i; k < j; ++k)
                font.use(glyphs[k].id, std::nullopt);
        }
        // Neighbouring plain clusters are merged so that their glyphs can share one TJ array; a
        // cluster with its own text stays a separate segment.
        if (plain && !segments.empty() && !segments.back().actual && segments.back().end == i)
            segments.back().end = j;
        else if (plain)
            segments.push_back({i, j, std::nullopt});
        else
            segments.push_back({i, j, std::move(text)});
        i = j;
    }
    return segments;
}

}  // namespace

Result<void> Page::draw_text(const TextRun& run) {
    auto& doc = *doc_;
    check(run.font.value < doc.fonts.size(), "text is drawn with the fonts the document gave");
    detail::FontInstance& font = *doc.fonts[run.font.value];
    // Validation finishes before the first operator or glyph is recorded, which is what makes a
    // failure draw nothing. The range test also keeps the subtraction in map_clusters() from
    // wrapping around.
    for (const TextGlyph& g : run.glyphs) {
        if (g.id >= font.face().glyph_count())
            return fail(fmt::format("glyph {} is not in the font", g.id));
        if (g.text_start > g.text_end || g.text_end > run.text.size())
            return fail("a glyph's text range lies outside its run");
    }
    // Sizes or positions that cannot be drawn give success with no output, unlike a bad glyph id
    // or text range, which is an error.
    bool positioned = std::isfinite(run.size) && run.size > 0 && std::isfinite(run.skew_degrees);
    for (const TextGlyph& g : run.glyphs)
        positioned = positioned && std::isfinite(g.x) && std::isfinite(g.y);
    if (!positioned || run.glyphs.empty())
        return {};

    auto& page = *doc.open;
    detail::Writer w(doc, page);
    std::string& out = w.out();
    w.fill_colour(run.color);
    int mode = 0;
    if (run.embolden) {
        // At size 16 the outline is 0.5 units wide. Mode 2 fills and then strokes, so the stroke
        // takes the text's colour and both opacities are set to its alpha.
        w.stroke_colour(run.color, run.size / 32, 10);
        w.alpha(run.color.a, run.color.a);
        mode = 2;
    }
    // The text mode outlives `ET` as part of the graphics state, so plain text after bold has to
    // set it back to 0.
    if (w.state().text_mode != mode) {
        fmt::format_to(std::back_inserter(out), "{} Tr\n", mode);
        w.state().text_mode = mode;
    }
    page.page.resources.fonts.insert(run.font.value);

    double shear = std::tan(double(run.skew_degrees) * std::numbers::pi / 180.0);
    fmt::format_to(std::back_inserter(out), "BT\n/F{} ", run.font.value + 1);
    detail::put_number(out, run.size);
    out += " Tf\n";

    bool placed = false, array = false;
    double pen = 0, baseline = 0;
    // Ends a pending TJ array, if there is one. `Tm`, `BDC` and `EMC` cannot stand inside an
    // array, so each of them is preceded by this call. The pen stays valid, since the viewer's
    // position carries over to the next array.
    auto close_array = [&] {
        if (array)
            out += "]TJ\n";
        array = false;
    };
    for (const Segment& segment : map_clusters(font, run)) {
        if (segment.actual) {
            close_array();
            // FEFF is the byte order mark that makes the string read as big-endian UTF-16.
            out += "/Span<</ActualText<FEFF";
            detail::put_utf16_hex(out, *segment.actual);
            out += ">>>BDC\n";
        }
        for (std::size_t i = segment.begin; i < segment.end; ++i) {
            const TextGlyph& g = run.glyphs[i];
            // Compared with the baseline last written, not with the previous glyph, so small steps
            // in y cannot add up unnoticed.
            if (!placed || std::abs(g.y - baseline) > SAME_BASELINE) {
                close_array();
                // The -1 turns glyphs upright in units that grow downwards, and the shear moves
                // points above the baseline to the right. At 45 degrees a point one unit up lands
                // one unit to the right.
                out += "1 0 ";
                detail::put_number(out, shear);
                out += " -1 ";
                put_point(out, {g.x, g.y});
                out += " Tm\n";
                pen = g.x;
                baseline = g.y;
                placed = true;
            } else {
                // TJ moves the pen back by n / 1000 of the size. Differences below half a
                // thousandth of an em stay unwritten; the pen keeps the exact position, so they
                // never add up.
                double n = (pen - g.x) * 1000.0 / run.size;
                if (std::abs(n) >= MIN_ADJUSTMENT) {
                    n = std::round(n * 100.0) / 100.0;
                    if (!array)
                        out += '[';
                    array = true;
                    detail::put_number(out, n, 2);
                    // Takes off the rounded amount that was written, so the pen follows the
                    // viewer. With size 16, pen 110 and x 109.2, n is 50 and the pen becomes
                    // 109.2.
                    pen -= n * run.size / 1000.0;
                }
            }
            if (!array)
                out += '[';
            array = true;
            fmt::format_to(std::back_inserter(out), "<{:04X}>", g.id);
            // Widths are thousandths of an em, the unit TJ uses: 600 at size 16 advances the pen
            // by 9.6.
            pen += font.width(g.id) * run.size / 1000.0;
        }
        if (segment.actual) {
            close_array();
            out += "EMC\n";
        }
    }
    close_array();
    out += "ET\n";
    return {};
}

}  // namespace morv::pdf
