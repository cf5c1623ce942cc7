// The figures of a frame, the working set, admission with least-recently-used eviction, and
// the figure rows.
#include "view/renderer/image_residency.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "base/check.hpp"

namespace morv {
namespace {

double snap(double v) { return std::round(v); }

std::uint16_t capped(double v) { return static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0)); }

std::uint32_t saturated(double v) {
    // Written as a negation so that NaN gives 0 like the negatives do; the upper bound is applied
    // before the cast, which would be undefined beyond it.
    if (!(v > 0))
        return 0;
    return static_cast<std::uint32_t>(std::min(std::trunc(v), 4294967295.0));
}

// The figure instance of a block: dimmed outside the caret's block in Focus Mode, ringed under a
// collapsed caret while the document has the focus.
gpu::Instance figure_instance(const EditorView& view, const Selection& selection, bool document_focused, BlockId block,
                              double left, double top, double width, double height) {
    const double s = view.dpr();
    // Only the corner radius needs the page scale here, since the position and size passed in are
    // already scaled.
    const double c = view.layout_mode() == LayoutMode::Classic ? view.classic().page_scale : 1.0;
    gpu::Instance i;
    i.pos[0] = static_cast<float>(left);
    i.pos[1] = static_cast<float>(top);
    i.size[0] = static_cast<float>(width);
    i.size[1] = static_cast<float>(height);
    i.kind = static_cast<std::uint16_t>(gpu::InstanceKind::Figure);
    // The scale in whole pixels, at least 1: 1.5 gives 2, and 0.4 gives 1 instead of 0.
    i.uv[0] = capped(std::max(snap(s), 1.0));
    i.uv[1] = document_focused && selection.is_collapsed() && selection.focus.block == block ? 1 : 0;
    i.radius = capped(snap(6 * s * c));
    // Dimming does not ask for the document's focus, unlike the ring above.
    const bool dimmed = view.focus_mode() && !(selection.focus.block == block);
    i.color[0] = i.color[1] = i.color[2] = 0xFF;
    i.color[3] = dimmed ? 0x5C : 0xFF;
    return i;
}

}  // namespace

std::vector<FigureCandidate> find_figures(const EditorView& view, const Document& document, const Selection& selection,
                                          bool document_focused, gpu::GpuRect viewport) {
    std::vector<FigureCandidate> out;
    if (view.images().ready_count() == 0)
        return out;
    const double s = view.dpr();
    const double W = viewport.width, H = viewport.height;
    // A figure of the picture in the block-local rectangle r of the placement at `index`; `ring`
    // when a caret in `block` rings it.
    auto add = [&](std::uint64_t index, BlockId block, bool ring, const Rect& r,
                   const std::shared_ptr<const DecodedImage>& picture) {
        // One block can have several placements, so the one at the picture's vertical middle is
        // taken and the whole figure is placed by it.
        const auto p = view.placement_at(index, r.y + r.height / 2);
        if (!p)
            return;
        const double k = s * p->scale;
        const double x0 = snap(k * r.x), y0 = snap(k * r.y);
        // The size is the distance between snapped edges: with k 1.5, x 1 and width 3 the edges
        // are 2 and 6, so 4 pixels, where the width alone would snap to 5. A very thin picture
        // keeps one pixel.
        const double width = std::max(snap(k * (static_cast<double>(r.x) + r.width)) - x0, 1.0);
        const double height = std::max(snap(k * (static_cast<double>(r.y) + r.height)) - y0, 1.0);
        const double left = snap(s * p->x) - viewport.x + x0;
        // The fraction of the viewport's own position is added before snapping, so the top lands
        // on a whole target pixel even when the viewport does not start on one.
        const double top = y0 + snap(s * view.viewport().y - viewport.y + s * p->top);
        if (!(left < W && left + width > 0 && top < H && top + height > 0))
            return;
        FigureCandidate figure;
        figure.draw.left = static_cast<float>(left);
        figure.draw.top = static_cast<float>(top);
        figure.draw.width = static_cast<float>(width);
        figure.draw.height = static_cast<float>(height);
        figure.draw.index = index;
        figure.draw.image = picture->id.value();
        figure.draw.instance = figure_instance(view, selection, document_focused && ring, block, left, top, width, height);
        figure.picture = picture;
        out.push_back(std::move(figure));
    };
    // Null when the source has no entry, is in another state than Ready, or is Ready without a
    // picture; callers then show no figure.
    auto ready_picture = [&](std::string_view source) -> std::shared_ptr<const DecodedImage> {
        const ImageState::Entry* entry = view.images().entry(source);
        const auto* ready = entry ? std::get_if<LoadState::Ready>(&entry->state.value) : nullptr;
        return ready && ready->image ? ready->image : nullptr;
    };
    // Only the last index is kept, so the test below relies on the pieces of one block following
    // each other in the list.
    std::optional<std::uint64_t> previous;
    for (const Placement& placement : view.visible_blocks()) {
        // A block cut into pieces (Classic pages) has one figure.
        if (previous == placement.index)
            continue;
        previous = placement.index;
        const BlockId id = view.source_block_at(placement.index);
        const Block* block = document.block(id);
        if (!block)
            continue;
        const auto* image = block->kind.as<BlockKind::Image>();
        const bool note = block->kind.is<BlockKind::FootnoteDefinition>() || block->kind.is<BlockKind::FootnoteContainer>();
        if (!image && !note)
            continue;
        // Asked for after the kind test, so text blocks do not need a layout to get past this
        // loop.
        const CachedBlockLayout* layout = view.layout_of(view.display_id_at(placement.index));
        if (!layout)
            fatal("settled visible block");
        if (image) {
            if (!layout->image_rect)
                continue;
            if (auto picture = ready_picture(image->src))
                add(placement.index, id, true, *layout->image_rect, picture);
            continue;
        }
        // Images inside a note keep the box of an image of unknown size: the picture is fitted
        // into it, never enlarged.
        for (const NoteImage& shown : layout->note_images) {
            const auto picture = ready_picture(shown.source);
            // A zero side would be a divisor below.
            if (!picture || picture->width == 0 || picture->height == 0)
                continue;
            const Rect& r = shown.rect;
            // A 400 by 100 picture in a 100 by 50 box gives min(0.25, 0.5, 1) = 0.25, so it is
            // drawn 100 by 25 and starts 12.5 below the box's top.
            const double f = std::min({static_cast<double>(r.width) / picture->width,
                                       static_cast<double>(r.height) / picture->height, 1.0});
            if (!(f > 0))
                continue;
            const float w = static_cast<float>(f * picture->width), h = static_cast<float>(f * picture->height);
            add(placement.index, id, false, Rect{r.x + (r.width - w) / 2, r.y + (r.height - h) / 2, w, h}, picture);
        }
    }
    return out;
}

std::size_t ImageIdHash::operator()(std::uint64_t id) const {
    // Each step can be undone, so under one key two different ids have different 64-bit results.
    std::uint64_t x = id ^ key;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return static_cast<std::size_t>(x ^ (x >> 31));
}

ImageResidency::ImageResidency() {
    std::random_device random;
    const std::uint64_t key = (std::uint64_t{random()} << 32) ^ random();
    // A container takes its hasher when constructed, so the empty members are replaced by ones
    // carrying the key; until then they hash with key 0.
    residents_ = decltype(residents_)(0, ImageIdHash{key});
    admitted_ = decltype(admitted_)(0, ImageIdHash{key});
}

void ImageResidency::remove(std::uint64_t image) {
    const auto it = residents_.find(image);
    check(it != residents_.end(), "cached texture");
    // Subtracted before the erase, which destroys the entry holding the number. With the addition
    // in admit this keeps total_ the sum of all residents' bytes.
    total_ -= it->second.bytes;
    // The GPU layer keeps the texture until the frames that sampled it have finished.
    residents_.erase(it);
}

void ImageResidency::sweep(std::uint64_t revision) {
    if (revision_seen_ == revision)
        return;
    revision_seen_ = revision;
    // The ids are collected first because erasing inside the loop would invalidate its iterator.
    // The first call gets this far for every revision, as revision_seen_ starts empty.
    std::vector<std::uint64_t> gone;
    for (const auto& [id, resident] : residents_)
        if (resident.owner.expired())
            gone.push_back(id);
    for (std::uint64_t id : gone)
        remove(id);
}

std::vector<FigureCandidate> ImageResidency::select(std::vector<FigureCandidate> candidates) {
    // The admitted set lasts until the next select: admit and eviction_victim read it to know what
    // this frame shows, so select must run before them.
    admitted_.clear();
    admitted_bytes_ = 0;
    ++frame_;
    std::vector<FigureCandidate> out;
    out.reserve(candidates.size());
    for (FigureCandidate& figure : candidates) {
        const std::uint64_t id = figure.draw.image;
        // Stamped before the limit is tested, so a resident left out this frame still counts as
        // recently used, though it may be evicted.
        if (const auto it = residents_.find(id); it != residents_.end())
            it->second.last_use = frame_;
        if (!admitted_.contains(id)) {
            const std::uint64_t bytes = figure.picture->bytes();
            // The loop goes on after a refusal, so a smaller picture further on can still fit: of
            // 40, 30 and 20 MiB the first and third are admitted, 60 in all.
            if (admitted_bytes_ + bytes > IMAGE_WORKING_SET)
                continue;
            admitted_bytes_ += bytes;
            admitted_.insert(id);
        }
        out.push_back(std::move(figure));
    }
    return out;
}

std::optional<std::uint64_t> ImageResidency::eviction_victim() const {
    std::optional<std::uint64_t> victim;
    std::uint64_t oldest = 0;
    for (const auto& [id, resident] : residents_) {
        if (admitted_.contains(id))
            continue;
        // Among equal last uses the first one met wins, which depends on the hash order. With
        // every resident admitted there is no victim.
        if (!victim || resident.last_use < oldest) {
            victim = id;
            oldest = resident.last_use;
        }
    }
    return victim;
}

std::optional<Error> ImageResidency::admit(std::vector<FigureCandidate>& figures, const ImageTextureMaker& make) {
    std::optional<Error> first_failure;
    std::unordered_set<std::uint64_t> failed;
    for (const FigureCandidate& figure : figures) {
        const std::uint64_t id = figure.draw.image;
        // Several figures may share a picture: it gets one texture, and after a failure it is not
        // tried again in this call, only in a later one.
        if (residents_.contains(id) || failed.contains(id))
            continue;
        const std::uint64_t bytes = figure.picture->bytes();
        // Ends before the victims run out if `figures` comes from this frame's select: once only
        // admitted residents are left, they and this picture are distinct admitted pictures, whose
        // bytes select kept within the limit.
        while (total_ + bytes > IMAGE_WORKING_SET) {
            const auto victim = eviction_victim();
            if (!victim)
                fatal("admitted working set fits the cache");
            remove(*victim);
            ++evictions_;
        }
        auto made = make(*figure.picture);
        if (!made) {
            failed.insert(id);
            if (!first_failure)
                first_failure = made.error();
            continue;
        }
        Resident resident;
        resident.bytes = bytes;
        // select could stamp only pictures that were resident already, so a new one gets its stamp
        // here; left at 0 it would be the first to go.
        resident.last_use = frame_;
        resident.gpu = std::move(*made);
        resident.owner = figure.picture;
        residents_.emplace(id, std::move(resident));
        total_ += bytes;
    }
    // Removed after the loop, which is still walking the list, and by picture, so every figure
    // sharing a failed one goes.
    if (!failed.empty())
        std::erase_if(figures, [&](const FigureCandidate& f) { return failed.contains(f.draw.image); });
    return first_failure;
}

// Does not count as a use. The pointer holds until that resident is removed; adding others does
// not move it.
const ImageResidency::Resident* ImageResidency::find(std::uint64_t image) const {
    const auto it = residents_.find(image);
    return it == residents_.end() ? nullptr : &it->second;
}

void fill_figure_rows(std::vector<FigureRow>& rows, std::span<const DrawImage> figures, std::uint32_t height) {
    rows.assign(height, FigureRow{});
    for (const DrawImage& figure : figures) {
        const double top = figure.top, bottom = static_cast<double>(figure.top) + figure.height;
        // A figure with top -10 and height 30 fills rows 0 to 19. Cutting to `height` keeps the
        // writes below inside `rows`.
        const std::uint32_t r0 = saturated(std::max(top, 0.0));
        const std::uint32_t r1 = saturated(std::min(bottom, static_cast<double>(height)));
        // A left of -5 with width 20 gives columns 0 to 15. The end is not cut to the viewport's
        // width, which is not known here.
        const FigureRow span{saturated(figure.left), saturated(static_cast<double>(figure.left) + figure.width)};
        for (std::uint32_t r = r0; r < r1; ++r)
            rows[r] = span;
    }
}

std::uint32_t figure_rows_height(std::uint32_t current, std::uint32_t rows, std::uint32_t max_side) {
    if (current >= rows)
        return current;
    // In 64 bits the doubling can pass 2^31; in 32 it would wrap to 0 there and the loop would not
    // end.
    std::uint64_t wanted = 1;
    while (wanted < rows)
        wanted <<= 1;
    // 3000 rows with `max_side` 2048 give 2048, so the result can be less than `rows`.
    const auto grown = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, max_side));
    return std::max(grown, current);
}

}  // namespace morv
