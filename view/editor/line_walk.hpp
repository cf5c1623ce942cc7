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

// From the line's start x, each cluster (or inline box) adding its advance.
inline std::vector<LineCluster> line_clusters(const text::Layout& layout, std::size_t line) {
    std::vector<LineCluster> out;
    const text::Line& l = layout.lines()[line];
    float x = l.x;
    for (const text::LineItem& item : l.items) {
        if (item.kind == text::LineItem::Kind::Box) {
            const text::PlacedBox& b = layout.boxes()[item.index];
            out.push_back({b.position, b.end, x, x + b.width, text::ClusterKind::InlineBox});
            x += b.width;
            continue;
        }
        for (const text::Cluster& c : layout.runs()[item.index].clusters) {
            out.push_back({c.start, c.end, x, x + c.advance, c.kind});
            x += c.advance;
        }
    }
    return out;
}

inline bool ends_with_hard_break(const text::Line& line) { return line.break_kind == text::BreakKind::Hard; }

}  // namespace morv
