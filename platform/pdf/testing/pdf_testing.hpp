// Test support for the PDF writer: a scratch folder, running Debian's PDF tools on written
// files, shaping text with the text layer into glyph runs, and reading rendered pages back.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/pdf.hpp"
#include "platform/text/text.hpp"

extern char** environ;

namespace morv::pdf::testing {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morv-pdf-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ToolResult {
    int status = -1;  // exit status; -1 when it could not run or was killed
    std::string out, err;
};

// Runs a program (no shell) with its output collected in files beside `folder`'s others.
inline ToolResult run_tool(const ScratchFolder& folder, std::vector<std::string> argv) {
    static int serial = 0;
    auto out_path = folder / ("tool-" + std::to_string(++serial) + ".out");
    auto err_path = folder / ("tool-" + std::to_string(serial) + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    ToolResult result;
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status))
            result.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = read_bytes(out_path);
    result.err = read_bytes(err_path);
    return result;
}

// What qpdf --check and Ghostscript say about a file that they should accept without a word;
// empty for a sound file. A file without pages draws Ghostscript's one warning about that.
inline std::string complaints(const ScratchFolder& folder, const std::string& path, bool pages = true) {
    std::string said;
    auto qpdf = run_tool(folder, {"/usr/bin/qpdf", "--check", path});
    if (qpdf.status != 0 || qpdf.out.find("No syntax or stream encoding errors found") == std::string::npos ||
        !qpdf.err.empty())
        said += "qpdf: " + qpdf.out + qpdf.err;
    auto gs = run_tool(folder, {"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage", path});
    if (gs.status != 0 || (pages && !(gs.out + gs.err).empty()))
        said += "gs: " + gs.out + gs.err;
    return said;
}

// The built-in font file of `id` ("inter", "plex_sans", "backstop", "math", ...).
inline text::FontData builtin(std::string_view id) {
    for (const auto& f : text::builtin_fonts())
        if (f.id == id)
            return f.data;
    std::abort();
}

// A collection of the built-in text faces, and DejaVu Sans as a whole family for scripts they
// lack.
inline text::FontCollection test_fonts() {
    text::FontCollection fonts(false);
    text::register_builtin_fonts(fonts);
    text::RegisterOptions dejavu;
    dejavu.family = "DejaVu Sans";
    if (!fonts.register_font(builtin("backstop"), dejavu))
        std::abort();
    return fonts;
}

struct ShapedRun {
    text::FontFace face;
    std::vector<text::FontSetting> variations;
    std::vector<std::int16_t> coords;
    float size = 0;
    text::Synthesis synthesis;
    std::vector<TextGlyph> glyphs;
};

// The layout's runs as absolute glyph positions, offset by (x, y); each glyph carries the text
// range of its cluster, widened over the ligature continuations that follow it.
inline std::vector<ShapedRun> shaped_runs(const text::Layout& layout, float x, float y) {
    std::vector<ShapedRun> runs;
    for (const text::GlyphRun& run : layout.runs()) {
        ShapedRun out;
        out.face = run.face;
        out.variations.assign(run.variations.begin(), run.variations.end());
        out.coords.assign(run.coords.begin(), run.coords.end());
        out.size = run.size;
        out.synthesis = run.synthesis;
        std::vector<std::pair<std::size_t, std::size_t>> ranges(run.glyphs.size());
        for (const text::Cluster& c : run.clusters)
            for (std::uint32_t g = c.glyph_start; g < c.glyph_start + c.glyph_count; ++g)
                ranges[g] = {c.start, c.end};
        // A ligature continuation's text belongs to the glyphs of the cluster logically before it.
        for (const text::Cluster& c : run.clusters) {
            if (c.kind != text::ClusterKind::LigatureContinuation)
                continue;
            const text::Cluster* owner = nullptr;
            for (const text::Cluster& o : run.clusters)
                if (o.glyph_count > 0 && o.start < c.start && (owner == nullptr || o.start > owner->start))
                    owner = &o;
            if (owner == nullptr)
                continue;
            for (std::uint32_t g = owner->glyph_start; g < owner->glyph_start + owner->glyph_count; ++g)
                ranges[g] = {std::min(ranges[g].first, c.start), std::max(ranges[g].second, c.end)};
        }
        float pen = run.x;
        for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
            const auto& glyph = run.glyphs[g];
            out.glyphs.push_back({glyph.id, x + pen + glyph.x, y + run.baseline + glyph.y, ranges[g].first,
                                  ranges[g].second});
            pen += glyph.advance;
        }
        runs.push_back(std::move(out));
    }
    return runs;
}

// Lays `text` out on one line in `families` at `size` with `properties`.
inline text::Layout lay_out(text::LayoutBuilder& builder, std::string_view text,
                            std::vector<text::FamilyName> families, float size,
                            std::vector<text::Property> properties = {}) {
    builder.begin(text);
    builder.push_default(text::prop::Families{std::move(families)});
    builder.push_default(text::prop::Size{size});
    for (auto& p : properties)
        builder.push_default(p);
    return builder.build(std::nullopt, text::Alignment::Start);
}

// Draws every run of the layout at (x, y) in `color`, embedding the fonts it needs.
inline Result<void> draw_layout(Document& doc, Page& page, const text::Layout& layout, float x, float y,
                                Color color = {}) {
    for (const ShapedRun& run : shaped_runs(layout, x, y)) {
        auto font = doc.embed_font(run.face.data(), run.face.index(), run.variations);
        if (!font)
            return std::unexpected(font.error());
        TextRun t{*font, run.size, color, layout.text(), run.glyphs, run.synthesis.embolden, run.synthesis.skew};
        if (auto drawn = page.draw_text(t); !drawn)
            return drawn;
    }
    return {};
}

// An 8-bit grey image read from a binary PGM.
struct GreyImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 255;
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

inline std::optional<GreyImage> read_pgm(const std::filesystem::path& path) {
    std::string bytes = read_bytes(path);
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    GreyImage image;
    in >> magic >> image.width >> image.height >> maxval;
    if (magic != "P5" || maxval != 255 || image.width <= 0 || image.height <= 0)
        return std::nullopt;
    in.get();
    std::size_t at = std::size_t(in.tellg());
    std::size_t n = std::size_t(image.width) * std::size_t(image.height);
    if (bytes.size() < at + n)
        return std::nullopt;
    image.pixels.assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + n));
    return image;
}

// Counts every position at which `needle` starts, overlaps included.
inline std::size_t count_of(std::string_view haystack, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

}  // namespace morv::pdf::testing
