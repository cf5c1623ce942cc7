// The projected footnote notes and the estimated heights of the display blocks.
#include <algorithm>

#include "base/check.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/height_estimate.hpp"

namespace morv {

namespace {

// Keeps the table of projected footnote notes and gives display blocks a height before they are
// shaped. rebuild_notes fills notes_.entries and note_of_ in the index's display order;
// estimate_heights then reads those entries to append the notes to the flow blocks, so it must run
// after a rebuild.
constexpr float FIRST_NOTE_EXTRA = 34;  // the separator above the first note
constexpr float NOTE_INDENT = 64;

}  // namespace

void EditorView::rebuild_notes(const Document& document) {
    // The old ids are set aside so that a nested note that survives the rebuild keeps its id, and
    // with it whatever is stored under that id.
    auto old = std::move(notes_.ids);
    notes_.ids = {};
    notes_.entries.clear();
    note_of_.clear();
    const FootnoteIndex& index = document.notes();
    for (const FootnoteTarget& target : index.display_order()) {
        BlockId id;
        if (!target.nested()) {
            id = target.block();
        } else if (auto it = old.find(target); it != old.end()) {
            id = it->second;
        } else {
            // The complement counts downwards: counter 0 gives all bits set and 1 the value one
            // below, which keeps synthetic ids far from low document ids.
            id = BlockId{~notes_.next_synthetic};
            ++notes_.next_synthetic;
        }
        if (target.nested())
            notes_.ids.emplace(target, id);
        // The size before the push is the index the new entry is about to get.
        note_of_.emplace(id, notes_.entries.size());
        notes_.entries.push_back(ProjectedNote{target, id});
    }
    // Read after the tables are built: building them never moves the stamp, but reading it
    // last keeps the two together whatever the index does.
    notes_.stamp = index.generation();
}

float EditorView::estimate_flow_block(const Block& block, float width, float zoom) const {
    ImageStatus status;
    if (const auto* image = block.kind.as<BlockKind::Image>())
        status = image_layout_status(images_, image->src);
    return estimate_block_height(block.kind, status, width, zoom);
}

float EditorView::estimate_inserted(const Block& block) {
    const auto* table = block.kind.as<BlockKind::Table>();
    if (!table || !lays_out_by_rows(table->data))
        return estimate_flow_block(block, layout_width_, zoom_);
    std::vector<float> widths;
    const float height = estimate_block_height(block.kind, ImageStatus{}, layout_width_, zoom_, &widths);
    // Without new widths the old ones are erased, since they may belong to earlier content; new
    // ones are stored with the layout width and zoom they were computed for.
    if (widths.empty())
        tables_.estimated.erase(block.id);
    else
        tables_.estimated.insert_or_assign(block.id, TableColumnState::Estimated{std::move(widths), layout_width_, zoom_});
    return height;
}

float EditorView::estimate_note(const Document& document, const ProjectedNote& note, bool first, float width,
                                float zoom) const {
    const FootnoteDef* def = document.footnote_definition(note.target);
    if (!def)
        fatal("live projected note");
    float height = first ? FIRST_NOTE_EXTRA * zoom : 0.f;
    const float inner = std::max(width - NOTE_INDENT * zoom, 1.f);
    for (const BlockKind& child : def->children)
        height += estimate_block_height(child, ImageStatus{}, inner, zoom);
    return height;
}

HeightIndex EditorView::estimate_heights(const Document& document, float width, float zoom) const {
    std::vector<std::pair<HeightIndex::Id, float>> heights;
    heights.reserve(document.blocks().size() + notes_.entries.size());
    const bool projecting = !notes_.entries.empty();
    for (const Block& block : document.blocks()) {
        // Once notes are projected, a definition left in the flow would be counted twice.
        if (projecting && block.kind.is<BlockKind::FootnoteDefinition>())
            continue;
        heights.emplace_back(block.id.value, estimate_flow_block(block, width, zoom));
    }
    // Notes go last and in entry order, because source_block_at subtracts first_note_index() to
    // find the entry.
    for (std::size_t i = 0; i < notes_.entries.size(); ++i)
        heights.emplace_back(notes_.entries[i].id.value, estimate_note(document, notes_.entries[i], i == 0, width, zoom));
    return HeightIndex::from_heights(heights);
}

ImageStatus image_layout_status(const ImageState& images, std::string_view source) {
    const ImageState::Entry* entry = images.entry(source);
    if (!entry)
        return {};
    const auto& state = entry->state.value;
    // The remote states are tested before the size, so such an image is reported as Remote even
    // when its size is known.
    if (std::holds_alternative<LoadState::RemoteOffered>(state) || std::holds_alternative<LoadState::RemoteLoading>(state) ||
        std::holds_alternative<LoadState::RemoteFailed>(state))
        return ImageStatus{ImageStatus::Kind::Remote};
    if (std::holds_alternative<LoadState::Failed>(state))
        return ImageStatus{ImageStatus::Kind::Missing};
    if (entry->size)
        return ImageStatus{ImageStatus::Kind::Ready, entry->size->width, entry->size->height};
    return {};
}

}  // namespace morv
