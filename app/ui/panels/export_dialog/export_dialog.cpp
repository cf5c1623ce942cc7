/*
 * Lays out, hit-tests and draws the dialog that exports a document to PDF or Word.
 * export_dialog_geometry turns the dialog's state and the window into rectangles, and both
 * export_control_at and export_dialog_build start from it, so presses match the picture as long as
 * both get the same state and window. Building goes from back to front, backdrop first and open
 * menu last, since later regions win a press; the hit test asks in the reverse order. The state is
 * only read here, so acting on a hit is left to the caller.
 */
#include "app/ui/panels/export_dialog/export_dialog.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "app/ui/icons/icons.hpp"
#include "app/ui/panels/export_dialog/export_widgets.hpp"

namespace morv::ui {
namespace {

constexpr LabelStyle DIALOG_TITLE{18, 645, 24};
constexpr LabelStyle SUBTITLE{12, 525, 18};
constexpr LabelStyle OPTION{13, 450, 19};
constexpr LabelStyle NOTE{11, 525, 17};
constexpr LabelStyle PAGE_NUMBER{7.5f, 550, 13.5f};

// ROW_TOP counts from the sheet's top. The pitch is one point more than the height, which leaves
// room for the hairline between rows.
constexpr float ROW_TOP = 82, ROW_PITCH = 35, ROW_HEIGHT = 34;

// NaN fails the comparison and infinity fails isfinite, so both become 0 and can't spread through
// the layout.
float non_negative(float v) { return v > 0 && std::isfinite(v) ? v : 0; }
// Negative values pass, unlike above, because this is used for a window's origin and not for a
// size.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0; }

bool is_pdf(const ExportDialog& d) { return d.kind == ExportKind::Pdf; }

// Left and top edges are in, right and bottom are out, as in hit_test. A rectangle of zero width
// therefore contains no point.
bool inside(const Rect& r, float x, float y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// The height of 58 is two rows of 26 with 3 points of padding above and below. menu_row repeats
// these numbers: for a choice 28 high the menu spans 31 to 89 below the choice's top, and the rows
// start at 34 and 60.
Rect menu_rect(const Rect& choice) { return {choice.x, choice.y + choice.height + 3, choice.width, 58}; }
Rect menu_row(const Rect& choice, std::size_t i) {
    return {choice.x + 3, choice.y + choice.height + 6 + 26 * float(i), non_negative(choice.width - 6), 26};
}

// Theme option 1 follows the current theme, so pages turn dark only when that theme is QuietDark,
// and only for a PDF.
bool dark_pages(const ExportDialog& d, Theme theme) {
    return is_pdf(d) && d.options.theme == 1 && theme == Theme::QuietDark;
}

// Scales the alpha only: 255 becomes 122. The factor is below 1, so the result fits a byte.
Color muted_bars(Color c) { return {c.r, c.g, c.b, std::uint8_t(std::lround(c.a * 0.48f))}; }

}  // namespace

// Any value other than 1 reads as A4, and the preview tests for 1 in the same way, so the caption
// and the page shape agree.
std::string_view export_paper_label(std::uint8_t paper) {
    return paper == 1 ? "US Letter · 8.5 × 11 in" : "A4 · 210 × 297 mm";
}
std::string_view export_theme_label(std::uint8_t theme) {
    return theme == 1 ? "Match Current Theme" : "Paper Light (Print)";
}

// Heights add up from the content. A narrow PDF dialog without a note in a window 600 high gets pv
// = 136, r = 147 and c = 147 + 145 = 292, so H = 418 and the sheet starts 91 below the window's
// top.
ExportDialogGeometry export_dialog_geometry(const ExportDialog& d, const Rect& window) {
    const float ww = non_negative(window.width), wh = non_negative(window.height);
    ExportDialogGeometry g;
    const float W = std::min(non_negative(ww - 24), EXPORT_DIALOG_MAX_WIDTH);
    g.wide = W >= EXPORT_DIALOG_WIDE;
    // The narrow preview takes what the window's height leaves over. Below 64 it is dropped, both
    // from the height c and further down where its rectangle is set; the two tests must stay the
    // same.
    const float pv = g.wide ? EXPORT_PREVIEW_HEIGHT : std::clamp(wh - 316, 0.0f, 136.0f);
    const float r = (is_pdf(d) ? 130.0f : 95.0f) + (d.note ? 47.0f : 17.0f);
    // c is the space between the 70-point header and the 56-point footer. Side by side, the taller
    // column decides it; stacked, the heights add up.
    const float c = g.wide ? std::max(r, 184.0f) : r + (pv >= 64 ? pv + 9 : 0);
    const float H = c + 70 + 56;
    const float x = round_point(finite_or_zero(window.x) + (ww - W) * 0.5f);
    // In a window shorter than the sheet the centred offset would be negative. The floor of 4
    // keeps the header and close button in view and lets the bottom run over instead.
    const float y = round_point(finite_or_zero(window.y) + std::max((wh - H) * 0.5f, 4.0f));
    g.sheet = {x, y, W, H};
    g.rows = is_pdf(d) ? 3 : 2;
    // The 36 is a margin of 18 on each side. The 244 reserves the preview's column, which starts
    // 16 past the labels, so it has to change together with EXPORT_PREVIEW_WIDTH.
    const float L = non_negative(W - 36 - (g.wide ? 244 : 0));
    g.label_width = L;
    g.close = {x + W - 51, y + 15, 34, 34};

    // Choice fields are aligned to the column's right end and leave 87 points for the row's label.
    // With L = 200 a field is 113 wide; from L = 268 it stays at 181.
    const float column_end = x + 18 + L, field_w = std::min(non_negative(L - 87), 181.0f);
    auto row_top = [&](std::size_t i) { return y + ROW_TOP + ROW_PITCH * float(i); };
    g.paper = {column_end - field_w, row_top(0) + 3, field_w, 28};
    if (is_pdf(d))
        g.theme = Rect{column_end - field_w, row_top(1) + 3, field_w, 28};
    // Page numbers is the last row in both kinds, index 2 for PDF and 1 for Word, and the whole
    // row is its target.
    g.page_numbers = {x + 18, row_top(g.rows - 1), L, ROW_HEIGHT};

    // The stacked preview ends 8 above the footer. As c includes pv + 9, that leaves one point
    // between it and the notes.
    if (g.wide)
        g.preview = Rect{x + 18 + L + 16, y + ROW_TOP, EXPORT_PREVIEW_WIDTH, EXPORT_PREVIEW_HEIGHT};
    else if (pv >= 64)
        g.preview = Rect{x + 18, y + 70 + c - pv - 8, L, pv};

    // export_dialog_build computes the footer's top by the same formula, so the two must change
    // together.
    const float fy = y + H - 56;
    const float export_w = is_pdf(d) ? 109 : 119;
    g.export_button = {x + W - 17 - export_w, fy + 11, export_w, 34};
    g.cancel = {g.export_button.x - 78, fy + 11, 70, 34};
    // A menu exists only if its field does. A Word dialog has no theme field, so dropdown 1 opens
    // nothing there.
    if (d.dropdown == 0)
        g.menu = menu_rect(g.paper);
    else if (d.dropdown == 1 && g.theme)
        g.menu = menu_rect(*g.theme);
    return g;
}

// An empty result means the press landed on the dialog but on no control. BACKDROP means it landed
// outside the sheet.
std::optional<ExportControlHit> export_control_at(const ExportDialog& d, const Rect& window, float x, float y) {
    const ExportDialogGeometry g = export_dialog_geometry(d, window);
    // The open menu goes first because it covers controls: the paper menu hangs over the theme
    // field. The theme can be dereferenced below, since a menu with another dropdown value exists
    // only when g.theme is set.
    if (g.menu) {
        const bool paper = d.dropdown == 0;
        const Rect& choice = paper ? g.paper : *g.theme;
        for (std::uint8_t i = 0; i < 2; ++i)
            if (inside(menu_row(choice, i), x, y))
                return ExportControlHit{paper ? export_control::PAPER_CHOICE : export_control::THEME_CHOICE, i};
        // The padding around the rows swallows the press, which would otherwise reach the control
        // underneath.
        if (inside(*g.menu, x, y))
            return std::nullopt;
    }
    using namespace export_control;
    if (inside(g.export_button, x, y))
        return ExportControlHit{EXPORT, 0};
    if (inside(g.cancel, x, y))
        return ExportControlHit{CANCEL, 0};
    if (inside(g.close, x, y))
        return ExportControlHit{CLOSE, 0};
    if (inside(g.paper, x, y))
        return ExportControlHit{PAPER_DROPDOWN, 0};
    if (g.theme && inside(*g.theme, x, y))
        return ExportControlHit{THEME_DROPDOWN, 0};
    if (inside(g.page_numbers, x, y))
        return ExportControlHit{PAGE_NUMBERS, 0};
    if (inside(g.sheet, x, y))
        return std::nullopt;
    // The window's bounds are not checked, so a point outside the window counts as backdrop too.
    return ExportControlHit{BACKDROP, 0};
}

void export_dialog_build(const ExportDialog& d, Painter& p, const Rect& window, Theme theme) {
    const ExportDialogGeometry g = export_dialog_geometry(d, window);
    const Rect whole{finite_or_zero(window.x), finite_or_zero(window.y), non_negative(window.width),
                     non_negative(window.height)};
    push_fill(p, whole, p.colors.shadow_deep, 0);
    // The backdrop's region must come before the panel. push_panel registers the sheet's body on
    // top of it, so a press on blank sheet doesn't hit the backdrop.
    push_region(p, whole, export_control_target(export_control::BACKDROP));
    const float x = g.sheet.x, y = g.sheet.y, W = g.sheet.width, H = g.sheet.height, L = g.label_width;
    push_panel(p, g.sheet, 14);

    // Header.
    push_fill(p, Rect{x + 18, y + 17, 36, 36}, p.colors.accent_tint, 8);
    draw_icon(p, is_pdf(d) ? Icon::FilePdf : Icon::FileDocx, Rect{x + 18, y + 17, 36, 36}, p.colors.accent, 20);
    // The clip ends at x + W - 56, five points before the close button, so a long subtitle is cut
    // there and not drawn under it.
    const Rect title_clip{x + 66, y + 8, non_negative(W - 122), 52};
    push_label_clipped(p, cached_label(p, is_pdf(d) ? "Export to PDF…" : "Export to Word (.docx)…", DIALOG_TITLE),
                       p.colors.ink, title_clip, x + 66, y + 14);
    push_label_clipped(p, cached_label(p, d.subtitle, SUBTITLE), p.colors.muted, title_clip, x + 66, y + 39);
    const HitTarget close = export_control_target(export_control::CLOSE);
    const bool close_hovered = same_hit_target(p.hovered, close);
    push_bordered_rect(p, g.close, close_hovered ? p.colors.hover_fill : p.colors.raised,
                       close_hovered ? p.colors.accent : p.colors.hairline, 7);
    draw_icon(p, Icon::Close, g.close, p.colors.ink, 17);
    push_region(p, g.close, close);
    push_fill(p, Rect{x + 1, y + 70, non_negative(W - 2), 1}, p.colors.hairline, 0);

    // Option rows.
    const char* const pdf_rows[] = {"Paper size", "Theme", "Page numbers"};
    // The order must follow the geometry, which puts the theme field in row 1 and page numbers
    // last. The lengths must cover g.rows, 3 for PDF and 2 for Word.
    const char* const word_rows[] = {"Paper size", "Page numbers"};
    for (std::size_t i = 0; i < g.rows; ++i) {
        const Rect row{x + 18, y + ROW_TOP + ROW_PITCH * float(i), L, ROW_HEIGHT};
        push_label_in_row(p, cached_label(p, is_pdf(d) ? pdf_rows[i] : word_rows[i], OPTION), row, p.colors.ink,
                          x + 18);
        if (i + 1 < g.rows)
            push_fill(p, Rect{row.x, row.y + ROW_HEIGHT, L, 1}, p.colors.hairline, 0);
    }
    draw_export_choice(p, g.paper, export_paper_label(d.options.paper),
                       export_control_target(export_control::PAPER_DROPDOWN), d.dropdown == 0);
    if (g.theme)
        draw_export_choice(p, *g.theme, export_theme_label(d.options.theme),
                           export_control_target(export_control::THEME_DROPDOWN), d.dropdown == 1);
    const bool on = d.options.page_numbers != 0;
    const Rect track{x + 18 + L - 34, g.page_numbers.y + 6, 34, 20};
    push_fill(p, track, on ? p.colors.accent : p.colors.border, 10);
    // The knob is 14 wide in a track of 34, so offsets 3 and 17 leave the same gap of 3 at either
    // end.
    push_fill(p, Rect{track.x + (on ? 17 : 3), track.y + 3, 14, 14}, on ? p.colors.chrome_bg : p.colors.raised, 7);
    push_region(p, g.page_numbers, export_control_target(export_control::PAGE_NUMBERS));

    // Notes under the rows.
    float ny = y + ROW_TOP + float(g.rows) * ROW_PITCH + 3;
    if (!is_pdf(d)) {
        push_label_at(p, cached_label(p, "Opens in Word, Pages and LibreOffice", NOTE), p.colors.muted, x + 18, ny);
        ny += 16;
    } else if (dark_pages(d, theme)) {
        push_label_at(p, cached_label(p, "Includes dark page background", NOTE), p.colors.muted, x + 18, ny);
        ny += 16;
    }
    // The dialog's own note goes below the fixed line if there is one: for a PDF at y + 206 with
    // the dark page line, else at y + 190. The geometry allows 30 points more when a note is
    // present.
    if (d.note)
        draw_export_caption(p, *d.note, x + 18, ny, L);

    if (g.preview)
        draw_export_preview(d, p, *g.preview, theme);

    // Footer.
    const float fy = y + H - 56;
    push_fill(p, Rect{x + 1, fy, non_negative(W - 2), 1}, p.colors.hairline, 0);
    draw_export_button(p, g.export_button, is_pdf(d) ? "Export PDF" : "Export Word",
                       export_control_target(export_control::EXPORT), true);
    draw_export_button(p, g.cancel, "Cancel", export_control_target(export_control::CANCEL), false);
    // The caption starts at x + 18, so this width ends it 10 points before the Cancel button.
    draw_export_caption(p, "Your Markdown file is never changed.", x + 18, fy + 15, non_negative(g.cancel.x - x - 28));

    // The open menu, on top.
    if (g.menu) {
        // The popup comes last so that it paints over the rows and its regions win over the fields
        // beneath it.
        const bool paper = d.dropdown == 0;
        const std::uint8_t control = paper ? export_control::PAPER_CHOICE : export_control::THEME_CHOICE;
        const std::uint8_t current = paper ? d.options.paper : d.options.theme;
        std::array<std::optional<ExportChoiceRow>, 2> rows;
        for (std::uint8_t i = 0; i < 2; ++i)
            rows[i] = ExportChoiceRow{std::string(paper ? export_paper_label(i) : export_theme_label(i)),
                                      export_control_target(control, i), current == i};
        draw_export_choice_popup(p, paper ? g.paper : *g.theme, rows);
    }
}

void draw_export_preview(const ExportDialog& d, Painter& p, const Rect& box, Theme theme) {
    const float bx = box.x, by = box.y, bw = box.width, bh = box.height;
    push_bordered_rect(p, box, p.colors.subtle_fill, p.colors.hairline, 9);
    const bool matched = is_pdf(d) && d.options.theme == 1;
    // Word previews use the light palette even if the theme option is 1, because matching applies
    // to PDF only.
    const Palette palette = base_palette(matched ? theme : Theme::PaperLight);
    const bool dark = dark_pages(d, theme);
    const float t = std::clamp(bh - 54, 22.0f, 96.0f);
    // Page width follows from the height by the paper's proportions, 8.5 to 11 or 210 to 297. t is
    // a float, so the multiplication comes first and no integer division occurs.
    const float u = d.options.paper == 1 ? t * 816 / 1056 : t * 793.7008f / 1122.5198f;
    const float page_y = by + 10;
    const Color paper = dark ? Color{0x1C, 0x1C, 0x1A, 255} : palette.paper;
    const Color bars = muted_bars(palette.muted);
    static constexpr float BAR_Y[] = {0.24f, 0.31f, 0.38f, 0.45f, 0.52f};
    static constexpr float BAR_W[] = {0.71f, 0.57f, 0.68f, 0.49f, 0.33f};
    for (int i = 0; i < 3; ++i) {
        // Three pages and two gaps of 7 are centred. With bw = 300 and u = 58 they start at 56,
        // 121 and 186, and the last ends 56 before the right edge.
        const float px = bx + (bw - 3 * u - 14) * 0.5f + float(i) * (u + 7);
        const Rect page{px, page_y, u, t};
        if (u > 0 && t > 0 && visible(p.colors.shadow_soft))
            push_shadow(p, page, 2, 4, p.colors.shadow_soft);
        push_bordered_rect(p, page, paper, palette.border, 1.5f);
        push_fill(p, Rect{px + 0.12f * u, page_y + 0.12f * t, (0.5f - 0.1f * float(i)) * u, 0.055f * t}, palette.ink,
                  0.6f);
        // The floor of 0.8 keeps the text bars from thinning away on small pages, where 0.024 × 22
        // would be about 0.5.
        const float bar_h = std::max(0.024f * t, 0.8f);
        // Pages carry 5, 4 and 3 bars, and their heading bars shrink likewise, so the three don't
        // look like copies.
        for (int b = 0; b < 5 - i; ++b)
            push_fill(p, Rect{px + 0.12f * u, page_y + BAR_Y[b] * t, BAR_W[b] * u, bar_h}, bars, 0.5f);
        // On a page under 35 high the number's strip would run into the bars. At 30 it starts at
        // 16, while the lowest bar of the first page reaches 16.4.
        if (d.options.page_numbers && t >= 35)
            push_label_centered(p, cached_label(p, fmt::format("{} / 3", i + 1), PAGE_NUMBER),
                                Rect{px, page_y + t - 14, u, 11}, palette.muted);
    }
    const std::string caption =
        fmt::format("{} · {}", d.options.paper == 1 ? "US Letter" : "A4",
                    is_pdf(d) ? export_theme_label(d.options.theme) : std::string_view("Microsoft Word (.docx)"));
    push_label_centered(p, cached_label(p, caption, NOTE), Rect{bx, by + bh - 37, bw, 16}, p.colors.ink);
    push_label_centered(p, cached_label(p, d.options.page_numbers ? "Preview · page numbers" : "Preview · no page numbers", NOTE),
                        Rect{bx, by + bh - 21, bw, 16}, p.colors.muted);
}

}  // namespace morv::ui
