// The view of one open document: what a tab shows.
//
// An `EditorView` turns a `Document` it never owns into laid-out blocks around a viewport. It
// holds the text layout front end, one cached layout per shaped block, the block-height index
// (one entry per display block: the document's blocks without the footnote definitions, then
// one projected note per definition), the scroll position and viewport, the visual settings,
// and the per-view state of images, spelling, search, the input-method composition, tables and
// Classic pages. Every operation that needs the document takes it as an argument.
//
// The phases, in the order a tab uses them:
//
//   1. Construction (`create`, `with_layout`): image state, note projection and estimated
//      heights; nothing is shaped.
//   2. Settings (`set_theme`, `set_geometry`, `set_zoom` ...): each setter says what it throws
//      away; colours are resolved when drawing, so palette changes keep every layout.
//   3. Edits (`sync_dirty`): the engine's change set moves the touched layouts aside, enters
//      new blocks with estimated heights, follows footnote renumbering and carries spelling
//      results, holding the content under the viewport top in place. It shapes nothing.
//   4. Settling (`settle`): shapes the blocks of a band 400 points around the viewport from
//      their stale layouts, replaces estimates by real heights and keeps the block under the
//      viewport top where it was. A settled view returns at once.
//   5. Reading (`visible_blocks`, `placement_at`, `scrollbar` ...): where each block is drawn.
//
// Broken invariants stop the program: "live projected block" (a display index outside the
// height index), "live projected note" (a projected note whose definition is gone), "live
// source owner" (a display block whose source block is gone), "settled visible block". Nothing a
// user does reaches them.
//
// Classic Page mode: the same blocks, laid out at the paper's text width, are cut into pages
// by the page breaker. The plan (where each page starts) is settled in small budgeted steps
// (`settle_pages_step`, run by the shell when idle), repaired after edits from the page before
// the change, and adopted again as soon as a recomputed page start meets an old one. `settle`
// places the pages around the viewport; `visible_blocks` then answers one piece per page slice
// of a block, so hit testing, carets, ranges and the scene all read the pages. Points beyond the
// settled part are placed on estimated pages.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/engine/engine.hpp"
#include "core/model/document.hpp"
#include "core/selection/selection.hpp"
#include "core/spell_check/spelling_view.hpp"
#include "view/editor/hit.hpp"
#include "view/editor/view_state.hpp"
#include "view/height_index.hpp"
#include "view/images/image_state.hpp"
#include "view/layout/text_layout.hpp"
#include "view/rect.hpp"
#include "view/theme.hpp"

namespace morv {

using LayoutMap = std::unordered_map<BlockId, CachedBlockLayout, IdHasher>;

class EditorView : public SpellingView {
public:
    // --- Construction -------------------------------------------------------------------

    // Over the built-in fonts only (self-tests and captures).
    static EditorView create(const Document& document);
    // Image state, note projection and height estimates at width 740 and zoom 1; unsettled.
    static EditorView with_layout(const Document& document, TextLayout layout);

    EditorView(EditorView&&) = default;
    EditorView& operator=(EditorView&&) = default;

    // --- Settings -----------------------------------------------------------------------

    // Raise `paint_revision` when the palette in effect changes; layouts are kept.
    void set_theme(Theme theme);
    void set_custom_palette(std::optional<Palette> palette);
    void set_layout_mode(const Document& document, LayoutMode mode);
    // Moves aside the layouts that draw the markers that changed.
    void set_list_markers(const ListMarkers& markers);
    // Non-finite components become 0, negative sizes 0; an unusable device scale 1.0.
    void set_geometry(const Document& document, Rect viewport, float dpr);
    // Each reflows when the value changed (a non-finite zoom counts as 1).
    void set_zoom(const Document& document, float zoom);
    void set_font(const Document& document, FontChoice font);
    // The width a side panel takes from the right of the viewport.
    void set_side_inset(const Document& document, float inset);
    void set_focus_mode(bool on) { focus_mode_ = on; }
    void set_scrollbar_hover(bool on) { scrollbar_hover_ = on; }
    void set_flash(std::optional<std::pair<FootnoteTarget, float>> flash) { flash_ = std::move(flash); }
    void set_math_host(std::optional<MathHost> host) { math_host_ = std::move(host); }
    void set_goal_x(std::optional<float> x) { goal_x_ = x; }
    // Toggling page numbers raises the Classic revision.
    void set_page_numbers(bool on);
    // Pages placed by hand with their slices (tests): they replace the placed pages, and settling
    // keeps them until the mode, the paper or the plan changes.
    void set_placed_pages(std::vector<classic::PlacedPage> pages, std::vector<PageSlice> slices);
    // The page column's scale and horizontal pan; a scale that is not a positive number counts
    // as 1 and a pan that is not finite as 0.
    void set_page_view(float scale, float pan) {
        classic_.page_scale = std::isfinite(scale) && scale > 0 ? scale : 1.f;
        classic_.pan = std::isfinite(pan) ? pan : 0.f;
        ++classic_.revision;
        settled_ = false;
    }
    // Moves a page wider than the window sideways by `dx` points; not-a-number is ignored.
    void pan_pages(float dx);
    // A4 or Letter: margins back to 72 and the gap to 24, the plan cold, every layout rebuilt at
    // the new text width; the block at the viewport top keeps its place (a view at the very top
    // stays there). Nothing when the paper is unchanged.
    void set_paper_size(const Document& document, pagination::PaperSize paper);

    CanvasGeometry canvas_geometry() const;
    Palette palette() const { return effective_palette(theme_, custom_palette_); }

    // --- Scrolling ----------------------------------------------------------------------

    double max_scroll() const;
    // Ignores non-finite offsets; clamps to [0, max_scroll].
    void scroll_to(double offset);

    // --- Keeping in step with the document ----------------------------------------------

    // The engine's touched, inserted and removed ids (its flags are not read).
    void sync_dirty(const Document& document, const DispatchOutcome& change);
    // Brings the composition in line with the engine's marked text.
    void sync_preedit(const Document& document, const Selection& selection, const std::optional<MarkedText>& marked);

    // --- Spelling -----------------------------------------------------------------------
    //
    // The misspelled ranges of each field (UTF-8 offsets into the field's text, atoms as
    // U+FFFC) with the text they were found in. An answer is taken only under the block's
    // stamp: the one pinned by its first installed answer, else the view's spelling revision.
    // Edits carry stored ranges along (sync_dirty) and move a touched block's stamp.

    // On and off; switching (either way) forgets every result, stamp and underline. Switching on
    // a view that is on keeps everything.
    void set_spellcheck(bool on);
    void set_spelling_enabled(bool on) { set_spellcheck(on); }
    // The same results under a new block record (tests and the old passes); unchecked.
    void record_spelling(BlockId block, BlockSpell results);
    // Forgets every misspelling and block record.
    void clear_spelling() {
        spelling_.results.clear();
        spelling_.waves = {};
        spelling_.block_revisions.clear();
    }
    // The visible lines of the checkable fields of the blocks in the viewport widened by
    // `margin` points (a NaN or negative margin counts as 0), appended to `out`; nothing when
    // spell checking is off. The field being composed and empty fields are left out.
    void spell_fields(const Document& document, std::vector<SpellField>& out, float margin) const;
    // SpellingView. set_spelling drops ranges that are empty, reversed or past the field's end,
    // sorts the rest and drops any that starts before the end of the one kept before it.
    std::vector<SpellRange> spelling_ranges(BlockId block, const SubTarget& field) const override;
    bool spelling_matches(BlockId block, const SubTarget& field, std::span<const SpellRange> ranges) const override;
    bool set_spelling(const Document& document, BlockId block, const SubTarget& field, std::uint64_t stamp,
                      std::vector<SpellRange> ranges) override;
    // Drops the block's results, stamp and underlines; true when it had results.
    bool remove_spell_block(BlockId block);
    // Removes every range whose recorded text is exactly `word` (case-sensitive); true when any
    // went. The document's current text is not consulted.
    bool forget_misspelled_word(std::string_view word);
    // The number of stored ranges.
    std::size_t spelling_count() const;
    // The stamp an answer for the block must carry.
    std::uint64_t spell_stamp(BlockId block) const;
    // The underline pieces of every visible block, in viewport points; hides the words a
    // selection end touches and every word of the field being composed.
    std::vector<Rect> visible_spelling_rects(const Document& document, const Selection& selection) const;
    // What the spelling menu asks about a viewport point, on what is on screen only. Both give
    // none with spell checking off, off the viewport, on an inline chip (image, footnote
    // reference, inline math) and in the field being composed.
    // The stored misspelling whose hit area (range_at_point) holds the point, searched on the
    // line at the point and the one above; none when the field no longer holds the recorded
    // word there.
    std::optional<SpellHit> misspelled_at(const Document& document, float x, float y) const;
    // The prose word under the point: none on code, verbatim text or an atom, or in a field
    // whose layout is not current.
    std::optional<SpellHit> word_at(const Document& document, float x, float y) const;

    // --- Shaping, reflow and the scroll anchor ------------------------------------------

    // Makes `layouts` hold a current layout for the display block and the index its height.
    void shape_block(const Document& document, std::size_t display_index);
    // Recomputes the column from the viewport; a new width throws every layout away.
    void invalidate_layout(const Document& document);
    // Throws every layout away and re-estimates at the current width.
    void reflow(const Document& document);
    std::optional<ScrollAnchor> scroll_anchor(const Document& document) const;
    void restore_anchor(const std::optional<ScrollAnchor>& anchor);

    // --- Settling and placements --------------------------------------------------------

    void settle(const Document& document);
    // Shapes the caret's block (keeping the anchor) unless its layout is current.
    void settle_around_caret(const Document& document, std::size_t display_index);
    std::vector<Placement> visible_blocks() const;
    // The visible slices of the placed Classic pages, in page order.
    const std::vector<PageSlice>& page_placements() const;

    // --- Classic pages ------------------------------------------------------------------

    // One settling step: lays out at most `budget` blocks (at least 1) and asks for at most four
    // times as many units; true while the plan is not exact. False at once outside Classic Page
    // mode, without blocks or with an exact plan.
    bool settle_pages_step(const Document& document, std::size_t budget);
    // Forgets the whole plan.
    void clear_pages();
    // Repairs the plan after the blocks at these display positions changed: the pages from the
    // one before the change are settled again, the later starts kept as stale ones.
    void invalidate_pages_from(const Document& document, std::span<const std::size_t> positions);
    // Every start after the first becomes stale and dirty (all layouts changed).
    void invalidate_all_pages();
    // After removals: drops stale starts and the page hint whose block is gone.
    void prune_removed_pages(const Document& document);
    // Adds the start of the next page and adopts the old starts that follow when it meets one.
    void record_page_start(BlockId block, std::int64_t offset);
    // At least 1: the settled pages, then an estimate while the plan is not exact.
    std::uint64_t page_count() const;
    // None outside Classic Page mode.
    std::optional<classic::PageStatus> page_status() const;
    // Settles to the end and compares the plan with a one-shot pagination of the same units.
    bool pagination_matches_exact(const Document& document);
    // The canvas y (scroll units) of a point of a display block: from the placed pages, else by
    // paginating at most one page from a settled start (four from an unconfirmed one), else an
    // estimate. None when no start block can be found.
    std::optional<double> page_point_y(const Document& document, std::size_t position, float offset);
    // Paginates at most `pages` pages from a known page start, without budgets, until it finds
    // the target (display position, offset in sixteenths); its canvas y.
    std::optional<double> locate_on_pages(const Document& document, std::uint64_t page, classic::Checkpoint start,
                                          std::size_t target, std::int64_t target_offset, std::size_t pages);
    // The point at the viewport top on the pages (block, offset in it, distance from the top).
    std::optional<ScrollAnchor> classic_scroll_anchor() const;
    std::optional<Placement> placement_at(std::size_t display_index, float y) const;
    // The track and thumb; none without a scroll range.
    std::optional<std::pair<Rect, Rect>> scrollbar() const;
    std::optional<Rect> active_math_host_rect(const Document& document, const MathHost& host) const;

    // --- Hit testing --------------------------------------------------------------------

    // What lies under a viewport point. Not interactive (drags, page moves): only Text answers,
    // every object looked through.
    std::optional<HitTarget> hit_test(const Document& document, bool interactive, float x, float y);
    std::optional<BlockHit> block_at_point(float x, float y) const;
    // The point is on the frame of a chart.
    bool embed_at(const Document& document, float x, float y) const;
    // The point is in the band above a first block the caret cannot be typed before.
    bool above_first_block(const Document& document, float x, float y) const;
    // The last block, when the caret cannot be typed after it.
    std::optional<BlockId> trailing_escape_block(const Document& document) const;
    // The first or last caret position of a display block.
    TextPoint block_boundary(const Document& document, std::size_t display_index, bool at_end) const;
    TextPoint field_position(const Document& document, const Field* field, std::size_t display_index, BlockId block,
                             float x, float y) const;
    // An offset measured in laid-out text without the composition shown in it.
    TextPoint layout_to_document(TextPoint point) const;

    // --- Caret geometry and motion ------------------------------------------------------

    const Field* field_of(const Document& document, const TextPoint& point) const;
    // Block-local; 1.5 wide.
    std::optional<Rect> caret_rect(const Document& document, const TextPoint& point) const;
    Selection move_vertical(const Document& document, const Selection& selection, bool down, bool extend);
    Selection move_visual_line_edge(const Document& document, const Selection& selection, bool to_end, bool extend);
    Selection move_page(const Document& document, const Selection& selection, bool down, bool extend);
    std::optional<BlockId> escape_below_last(const Document& document, const Selection& selection, bool by_character);
    bool escape_above_first(const Document& document, const Selection& selection, bool by_character);
    void ensure_caret_visible(const Document& document, const Selection& selection);
    // The focus's caret in viewport points, snapped to device pixels; clipped to the viewport.
    std::optional<Rect> position_viewport_rect(const Document& document, const Selection& selection);
    std::optional<Rect> caret_viewport_rect(const Document& document, const Selection& selection);
    std::optional<Rect> footnote_ref_rect(const Document& document, const TextPoint& point) const;
    // The focus kept on the anchor's side of the boundary between the document and the notes.
    TextPoint keep_focus_in_region(const Document& document, const TextPoint& anchor, const TextPoint& focus) const;
    const std::optional<std::pair<BlockId, std::uint64_t>>& header_pin() const { return header_pin_; }

    // --- Mouse selection ----------------------------------------------------------------

    // A press with the shell's click count (cycling 1, 2, 3); none selects nothing.
    std::optional<Selection> click_selection(const Document& document, const Selection& current, unsigned clicks,
                                             bool extend, float x, float y);
    std::optional<Selection> drag_selection(const Document& document, const Selection& current, float x, float y);
    // A caret on a break, image, embed or formula block, drawn as a selected object.
    bool focus_is_atomic(const Document& document, const Selection& selection) const;

    // --- Ranges, selections, search and the composition ---------------------------------

    // The bounding box of the visible part of the selection; none when collapsed or unseen.
    std::optional<Rect> selection_viewport_rect(const Document& document, const Selection& selection) const;
    // Underline bands of sorted ranges on lines [first_line, end_line) of a field, one list per
    // range; answers the number of lines that met a range.
    static std::size_t range_rects(const Field& field, std::size_t first_line, std::size_t end_line,
                                   std::span<const std::pair<std::size_t, std::size_t>> ranges,
                                   std::vector<std::vector<RangeBand>>& out);
    // The range whose hit area holds the point, on lines [first_line, end_line) of which the
    // first has its top at `line_top`: the range's glyphs on the line, from `line_top` to the
    // line's bottom or the underline band's, whichever is lower, widened by 2 points on every
    // side. The line box reaches past the band, so that the top edge of the next line still
    // finds the word.
    static std::optional<RangeHit> range_at_point(const Field& field, std::size_t first_line, std::size_t end_line,
                                                  std::span<const std::pair<std::size_t, std::size_t>> ranges,
                                                  float line_top, float x, float y);
    // The focus, the anchor (when it differs) and the composition's point that lie in a block.
    std::vector<std::pair<SubTarget, std::size_t>> block_points(BlockId block, const Selection& selection) const;

    void set_search_highlights(std::vector<search::SearchMatch> matches, std::optional<std::size_t> current);
    void set_search_current(std::optional<std::size_t> current);
    void clear_search_highlights() { search_ = {}; }
    std::vector<SearchRect> visible_search_rects(const Document& document) const;
    std::optional<Rect> active_table_viewport_rect(const Document& document, const Selection& selection) const;

    std::vector<PreeditMark> preedit_marks(const Document& document) const;
    std::vector<std::pair<Rect, bool>> preedit_underlines(const Document& document) const;
    std::optional<Rect> ime_cursor_area(const Document& document, const Selection& selection, bool marked);

    // --- Images -------------------------------------------------------------------------

    const LoadState* image_status(std::string_view source) const;
    std::optional<ImageSize> image_dimensions(std::string_view source) const;
    // The image workers' replies; each re-lays out the blocks that show the source when what
    // they draw changes, keeping the content under the viewport top in place. Replies for
    // sources no block shows are ignored.
    void set_image_dimensions(const Document& document, std::string_view source, std::uint32_t width, std::uint32_t height);
    void set_image_ready(const Document& document, std::string_view source, DecodedImage image);
    void set_image_ready_shared(const Document& document, std::string_view source, std::shared_ptr<const DecodedImage> image);
    void set_image_failed(const Document& document, std::string_view source, std::string message);
    void set_remote_status(const Document& document, std::string_view source, RemoteStatus status);
    // Every local image loads again.
    void clear_images(const Document& document);
    // Local sources within 400 points of the viewport that wait to be loaded, from the top.
    std::vector<std::string> needed_images(const Document& document) const;
    // Remote sources on screen that offer "Load image".
    std::vector<std::string> needed_remote_images(const Document& document) const;

    // --- Table columns ------------------------------------------------------------------

    // The interior column border within 4 screen points of the point.
    std::optional<std::pair<BlockId, std::size_t>> table_border_at(const Document& document, float x, float y) const;
    bool begin_column_resize(const Document& document, BlockId table, std::size_t border, float x);
    // True when the table's widths changed and it must be laid out again; a NaN x is refused.
    bool drag_column_resize(const Document& document, float x);
    std::optional<std::pair<BlockId, std::vector<float>>> end_column_resize();
    // Sets (from any positive widths, stored as fractions) or clears a table's user widths.
    bool set_table_widths(const Document& document, BlockId table, std::optional<std::vector<float>> widths);
    // Releases every pin but the one of `keep`; true when one was released.
    bool release_table_pins(const Document& document, std::optional<BlockId> keep);
    std::unordered_map<BlockId, std::vector<float>, IdHasher> export_table_widths() const;
    std::size_t replace_table_widths(const Document& document,
                                     const std::unordered_map<BlockId, std::vector<float>, IdHasher>& widths);
    std::optional<std::vector<float>> table_column_widths(BlockId table) const;
    void invalidate_table(const Document& document, BlockId table);
    void set_active_border(std::optional<std::pair<BlockId, std::size_t>> border) { tables_.active_border = border; }

    // --- Lookups ------------------------------------------------------------------------

    BlockId block_id_at(const Document& document, std::size_t display_index) const;
    BlockId display_id_at(std::size_t display_index) const;
    BlockId source_block_at(std::size_t display_index) const;
    std::optional<std::size_t> display_index_of(const TextPoint& point) const;
    std::optional<Rect> local_rect_to_viewport(std::size_t display_index, Rect rect) const;
    // The current layout of a display block, if shaped.
    const CachedBlockLayout* layout_of(BlockId display_id) const;
    // The same for the scene, which keeps its bake in the layout.
    CachedBlockLayout* layout_for_scene(BlockId display_id);

    // --- Read access --------------------------------------------------------------------

    const HeightIndex& height_index() const { return height_index_; }
    const NoteProjection& notes() const { return notes_; }
    const ImageState& images() const { return images_; }
    const LayoutMap& layouts() const { return layouts_; }
    const LayoutMap& stale_layouts() const { return stale_layouts_; }
    TextLayout& text_layout() { return layout_; }
    const TextLayout& text_layout() const { return layout_; }
    const std::optional<Preedit>& preedit() const { return preedit_; }
    const SearchHighlights& search() const { return search_; }
    const SpellingState& spelling() const { return spelling_; }
    const ClassicState& classic() const { return classic_; }
    const TableColumnState& tables() const { return tables_; }
    const std::optional<std::pair<FootnoteTarget, float>>& flash() const { return flash_; }
    const std::optional<MathHost>& math_host() const { return math_host_; }
    std::optional<float> goal_x() const { return goal_x_; }
    Rect viewport() const { return viewport_; }
    std::uint64_t paint_revision() const { return paint_revision_; }
    std::uint64_t scene_generation() const { return scene_generation_; }
    std::uint64_t next_scene_generation() { return ++scene_generation_; }
    double scroll() const { return scroll_; }
    std::uint64_t layout_revision() const { return layout_revision_; }
    float dpr() const { return dpr_; }
    float layout_width() const { return layout_width_; }
    float zoom() const { return zoom_; }
    float side_inset() const { return side_inset_; }
    float content_x() const { return content_x_; }
    const std::optional<Palette>& custom_palette() const { return custom_palette_; }
    LayoutMode layout_mode() const { return layout_mode_; }
    bool focus_mode() const { return focus_mode_; }
    bool scrollbar_hover() const { return scrollbar_hover_; }
    bool settled() const { return settled_; }
    Theme theme() const { return theme_; }
    FontChoice font() const { return font_; }
    const ListMarkers& list_markers() const { return layout_.list_markers; }

private:
    explicit EditorView(TextLayout layout);

    // Estimated heights of every display block at `width` and `zoom`.
    HeightIndex estimate_heights(const Document& document, float width, float zoom) const;
    float estimate_flow_block(const Block& block, float width, float zoom) const;
    // The estimate of a block just inserted; a long table's keeps the column widths it measured.
    float estimate_inserted(const Block& block);
    float estimate_note(const Document& document, const ProjectedNote& note, bool first, float width,
                        float zoom) const;
    void rebuild_notes(const Document& document);
    bool is_live(const Document& document, BlockId id) const;
    std::size_t first_note_index() const { return height_index_.len() - notes_.entries.size(); }
    void move_to_stale(BlockId id);
    void drop_layouts(BlockId id);
    // Whether a current layout's footnote chips still show the document's numbering.
    bool chips_current(const Document& document, const CachedBlockLayout& layout) const;
    // The override for a table's widths; `automatic` receives the content's widths when they
    // were worked out on the way.
    std::optional<std::vector<float>> choose_column_widths(const Block& block, const CachedBlockLayout* previous,
                                                           std::optional<std::vector<float>>* automatic = nullptr);
    // Long tables are laid out by rows: the rows of the settling band around the viewport, the
    // rows asked for (`rows`, header first) and the rows shaped before; the others keep the
    // estimated height of their text. Classic pages and short tables are shaped whole.
    void shape_block_rows(const Document& document, std::size_t display_index, std::span<const std::size_t> rows);
    bool lays_out_by_rows(const TableData& table) const;
    // A current layout of the block lacks a row of the band or of `rows`.
    bool table_rows_missing(std::size_t display_index, const CachedBlockLayout& layout,
                            std::span<const std::size_t> rows) const;
    // Adds the rows of the band (by the grid's row tops) and `rows` to `wanted`; true if one was new.
    bool want_table_rows(std::size_t display_index, const TableGrid& grid, std::span<const std::size_t> rows,
                         std::vector<bool>& wanted) const;
    // `rows_only`: `previous` is a current layout of the same content that lacks rows, whose
    // column widths therefore still hold.
    CachedBlockLayout shape_table(const Block& block, const BlockKind& kind, std::size_t display_index,
                                  CachedBlockLayout* previous, const ShapeContext& context,
                                  std::span<const std::size_t> rows, bool rows_only);
    // A focus in a long table that is not laid out yet: scrolls to where its row is estimated
    // to be, so that settling shapes the rows around it and not those the view showed before.
    void scroll_toward_unshaped_focus(const Document& document, const TextPoint& focus);
    // The caret's block settled, and in a table the focus's row and its neighbours shaped.
    void settle_around_focus(const Document& document, std::size_t display_index, const TextPoint& focus);
    // Long fields are laid out from their start as far as the band around the viewport, the
    // caret and what they had laid out before; the rest keeps the estimated height of its text
    // (long_fields.cpp). Classic pages lay them out whole.
    std::optional<FieldStopRequest> field_stop_for(std::size_t display_index, const CachedBlockLayout* previous) const;
    bool field_lines_missing(std::size_t display_index, const CachedBlockLayout& layout) const;
    // Lays the focus's field out past the focus when it stops before.
    void reach_field(const Document& document, std::size_t display_index, const TextPoint& focus);
    void carry_spelling(const Document& document, BlockId id);
    void sync_notes_after_stamp_change(const Document& document);
    void refresh_image_owners(const Document& document, std::string_view source, ImageStatus status);
    void settle_once(const Document& document, bool at_bottom, bool& done);
    // Classic Page mode.
    void settle_classic(const Document& document);
    void invalidate_pages_of(const Document& document, const DispatchOutcome& change);
    bool place_page_window(const Document& document);
    // The page placed before at `index` from `start`, when no edit since reached it.
    std::optional<pagination::Page> take_unchanged_page(const Document& document, std::uint64_t index,
                                                        pagination::UnitPosition start);
    void anchor_first_page();
    // `page_point_y`; without `estimate`, only a point found on the pages is answered.
    std::optional<double> point_y(const Document& document, std::size_t position, float offset, bool estimate);
    // The plan changed without removals: placed pages are out of date.
    void mark_pages_changed();
    void settle_anchor(const Document& document, std::optional<ScrollAnchor> anchor);
    BlockId unit_block(const Document& document, std::uint64_t unit) const;
    std::optional<classic::Checkpoint> estimated_start(std::uint64_t page) const;
    double page_top(std::uint64_t page) const;
    float content_height() const;
    void shape_page_label(classic::PlacedPage& page);
    std::optional<BlockHit> block_at_page_point(float x, float y) const;
    // The page slices and their pieces, computed once for the placed pages, scroll and column.
    struct PieceCache {
        std::uint64_t revision = 0, layout_revision = 0;
        std::size_t layouts = 0;
        double scroll = 0;
        float x = 0;
        bool valid = false;
        std::vector<PageSlice> slices;
        std::vector<Placement> pieces;
    };
    const PieceCache& classic_pieces() const;
    void apply_header_pin_rule(const TextPoint& focus);
    std::optional<HitTarget> object_at(const Document& document, const BlockHit::In& in, const CachedBlockLayout& layout,
                                       const Field* field);
    TextPoint cursor_in_field(const Document& document, BlockId block, const Field& field, float x, std::size_t line) const;
    Selection finish_motion(const Document& document, const Selection& selection, const TextPoint& focus, bool extend);
    Rect to_viewport(const Placement& placement, Rect local) const;
    float shaped_height(const Document& document, std::size_t index);

    HeightIndex height_index_;
    NoteProjection notes_;
    std::unordered_map<BlockId, std::size_t, IdHasher> note_of_;  // display id to entry
    ImageState images_;
    LayoutMap layouts_;
    LayoutMap stale_layouts_;
    TextLayout layout_;
    std::vector<std::pair<std::size_t, BlockId>> pending_inserts_;
    std::optional<Preedit> preedit_;
    SearchHighlights search_;
    SpellingState spelling_;
    ClassicState classic_;
    mutable PieceCache pieces_;
    TableColumnState tables_;
    std::optional<std::pair<FootnoteTarget, float>> flash_;
    std::optional<MathHost> math_host_;
    std::optional<float> goal_x_;
    std::optional<std::pair<BlockId, std::uint64_t>> header_pin_;
    Rect viewport_{0, 0, 788, 600};
    std::uint64_t paint_revision_ = 0;
    std::uint64_t scene_generation_ = 0;
    double scroll_ = 0;
    std::size_t field_reach_ = 0;  // how far into its long fields the block being shaped must reach
    std::uint64_t layout_revision_ = 0;
    float dpr_ = 1;
    float layout_width_ = 740;
    float zoom_ = 1;
    float side_inset_ = 0;
    float content_x_ = 24;
    std::optional<Palette> custom_palette_;
    LayoutMode layout_mode_ = LayoutMode::Responsive;
    bool focus_mode_ = false;
    bool scrollbar_hover_ = false;
    bool settled_ = false;
    Theme theme_ = Theme::PaperLight;
    FontChoice font_ = FontChoice::HelveticaNeue;
};

// The status that estimates and shaping use for an image source.
ImageStatus image_layout_status(const ImageState& images, std::string_view source);

// One of the caret points of a block (its focus and anchor) lies in [start, end] of the field.
bool points_in_range(const std::vector<std::pair<SubTarget, std::size_t>>& points, const SubTarget& sub, std::size_t start,
                     std::size_t end);

// Whether a decoration drawn below the text contains the point.
bool any_decoration_at(const std::vector<Decoration>& decorations, float x, float y);
// The item whose task box contains the point.
std::optional<std::size_t> task_box_at(const std::vector<Decoration>& decorations, float x, float y);

// The chips of lines [first_line, last_line] of a field with their rectangles in block
// coordinates; every kind but inline math is narrowed by 0.6 on each side.
struct ChipRect {
    const InlineChip* chip;
    Rect rect;
};
std::vector<ChipRect> chip_rects(const Field& field, std::size_t first_line, std::size_t last_line);
// Whether a block-local point lies on an inline chip of the fields (each searched on the line
// at the point and the one above, when the point is within 10 points of its box).
bool point_on_chip(const std::vector<Field>& fields, float lx, float ly);

// The kinds whose fields are prose that spelling checks: paragraphs, headings, lists, quotes,
// callouts and tables (never code, rules, math, images or embeds).
bool spell_checkable_kind(const BlockKind& kind);
// The layout's field of a sub-target, or none.
const Field* find_field(const CachedBlockLayout& layout, const SubTarget& sub);

// The first line whose bottom is below y, limited to the last; none without lines.
std::optional<std::size_t> line_at_y(std::span<const text::Line> lines, float y);
// The field under a block-local point: the nearest row, then the nearest field in it.
const Field* field_at_point(const std::vector<Field>& fields, float x, float y);
// The row of fields below (or above) `current`, or the first (last) row without one; the field
// nearest to x in it.
const Field* adjacent_field_row(const std::vector<Field>& fields, const Field* current, bool down, float x);
// The visual line of the field that holds the caret at `point`.
std::optional<std::size_t> caret_line_index(const Field& field, const TextPoint& point);
// The row of a table grid (header first) holding block-local y, clamped to its rows.
std::size_t table_row_at(const TableGrid& grid, double y);

namespace tables {
// Moves the border between columns `border` and `border` + 1 by `delta`, to the half point,
// keeping both at least the minimum (rounded up to the half point) and their sum unchanged.
std::optional<std::vector<float>> resize_pair(std::vector<float> widths, std::size_t border, float delta, float minimum);
}  // namespace tables

// Each width over their sum; none for an empty list or a sum that is not positive and finite.
std::optional<std::vector<float>> width_fractions(std::span<const float> widths);

// The search state for new results: the current index kept when it is in range.
SearchHighlights block_index_ranges(std::vector<search::SearchMatch> matches, std::optional<std::size_t> current);

// The composition text spliced into the field it stands in (a copy of `kind`).
BlockKind splice_preedit(const BlockKind& kind, const Preedit& preedit);

}  // namespace morv
