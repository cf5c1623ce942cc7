// Image load updates of a view, and the images its viewport needs.
#include <algorithm>
#include <unordered_set>

#include "base/check.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/height_estimate.hpp"

namespace morv {

namespace {

constexpr std::uint32_t MAX_SIDE = 2048;
constexpr double TOP_PADDING = 72;
// Extra distance above and below the viewport within which images are already asked for.
constexpr double LOAD_MARGIN = 400;

// Four bytes per pixel are required exactly, so a 2 by 3 image needs 24. A zero side is refused,
// and the size_t operand makes the product wide before it is compared.
bool valid_pixels(const DecodedImage& image) {
    return image.width >= 1 && image.width <= MAX_SIDE && image.height >= 1 && image.height <= MAX_SIDE &&
           image.pixels.size() == std::size_t{image.width} * image.height * 4;
}

ImageStatus status_of(const ImageState::Entry& entry, std::string_view source, const ImageState& images) {
    (void)entry;
    return image_layout_status(images, source);
}

bool same_status(const ImageStatus& a, const ImageStatus& b) {
    return a.kind == b.kind && a.width == b.width && a.height == b.height;
}

}  // namespace

// Null when no entry exists for the source; otherwise it points at the stored state, not at a
// copy.
const LoadState* EditorView::image_status(std::string_view source) const {
    const ImageState::Entry* entry = images_.entry(source);
    return entry ? &entry->state : nullptr;
}

std::optional<ImageSize> EditorView::image_dimensions(std::string_view source) const {
    const ImageState::Entry* entry = images_.entry(source);
    return entry ? entry->size : std::nullopt;
}

// Serves changes of state or size that affect layout: cached layouts of the image's owners go,
// heights are estimated anew and the reading position is kept. The anchor has to be taken before
// any height changes and restored after all of them.
void EditorView::refresh_image_owners(const Document& document, std::string_view source, ImageStatus status) {
    const ImageState::Entry* entry = images_.entry(source);
    if (!entry)
        return;
    const auto anchor = scroll_anchor(document);
    const std::vector<BlockId> owners = entry->owners;
    for (BlockId owner : owners) {
        drop_layouts(owner);
        const Block* block = document.block(owner);
        // Only an image block gets a new height estimate. An owner with the image inside its text
        // just loses its layout.
        if (block && block->kind.is<BlockKind::Image>())
            height_index_.set_height(owner.value, estimate_block_height(block->kind, status, layout_width_, zoom_));
    }
    // Projected notes have display ids of their own, so dropping the owner's layouts does not
    // reach them.
    for (const ProjectedNote& note : notes_.entries)
        if (std::find(owners.begin(), owners.end(), note.target.block()) != owners.end())
            drop_layouts(note.id);
    settled_ = false;
    if (layout_mode_ == LayoutMode::Classic) {
        // Pages are invalidated from the owners' positions; an owner that the height index does
        // not hold has none and is skipped.
        std::vector<std::size_t> positions;
        for (BlockId owner : owners)
            if (auto at = height_index_.index_of(owner.value))
                positions.push_back(*at);
        invalidate_pages_from(document, positions);
        prune_removed_pages(document);
    }
    restore_anchor(anchor);
    scroll_to(scroll_);
}

// Records a size that may arrive before the pixels. A zero side or an unknown source is ignored.
void EditorView::set_image_dimensions(const Document& document, std::string_view source, std::uint32_t width,
                                      std::uint32_t height) {
    ImageState::Entry* entry = images_.entry_mut(source);
    if (width == 0 || height == 0 || !entry)
        return;
    // Has to be read before the size is written, since the old status tells whether the layout
    // changes.
    const ImageStatus before = status_of(*entry, source, images_);
    entry->size = ImageSize{width, height};
    // The image stays ready, so only the revision tells that its size is new.
    if (std::holds_alternative<LoadState::Ready>(entry->state.value)) {
        images_.bump_revision();
    } else if (entry->remote) {
        return;  // kept for the image that follows
    } else {
        // A failed load also returns to pending here, now with its size known, which takes the
        // source out of needed_images.
        images_.set_state(source, LoadState{LoadState::Pending{true}});
    }
    const ImageStatus after{ImageStatus::Kind::Ready, width, height};
    if (!same_status(before, after))
        refresh_image_owners(document, source, after);
}

void EditorView::set_image_ready(const Document& document, std::string_view source, DecodedImage image) {
    set_image_ready_shared(document, source, std::make_shared<const DecodedImage>(std::move(image)));
}

void EditorView::set_image_ready_shared(const Document& document, std::string_view source,
                                        std::shared_ptr<const DecodedImage> image) {
    // Bad or missing pixels end as a failed load, which for a remote source means RemoteFailed.
    if (!image || !valid_pixels(*image)) {
        set_image_failed(document, source, "Invalid image pixels");
        return;
    }
    ImageState::Entry* entry = images_.entry_mut(source);
    if (!entry)
        return;
    // The same shared image given twice is recognised by its pointer, not by comparing pixels.
    if (const auto* ready = std::get_if<LoadState::Ready>(&entry->state.value); ready && ready->image == image)
        return;
    const ImageStatus before = status_of(*entry, source, images_);
    // A size reported earlier wins over the decoded one: with 6000 by 4000 on record, pixels of
    // 2048 by 1365 leave the layout at 6000 by 4000.
    if (!entry->size)
        entry->size = ImageSize{image->width, image->height};
    const ImageSize size = *entry->size;
    images_.set_state(source, LoadState{LoadState::Ready{std::move(image)}});
    // When the layout status was ready already, the space is reserved and new pixels alone need no
    // refresh.
    if (before.kind != ImageStatus::Kind::Ready)
        refresh_image_owners(document, source, ImageStatus{ImageStatus::Kind::Ready, size.width, size.height});
}

// Remote sources take their own path, which ends in a state that offers a button; a local failure
// is laid out as missing.
void EditorView::set_image_failed(const Document& document, std::string_view source, std::string message) {
    if (images_.remote_entry(source)) {
        set_remote_status(document, source, RemoteStatus{RemoteStatus::Failed{std::move(message)}});
        return;
    }
    ImageState::Entry* entry = images_.entry_mut(source);
    if (!entry)
        return;
    // Already laid out as missing, so only the message is replaced.
    if (auto* failed = std::get_if<LoadState::Failed>(&entry->state.value)) {
        failed->message = std::move(message);
        return;
    }
    images_.set_state(source, LoadState{LoadState::Failed{std::move(message)}});
    refresh_image_owners(document, source, ImageStatus{ImageStatus::Kind::Missing});
}

// Moves a remote image between offered, loading and failed. Repeating the present state returns
// early, before the size is dropped or anything is laid out again; a failure counts as repeated
// only with the same message.
void EditorView::set_remote_status(const Document& document, std::string_view source, RemoteStatus status) {
    ImageState::Entry* entry = images_.entry_mut(source);
    if (!entry || !entry->remote)
        return;
    const auto& state = entry->state.value;
    LoadState next;
    if (std::holds_alternative<RemoteStatus::Offered>(status.value)) {
        if (std::holds_alternative<LoadState::RemoteOffered>(state))
            return;
        next.value = LoadState::RemoteOffered{std::string(source)};
    } else if (std::holds_alternative<RemoteStatus::Loading>(status.value)) {
        if (std::holds_alternative<LoadState::RemoteLoading>(state))
            return;
        next.value = LoadState::RemoteLoading{};
    } else {
        std::string& message = std::get<RemoteStatus::Failed>(status.value).message;
        if (const auto* failed = std::get_if<LoadState::RemoteFailed>(&state); failed && failed->message == message)
            return;
        next.value = LoadState::RemoteFailed{std::move(message)};
    }
    // All three states are laid out as Remote, so a size from before no longer applies.
    entry->size.reset();
    images_.set_state(source, std::move(next));
    refresh_image_owners(document, source, ImageStatus{ImageStatus::Kind::Remote});
}

// Puts local images back to pending with no size, so needed_images can ask for them again. Remote
// entries keep their state.
void EditorView::clear_images(const Document& document) {
    const auto anchor = scroll_anchor(document);
    // Sources are collected first, so entries are not changed while for_each_source walks them.
    std::vector<std::string> sources;
    images_.for_each_source([&](const std::string& source, const ImageState::Entry& entry) {
        if (!entry.remote)
            sources.push_back(source);
    });
    for (const std::string& source : sources) {
        ImageState::Entry* entry = images_.entry_mut(source);
        const auto* pending = std::get_if<LoadState::Pending>(&entry->state.value);
        // A pending image without a size looks the same after the reset, so its owners keep their
        // layouts. A failed image does not count as such, since it was laid out as missing.
        const bool unsized = !entry->size && (pending || std::holds_alternative<LoadState::Ready>(entry->state.value));
        entry->size.reset();
        images_.set_state(source, LoadState{LoadState::Pending{false}});
        if (unsized)
            continue;
        for (BlockId owner : images_.entry(source)->owners) {
            const Block* block = document.block(owner);
            if (!block)
                continue;
            drop_layouts(owner);
            height_index_.set_height(owner.value, estimate_block_height(block->kind, ImageStatus{}, layout_width_, zoom_));
            settled_ = false;
        }
    }
    restore_anchor(anchor);
    scroll_to(scroll_);
}

std::vector<std::string> EditorView::needed_images(const Document& document) const {
    std::vector<std::string> out;
    if (images_.entry_count() == 0 || !(viewport_.height > 0) || height_index_.len() == 0)
        return out;
    std::vector<std::size_t> indices;
    if (layout_mode_ == LayoutMode::Classic) {
        // The blocks on the placed pages.
        for (const PageSlice& slice : page_placements())
            if (indices.empty() || indices.back() != slice.unit)
                indices.push_back(static_cast<std::size_t>(slice.unit));
    } else {
        // At scroll 1000 with a viewport height of 800 this spans 528 to 2128, measured from the
        // top of the first block.
        const double y0 = scroll_ - TOP_PADDING;
        const std::size_t first = height_index_.block_at(y0 - LOAD_MARGIN).position;
        const std::size_t last = height_index_.block_at(y0 + viewport_.height + LOAD_MARGIN).position;
        for (std::size_t i = first; i <= last; ++i)
            indices.push_back(i);
    }
    std::unordered_set<std::string_view> added;
    for (std::size_t i : indices) {
        if (i >= height_index_.len())
            continue;
        const Block* block = document.block(source_block_at(i));
        if (!block)
            continue;
        auto want = [&](const std::string& source) {
            const ImageState::Entry* entry = images_.entry(source);
            const auto* pending = entry ? std::get_if<LoadState::Pending>(&entry->state.value) : nullptr;
            if (pending && !pending->size_known && added.insert(source).second)
                out.push_back(source);
        };
        if (const auto* image = block->kind.as<BlockKind::Image>())
            want(image->src);
        else if (block->kind.is<BlockKind::FootnoteDefinition>() || block->kind.is<BlockKind::FootnoteContainer>())
            for (const std::string& source : block_image_sources(block->kind))
                want(source);
    }
    return out;
}

// Remote images still on offer whose rectangle is really on screen. Unlike needed_images there is
// no margin, and positions come from the cached layout, so blocks without one are left out.
std::vector<std::string> EditorView::needed_remote_images(const Document& document) const {
    std::vector<std::string> out;
    if (images_.remote_count() == 0 || !(viewport_.width > 0) || !(viewport_.height > 0))
        return out;
    std::unordered_set<std::string> taken;
    auto offer = [&](const std::string& source) {
        const auto remote = images_.remote_entry(source);
        if (remote && std::holds_alternative<LoadState::RemoteOffered>(remote->second->value) && taken.insert(source).second)
            out.push_back(source);
    };
    // Strict comparisons mean that a rectangle only touching the viewport's edge does not count.
    auto on_screen = [&](const Placement& p, Rect local) {
        const float k = p.scale;
        const float x = p.x + k * local.x, y = static_cast<float>(viewport_.y + p.top + k * local.y);
        const float left = std::max(x, viewport_.x), right = std::min(x + k * local.width, viewport_.x + viewport_.width);
        const float top = std::max(y, viewport_.y), bottom = std::min(y + k * local.height, viewport_.y + viewport_.height);
        return right > left && bottom > top;
    };
    for (const Placement& p : visible_blocks()) {
        // The viewport's vertical span in block-local units: with top -300, scale 0.5 and a height
        // of 800 it runs from 600 to 2200.
        float band_top = static_cast<float>(-p.top / p.scale);
        float band_bottom = static_cast<float>((viewport_.height - p.top) / p.scale);
        // A clipped placement shows only y_from to y_to of its block; the small step back keeps
        // the exclusive end out.
        if (p.clipped) {
            band_top = std::max(band_top, p.y_from);
            band_bottom = std::min(band_bottom, p.y_to - 0.01f);
        }
        if (!(band_bottom > band_top))
            continue;
        const CachedBlockLayout* layout = layout_of(display_id_at(p.index));
        if (!layout)
            continue;
        auto meets = [&](float top, float height) { return top < band_bottom && top + height > band_top; };
        if (layout->image_rect && meets(layout->image_rect->y, layout->image_rect->height) && on_screen(p, *layout->image_rect)) {
            const Block* block = document.block(source_block_at(p.index));
            if (const auto* image = block ? block->kind.as<BlockKind::Image>() : nullptr)
                offer(image->src);
        }
        // Field bottoms must not decrease for this search; the loop then stops at the first field
        // starting below the band.
        const auto begin = std::partition_point(layout->fields.begin(), layout->fields.end(),
                                                [&](const Field& f) { return f.box.y + f.box.h <= band_top; });
        for (auto f = begin; f != layout->fields.end() && f->box.y < band_bottom; ++f) {
            if (f->chips.empty() || f->layout.lines().empty())
                continue;
            const std::size_t l0 = line_at_y(f->layout.lines(), band_top - f->origin_y).value_or(0);
            const std::size_t l1 = line_at_y(f->layout.lines(), band_bottom - f->origin_y).value_or(0);
            // One line more on each side lets chips that reach out of their line be found; meets
            // and on_screen then drop those not visible.
            for (const ChipRect& chip : chip_rects(*f, l0 > 0 ? l0 - 1 : 0, l1 + 1)) {
                const auto* image = std::get_if<ImageChip>(&chip.chip->content);
                if (image && image->source && meets(chip.rect.y, chip.rect.height) && on_screen(p, chip.rect))
                    offer(*image->source);
            }
        }
    }
    return out;
}

}  // namespace morv
