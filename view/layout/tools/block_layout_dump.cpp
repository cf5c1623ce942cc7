// block_layout_dump [--width W] [--scale S] FILE.md ...
//
// Lays every block of each Markdown file out with the built-in fonts, as a view would at the
// given column width (740 unless told) and scale (1), and prints what the layout holds: each
// block's kind and height; each field with its box, its wrap width, its text and every line with
// its byte range, how it ended and its advance (without hanging white space); the chips; the
// labels; the decorations. Texts are printed as JSON strings. One record per line, so that tests
// can read the output back:
//
//   file "PATH" width W scale S blocks N
//   block I KIND height H fields F labels L decorations D
//     field SUB box X Y W H origin X Y wrap W content C bytes N lines K chips M
//       text "..."
//       line J bytes START END BREAK advance A top T bottom B baseline Y
//       chip J KIND at BYTE size W H shows "..."
//     label "..." at X Y size W H lines K
//     decoration SHAPE at X Y size W H radius R stroke S ABOVE|below COLOR [task N]
//
// A file that cannot be read is reported on standard error and the exit status is 1; the other
// files are still laid out.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/markdown/read.hpp"
#include "core/model/document.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

constexpr std::string_view USAGE = "usage: block_layout_dump [--width W] [--scale S] FILE.md ...\n";

std::string json(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

std::string_view break_name(text::BreakKind k) {
    switch (k) {
    case text::BreakKind::End: return "end";
    case text::BreakKind::Soft: return "soft";
    case text::BreakKind::Emergency: return "emergency";
    case text::BreakKind::Hard: return "hard";
    }
    return "?";
}

std::string_view shape_name(DecorationShape s) {
    switch (s) {
    case DecorationShape::RoundedRect: return "rounded-rect";
    case DecorationShape::Ring: return "ring";
    case DecorationShape::Segment: return "segment";
    }
    return "?";
}

std::string color_name(ColorRole c) {
    static constexpr std::string_view NAMES[] = {"paper",  "ink",     "muted",         "border", "shade",
                                                 "accent", "accent_wash", "surface", "border_strong"};
    static constexpr std::string_view CALLOUTS[] = {"note", "tip", "important", "warning", "caution"};
    static constexpr std::string_view SYNTAX[] = {"comment", "string", "keyword", "number", "type", "function"};
    if (c < std::size(NAMES))
        return std::string(NAMES[c]);
    if (c < color_role::CALLOUT_FILL)
        return fmt::format("callout_{}", CALLOUTS[c - color_role::CALLOUT]);
    if (c < color_role::SYNTAX)
        return fmt::format("callout_fill_{}", CALLOUTS[c - color_role::CALLOUT_FILL]);
    if (c <= color_role::SYNTAX_FUNCTION)
        return fmt::format("syntax_{}", SYNTAX[c - color_role::SYNTAX]);
    return fmt::format("role_{}", int(c));
}

// The width a field was shaped at. Table cells and code take a box larger than their text (the
// grid cell, the shaded block): a cell's is in its reuse key (reuse is on here, as in a view), and
// code is inset by its padding on both sides; other fields are shaped at their box width.
float wrap_width(const Field& f) {
    if (f.reuse_key)
        return f.reuse_key->width;
    if (!f.key_hash)
        return std::max(f.box.w - 2 * (f.origin_x - f.box.x), 1.f);
    return f.box.w;
}

void print_field(std::FILE* out, const Field& f) {
    const text::Layout& l = f.layout;
    fmt::print(out, "  field {} box {} {} {} {} origin {} {} wrap {} content {} bytes {} lines {} chips {}\n",
               debug_string(f.sub), f.box.x, f.box.y, f.box.w, f.box.h, f.origin_x, f.origin_y, wrap_width(f),
               f.content_width, l.text().size(), l.lines().size(), f.chips.size());
    fmt::print(out, "    text {}\n", json(l.text()));
    for (std::size_t i = 0; i < l.lines().size(); ++i) {
        const text::Line& line = l.lines()[i];
        fmt::print(out, "    line {} bytes {} {} {} advance {} top {} bottom {} baseline {}\n", i, line.start, line.end,
                   break_name(line.break_kind), line.advance, line.top, line.bottom, line.baseline);
    }
    for (std::size_t i = 0; i < f.chips.size(); ++i) {
        const InlineChip& chip = f.chips[i];
        std::string_view kind;
        std::string shows;
        if (auto* note = std::get_if<FootnoteChip>(&chip.content)) {
            kind = "footnote";
            shows = note->label.layout.text();
        } else if (auto* math = std::get_if<MathChip>(&chip.content)) {
            kind = "math";
            shows = math->tex;
        } else {
            kind = "image";
            shows = std::get<ImageChip>(chip.content).caption.layout.text();
        }
        fmt::print(out, "    chip {} {} at {} size {} {} shows {}\n", i, kind, chip.box.position, chip.box.width,
                   chip.box.height, json(shows));
    }
}

void print_block(std::FILE* out, std::size_t index, const BlockKind& kind, const CachedBlockLayout& b) {
    fmt::print(out, "block {} {} height {} fields {} labels {} decorations {}\n", index, kind.name(), b.height,
               b.fields.size(), b.labels.size(), b.decorations.size());
    for (const Field& f : b.fields)
        print_field(out, f);
    for (const Label& l : b.labels)
        fmt::print(out, "  label {} at {} {} size {} {} lines {}\n", json(l.layout.text()), l.x, l.y, l.width(),
                   l.height(), l.layout.lines().size());
    for (const Decoration& d : b.decorations) {
        fmt::print(out, "  decoration {} at {} {} size {} {} radius {} stroke {} {} {}", shape_name(d.shape), d.x, d.y,
                   d.w, d.h, d.radius, d.stroke, d.above_text ? "above" : "below", color_name(d.color));
        if (d.target.tag == DecorationTarget::TASK_BOX)
            fmt::print(out, " task {}", d.target.item);
        fmt::print(out, "\n");
    }
}

bool read_file(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

bool parse_number(std::string_view s, float& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

int run(int argc, char** argv) {
    float width = 740, scale = 1;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if ((a == "--width" || a == "--scale") && i + 1 < argc) {
            float& target = a == "--width" ? width : scale;
            if (!parse_number(argv[++i], target)) {
                fmt::print(stderr, "block_layout_dump: {} needs a number, not \"{}\"\n{}", a, argv[i], USAGE);
                return 2;
            }
        } else if (a == "-h" || a == "--help") {
            fmt::print("{}", USAGE);
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            fmt::print(stderr, "block_layout_dump: unknown option \"{}\"\n{}", a, USAGE);
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        fmt::print(stderr, "{}", USAGE);
        return 2;
    }
    TextLayout layout = TextLayout::from_fonts(builtin_font_context());
    int status = 0;
    for (const char* path : files) {
        std::string text;
        if (!read_file(path, text)) {
            fmt::print(stderr, "block_layout_dump: cannot read {}: {}\n", path, std::strerror(errno));
            status = 1;
            continue;
        }
        const Document doc = parse_markdown(text);
        ShapeContext context;
        context.notes = &doc.notes();
        fmt::print("file {} width {} scale {} blocks {}\n", json(path), width, scale, doc.blocks().size());
        std::size_t index = 0;
        for (const Block& block : doc.blocks()) {
            const CachedBlockLayout laid =
                layout.shape(block.kind, FontChoice::HelveticaNeue, nullptr, context, width, scale);
            print_block(stdout, index++, block.kind, laid);
        }
    }
    return status;
}

}  // namespace
}  // namespace morv

int main(int argc, char** argv) { return morv::run(argc, argv); }
