// Document text as the front end meets it: any UTF-8 (repaired, as the model keeps it) cut into
// runs with any marks and links, shaped at any wrap width (every float bit pattern), as a field,
// as code with highlight spans, as an interface label and as a formula. The lines must cover the
// text in order, every run must lie inside it and carry a brush naming a palette colour.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/check.hpp"
#include "base/utf8.hpp"
#include "view/layout/shaping.hpp"
#include "view/layout/text_layout.hpp"
#include "view/overlay.hpp"
#include "view/theme.hpp"

namespace {

using namespace morv;

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    float raw_float() {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = bits << 8 | byte();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    std::string rest() {
        std::string out(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void check_layout(const text::Layout& layout, std::size_t size) {
    check(!layout.lines().empty(), "a layout has a line");
    std::size_t at = 0;
    for (const text::Line& line : layout.lines()) {
        check(line.start == at && line.end >= line.start, "lines follow each other");
        at = line.end;
    }
    check(at == size, "lines cover the text");
    const Palette palette = base_palette(Theme::PaperLight);
    for (const text::GlyphRun& run : layout.runs()) {
        check(run.start <= run.end && run.end <= size, "runs lie in the text");
        palette.role(Ink::from_brush(run.brush).color);
    }
}

TextLayout& front_end() {
    static TextLayout layout = TextLayout::from_fonts(builtin_font_context());
    return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const std::uint8_t shape = in.byte();
    const float wrap = in.raw_float();
    const std::uint8_t cuts = in.byte() % 8;
    std::vector<std::uint8_t> marks(cuts + 1);
    for (auto& m : marks)
        m = in.byte();
    const std::string text = utf8::repair(in.rest());

    TextStyle style = BODY_STYLE;
    style.font = FontChoice(shape % FONT_CHOICE_COUNT);
    style.family = FontRole((shape >> 4) % 5);
    style.size = 8 + float(shape % 24);
    style.line_height = style.size * 1.5f;
    style.italic = shape & 0x40;
    style.builtin_only = shape & 0x80;

    // Runs cut at character boundaries spread over the text.
    std::vector<InlineRun> runs;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= cuts; ++i) {
        std::size_t end = i == cuts ? text.size() : text.size() * (i + 1) / (cuts + 1);
        while (end < text.size() && !utf8::is_boundary(text, end))
            ++end;
        if (end <= start)
            continue;
        InlineRun run{text.substr(start, end - start), MarkSet(std::uint8_t(marks[i] & 31)), std::nullopt, std::nullopt};
        if (marks[i] & 32)
            run.link = "https://example.org";
        runs.push_back(std::move(run));
        start = end;
    }

    TextLayout& layout = front_end();
    const std::optional<float> width = (shape & 1) ? std::optional<float>(wrap) : std::nullopt;
    check_layout(build_text_layout(layout.scratch(), text, runs, {}, style, width, text::Alignment(shape % 6)),
                 text.size());

    std::vector<SyntaxSpan> spans;
    if (!text.empty())
        spans.push_back({0, runs.empty() ? 0 : runs[0].text.size(), SyntaxKind(shape % 6)});
    check_layout(build_code_layout(layout.scratch(), text, spans, style, width), text.size());

    LabelStyle label_style;
    label_style.face = shape;
    label_style.mono = shape & 2;
    const UiLabel label = shape_label(layout, text, label_style);
    check_layout(label.layout, text.size());
    label.caret_x(wrap > 0 && wrap < 1e6f ? std::size_t(wrap) : 0);
    label.hit(wrap, wrap);

    layout.cached_formula(text, shape & 2, style.size);
    return 0;
}
