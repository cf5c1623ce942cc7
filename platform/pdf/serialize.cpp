// finish(): the catalog, page tree, document information, outline, name tree, pages with their
// resources and link annotations, fonts and images, in one deterministic order.
#include <cmath>

#include <fmt/format.h>

#include "base/check.hpp"
#include "platform/pdf/detail/document.hpp"
#include "platform/pdf/detail/objects.hpp"
#include "platform/pdf/detail/syntax.hpp"
#include "platform/pdf/pdf.hpp"

namespace morv::pdf {

namespace {

using detail::ObjectWriter;
using detail::ref;

// Headings nest six deep; anything far deeper is not an outline a reader could show.
constexpr int MAX_OUTLINE_DEPTH = 64;

// Object numbers in the same order as the document's own pages, fonts and images, so an index into
// one works for the other. A font or image that no page uses holds 0.
struct Numbers {
    std::vector<std::uint32_t> pages, fonts, images;
};

// [page /XYZ left top null] in the page's points.
Result<std::string> explicit_destination(const Destination& d, const Numbers& numbers,
                                         const std::vector<detail::PageContent>& pages) {
    // `d.page` counts from 0, the message from 1. This check must come before both lookups by page
    // index below.
    if (d.page >= pages.size())
        return fail(fmt::format("a destination names page {} of {}", d.page + 1, pages.size()));
    const auto& page = pages[d.page];
    std::string s = "[" + ref(numbers.pages[d.page]) + "/XYZ ";
    // A coordinate that is not finite becomes null, which tells the reader to keep its current
    // position on that axis, so the destination still works.
    if (std::isfinite(d.x) && std::isfinite(double(d.x) * page.scale))
        detail::put_number(s, double(d.x) * page.scale);
    else
        s += "null";
    s += ' ';
    // PDF measures y upwards from the bottom edge, drawing units run down from the top. On a page
    // 841.8898 points high with a scale of 0.75, y = 100 gives 841.8898 - 75 = 766.8898.
    double top = page.size.height - double(d.y) * page.scale;
    if (std::isfinite(top))
        detail::put_number(s, top);
    else
        s += "null";
    s += " null]";
    return s;
}

// Writes the outline tree depth first. It keeps only references, so the writer, numbers and pages
// must outlive it. `numbers_` holds the document's object numbers, while the `numbers` argument of
// write() receives those of the items at one level.
class OutlineWriter {
public:
    OutlineWriter(ObjectWriter& out, const Numbers& numbers, const std::vector<detail::PageContent>& pages)
        : out_(out), numbers_(numbers), pages_(pages) {}

    // The items under `parent`; returns how many items lie below it, all of them open.
    Result<std::size_t> write(const std::vector<OutlineItem>& items, std::uint32_t parent,
                              std::vector<std::uint32_t>& numbers, int depth) {
        // The first level is depth 1. The check runs before the list is looked at, so a leaf's
        // empty child list takes up a level too.
        if (depth > MAX_OUTLINE_DEPTH)
            return fail("the outline is nested too deeply");
        // All siblings get their numbers before any is written, because /Next points at an item
        // whose object does not exist yet. The caller reads the first and last of them from this
        // list.
        numbers.clear();
        for (std::size_t i = 0; i < items.size(); ++i)
            numbers.push_back(out_.reserve());
        std::size_t total = items.size();
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::vector<std::uint32_t> children;
            auto below = write(items[i].children, numbers[i], children, depth + 1);
            if (!below)
                return std::unexpected(below.error());
            // Counts this level and everything under it. Two headings, the first with three
            // leaves, give 2 + 3 = 5 here, while the first heading's own /Count is 3.
            total += *below;
            auto dest = explicit_destination(items[i].target, numbers_, pages_);
            if (!dest)
                return std::unexpected(dest.error());
            std::string body = "<</Title";
            detail::put_text_string(body, items[i].title);
            body += "/Parent " + ref(parent);
            if (i > 0)
                body += "/Prev " + ref(numbers[i - 1]);
            if (i + 1 < items.size())
                body += "/Next " + ref(numbers[i + 1]);
            // Leaves get none of these entries. A positive /Count shows the item expanded, and it
            // covers all descendants, not just the direct children.
            if (!children.empty())
                fmt::format_to(std::back_inserter(body), "/First {}/Last {}/Count {}", ref(children.front()),
                               ref(children.back()), *below);
            body += "/Dest" + *dest + ">>";
            out_.object(numbers[i], body);
        }
        return total;
    }

private:
    ObjectWriter& out_;
    const Numbers& numbers_;
    const std::vector<detail::PageContent>& pages_;
};

// Link rectangles need the lower left corner first. Flipping y swaps the edges, so y0 comes from
// the bottom of `r`: {10, 10, 10, 10} at scale 0.75 on a page 841.8898 high gives 7.5 826.8898 15
// 834.3898.
void put_rect(std::string& out, const Rect& r, const detail::PageContent& page) {
    double x0 = double(r.x) * page.scale, x1 = double(r.x + r.width) * page.scale;
    double y0 = page.size.height - double(r.y + r.height) * page.scale, y1 = page.size.height - double(r.y) * page.scale;
    out += '[';
    detail::put_number(out, x0);
    out += ' ';
    detail::put_number(out, y0);
    out += ' ';
    detail::put_number(out, x1);
    out += ' ';
    detail::put_number(out, y1);
    out += ']';
}

void write_image(ObjectWriter& out, std::uint32_t number, const detail::ImageObject& image) {
    std::string entries = fmt::format("/Type/XObject/Subtype/Image/Width {}/Height {}", image.width, image.height);
    // Copied before the colour entries are added, so that the mask repeats the width and height
    // but can name its own colour space.
    std::string size = entries;
    entries += "/ColorSpace/DeviceRGB/BitsPerComponent 8/Interpolate true";
    std::uint32_t mask = 0;
    if (!image.mask.empty()) {
        // The mask's number is needed in the image's dictionary, though the mask itself is written
        // after the image. 0 stands for no mask.
        mask = out.reserve();
        entries += "/SMask " + ref(mask);
    }
    // The data is handed over already encoded; the filter name only has to match it. JPEG bytes go
    // in as they are, and a mask is Flate data even beside a JPEG.
    out.stream(number, entries, image.jpeg ? "DCTDecode" : "FlateDecode", image.data);
    if (mask != 0)
        out.stream(mask, size + "/ColorSpace/DeviceGray/BitsPerComponent 8/Interpolate true", "FlateDecode",
                   image.mask);
}

// The page object, its content stream and its link annotations.
Result<void> write_page(ObjectWriter& out, const Document::Impl& impl, const Numbers& numbers, std::size_t p,
                        std::uint32_t tree) {
    const auto& page = impl.pages[p];
    // Reserved early so the page object can refer to its content, which is written last.
    std::uint32_t content = out.reserve();
    std::vector<std::uint32_t> annotations;
    for (const auto& link : page.links) {
        std::string a = "<</Type/Annot/Subtype/Link/Rect";
        put_rect(a, link.rect, page);
        a += "/Border[0 0 0]";
        if (link.uri) {
            a += "/A<</S/URI/URI";
            detail::put_uri_string(a, link.target);
            a += ">>";
        } else {
            // Checked here because a dangling name would otherwise end up in the file. The error
            // makes finish() return without any bytes.
            if (!impl.destinations.contains(link.target))
                return fail("a link names a destination the document does not have");
            a += "/Dest";
            // The name must be written as the same bytes as its key in the name tree, where
            // finish() uses put_hex_string as well.
            detail::put_hex_string(a, link.target);
        }
        std::uint32_t n = out.reserve();
        out.object(n, a + ">>");
        annotations.push_back(n);
    }
    std::string body = "<</Type/Page/Parent " + ref(tree) + "/MediaBox[0 0 ";
    detail::put_number(body, page.size.width);
    body += ' ';
    detail::put_number(body, page.size.height);
    body += "]/Resources<<";
    if (!page.resources.fonts.empty()) {
        body += "/Font<<";
        // Resource names are the document-wide index plus one, so font 0 is /F1 on every page that
        // uses it. The content stream must refer to fonts, images and states by these same names.
        for (auto f : page.resources.fonts)
            fmt::format_to(std::back_inserter(body), "/F{} {}", f + 1, ref(numbers.fonts[f]));
        body += ">>";
    }
    if (!page.resources.images.empty()) {
        body += "/XObject<<";
        for (auto i : page.resources.images)
            fmt::format_to(std::back_inserter(body), "/I{} {}", i + 1, ref(numbers.images[i]));
        body += ">>";
    }
    if (!page.resources.states.empty()) {
        body += "/ExtGState<<";
        for (auto s : page.resources.states) {
            // Alpha is kept as a pair of bytes and written as a fraction: 128 becomes 128/255,
            // about 0.502. /ca applies to fills and /CA to strokes.
            auto [fill, stroke] = impl.alpha_states[s];
            fmt::format_to(std::back_inserter(body), "/G{}<</ca {}/CA {}>>", s + 1, detail::number(fill / 255.0),
                           detail::number(stroke / 255.0));
        }
        body += ">>";
    }
    body += ">>/Contents " + ref(content);
    if (!annotations.empty()) {
        body += "/Annots[";
        for (std::size_t i = 0; i < annotations.size(); ++i)
            body += (i > 0 ? " " : "") + ref(annotations[i]);
        body += ']';
    }
    out.object(numbers.pages[p], body + ">>");
    out.stream(content, "", "FlateDecode", page.content);
    return {};
}

}  // namespace

// Works in two passes: first it reserves numbers for the objects that others refer to, then it
// writes the bodies. On an error the partly filled writer is dropped and only the message
// returned.
Result<std::string> Document::finish() {
    auto& impl = *impl_;
    check(!impl.finished, "a document is finished once");
    check(!impl.open, "every page is finished before the document");
    // Set before anything can fail, so a document whose finish() returned an error cannot be
    // finished again either.
    impl.finished = true;

    ObjectWriter out;
    // These become objects 1, 2 and 3. The structure test expects the catalog at 1 and the
    // information at 3, so nothing may be reserved before them.
    std::uint32_t catalog = out.reserve(), tree = out.reserve(), info = out.reserve();

    Numbers numbers;
    for (std::size_t i = 0; i < impl.pages.size(); ++i)
        numbers.pages.push_back(out.reserve());
    // Only what some page uses is written.
    std::vector<bool> font_used(impl.fonts.size()), image_used(impl.images.size());
    for (const auto& page : impl.pages) {
        for (auto f : page.resources.fonts)
            font_used[f] = true;
        for (auto i : page.resources.images)
            image_used[i] = true;
    }
    // Zeros keep the list aligned with `impl.fonts`. With two pages as objects 4 and 5 and three
    // fonts of which the second is unused, the numbers are 6, 0 and 7.
    numbers.fonts.assign(impl.fonts.size(), 0);
    for (std::size_t i = 0; i < impl.fonts.size(); ++i)
        if (font_used[i])
            numbers.fonts[i] = out.reserve();
    numbers.images.assign(impl.images.size(), 0);
    for (std::size_t i = 0; i < impl.images.size(); ++i)
        if (image_used[i])
            numbers.images[i] = out.reserve();

    // Catalog, with the outline and the name tree.
    std::string body = "<</Type/Catalog/Pages " + ref(tree);
    // 0 means the part is absent; the blocks further down test it again before writing the outline
    // and the name tree.
    std::uint32_t outlines = 0, names = 0;
    if (!impl.outline.empty()) {
        outlines = out.reserve();
        body += "/Outlines " + ref(outlines) + "/PageMode/UseOutlines";
    }
    if (!impl.destinations.empty()) {
        names = out.reserve();
        body += "/Names<</Dests " + ref(names) + ">>";
    }
    out.object(catalog, body + ">>");

    // A flat page tree: every page hangs directly from the root, whose number write_page() gets as
    // /Parent. Without pages this yields an empty /Kids and a count of 0.
    body = "<</Type/Pages/Kids[";
    for (std::size_t i = 0; i < numbers.pages.size(); ++i) {
        if (i > 0)
            body += ' ';
        body += ref(numbers.pages[i]);
    }
    out.object(tree, fmt::format("{}]/Count {}>>", body, numbers.pages.size()));

    body = "<<";
    if (impl.title) {
        body += "/Title";
        detail::put_text_string(body, *impl.title);
    }
    if (impl.creator) {
        body += "/Creator";
        detail::put_text_string(body, *impl.creator);
    }
    out.object(info, body + ">>");

    if (outlines != 0) {
        std::vector<std::uint32_t> top;
        // The outline is known not to be empty here, so `top` holds at least one number once this
        // succeeds, and front() and back() below are valid.
        auto count = OutlineWriter(out, numbers, impl.pages).write(impl.outline, outlines, top, 1);
        if (!count)
            return std::unexpected(count.error());
        out.object(outlines, fmt::format("<</Type/Outlines/First {}/Last {}/Count {}>>", ref(top.front()),
                                         ref(top.back()), *count));
    }

    if (names != 0) {
        body = "<</Names[";
        // The whole name tree is one node of key and destination pairs. Readers search it by
        // order, so `impl.destinations` has to iterate with its keys sorted by their bytes.
        for (const auto& [key, target] : impl.destinations) {
            auto dest = explicit_destination(target, numbers, impl.pages);
            if (!dest)
                return std::unexpected(dest.error());
            detail::put_hex_string(body, key);
            body += *dest;
        }
        out.object(names, body + "]>>");
    }

    for (std::size_t p = 0; p < impl.pages.size(); ++p)
        if (auto written = write_page(out, impl, numbers, p, tree); !written)
            return std::unexpected(written.error());

    // Uses the same test as the numbering above. Writing a font that was left out there would put
    // it under number 0.
    for (std::size_t i = 0; i < impl.fonts.size(); ++i)
        if (font_used[i])
            if (auto written = impl.fonts[i]->write(out, numbers.fonts[i], impl.options.instancing); !written)
                return std::unexpected(written.error());
    for (std::size_t i = 0; i < impl.images.size(); ++i)
        if (image_used[i])
            write_image(out, numbers.images[i], impl.images[i]);

    return std::move(out).finish(catalog, info);
}

}  // namespace morv::pdf
