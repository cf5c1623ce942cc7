// From shaped items to lines: where they wrap, their visual order, their extent and their place.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/text/detail/layout_internal.hpp"

namespace morv::text::detail {

// Breaks the shaped items of one build into lines at an optional width and aligns them. It reads
// the builder's scratch (and may resolve fonts for lines without text) and writes the lines,
// runs, glyphs and boxes of a layout.
class LineBreaker {
public:
    LineBreaker(LayoutBuilder::Scratch& scratch, std::optional<float> width, Alignment alignment);

    void break_into(Layout::Data& out);

private:
    // A cluster of the paragraph, in logical order.
    struct ClusterRef {
        std::uint32_t item, index;
    };
    // Clusters of one item at one level: the unit the bidi reordering moves.
    struct Piece {
        std::uint32_t item;
        std::uint32_t from, to;  // paragraph cluster indices, logical order
        std::uint8_t level;
    };
    struct LineDraft {
        std::uint32_t a, b;  // paragraph cluster range
        BreakKind kind;
        std::uint8_t para_level = 0;
        std::vector<Piece> pieces{};  // visual order
        std::uint32_t hang_from = 0;  // first cluster of the trailing white space and break
        float trimmed = 0, full = 0;  // advance without and with the hanging white space
        float ascent = 0, descent = 0, height = 0, top = 0, baseline = 0;
        float x = 0;        // where the first piece starts
        float content = 0;  // the advance after justification
        float extra = 0;    // added to every justified space
    };
    struct VerticalMetrics {
        FontMetrics font;
        float line_height;
    };
    // Offsets into the layout's arrays, made spans once the arrays stop growing.
    struct RunSpans {
        std::size_t glyph_off, glyph_n, cluster_off, cluster_n, coord_off, coord_n, var_off, var_n;
    };
    struct LineSpan {
        std::size_t off, n;
    };

    // The steps, in order.
    void clusters();
    void break_opportunities();
    void greedy_wrap();
    void show_soft_hyphens();
    void bidi_reorder();
    void measure();
    void align();
    void emit(Layout::Data& out);

    ItemCluster& cluster(std::size_t i) const;
    std::pair<std::size_t, BreakKind> wrap_from(std::size_t a) const;
    float soft_hyphen_advance(std::size_t i) const;
    std::uint8_t paragraph_level(const LineDraft& d) const;
    void resolve_levels(const LineDraft& d);
    void split_pieces(LineDraft& d) const;
    static void reverse_pieces(LineDraft& d);
    void measure_advances(LineDraft& d) const;
    void measure_height(LineDraft& d);
    VerticalMetrics fallback_metrics(std::size_t at);
    float line_height_of(std::size_t style, const FontMetrics& m) const;
    void align_line(LineDraft& d) const;
    void emit_line(Layout::Data& out, std::size_t li);
    void emit_box(Layout::Data& out, const LineDraft& d, const Piece& p, std::size_t li, float& pen) const;
    void emit_run(Layout::Data& out, const LineDraft& d, const Piece& p, float& pen);
    void link_spans(Layout::Data& out) const;

    LayoutBuilder::Scratch& s_;
    std::optional<float> width_;
    Alignment alignment_;

    std::vector<ClusterRef> flat_;
    std::vector<std::uint8_t> may_break_;  // per cluster, and one past the end
    std::vector<LineDraft> drafts_;
    std::vector<FontMetrics> item_metrics_;
    std::vector<std::uint8_t> levels_;  // of the line being reordered
    std::vector<bool> reset_l1_;
    bool all_ltr_ = false;  // every item at level 0
    float widest_ = 0;
    float height_ = 0;
    std::vector<RunSpans> run_spans_;
    std::vector<LineSpan> line_spans_;
};

}  // namespace morv::text::detail
