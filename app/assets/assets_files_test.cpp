// Asset files on real trees: where imports go (beside the document, a custom folder, staging),
// exclusive creation under unique names, the size cap at exactly 64 MiB, the modes under two
// umasks, and that a failed copy leaves nothing behind.
#include "app/assets/destination.hpp"
#include "app/assets/destination_detail.hpp"
#include "app/assets/names.hpp"
#include "app/assets/staged.hpp"
#include "app/assets/testing/asset_tree.hpp"
#include "app/images.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace morv {
namespace {

using namespace asset_testing;

// Opens the parent folder first and then the file by its bare name beneath it. If the file cannot
// be opened, the test is marked failed but goes on with an empty File.
fs::File open_source(const stdfs::path& path) {
    auto file = fs::open_folder(path.parent_path());
    auto opened = fs::open_beneath(*file, path.filename(), fs::OpenMode::ReadRegular);
    EXPECT_TRUE(opened) << opened.error().text;
    return opened ? std::move(*opened) : fs::File();
}

// Sorted because directory_iterator yields entries in no fixed order. The order is by byte, and
// '-' comes before '.', so "Holiday-Photo-1-2.jpg" is listed ahead of "Holiday-Photo-1.jpg".
std::vector<std::string> names_in(const stdfs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh scratch tree with a document two folders deep, which is why relative
// links to folders beside "Documents" begin with "../../".
class AssetFiles : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(docs);
        write_bytes(document, "# notes\n");
        write_bytes(source, "\x89PNG fake bytes");
    }

    // Runs a whole import: open the destination, open the source, copy under a stem and extension
    // taken from the source's path. The destination comes first, so its folder can exist even when
    // the copy then fails. The path must have an extension that image_extension accepts, since its
    // result is dereferenced directly.
    AssetResult<std::string> import(const std::optional<stdfs::path>& doc, const std::optional<stdfs::path>& staging,
                                    const std::optional<stdfs::path>& custom, const stdfs::path& from) {
        auto destination = open_asset_destination(doc, staging, custom);
        if (!destination)
            return std::unexpected(destination.error());
        fs::File file = open_source(from);
        return copy_into_new_asset(*destination, asset_file_stem(from), *image_extension(from), file);
    }

    // Must stay the first member: members are initialised in declaration order, and the paths
    // below are built from it.
    ScratchFolder scratch;
    stdfs::path docs = scratch / "Documents" / "2024";
    stdfs::path document = docs / "notes.md";
    stdfs::path source = scratch / "Holiday Photo (1).JPG";
};

// The second import of the same source must get a new name; numbering starts at 2, so
// "Holiday-Photo-1.jpg" is followed by "Holiday-Photo-1-2.jpg".
TEST_F(AssetFiles, BesideTheDocumentTheFirstImportCreatesAssetsAndNamesNeverRepeat) {
    auto first = import(document, std::nullopt, std::nullopt, source);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(*first, "assets/Holiday-Photo-1.jpg");
    auto second = import(document, std::nullopt, std::nullopt, source);
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_EQ(*second, "assets/Holiday-Photo-1-2.jpg");
    EXPECT_EQ(names_in(docs / "assets"), (std::vector<std::string>{"Holiday-Photo-1-2.jpg", "Holiday-Photo-1.jpg"}));
    EXPECT_EQ(read_bytes(docs / "assets" / "Holiday-Photo-1-2.jpg"), "\x89PNG fake bytes");

    // A taken name is skipped even when it is a link: the file it names is never written.
    write_bytes(scratch / "precious.png", "keep");
    stdfs::create_symlink(scratch / "precious.png", docs / "assets" / "con.png");
    write_bytes(scratch / "_con.png", "x");
    stdfs::create_symlink(scratch / "precious.png", docs / "assets" / "_con.png");
    // The stem stays "_con", and "_con.png" is taken by the link, so the counter moves on to
    // "_con-2.png". Had creation followed the link, precious.png would now hold "x" instead of
    // "keep".
    auto reserved = import(document, std::nullopt, std::nullopt, scratch / "_con.png");
    EXPECT_EQ(reserved.value_or("?"), "assets/_con-2.png");
    EXPECT_EQ(read_bytes(scratch / "precious.png"), "keep");
}

TEST_F(AssetFiles, AnExistingAssetsFolderIsUsedAndOneLeadingOutsideIsRefused) {
    stdfs::create_directories(scratch / "elsewhere");
    stdfs::create_symlink(scratch / "elsewhere", docs / "assets");
    // The link is refused when the destination is opened, before any file is created, so
    // "elsewhere" must still be empty.
    EXPECT_EQ(outcome(open_asset_destination(document, std::nullopt, std::nullopt)),
              "permission_denied: path leaves its folder");
    EXPECT_TRUE(stdfs::is_empty(scratch / "elsewhere"));
    stdfs::remove(docs / "assets");
    write_bytes(docs / "assets", "a file");
    // A plain file in the folder's place is neither missing nor forbidden, so the kind is Other
    // and only the text tells the cause.
    EXPECT_EQ(outcome(open_asset_destination(document, std::nullopt, std::nullopt)), "other: Not a directory");
}

TEST_F(AssetFiles, CustomFoldersGiveRelativePrefixesFromCanonicalPaths) {
    // The document's folder is reached through a link, the custom folder does not exist yet.
    stdfs::create_directory_symlink(docs, scratch / "docs-link");
    const stdfs::path custom = scratch / "Pictures" / "Notes Assets";
    auto link = import(scratch / "docs-link" / "notes.md", std::nullopt, custom, source);
    ASSERT_TRUE(link) << link.error().text;
    // Counted from the real folder Documents/2024, two levels below the scratch folder. Counting
    // from docs-link, which lies directly in the scratch folder, would give "../Pictures/..." and
    // a link that fails from the real folder.
    EXPECT_EQ(*link, "../../Pictures/Notes Assets/Holiday-Photo-1.jpg");
    EXPECT_TRUE(stdfs::is_regular_file(custom / "Holiday-Photo-1.jpg"));
    // Checks the same link against Python's relpath, after the import because only then does the
    // custom folder exist to be resolved.
    EXPECT_EQ(python_relpath(realpath_of(custom), realpath_of(scratch / "docs-link")) + "/Holiday-Photo-1.jpg", *link);

    const stdfs::path cafe = scratch / "Café";
    // The two UTF-8 bytes of "é" are written as %C3%A9, while the space in "Notes Assets" above
    // stays as it is.
    EXPECT_EQ(import(document, std::nullopt, cafe, source).value_or("?"), "../../Caf%C3%A9/Holiday-Photo-1.jpg");

    // The custom folder is the document's own folder: bare names.
    EXPECT_EQ(import(document, std::nullopt, docs, source).value_or("?"), "Holiday-Photo-1.jpg");

    // Untitled documents stage their images whatever the custom folder.
    const stdfs::path staging = staged_images_dir(scratch / "session", 7);
    EXPECT_EQ(import(std::nullopt, staging, custom, source).value_or("?"), "assets/Holiday-Photo-1.jpg");
    EXPECT_TRUE(stdfs::is_regular_file(staging / "assets" / "Holiday-Photo-1.jpg"));

    // With neither a document nor a staging folder there is nowhere to import to; the custom
    // folder does not stand in for staging.
    EXPECT_EQ(outcome(open_asset_destination(std::nullopt, std::nullopt, custom)),
              "invalid_input: Staging directory unavailable");
    // The byte 0xFF never occurs in valid UTF-8, so no link text could name this folder.
    const stdfs::path bad = scratch / "bad\xff";
    EXPECT_EQ(outcome(open_asset_destination(document, std::nullopt, bad)),
              "invalid_input: Asset folder is not valid UTF-8");
}

TEST_F(AssetFiles, TheCapIsExactly64MiBAndAFailedCopyLeavesNoFile) {
    const stdfs::path at_cap = scratch / "at cap.png";
    const stdfs::path over = scratch / "over.png";
    make_sized(at_cap, MAX_IMAGE_FILE_BYTES);
    // One byte past the cap, the smallest size that must be refused.
    make_sized(over, MAX_IMAGE_FILE_BYTES + 1);
    auto kept = import(document, std::nullopt, std::nullopt, at_cap);
    ASSERT_TRUE(kept) << kept.error().text;
    EXPECT_EQ(*kept, "assets/at-cap.png");
    EXPECT_EQ(stdfs::file_size(docs / "assets" / "at-cap.png"), MAX_IMAGE_FILE_BYTES);
    EXPECT_EQ(outcome(import(document, std::nullopt, std::nullopt, over)),
              "invalid_input: Image exceeds the file size limit");
    // Only the accepted copy may be listed: neither a partial "over.png" nor a temporary file may
    // remain.
    EXPECT_EQ(names_in(docs / "assets"), (std::vector<std::string>{"at-cap.png"}));
}

TEST_F(AssetFiles, RunningOutOfNamesFailsAndCreatesNothing) {
    // Opened before the names are planted, because this is what creates the "assets" folder they
    // are written into.
    auto destination = open_asset_destination(document, std::nullopt, std::nullopt);
    ASSERT_TRUE(destination);
    for (const char* name : {"x.png", "x-4294967294.png", "x-4294967295.png"})
        write_bytes(docs / "assets" / name, "taken");
    // Starting the counter one below its maximum leaves just two numbered names to try, so three
    // planted files exhaust the search instead of billions.
    auto made = assets_detail::create_unique_asset_from(*destination, "x", "png", MAX_ASSET_NAME_COUNTER - 1);
    EXPECT_EQ(outcome(made), "already_exists: No available image filename");
    EXPECT_EQ(names_in(docs / "assets").size(), 3u);
    // With the last name free again the same call succeeds, so the maximum counter is itself
    // usable and the search does not stop one short.
    stdfs::remove(docs / "assets" / "x-4294967295.png");
    made = assets_detail::create_unique_asset_from(*destination, "x", "png", MAX_ASSET_NAME_COUNTER - 1);
    EXPECT_EQ(made ? made->name : outcome(made), "x-4294967295.png");
}

TEST_F(AssetFiles, FoldersAndFilesTakeTheirModesLessTheUmask) {
    // Folders ask for 0777 and files for 0666, less the mask: 022 gives 755 and 644, 077 gives 700
    // and 600.
    for (auto [mask, folder_mode, file_mode] : {std::tuple{022, "755", "644"}, std::tuple{077, "700", "600"}}) {
        UmaskScope scope(static_cast<mode_t>(mask));
        // to_string writes the mask in decimal, so the two folders are "umask18" and "umask63";
        // they only have to differ.
        const stdfs::path dir = scratch / ("umask" + std::to_string(mask));
        stdfs::create_directories(dir);
        write_bytes(dir / "doc.md", "");
        auto link = import(dir / "doc.md", std::nullopt, std::nullopt, source);
        ASSERT_TRUE(link) << link.error().text;
        EXPECT_EQ(mode_of(dir / "assets"), folder_mode) << mask;
        EXPECT_EQ(mode_of(dir / *link), file_mode) << mask;
        // Two missing levels, so that the mode is checked on the intermediate folder as well as on
        // the last one.
        const stdfs::path custom = dir / "custom" / "deep";
        auto in_custom = import(dir / "doc.md", std::nullopt, custom, source);
        ASSERT_TRUE(in_custom) << in_custom.error().text;
        EXPECT_EQ(mode_of(dir / "custom"), folder_mode) << mask;
        EXPECT_EQ(mode_of(custom), folder_mode) << mask;
        EXPECT_EQ(mode_of(custom / "Holiday-Photo-1.jpg"), file_mode) << mask;
        const stdfs::path session = dir / "session";
        auto staged = import(std::nullopt, staged_images_dir(session, 3), std::nullopt, source);
        ASSERT_TRUE(staged) << staged.error().text;
        // Staging creates four levels in one import, and each must follow the umask, not just the
        // innermost.
        for (const stdfs::path& made : {session, session / "staged-images", session / "staged-images" / "3",
                                        session / "staged-images" / "3" / "assets"})
            EXPECT_EQ(mode_of(made), folder_mode) << made;
        EXPECT_EQ(mode_of(session / "staged-images" / "3" / "assets" / "Holiday-Photo-1.jpg"), file_mode);
    }
}

TEST_F(AssetFiles, AnUnwritableFolderFailsWithTheSystemsTextAndLeavesNothing) {
    ::chmod(scratch.path().c_str(), 0755);
    ::chmod((scratch / "Documents").c_str(), 0755);
    ::chmod(docs.c_str(), 0755);
    {
        // Opened once with the test's own rights so that "assets" exists and belongs to this user.
        // The unprivileged attempt then meets a folder it may enter but not write to, and the
        // emptiness check at the end has a folder to look at.
        auto destination = open_asset_destination(document, std::nullopt, std::nullopt);
        ASSERT_TRUE(destination);
    }
    ::chmod(source.c_str(), 0644);
    // Run without privileges because root passes ordinary permission checks, and the import would
    // then succeed. The result comes back as text, whichever of the two steps refuses.
    EXPECT_EQ(as_unprivileged([&] {
                  auto destination = open_asset_destination(document, std::nullopt, std::nullopt);
                  if (!destination)
                      return outcome(destination);
                  fs::File file = open_source(source);
                  return outcome(copy_into_new_asset(*destination, "x", "png", file));
              }),
              "permission_denied: Permission denied");
    EXPECT_TRUE(stdfs::is_empty(docs / "assets"));
}

}  // namespace
}  // namespace morv
