// The clusters of one laid-out line in visual order with their x extents, as the range,
// search and composition marks walk them.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/text/layout.hpp"

namespace morv {

struct LineCluster {
    std::size_t start, end;  // byte range
    float x0, x1;            // layout coordinates
    text::ClusterKind kind;
};

// Calls visit(LineCluster) for each cluster (or inline box) of a line in visual order, from the
// line's start x, each adding its advance; nothing is allocated.
template <class Visit>
void for_each_line_cluster(const text::Layout& layout, std::size_t line, Visit&& visit) {
    const text::Line& l = layout.lines()[line];
    float x = l.x;
    for (const text::LineItem& item : l.items) {
        if (item.kind == text::LineItem::Kind::Box) {
            const text::PlacedBox& b = layout.boxes()[item.index];
            visit(LineCluster{b.position, b.end, x, x + b.width, text::ClusterKind::InlineBox});
            x += b.width;
            continue;
        }
        for (const text::Cluster& c : layout.runs()[item.index].clusters) {
            visit(LineCluster{c.start, c.end, x, x + c.advance, c.kind});
            x += c.advance;
        }
    }
}

// The same clusters as a list.
inline std::vector<LineCluster> line_clusters(const text::Layout& layout, std::size_t line) {
    std::vector<LineCluster> out;
    for_each_line_cluster(layout, line, [&](const LineCluster& c) { out.push_back(c); });
    return out;
}

inline bool ends_with_hard_break(const text::Line& line) { return line.break_kind == text::BreakKind::Hard; }

}  // namespace morv
