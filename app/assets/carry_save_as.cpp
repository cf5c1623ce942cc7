// Save As into another folder: the document's assets copied to the same places below the new
// folder, reused where identical bytes are already there, renamed where other bytes are.
#include "app/assets/carry.hpp"
#include "app/assets/carry_detail.hpp"
#include "app/assets/destination.hpp"
#include "app/assets/destination_detail.hpp"
#include "app/assets/links.hpp"
#include "app/assets/path_parts.hpp"
#include "app/assets/resolve.hpp"
#include "app/assets/sources.hpp"
#include "app/images.hpp"
#include "base/check.hpp"
#include "base/utf8.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

namespace morv {

namespace {

using assets_detail::CreatedEntries;
namespace stdfs = std::filesystem;

// The new path with its symbolic links followed.
AssetResult<stdfs::path> follow_document_links(stdfs::path path) {
    // Each pass looks at the path without following it, so a dangling link leads to the path it
    // names, where the document can then be created. A chain of 40 links is accepted; a 41st link
    // fails.
    for (int followed = 0;; ++followed) {
        std::error_code ec;
        const auto status = stdfs::symlink_status(path, ec);
        if (ec && status.type() != stdfs::file_type::not_found)
            return std::unexpected(from_error_code(ec));
        if (status.type() != stdfs::file_type::symlink)
            return path;
        if (followed == MAX_DOCUMENT_SYMLINKS)
            return asset_failure(AssetErrorKind::InvalidInput, "Too many document symlinks");
        const stdfs::path target = stdfs::read_symlink(path, ec);
        if (ec)
            return std::unexpected(from_error_code(ec));
        // A relative target counts from the folder that holds the link: "/docs/a.md" pointing to
        // "../b/c.md" becomes "/docs/../b/c.md".
        path = target.is_absolute() ? target : assets_detail::parent_or_dot(path) / target;
    }
}

// Compares the spelling only and does not touch the disk, so two spellings of one folder through a
// symbolic link differ here. The caller compares the canonical folders later for that case.
bool same_components(const stdfs::path& a, const stdfs::path& b) {
    return assets_detail::path_components(a.native()) == assets_detail::path_components(b.native());
}

// Asset key ("assets/…", byte order) → the link texts that denote it.
using References = std::map<std::string, std::vector<std::string>>;

// Groups the links by key, so "assets/a.png" and "./assets/a.png" share one entry and the file is
// copied once. The original texts are kept because a rewrite pair has to name the link as the
// document spells it.
References asset_references(const Document& document) {
    References refs;
    for (const ImageSourceUse& use : document_image_sources(document))
        if (auto key = assets_detail::asset_reference_key(use.source))
            refs[*key].push_back(use.source);
    return refs;
}

// For messages and the skipped list only. The file operations keep using the raw key, since a
// repaired name might no longer match the file on disk.
std::string shown_key(const std::string& key) {
    std::string shown = utf8::repair(key);
    std::replace(shown.begin(), shown.end(), '\\', '/');
    return shown;
}

// Whether the file `name` in `folder`, looked up without following a link, is a regular file
// with exactly the source's bytes. The source is read with positioned reads, so it stays at its
// start for a copy.
bool holds_same_bytes(const fs::File& folder, const std::string& name, const fs::File& source) {
    // A missing entry, a symbolic link or anything else that cannot be opened as a regular file
    // counts as different. A false answer costs only another copy under a variant name; it never
    // causes the existing file to be overwritten.
    auto existing = fs::open_beneath(folder, name, fs::OpenMode::ReadRegular, fs::Links::Refuse);
    if (!existing)
        return false;
    struct stat a {}, b {};
    if (::fstat(source.fd(), &a) != 0 || ::fstat(existing->fd(), &b) != 0)
        return false;
    // Different sizes settle the question without reading. Equal files above the cap are not
    // reused either: the caller goes on to a variant, whose copy then fails on the size limit.
    if (a.st_size != b.st_size || static_cast<std::uint64_t>(a.st_size) > MAX_IMAGE_FILE_BYTES)
        return false;
    std::array<char, ASSET_COPY_CHUNK> left{}, right{};
    // Both files are read at the same offset, one chunk at a time. An interrupted read repeats the
    // pair, as the offset has not moved. Unequal read lengths count as a difference, and only two
    // reads of zero bytes prove that both files ended together.
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(source.fd(), left.data(), left.size(), at);
        const ssize_t m = ::pread(existing->fd(), right.data(), right.size(), at);
        if (n < 0 || m < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n != m || std::memcmp(left.data(), right.data(), static_cast<std::size_t>(n)) != 0)
            return false;
        if (n == 0)
            return true;  // both at their end
        at += n;
    }
}

struct Placed {
    std::string name;  // the file name the copy has, or the reused file's
    bool renamed = false;
};

// Copies the source into `folder` under the key's own name, reuses an identical file there, or
// takes the first free variant.
AssetResult<Placed> place_copy(const fs::File& folder, const std::string& folder_rel, const std::string& name,
                               const fs::File& source, CreatedEntries& created) {
    // The file is recorded before it is filled, so a copy that breaks off halfway is still removed
    // by the rollback. The recorded path is relative to the new document folder, such as
    // "assets/sub/a.png", because that is the root of the CreatedEntries.
    auto fill = [&](std::string chosen, fs::File target, bool renamed) -> AssetResult<Placed> {
        created.add_file(folder_rel + "/" + chosen);
        if (auto filled = assets_detail::fill_new_file(source, std::move(target)); !filled)
            return std::unexpected(filled.error());
        return Placed{std::move(chosen), renamed};
    };
    // Creating the file is also the test for whether the name is free, so no other file can take
    // the name between a check and the creation. Errors other than AlreadyExists end the save at
    // once, as another name would not help.
    auto first = fs::open_beneath(folder, name, fs::OpenMode::CreateNew);
    if (first)
        return fill(name, std::move(*first), false);
    if (first.error().kind != fs::FileErrorKind::AlreadyExists)
        return std::unexpected(from_file_error(std::move(first.error())));
    // A reused file is not added to the record, because this save did not create it and a rollback
    // must leave it in place.
    if (holds_same_bytes(folder, name, source))
        return Placed{name, false};

    // With the counter starting at 2, "photo.png" is tried next as "photo-2.png", and "a.tar.gz"
    // as "a.tar-2.gz", since only the last extension is split off. Occupied variants are passed
    // over without comparing their bytes; only the key's own name can be reused.
    const stdfs::path as_path(name);
    const std::string stem = as_path.stem().native();
    const std::string extension = as_path.extension().native();  // with its ".", or empty
    if (stem.empty())
        return asset_failure(AssetErrorKind::InvalidInput, "Image asset has no filename");
    for (std::uint64_t n = assets_detail::first_name_counter(); n <= MAX_ASSET_NAME_COUNTER; ++n) {
        std::string variant = fmt::format("{}-{}{}", stem, n, extension);
        auto target = fs::open_beneath(folder, variant, fs::OpenMode::CreateNew);
        if (target)
            return fill(std::move(variant), std::move(*target), true);
        if (target.error().kind != fs::FileErrorKind::AlreadyExists)
            return std::unexpected(from_file_error(std::move(target.error())));
    }
    return asset_failure(AssetErrorKind::AlreadyExists, "No available image asset filename");
}

// Opens the key's folders below the new folder one at a time, creating the missing ones.
AssetResult<fs::File> open_key_folder(const fs::File& new_folder, const std::vector<std::string>& folders,
                                      CreatedEntries& created) {
    // asset_reference_key accepts only keys that start with "assets" and have a further component,
    // so a failure here means a key came from somewhere else.
    check(!folders.empty() && folders.front() == "assets", "asset path is under assets/");
    std::optional<fs::File> at;
    std::string rel;
    for (const std::string& part : folders) {
        const fs::File& parent = at ? *at : new_folder;
        // Asked before the folder is opened or created, because afterwards a new folder cannot be
        // told from an old one. Only NotFound counts as missing; a folder that was already there
        // must not enter the record.
        const bool missing = [&] {
            auto entry = fs::read_link_beneath(parent, part);
            return !entry && entry.error().kind == fs::FileErrorKind::NotFound;
        }();
        auto opened = fs::open_or_create_folder_beneath(parent, part, fs::Links::Refuse);
        rel = rel.empty() ? part : rel + "/" + part;
        if (!opened)
            return std::unexpected(from_file_error(std::move(opened.error())));
        // Recorded from the outside in, "assets" before "assets/sub", which is the order the
        // rollback relies on when it walks the list backwards.
        if (missing)
            created.add_folder(rel);
        at = std::move(*opened);
    }
    return std::move(*at);
}

AssetResult<void> copy_one(const std::string& key, const std::vector<std::string>& sources, const fs::File& source,
                           const fs::File& new_folder, CreatedEntries& created, std::vector<ImagePathPair>& pairs) {
    // The key "assets/sub/a.png" splits into the folders "assets" and "sub" and the name "a.png".
    // The same relative place is used below the new folder, so links stay valid unless the copy is
    // renamed.
    auto parts = assets_detail::path_components(key);
    check(parts.size() >= 2, "asset path has a parent");
    const std::string name = parts.back();
    check(!name.empty(), "asset path has a filename");
    parts.pop_back();
    auto folder = open_key_folder(new_folder, parts, created);
    if (!folder)
        return std::unexpected(folder.error());
    auto placed = place_copy(*folder, assets_detail::join_components(parts), name, source, created);
    if (!placed)
        return std::unexpected(placed.error());
    // Only a renamed copy needs pairs, one for each recorded link text. Both "assets/a.png" and
    // "./assets/a.png" would then lead to "assets/a-2.png"; without a rename the document keeps
    // its own spelling.
    if (placed->renamed) {
        check(!placed->name.empty(), "asset variant has a filename");
        parts.push_back(placed->name);
        const std::string link = assets_detail::relative_asset_link(assets_detail::join_components(parts));
        for (const std::string& old : sources)
            pairs.emplace_back(old, link);
    }
    return {};
}

// Holds references only, so the handles and paths must outlive it; the caller keeps them as locals
// for the whole save.
struct Folders {
    const fs::File& old_handle;
    const stdfs::path& old_canonical;
    const stdfs::path& old_spelled;
    const fs::File& new_handle;
};

// Every reference copied; the skipped keys, or the failure that ends the save.
AssetResult<std::vector<std::string>> copy_referenced_assets(const References& refs, const Folders& folders,
                                                             CreatedEntries& created,
                                                             std::vector<ImagePathPair>& pairs) {
    std::vector<std::string> skipped;
    for (const auto& [key, sources] : refs) {
        // Only a source that cannot be opened is skipped, and its link stays as it is. Once the
        // source is open, any failure to place or fill the copy ends the save, and the caller
        // rolls back the copies made so far.
        auto source = open_image_in_folder(folders.old_handle, folders.old_canonical, folders.old_spelled, key);
        if (!source) {
            skipped.push_back(shown_key(key));
            continue;
        }
        if (auto copied = copy_one(key, sources, *source, folders.new_handle, created, pairs); !copied)
            return asset_failure(copied.error().kind,
                                 fmt::format("Cannot copy image asset {}: {}", shown_key(key), copied.error().text));
    }
    return skipped;
}

AssetResult<stdfs::path> canonical_folder(const stdfs::path& folder) {
    std::error_code ec;
    auto canonical = stdfs::canonical(folder, ec);
    if (ec)
        return std::unexpected(from_error_code(ec));
    return canonical;
}

AssetResult<fs::File> open_folder(const stdfs::path& path) {
    auto opened = fs::open_folder(path);
    if (!opened)
        return std::unexpected(from_file_error(std::move(opened.error())));
    return std::move(*opened);
}

}  // namespace

namespace assets_detail {

// Examples: "./assets/a.png" gives "assets/a.png"; "assets" alone, "../assets/a.png" and
// "assets/../a.png" give none. Refusing ".." anywhere keeps a key from leading out of the assets
// folder when it is later used for reading and creating files.
std::optional<std::string> asset_reference_key(std::string_view link) {
    auto path = decode_image_link(link);
    if (!path)
        return std::nullopt;
    auto parts = path_components(*path);
    if (!parts.empty() && parts.front() == ".")
        parts.erase(parts.begin());
    if (parts.size() < 2 || parts.front() != "assets")
        return std::nullopt;
    const bool normal =
        std::all_of(parts.begin(), parts.end(), [](const std::string& p) { return p != "." && p != ".." && p != "/"; });
    if (!normal)
        return std::nullopt;
    return join_components(parts);
}

// Components are encoded one by one so that the "/" between them stays a separator in the link.
std::string relative_asset_link(std::string_view relative) {
    std::string link;
    for (const std::string& part : path_components(relative)) {
        if (!link.empty())
            link += '/';
        link += encode_link_component(utf8::repair(part));
    }
    return link;
}

}  // namespace assets_detail

AssetResult<CarriedAssets> copy_assets_on_save(EditorEngine& engine, const stdfs::path& old_path,
                                               const stdfs::path& new_path) {
    // Done first because the folder that counts is the one the document really lands in. Through a
    // link it can differ from the folder of the path that was asked for.
    auto final_path = follow_document_links(new_path);
    if (!final_path)
        return std::unexpected(final_path.error());
    auto plain = [&]() -> AssetResult<CarriedAssets> {
        if (auto saved = save_document_plainly(engine, *final_path); !saved)
            return std::unexpected(saved.error());
        return CarriedAssets{};
    };
    const stdfs::path old_folder = assets_detail::parent_or_dot(old_path);
    const stdfs::path new_folder = assets_detail::parent_or_dot(*final_path);
    if (same_components(old_folder, new_folder))
        return plain();
    // Tested before the folders are resolved, so a document without asset links can be saved even
    // when its old folder is gone.
    const References refs = asset_references(engine.document());
    if (refs.empty())
        return plain();
    auto old_canonical = canonical_folder(old_folder);
    if (!old_canonical)
        return std::unexpected(old_canonical.error());
    auto new_canonical = canonical_folder(new_folder);
    if (!new_canonical)
        return std::unexpected(new_canonical.error());
    // Catches one folder reached by two spellings. Copying there would make the sources their own
    // destinations.
    if (*old_canonical == *new_canonical)
        return plain();
    // Both folders are opened before anything is created, so the failures up to here need no
    // rollback.
    auto old_handle = open_folder(*old_canonical);
    if (!old_handle)
        return std::unexpected(old_handle.error());
    auto new_handle = open_folder(*new_canonical);
    if (!new_handle)
        return std::unexpected(new_handle.error());

    // Keeps a reference to the new folder's handle, which therefore has to stay open until the
    // rollback can no longer happen.
    CreatedEntries created(*new_handle);
    std::vector<ImagePathPair> pairs;
    auto skipped = copy_referenced_assets(refs, Folders{*old_handle, *old_canonical, old_folder, *new_handle}, created,
                                          pairs);
    // A failed copy is turned into a failed save, so both kinds of failure pass through the one
    // rollback below.
    AssetResult<void> saved = skipped ? assets_detail::save_with_pairs(engine, *final_path, pairs)
                                      : AssetResult<void>(std::unexpected(skipped.error()));
    if (!saved) {
        created.roll_back();
        return std::unexpected(saved.error());
    }
    // Reached only when the copies and the document are written, so the skipped list has a value
    // and the live document may change.
    CarriedAssets carried;
    carried.skipped = std::move(*skipped);
    carried.rewrite = assets_detail::apply_saved_pairs(engine, pairs);
    return carried;
}

}  // namespace morv
