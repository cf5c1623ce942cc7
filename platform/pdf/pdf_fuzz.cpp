// libFuzzer target: outside input reaching the writer. The first byte picks the reading:
//   even: the rest is a font file, checked for embedding, embedded and drawn with;
//   odd:  the rest steers a document: strings (title, destination names, URIs, outline titles),
//         geometry (NaN and infinities included), clips, glyph runs of a built-in face over
//         fuzzed text, and images.
// Whatever finish() returns must be a sound file: the header, one %%EOF at the end and a
// cross-reference table whose every entry points at its object.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/pdf.hpp"
#include "platform/text/builtin_fonts.hpp"

namespace {

using namespace morv;

// The abort is what makes libFuzzer report the input as a crash. Since this never returns, a check
// in check_structure can rely on the ones before it having held.
[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "unsound PDF: %s\n", what);
    std::abort();
}

void check_structure(const std::string& bytes) {
    if (!bytes.starts_with("%PDF-1.7\n"))
        broken("header");
    // The closing marker takes six bytes, so the first match must sit at size - 6. An earlier one,
    // say from a title copied into the file, would become the first match and fail.
    if (!bytes.ends_with("%%EOF\n") || bytes.find("%%EOF") != bytes.size() - 6)
        broken("one %%EOF at the end");
    auto start = bytes.rfind("startxref\n");
    if (start == std::string::npos)
        broken("startxref");
    // A position that cannot be read leaves xref at 0, where the header stands, so the comparison
    // below fails. The 10 is the length of "startxref\n".
    std::size_t xref = 0, count = 0;
    std::from_chars(bytes.data() + start + 10, bytes.data() + bytes.size(), xref);
    if (bytes.compare(xref, 7, "xref\n0 ") != 0)
        broken("xref position");
    auto [end, ec] = std::from_chars(bytes.data() + xref + 7, bytes.data() + bytes.size(), count);
    if (ec != std::errc{})
        broken("xref count");
    // Steps over the newline after the count and the 20-byte entry of object 0, which heads the
    // free list and points at no object. With a count of 5 the loop then checks objects 1 to 4.
    std::size_t at = std::size_t(end - bytes.data()) + 1 + 20;
    for (std::size_t n = 1; n < count; ++n, at += 20) {
        std::size_t offset = 0;
        std::from_chars(bytes.data() + at, bytes.data() + at + 10, offset);
        std::string head = std::to_string(n) + " 0 obj\n";
        if (bytes.compare(offset, head.size(), head) != 0)
            broken("xref entry");
    }
}

// Hands out the fuzzer's bytes front to back through one shared position. It borrows them, so they
// must outlive it. Once they run out byte() gives 0, so the readers need no way to fail.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t u16() { return std::uint32_t(byte()) << 8 | byte(); }
    // The first byte picks the kind, the next two the size: 3, 1, 1 gives 257 / 16 = 16.0625.
    // Used-up input reads as selector 0 and so gives NaN, not zero.
    float number() {
        switch (byte() % 8) {
        case 0:
            return __builtin_nanf("");
        case 1:
            return __builtin_inff();
        case 2:
            return -float(u16());
        default:
            return float(u16()) / 16.f;
        }
    }
    // Up to 23 bytes of any value, so NULs and malformed UTF-8 occur. It stops early when the
    // input ends instead of padding with zeros.
    std::string text() {
        std::size_t n = byte() % 24;
        std::string s;
        for (std::size_t i = 0; i < n && !empty(); ++i)
            s += char(byte());
        return s;
    }
    // Takes everything left, so whatever else is wanted must be read first. The span points into
    // the fuzzer's own buffer.
    std::span<const std::byte> rest() {
        auto r = std::span(reinterpret_cast<const std::byte*>(data_ + at_), size_ - std::min(at_, size_));
        at_ = size_;
        return r;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_, at_ = 0;
};

// The ids come from this file, not from the input, so an unknown one means the built-in set has
// changed and stops the run.
const text::FontData& builtin(std::string_view id) {
    for (const auto& f : text::builtin_fonts())
        if (f.id == id)
            return f.data;
    std::abort();
}

// The axis values come from number() and may be NaN or infinite, and the face index may be 1. A
// refused font or run is an accepted outcome and is dropped.
void draw_run(pdf::Document& doc, pdf::Page& page, Input& in, const text::FontData& data) {
    std::vector<text::FontSetting> variations{{text::tag("wght"), in.number()}, {text::tag("opsz"), in.number()}};
    auto font = doc.embed_font(data, in.byte() % 2, variations);
    if (!font)
        return;
    std::string run_text = in.text();
    std::vector<pdf::TextGlyph> glyphs;
    for (int i = in.byte() % 12; i > 0 && !in.empty(); --i) {
        // The text range may reach one past the end and may run backwards: for three bytes of text
        // each bound is 0 to 4. Adding 2 also keeps the divisor above zero when the text is empty.
        std::size_t a = in.byte() % (run_text.size() + 2), b = in.byte() % (run_text.size() + 2);
        glyphs.push_back({in.u16() % 1200, in.number(), in.number(), a, b});
    }
    (void)page.draw_text({*font, in.number(), pdf::Color{in.byte(), in.byte(), in.byte(), in.byte()}, run_text,
                          glyphs, bool(in.byte() & 1), in.number()});
}

void document(Input& in) {
    pdf::Document doc({.instancing = pdf::Instancing(in.byte() % 3)});
    doc.set_metadata(in.text(), in.text());
    std::uint32_t pages = 1 + in.byte() % 3;
    // Twelve RGB bytes and four alpha bytes fit a 2 × 2 image exactly, so the input varies the
    // values and the encoding but not the fit.
    auto badge = doc.add_image({2, 2, std::vector<std::uint8_t>(12, in.byte()), std::vector<std::uint8_t>(4, in.byte())},
                               pdf::ImageEncoding(in.byte() % 2));
    // Input that runs out ends the loop early, so fewer pages than `pages` may exist by the time
    // destinations and outline items refer to them.
    for (std::uint32_t p = 0; p < pages && !in.empty(); ++p) {
        pdf::Page& page = doc.begin_page(in.byte() & 1 ? pdf::A4 : pdf::LETTER);
        // Counts the clips open on this page so that a pop is issued only after a matching push.
        // Clips may still be open when the page is finished.
        int clips = 0;
        for (int op = in.byte() % 16; op > 0 && !in.empty(); --op) {
            pdf::Rect r{in.number(), in.number(), in.number(), in.number()};
            pdf::Color c{in.byte(), in.byte(), in.byte(), in.byte()};
            switch (in.byte() % 9) {
            case 0:
                page.fill_rect(r, c);
                break;
            case 1:
                // The rectangle's four numbers double as the curve's points, so NaN and infinities
                // reach the path as well.
                page.stroke(pdf::Path().move_to({r.x, r.y}).cubic_to({r.width, r.height}, {r.x, r.height}, {r.y, r.x}).close(),
                            c, in.number(), in.number());
                break;
            case 2:
                page.push_clip(pdf::Path::rectangle(r));
                ++clips;
                break;
            case 3:
                if (clips > 0) {
                    page.pop_clip();
                    --clips;
                }
                break;
            case 4:
                draw_run(doc, page, in, builtin(in.byte() & 1 ? "nunito_sans" : "inter"));
                break;
            case 5:
                page.add_uri_link(r, in.text());
                break;
            case 6:
                page.add_destination_link(r, in.text());
                break;
            case 7:
                if (badge)
                    page.draw_image(*badge, r);
                break;
            // Page numbers run from 0 to `pages`, one beyond the last page planned: with two
            // pages, 2 names none. Names may be empty or repeat, and the result is ignored.
            default:
                (void)doc.add_destination(in.text(), {in.byte() % (pages + 1), in.number(), in.number()});
            }
        }
        doc.finish_page();
    }
    std::vector<pdf::OutlineItem> outline;
    // Needs no check for used-up input: there are at most three rounds, and the readers go on
    // giving values. A child's page 0 may not exist if the input ended before the first page.
    for (int i = in.byte() % 4; i > 0; --i) {
        pdf::OutlineItem item{in.text(), {in.byte() % (pages + 1), in.number(), in.number()}, {}};
        if (in.byte() & 1)
            item.children.push_back({in.text(), {0, 0, 0}, {}});
        outline.push_back(std::move(item));
    }
    doc.set_outline(std::move(outline));
    // finish() may refuse the document; only bytes it does return are held to the structure.
    if (auto bytes = doc.finish())
        check_structure(*bytes);
}

// The index and the weight are read before rest() takes the remaining bytes as the font. Index 1
// or 2 asks for a face that a single font does not have.
void font_file(Input& in) {
    std::uint32_t index = in.byte() % 3;
    std::vector<text::FontSetting> variations{{text::tag("wght"), in.number()}};
    auto bytes = in.rest();
    auto data = text::FontData::from_bytes(std::vector<std::byte>(bytes.begin(), bytes.end()));
    (void)pdf::font_permits_pdf_embedding(data, index);
    pdf::Document doc;
    auto font = doc.embed_font(data, index, variations);
    if (!font)
        return;
    pdf::Page& page = doc.begin_page(pdf::A4);
    std::vector<pdf::TextGlyph> glyphs;
    // Gives the ids 0, 37, 10, 47, 20, 57, 30 and 3: distinct, out of order and below 64, so that
    // even a small font may have some of them. Each glyph covers the first byte of "ab".
    for (std::uint32_t g = 0; g < 8; ++g)
        glyphs.push_back({g * 37 % 64, float(10 * g), 20, 0, 1});
    (void)page.draw_text({*font, 12, {}, "ab", glyphs});
    doc.finish_page();
    if (auto out = doc.finish())
        check_structure(*out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is nothing to pick the reading.
    if (size == 0)
        return 0;
    Input in(data, size);
    if (in.byte() % 2 == 0)
        font_file(in);
    else
        document(in);
    return 0;
}
