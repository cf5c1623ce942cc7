// The first save of an untitled document: its staged images copied into the real assets folder.
#include "app/assets/carry.hpp"
#include "app/assets/carry_detail.hpp"
#include "app/assets/destination.hpp"
#include "app/assets/links.hpp"
#include "app/assets/names.hpp"
#include "app/assets/path_parts.hpp"
#include "app/assets/sources.hpp"
#include "app/assets/staged.hpp"
#include "app/images.hpp"

#include <map>

namespace morv {

namespace {

using assets_detail::CreatedEntries;

// The staging folder is discarded only after the save succeeded; a failed save leaves it for
// another attempt.
AssetResult<DispatchOutcome> plain_first_save(EditorEngine& engine, const std::filesystem::path& new_path,
                                              const std::filesystem::path& staging) {
    if (auto saved = save_document_plainly(engine, new_path); !saved)
        return std::unexpected(saved.error());
    discard_staged_images(staging);
    return DispatchOutcome{};
}

// Staged file name → the link texts of the document that name it, in byte order.
using StagedNames = std::map<std::string, std::vector<std::string>>;

// Keeps only links whose file is present in staging. A link that looks staged but has no such file
// is left unchanged, while any other lookup error ends the save, because it does not show that the
// image is absent.
AssetResult<StagedNames> staged_names(const Document& document, const fs::File& staged) {
    StagedNames names;
    for (const ImageSourceUse& use : document_image_sources(document)) {
        auto path = decode_image_link(use.source);
        if (!path)
            continue;
        auto name = staged_asset_name(*path);
        if (!name)
            continue;
        // Looked up without following a link: a link there is found, and refused when opened.
        auto entry = fs::read_link_beneath(staged, *name);
        if (!entry) {
            if (entry.error().kind == fs::FileErrorKind::NotFound)
                continue;
            return std::unexpected(from_file_error(std::move(entry.error())));
        }
        // Several spellings of one staged file gather under its name, so it is copied once and
        // each spelling gets its own pair.
        names[*name].push_back(use.source);
    }
    return names;
}

// Copies every staged name into the destination; the rewrite pairs, or the first failure.
AssetResult<std::vector<ImagePathPair>> copy_staged(const StagedNames& names, const fs::File& staged,
                                                    const AssetDestination& destination, CreatedEntries& created) {
    std::vector<ImagePathPair> pairs;
    for (const auto& [name, sources] : names) {
        // Checked before the target is created, so an unsupported name leaves no file behind for
        // itself; earlier copies are rolled back by the caller.
        const auto extension = image_extension(name);
        if (!extension)
            return asset_failure(AssetErrorKind::InvalidInput, "Unsupported staged image format");
        auto source = open_staged_file(staged, name);
        if (!source)
            return std::unexpected(source.error());
        auto target = create_unique_asset(destination, asset_file_stem(name), *extension);
        if (!target)
            return std::unexpected(target.error());
        // Recorded before it is filled, so that a partly written file is removed too. The bare
        // name is enough, as the record's root is the destination folder itself.
        created.add_file(target->name);
        if (auto filled = assets_detail::fill_new_file(*source, std::move(target->file)); !filled)
            return std::unexpected(filled.error());
        // Pairs are made even if the link comes out the same; save_with_pairs recognises a list
        // that changes nothing.
        const std::string link = join_asset_link(destination.prefix, target->name);
        for (const std::string& old : sources)
            pairs.emplace_back(old, link);
    }
    return pairs;
}

}  // namespace

AssetResult<DispatchOutcome> commit_staged_images(EditorEngine& engine, const std::filesystem::path& new_path,
                                                  const std::filesystem::path& staging,
                                                  const std::optional<std::filesystem::path>& custom_folder) {
    // The false argument asks for an existing folder only. NotFound means there is nothing to
    // carry; other errors stop the save, since staged images might exist but be unreachable.
    auto staged = open_staged_assets_dir(staging, false);
    if (!staged) {
        if (staged.error().kind == AssetErrorKind::NotFound)
            return plain_first_save(engine, new_path, staging);
        return std::unexpected(staged.error());
    }
    auto names = staged_names(engine.document(), *staged);
    if (!names)
        return std::unexpected(names.error());
    if (names->empty())
        return plain_first_save(engine, new_path, staging);

    // The folders the destination brings into being go again with a failed save.
    const std::filesystem::path folder =
        custom_folder ? *custom_folder : assets_detail::parent_or_dot(new_path) / "assets";
    // Listed before open_asset_destination, which creates the folders; afterwards none would be
    // missing and a failed save could not tell which to remove.
    const auto new_folders = assets_detail::missing_folders(folder);
    auto destination = open_asset_destination(new_path, std::nullopt, custom_folder);
    if (!destination) {
        // The destination can fail after some of its folders were made, for example when the link
        // prefix is refused, so they are cleaned up here as well.
        assets_detail::remove_empty_folders(new_folders);
        return std::unexpected(destination.error());
    }
    CreatedEntries created(destination->folder);
    auto pairs = copy_staged(*names, *staged, *destination, created);
    AssetResult<void> saved = pairs ? assets_detail::save_with_pairs(engine, new_path, *pairs)
                                    : AssetResult<void>(std::unexpected(pairs.error()));
    if (!saved) {
        // The copies have to go first, because the folders are removed only when empty.
        created.roll_back();
        assets_detail::remove_empty_folders(new_folders);
        return std::unexpected(saved.error());
    }
    DispatchOutcome outcome = assets_detail::apply_saved_pairs(engine, *pairs);
    // Comes last: until the document and the copies are written, staging holds the only copy of
    // the images.
    discard_staged_images(staging);
    return outcome;
}

}  // namespace morv
