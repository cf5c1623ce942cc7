// Opening the showcase draft.
#include "app/diagnostics/exports/draft.hpp"

#include "app/image_fixtures.hpp"
#include "core/markdown/write.hpp"

namespace morv::diagnostics {

// Leaves the draft one unsaved edit ahead of its file: the markdown is written and opened, then
// text is inserted at the start of the first paragraph and not saved.
Result<ShowcaseDraft> open_showcase_draft(std::string_view markdown) {
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    if (auto images = write_fixture_images(folder->path() / "assets"); !images)
        return std::unexpected(images.error());
    const std::filesystem::path file = folder->path() / "Field notes on attention.md";
    if (auto done = write_text(file, markdown); !done)
        return std::unexpected(done.error());
    auto document = open_file(file);
    if (!document)
        return std::unexpected(document.error());
    auto engine = std::make_unique<EditorEngine>(std::move(*document));
    const Block* paragraph = nullptr;
    for (const Block& block : engine->document().blocks())
        if (block.kind.is<BlockKind::Paragraph>()) {
            paragraph = &block;
            break;
        }
    if (!paragraph)
        return fail("missing showcase paragraph");
    // The point holds the block's id, so the pointer into the document is no longer needed once
    // the edits begin.
    const auto point =
        TextPoint{paragraph->id, SubTarget::body(), 0, Affinity::Downstream}.clamped(engine->document());
    if (!point)
        return fail("missing showcase paragraph");
    engine->dispatch(EditCommand::SetSelection{Selection::caret(*point)});
    engine->dispatch(EditCommand::InsertText{"current draft "});
    // Taken after the insertion, so it includes "current draft " while the file does not.
    std::string reference = serialize_markdown(engine->document());
    // The folder moves into the draft along with the engine, so the file's folder is owned for as
    // long as the draft is.
    return ShowcaseDraft{std::move(*folder), file, std::string(markdown), std::move(engine), std::move(reference)};
}

// The draft must still be dirty, read as it did when opened, and have its first text on disk. A
// save would break this, and a file that cannot be read counts as touched.
bool draft_untouched(const ShowcaseDraft& draft) {
    if (!draft.engine->is_dirty() || serialize_markdown(draft.engine->document()) != draft.reference)
        return false;
    auto on_disk = read_text(draft.file);
    return on_disk && *on_disk == draft.written;
}

}  // namespace morv::diagnostics
