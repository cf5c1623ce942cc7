// Image textures and residency: which figures a frame shows and where, the textures of their
// pictures kept within a working set of 64 MiB (least recently used ones evicted), and the
// figure rows through which the document's backdrop leaves the figures' pixels untouched.
//
// A frame runs: sweep (when the view's image revision changed), find_figures over the view,
// select (the working set), admit (textures made, victims evicted), fill_figure_rows. The cache
// holds only weak references to the pictures and keys them by `DecodedImage::id`, so a freed
// picture's address reused by a new one never finds the old texture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.hpp"
#include "core/model/document.hpp"
#include "core/selection/selection.hpp"
#include "platform/gpu/gpu.hpp"
#include "platform/gpu/instance.hpp"
#include "view/editor/editor_view.hpp"
#include "view/images.hpp"

namespace morv {

// Bytes of distinct pictures one frame may show, and of all resident textures together.
inline constexpr std::uint64_t IMAGE_WORKING_SET = 67108864;

// One figure of the frame.
struct DrawImage {
    float left = 0, top = 0, width = 0, height = 0;  // physical pixels from the viewport's corner
    std::uint64_t index = 0;                         // display index of the block
    std::uint64_t image = 0;                         // the picture's `DecodedImage::id`
    gpu::Instance instance;                          // its ready-made Figure instance
};

// A figure as the view shows it, with the picture it samples (held for the frame's preparation
// only).
struct FigureCandidate {
    DrawImage draw;
    std::shared_ptr<const DecodedImage> picture;
};

// The figures of the visible Image blocks whose picture is Ready, in display order, that meet
// the viewport (`viewport` the frame's in physical pixels). A visible block without a layout
// stops the program.
std::vector<FigureCandidate> find_figures(const EditorView& view, const Document& document, const Selection& selection,
                                          bool document_focused, gpu::GpuRect viewport);

// What the GPU holds for one picture.
struct ImageTexture {
    gpu::GpuTexture texture;  // "morv image"
    gpu::GpuBinding binding;  // "morv image binding": the texture and the renderer's sampler
    // The part of the texture the picture fills from its top-left corner (padded pictures).
    float part[2] = {1.0f, 1.0f};
};

// Makes and fills the texture of a picture. A failure leaves the picture without a figure this
// frame.
using ImageTextureMaker = std::function<Result<ImageTexture>(const DecodedImage&)>;

// Picture ids hashed with a key drawn when the cache is made.
struct ImageIdHash {
    std::uint64_t key = 0;
    std::size_t operator()(std::uint64_t id) const;
};

class ImageResidency {
public:
    struct Resident {
        std::uint64_t bytes = 0;
        std::uint64_t last_use = 0;
        ImageTexture gpu;
        std::weak_ptr<const DecodedImage> owner;
    };

    ImageResidency();

    // When `revision` differs from the one seen last: remembers it and drops every resident
    // whose picture nobody holds any more.
    void sweep(std::uint64_t revision);
    // A new frame: the figures that fit the working set, in order. A picture already admitted
    // this frame costs nothing again; a figure whose picture would take the frame's distinct
    // pictures beyond the limit is left out. Stamps the last use of resident pictures.
    std::vector<FigureCandidate> select(std::vector<FigureCandidate> candidates);
    // Gives every figure's picture a texture, evicting the least recently used residents that
    // this frame does not show. Figures whose texture could not be made are removed from the
    // list; the first such failure is returned (the frame goes on without them).
    std::optional<Error> admit(std::vector<FigureCandidate>& figures, const ImageTextureMaker& make);
    // The resident with the smallest last use that this frame does not show.
    std::optional<std::uint64_t> eviction_victim() const;

    const Resident* find(std::uint64_t image) const;
    std::size_t size() const { return residents_.size(); }
    std::uint64_t total() const { return total_; }
    std::uint64_t frame() const { return frame_; }
    std::uint64_t admitted_bytes() const { return admitted_bytes_; }
    std::uint64_t evictions() const { return evictions_; }

private:
    void remove(std::uint64_t image);

    std::unordered_map<std::uint64_t, Resident, ImageIdHash> residents_;
    std::unordered_set<std::uint64_t, ImageIdHash> admitted_;
    std::uint64_t admitted_bytes_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t frame_ = 0;
    std::uint64_t evictions_ = 0;
    std::optional<std::uint64_t> revision_seen_;
};

// One texel of the figure-rows texture: the viewport columns [start, end) a figure covers.
struct FigureRow {
    std::uint32_t start = 0, end = 0;
};

// `rows` resized to `height` rows of (0, 0), then each figure's rows set to its span in list
// order (a later figure wins shared rows).
void fill_figure_rows(std::vector<FigureRow>& rows, std::span<const DrawImage> figures, std::uint32_t height);

// The height of the rows texture for a viewport of `rows` rows: `current` while it is at least
// that or cannot grow, else the smallest power of two that holds them (1 below 2), at most
// `max_side`.
std::uint32_t figure_rows_height(std::uint32_t current, std::uint32_t rows, std::uint32_t max_side);

}  // namespace morv
