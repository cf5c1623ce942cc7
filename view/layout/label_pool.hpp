// Shaped labels kept for reuse: the one-line texts of a block's previous layout, offered again
// when the block is laid out anew, found first at the same ordinal and else by their key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text/layout.hpp"
#include "view/layout/style.hpp"

namespace morv {

// document font × 4 + role + colour × 256 + italic × 65536 + strike × 131072.
std::uint32_t pack_style(FontChoice font, FontRole role, ColorRole color, bool italic, bool strike);

// Everything a label's shaping depends on. Floats compare by bit pattern; an absent width
// equals only an absent width.
struct LabelKey {
    std::string text;
    std::optional<float> width;
    float size = 0;         // after scaling
    float line_height = 0;  // after scaling and rounding
    float weight = 0;
    std::uint32_t style = 0;  // pack_style
    std::uint8_t kind = 0;    // 2 for the labels of block layout

    friend bool operator==(const LabelKey& a, const LabelKey& b);
};

struct LabelKeyHash {
    std::size_t operator()(const LabelKey& key) const;
};

// A one-line shaped text placed in a block.
struct Label {
    text::Layout layout;
    LabelKey key;
    float x = 0, y = 0;

    float width() const { return layout.width(); }
    float height() const { return layout.height(); }
};

class LabelPool {
public:
    // Replaces the pool by a block's previous labels, in order; the ordinal restarts at 0.
    void refill(std::vector<Label> labels);
    void clear() { refill({}); }

    // The next label request of the block: the label at this request's ordinal when its key is
    // equal, else the lowest remaining position with an equal key (through an index built on the
    // first miss). A label is handed out once.
    std::optional<Label> take(const LabelKey& key);

    std::size_t remaining() const { return remaining_; }

private:
    std::vector<std::size_t>& positions(const LabelKey& key);

    std::vector<std::optional<Label>> slots_;
    std::unordered_map<LabelKey, std::vector<std::size_t>, LabelKeyHash> index_;
    bool indexed_ = false;
    std::size_t next_ = 0;
    std::size_t remaining_ = 0;
};

// Appends a nested layout's labels, each moved by (dx, dy).
void append_labels_with_offset(std::vector<Label>& into, std::vector<Label> labels, float dx, float dy);

}  // namespace morv
