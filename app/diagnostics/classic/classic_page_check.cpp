// The Classic Page self-test.
#include "app/diagnostics/classic/classic_page_check.hpp"

#include <cstdlib>
#include <limits>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"

namespace morv {

namespace {

// Checks Classic Page in two stages and stops at the first error. The first paginates a report,
// renders it in three themes and compares sample pixels with the palette. The second takes a mixed
// file through layout, paper, page number and width changes, then saves it to a temporary folder
// and compares the bytes with the original. Window sizes are in points and sample positions in
// pixels at scale 2, so the 1080 × 856 window is rendered as 2160 × 1712. Success returns the
// report's page count.
constexpr float REPORT_W = 1080, REPORT_H = 856;
constexpr float MIXED_W = 900, MIXED_H = 700, NARROW_W = 520;
constexpr float FIRST_PAGE_TOP = 68;
// Heights at 96 units to the inch: Letter is 11 × 96 = 1056, and A4 is 297 / 25.4 × 96, about
// 1122.52.
constexpr double A4_HEIGHT = 1122.5198, LETTER_HEIGHT = 1056;

struct Sample {
    std::uint32_t x, y;
};
// These positions hold only for the scroll offset set in check_report_pages, which puts the top of
// page two at pixel row 800. Changing that offset or the frame size means moving them.
constexpr Sample GAP_EDGE{4, 776}, GAP_CENTRE{1080, 776}, PAGE_TWO{320, 920};

Color pixel(std::span<const std::uint8_t> pixels, std::uint32_t width, Sample at) {
    // Rows are packed without padding, four bytes to a pixel. At width 2160 the sample {4, 776}
    // starts at (776 × 2160 + 4) × 4 = 6,704,656.
    const std::size_t i = (std::size_t{at.y} * width + at.x) * 4;
    // A position outside the frame yields transparent black instead of reading past the end.
    if (i + 3 >= pixels.size())
        return Color{0, 0, 0, 0};
    return Color{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

bool within(Color a, Color b, int tolerance) {
    // Each channel has to be within the tolerance on its own; alpha is not compared.
    return std::abs(int(a.r) - int(b.r)) <= tolerance && std::abs(int(a.g) - int(b.g)) <= tolerance &&
           std::abs(int(a.b) - int(b.b)) <= tolerance;
}

std::string_view theme_name(Theme theme) {
    switch (theme) {
    case Theme::PaperLight: return "PaperLight";
    case Theme::WarmSepia: return "WarmSepia";
    case Theme::QuietDark: return "QuietDark";
    }
    return "PaperLight";
}

// settle, every pagination step, settle again.
void settle_all_pages(EditorView& view, const Document& document) {
    view.settle(document);
    // The work is done in the condition: each call runs one step, and the loop ends when a call
    // reports nothing more to do.
    while (view.settle_pages_step(document, std::numeric_limits<std::size_t>::max())) {
    }
    view.settle(document);
}

EditorView view_at(const Document& document, float width, float height) {
    EditorView view = EditorView::create(document);
    view.set_geometry(document, Rect{0, 0, width, height}, 2);
    view.invalidate_layout(document);
    view.scroll_to(view.scroll());
    return view;
}

Result<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(fmt::format("could not read {}: {}", path.string(), std::generic_category().message(errno)));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return fail(fmt::format("could not read {}", path.string()));
    return bytes;
}

// Steps 1-3: the report's pages and their colours.
Result<std::uint64_t> check_report_pages(OffscreenGpu& gpu) {
    EditorEngine engine(parse_markdown(harbor_report_fixture()));
    const Document& document = engine.document();
    EditorView view = view_at(document, REPORT_W, REPORT_H);
    view.set_layout_mode(document, LayoutMode::Classic);
    settle_all_pages(view, document);

    if (!view.page_status())
        return fail("Classic Page status");
    // The count alone is not enough, since it could still be an estimate; `exact` has to be set as
    // well.
    if (view.page_count() != 3 || !view.classic().exact)
        return fail("M13A report should settle to 3 A4 pages");
    const std::uint64_t pages = view.page_count();
    if (!view.pagination_matches_exact(document))
        return fail("M13A plan differs from paginate_all");

    for (Theme theme : {Theme::PaperLight, Theme::WarmSepia, Theme::QuietDark}) {
        view.set_theme(theme);
        if (view.layout_mode() != LayoutMode::Classic)
            return fail("page 2");
        const auto& page = view.classic().page;
        const double height = page.paper == pagination::PaperSize::Letter ? LETTER_HEIGHT : A4_HEIGHT;
        // The sum is the top of page two, and subtracting 400 leaves it 400 points down the
        // window, at pixel 800. The gap samples at 776 then lie 24 pixels above the sheet, and the
        // page sample at 920 lies 120 below its top.
        view.scroll_to((FIRST_PAGE_TOP + height + page.page_gap) * view.canvas_geometry().scale - 400);
        view.settle(document);
        auto pixels = render_offscreen(gpu, view, engine, 2160, 1712, false, nullptr);
        if (!pixels)
            return std::unexpected(pixels.error());
        if (auto ok = check_sheet_samples(*pixels, 2160, view.palette(), theme_name(theme)); !ok)
            return std::unexpected(ok.error());
    }
    return pages;
}

// Step 4: the switches on the mixed fixture, a frame after each.
Result<void> switch_views(OffscreenGpu& gpu, EditorEngine& engine, EditorView& view) {
    const Document& document = engine.document();
    // Only success matters here, so the pixels are dropped. The width has to match the view's
    // current geometry: 900 × 700 points become 1800 × 1400 pixels.
    auto frame = [&](float width) -> Result<void> {
        auto pixels = render_offscreen(gpu, view, engine, static_cast<std::uint32_t>(width * 2),
                                       static_cast<std::uint32_t>(MIXED_H * 2), false, nullptr);
        if (!pixels)
            return std::unexpected(pixels.error());
        return {};
    };
    view.set_layout_mode(document, LayoutMode::Responsive);
    view.settle(document);
    if (auto ok = frame(MIXED_W); !ok)
        return ok;
    view.set_layout_mode(document, LayoutMode::Classic);
    settle_all_pages(view, document);
    if (auto ok = frame(MIXED_W); !ok)
        return ok;
    view.set_paper_size(document, pagination::PaperSize::Letter);
    view.settle(document);
    if (auto ok = frame(MIXED_W); !ok)
        return ok;
    // Two passes render both states and leave the setting as it was.
    for (int toggle = 0; toggle < 2; ++toggle) {
        view.set_page_numbers(!view.classic().page_numbers);
        view.settle(document);
        if (auto ok = frame(MIXED_W); !ok)
            return ok;
    }
    view.set_geometry(document, Rect{0, 0, NARROW_W, MIXED_H}, 2);
    view.settle(document);
    return frame(NARROW_W);
}

}  // namespace

std::filesystem::path m13a_mixed_fixture_path() { return MORV_MIXED_FIXTURE; }

Result<void> check_sheet_samples(std::span<const std::uint8_t> pixels, std::uint32_t width, const Palette& palette,
                                 std::string_view theme) {
    const Color edge = pixel(pixels, width, GAP_EDGE), centre = pixel(pixels, width, GAP_CENTRE);
    const Color page = pixel(pixels, width, PAGE_TWO);
    // The edge sample has to equal the matte exactly, while the centre may differ by up to 24 a
    // channel. Where matte and sheet are close in colour, that tolerance alone would accept the
    // sheet, so a centre within 2 of the sheet is rejected too.
    if (!within(edge, palette.matte, 0) || !within(centre, palette.matte, 24) || within(centre, palette.sheet, 2))
        return fail(fmt::format("{}: the gap between sheets should show the matte", theme));
    if (!within(page, palette.sheet, 0))
        return fail(fmt::format("{}: page 2 should be painted in the sheet color", theme));
    return {};
}

Result<void> check_saved_unchanged(EditorEngine& engine, std::string_view original) {
    // Tested before the save, because mark_saved below would hide an edit made by the switches.
    if (engine.is_dirty())
        return fail("M13A view switches dirtied the document");
    std::string folder = (std::filesystem::temp_directory_path() / ".tmpXXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the writable string, which afterwards holds
    // the real folder name.
    if (::mkdtemp(folder.data()) == nullptr)
        return fail(fmt::format("could not create a temporary folder: {}", std::generic_category().message(errno)));
    const std::filesystem::path file = std::filesystem::path(folder) / "mixed.md";
    // Errors are collected here instead of returned, so that the folder is removed on every path
    // from this point on.
    Result<void> verdict;
    if (auto saved = save_file_atomic(file, engine.document()); !saved) {
        verdict = std::unexpected(saved.error());
    } else {
        engine.mark_saved(engine.version());
        auto bytes = read_file(file);
        if (!bytes)
            verdict = std::unexpected(bytes.error());
        else if (*bytes != original)
            verdict = fail("M13A view switches changed the saved bytes");
    }
    // A failed clean-up does not change the verdict.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return verdict;
}

Result<std::uint64_t> check_m13a_classic_page(OffscreenGpu& gpu) {
    auto pages = check_report_pages(gpu);
    if (!pages)
        return pages;

    const std::filesystem::path fixture = m13a_mixed_fixture_path();
    // The raw bytes are read separately from the parsed document, so the later comparison covers
    // parsing and writing together.
    auto original = read_file(fixture);
    if (!original)
        return std::unexpected(original.error());
    auto document = open_file(fixture);
    if (!document)
        return std::unexpected(document.error());
    EditorEngine engine(std::move(*document));
    EditorView view = view_at(engine.document(), MIXED_W, MIXED_H);
    if (auto ok = switch_views(gpu, engine, view); !ok)
        return std::unexpected(ok.error());
    if (auto ok = check_saved_unchanged(engine, *original); !ok)
        return std::unexpected(ok.error());
    return *pages;
}

}  // namespace morv
