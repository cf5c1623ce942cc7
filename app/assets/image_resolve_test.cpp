// Resolving image links on real trees: every way a link may reach outside the document's folder
// (".." chains, encoded traversal, absolute paths and links, links through folders, chains
// past 40) is refused by the file system; what opens is the file `realpath` names, and nothing
// blocks on a FIFO.
#include "app/assets/resolve.hpp"
#include "app/assets/staged.hpp"
#include "app/assets/testing/asset_tree.hpp"
#include "app/images.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace morv {
namespace {

using namespace asset_testing;

// The file an open descriptor reads, as the kernel names it.
std::string opened_path(const fs::File& file) {
    // The link under /proc/self/fd is resolved by the kernel from the open descriptor, so the
    // answer does not depend on the name the file was opened by.
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(file.fd());
    // readlink writes no terminating zero and returns the number of bytes it stored, so the string
    // is built from `buf` and `n`. A failed call gives an empty string, which matches no expected
    // path and so fails the comparison in the test.
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

// "ok: {contents} {format}" or "kind: text".
std::string read_outcome(const AssetResult<ResolvedImage>& r) {
    if (!r)
        return outcome(r);
    // Reading through the returned descriptor proves which file was opened, since the tree's files
    // carry telling contents. A failed read shows as "ok: ? png" instead of passing for the
    // expected text.
    auto bytes = fs::read_all(r->file);
    return "ok: " + bytes.value_or("?") + " " + std::string(r->format);
}

// Each test gets its own tree: the document sits in home/docs, with home/shared, home/outside and
// home/secret.png beside that folder. Files whose contents are "SECRET" lie outside docs, so that
// word in an outcome shows that the lookup left the document's folder. Some cases expect exactly
// that, because leading ".." may climb.
class ImageResolve : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(docs / "assets" / "sub");
        stdfs::create_directories(root / "shared");
        stdfs::create_directories(root / "outside");
        stdfs::create_directories(custom);
        write_bytes(document, "# notes\n");
        write_bytes(docs / "assets" / "a b.png", "a b");
        write_bytes(docs / "assets" / "pic.png", "pic");
        write_bytes(docs / "assets" / "sub" / "deep.png", "deep");
        write_bytes(docs / "photo.tiff", "tiff");
        write_bytes(root / "shared" / "logo.png", "logo");
        write_bytes(root / "secret.png", "SECRET");
        write_bytes(root / "outside" / "other.png", "SECRET");
        write_bytes(custom / "c.png", "custom");
        // Taken after the folders are created, because realpath fails for a path that does not
        // exist. The tests use it for absolute links and targets, as the scratch path itself may
        // run through a symbolic link.
        canonical_docs = realpath_of(docs);
    }

    // Resolves for the saved document without a staging folder. `custom_folder` is read at each
    // call, so a test can set it first and then use this same helper.
    AssetResult<ResolvedImage> resolve(std::string_view link) {
        return resolve_local_image(link, document, std::nullopt, custom_folder);
    }

    // The members below are initialised in declaration order, each path from one above it:
    // `scratch`, then `root`, `docs` and `document`. Moving one above its source would read an
    // object that is not yet constructed.
    ScratchFolder scratch;
    stdfs::path root = scratch / "home";
    stdfs::path docs = root / "docs";
    stdfs::path document = docs / "notes.md";
    stdfs::path custom = scratch / "custom assets";
    // Empty unless a test sets it, so by default an absolute link can be accepted only through the
    // document's folder.
    std::optional<stdfs::path> custom_folder;
    std::string canonical_docs;
};

// Covers links as text against a tree without symbolic links. A leading ".." moves the folder the
// lookup is confined to, while a ".." after a name must stay inside that folder. Thus
// "../shared/logo.png" opens, but "assets/../../secret.png" is refused although both files lie in
// home.
TEST_F(ImageResolve, RelativeLinksOpenBelowTheDocumentAndClimbOnlyAsWritten) {
    // The texts tell which check refused the link. In "assets/bad%FF.png" the bad byte follows the
    // 7 bytes of "assets/" and the 3 of "bad", hence byte 10. An encoded ".." among the leading
    // parts is refused as such, while one after "assets/" is decoded and then fails as a path
    // leaving the folder.
    struct Case {
        std::string link;
        std::string expected;
    } cases[] = {
        {"assets/a%20b.png", "ok: a b png"},
        {"assets/a b.png", "ok: a b png"},
        {"./assets/pic.png", "ok: pic png"},
        {"assets/sub/../pic.png", "ok: pic png"},
        {"assets//sub/./deep.png", "ok: deep png"},
        {"ASSETS/../assets/pic.PNG", "not_found: No such file or directory"},
        {"../shared/logo.png", "ok: logo png"},
        {"./../docs/../shared/logo.png", "ok: logo png"},  // the base is the parent, and "docs/.." stays in it
        {"../../home/shared/logo.png", "ok: logo png"},
        {"%2e%2e/shared/logo.png", "permission_denied: Encoded traversal in an image path"},
        {"..%2fshared/logo.png", "permission_denied: Encoded traversal in an image path"},
        {".%2e/shared/logo.png", "permission_denied: Encoded traversal in an image path"},
        {"assets/../../secret.png", "permission_denied: Image path is outside the document or asset folder"},
        {"assets/%2e%2e/%2e%2e/secret.png", "permission_denied: Image path is outside the document or asset folder"},
        {"assets/missing.png", "not_found: No such file or directory"},
        {"photo.tiff", "invalid_input: Unsupported image format"},
        {"assets/pic", "invalid_input: Unsupported image format"},
        {"web:pic.png", "permission_denied: Image URLs are not fetched"},
        {"file:assets/pic.png", "permission_denied: Image URLs are not fetched"},
        {"C:x.png", "permission_denied: Image URLs are not fetched"},
        {"//server/x.png", "permission_denied: Network image paths are not fetched"},
        {"\\\\server\\x.png", "permission_denied: Network image paths are not fetched"},
        {"assets/pic%0A.png", "invalid_input: Invalid image path"},
        {"assets/bad%FF.png", "other: invalid UTF-8 at byte 10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_outcome(resolve(c.link)), c.expected) << c.link;

    // Leading ".." climb as far as the root, and no further.
    std::string up;
    // The count only has to exceed the depth of the docs folder. The climb must fail at the root,
    // not stay there as "/.." does in an ordinary lookup.
    for (int i = 0; i < 64; ++i)
        up += "../";
    EXPECT_EQ(read_outcome(resolve(up + "x.png")), "permission_denied: Image path walks above the filesystem root");
    std::string to_root;
    // relative_path drops the leading "/", leaving one element per folder, so the loop writes one
    // "../" for each. With docs at /tmp/s/home/docs that is four, which lands on "/" exactly.
    const stdfs::path below_root = stdfs::path(canonical_docs).relative_path();
    for (auto it = below_root.begin(); it != below_root.end(); ++it)
        to_root += "../";
    // After the climb the base is "/", so the rest of the link names secret.png by its full path
    // without the first slash. It lies below that base and therefore opens.
    const std::string secret_from_root = to_root + stdfs::path(realpath_of(root / "secret.png")).relative_path().string();
    EXPECT_EQ(read_outcome(resolve(secret_from_root)), "ok: SECRET png");
}

// Compares paths instead of contents, which would also match a different file holding the same
// bytes.
TEST_F(ImageResolve, TheOpenedFileIsTheOneRealpathNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"assets/pic.png", "assets/pic.png"},
        {"../shared/logo.png", "../shared/logo.png"},
        {"./assets/sub/../a%20b.png", "assets/a b.png"},
    };
    for (const auto& [link, file] : cases) {
        auto image = resolve(link);
        // ASSERT ends the test here on failure, because the next line dereferences `image`.
        ASSERT_TRUE(image) << link << ": " << image.error().text;
        EXPECT_EQ(opened_path(image->file), realpath_of(docs / file)) << link;
    }
}

// A climbing link starts from the folder the document really lies in, not from where a linked
// spelling of its path sits, and absolute links inside the climbed-to folder are judged against
// that folder's own path.
TEST_F(ImageResolve, ClimbingLinksStartFromTheRealFolder) {
    // This decoy is where "../shared/logo.png" would end if the climb started from
    // elsewhere/docs-link as spelled. The outcome would then read "DECOY" instead of "logo".
    stdfs::create_directories(scratch / "elsewhere" / "shared");
    write_bytes(scratch / "elsewhere" / "shared" / "logo.png", "DECOY");
    write_bytes(scratch / "beyond.png", "SECRET");
    stdfs::create_directory_symlink(docs, scratch / "elsewhere" / "docs-link");
    // Both links lie in home/shared, and after one ".." the confining folder is home. The first
    // target is inside home; the second, beyond.png, is one level above it and must be refused.
    stdfs::create_symlink(realpath_of(root / "shared" / "logo.png"), root / "shared" / "abs-in.png");
    stdfs::create_symlink(realpath_of(scratch / "beyond.png"), root / "shared" / "abs-out.png");
    const stdfs::path linked = scratch / "elsewhere" / "docs-link" / "notes.md";
    // "../../beyond.png" climbs twice before any name, from docs to home to the scratch folder, so
    // beyond.png is inside the base. "../shared/../../beyond.png" climbs once, and what remains
    // would leave home.
    const std::pair<std::string, std::string> cases[] = {
        {"../shared/logo.png", "ok: logo png"},
        {"./../shared/abs-in.png", "ok: logo png"},
        {"../shared/abs-out.png", "permission_denied: Image link is outside the document or asset folder"},
        {"../../beyond.png", "ok: SECRET png"},
        {"../shared/../../beyond.png", "permission_denied: Image path is outside the document or asset folder"},
    };
    for (const auto& [link, expected] : cases) {
        EXPECT_EQ(read_outcome(resolve(link)), expected) << link;
        // The linked spelling must give the same outcome as the real one for every case, so both
        // share one table.
        EXPECT_EQ(read_outcome(resolve_local_image(link, linked, std::nullopt, std::nullopt)), expected) << link;
    }
}

TEST_F(ImageResolve, AbsoluteLinksMustLieBelowTheDocumentOrTheCustomFolder) {
    // Set before the calls below, so `resolve` accepts absolute links into either folder.
    custom_folder = custom;
    const std::string inside = canonical_docs + "/assets/pic.png";
    EXPECT_EQ(read_outcome(resolve(inside)), "ok: pic png");
    EXPECT_EQ(read_outcome(resolve(realpath_of(custom) + "/c.png")), "ok: custom png");
    EXPECT_EQ(read_outcome(resolve(realpath_of(custom) + "/c%2Epng")), "ok: custom png");
    // The expected text is the folder refusal and not "No such file or directory", so the answer
    // is the same whether or not that file exists.
    EXPECT_EQ(read_outcome(resolve("/etc/hosts.png")),
              "permission_denied: Image path is outside the document or asset folder");
    EXPECT_EQ(read_outcome(resolve(realpath_of(root / "secret.png"))),
              "permission_denied: Image path is outside the document or asset folder");
    // This link begins with the document folder's own text and leaves it only through "..", so
    // comparing the beginning of the path is not enough.
    EXPECT_EQ(read_outcome(resolve(canonical_docs + "/../secret.png")),
              "permission_denied: Image path is outside the document or asset folder");
    EXPECT_EQ(read_outcome(resolve(canonical_docs + "/assets/../../secret.png")),
              "permission_denied: Image path is outside the document or asset folder");
    // Appending "x" gives ".../docsx/assets/pic.png", which shares every character of the folder's
    // path but not its last component. The match must therefore be by whole components.
    EXPECT_EQ(read_outcome(resolve(canonical_docs + "x/assets/pic.png")),
              "permission_denied: Image path is outside the document or asset folder");

    // A document reached through a link to its folder: the link's spelling is also its folder.
    stdfs::create_directory_symlink(docs, scratch / "docs-link");
    // With the document spelled through docs-link, an absolute image link is accepted in that
    // spelling and also in the canonical one, as the two checks below show.
    const stdfs::path linked_document = scratch / "docs-link" / "notes.md";
    const std::string spelled = (scratch / "docs-link" / "assets" / "pic.png").string();
    EXPECT_EQ(read_outcome(resolve_local_image(spelled, linked_document, std::nullopt, std::nullopt)), "ok: pic png");
    EXPECT_EQ(read_outcome(resolve_local_image(inside, linked_document, std::nullopt, std::nullopt)), "ok: pic png");

    // A candidate folder that cannot be resolved ends the search with its failure.
    EXPECT_EQ(read_outcome(resolve_local_image(inside, scratch / "gone" / "x.md", std::nullopt, std::nullopt)),
              "not_found: No such file or directory");
    // An untitled document reaches only its custom folder with absolute links.
    EXPECT_EQ(read_outcome(resolve_local_image(inside, std::nullopt, std::nullopt, custom)),
              "permission_denied: Image path is outside the document or asset folder");
    EXPECT_EQ(read_outcome(resolve_local_image(realpath_of(custom) + "/c.png", std::nullopt, std::nullopt, custom)),
              "ok: custom png");
}

// Each link is judged by where it leads, and the refusal's text tells the kinds apart: an absolute
// target outside gives "Image link is outside", while a relative one that climbs out gives "Image
// path is outside".
TEST_F(ImageResolve, SymbolicLinksAreFollowedOnlyWhileTheyStayInside) {
    const stdfs::path a = docs / "assets";
    stdfs::create_symlink(canonical_docs + "/assets/pic.png", a / "abs-in.png");
    stdfs::create_symlink(realpath_of(root / "outside" / "other.png"), a / "abs-out.png");
    stdfs::create_symlink("pic.png", a / "rel-in.png");
    // The target is read from docs/assets, so its two ".." lead to home and the file it names
    // exists. The refusal thus comes from confinement and not from a missing file.
    stdfs::create_symlink("../../outside/other.png", a / "rel-out.png");
    stdfs::create_symlink("//server/x.png", a / "network.png");
    // This pair is relative and ends with the system's own "Too many levels of symbolic links".
    // The absolute link to itself below ends with the resolver's limit, "Too many image symlinks".
    stdfs::create_symlink("loop-b.png", a / "loop-a.png");
    stdfs::create_symlink("loop-a.png", a / "loop-b.png");
    stdfs::create_symlink(canonical_docs + "/assets/self.png", a / "self.png");
    stdfs::create_symlink(canonical_docs + "/assets/sub", a / "abs-dir");
    stdfs::create_directory_symlink(realpath_of(root / "outside"), docs / "out-dir");
    stdfs::create_directory_symlink("assets/sub", docs / "in-dir");
    // Points at the document's folder itself, so a target equal to the folder, not just below it,
    // has to count as inside.
    stdfs::create_symlink(canonical_docs, a / "to-root");
    // The spelled folder, not canonical: allowed as the document path spells it.
    stdfs::create_directory_symlink(docs, scratch / "docs-link");
    // The target's text begins with scratch/docs-link, which is neither the canonical folder nor
    // the spelling in `document`. It is refused for `document` and opens for a document named
    // through docs-link.
    stdfs::create_symlink((scratch / "docs-link" / "assets" / "pic.png").string(), a / "abs-spelled.png");
    // "assets/abs-in.png/" ends in a slash and is refused as not being a regular file, although
    // the same link without the slash opens.
    struct Case {
        std::string link;
        std::string expected;
    } cases[] = {
        {"assets/abs-in.png", "ok: pic png"},
        {"assets/rel-in.png", "ok: pic png"},
        {"assets/abs-dir/deep.png", "ok: deep png"},
        {"in-dir/deep.png", "ok: deep png"},
        {"assets/to-root/assets/pic.png", "ok: pic png"},
        {"assets/abs-out.png", "permission_denied: Image link is outside the document or asset folder"},
        {"out-dir/other.png", "permission_denied: Image link is outside the document or asset folder"},
        {"assets/rel-out.png", "permission_denied: Image path is outside the document or asset folder"},
        {"assets/network.png", "permission_denied: Network image paths are not fetched"},
        {"assets/loop-a.png", "other: Too many levels of symbolic links"},
        {"assets/self.png", "permission_denied: Too many image symlinks"},
        {"assets/abs-in.png/", "invalid_input: Image is not a regular file"},
        {"assets/abs-spelled.png", "permission_denied: Image link is outside the document or asset folder"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_outcome(resolve(c.link)), c.expected) << c.link;
    // Through the linked spelling the same link is inside.
    EXPECT_EQ(read_outcome(resolve_local_image("assets/abs-spelled.png", scratch / "docs-link" / "notes.md",
                                               std::nullopt, std::nullopt)),
              "ok: pic png");
}

// Pins the limit from both sides: 40 links open and one more fails.
TEST_F(ImageResolve, FortyAbsoluteLinksOpenAndTheFortyFirstFails) {
    // chain-1 -> chain-2 -> ... -> chain-N -> pic.png, every target absolute and inside.
    auto build_chain = [&](const std::string& name, int links) {
        // Makes exactly `links` symbolic links. For 40, forty-1 points to forty-2 and so on, and
        // forty-40 points to pic.png.
        for (int i = 1; i <= links; ++i) {
            const std::string target = i == links ? canonical_docs + "/assets/pic.png"
                                                  : canonical_docs + "/assets/" + name + "-" + std::to_string(i + 1);
            stdfs::create_symlink(target, docs / "assets" / (name + "-" + std::to_string(i)));
        }
    };
    build_chain("forty", 40);
    build_chain("fortyone", 41);
    // The format is taken from the link's own name, so the entry to each chain needs an image
    // extension while the inner names do not. Nothing points to the first link, so renaming it
    // breaks no chain.
    stdfs::rename(docs / "assets" / "forty-1", docs / "assets" / "forty.png");
    stdfs::rename(docs / "assets" / "fortyone-1", docs / "assets" / "fortyone.png");
    EXPECT_EQ(read_outcome(resolve("assets/forty.png")), "ok: pic png");
    EXPECT_EQ(read_outcome(resolve("assets/fortyone.png")), "permission_denied: Too many image symlinks");
    // Relative links are followed by the confined open itself and do not count.
    for (int i = 1; i <= 30; ++i)
        stdfs::create_symlink(i == 30 ? "pic.png" : "rel-" + std::to_string(i + 1), docs / "assets" / ("rel-" + std::to_string(i)));
    // fortyone-2 to fortyone-41 are 40 absolute links, which would still open on their own. This
    // relative link in front makes 41, so the refusal shows that it was counted too.
    stdfs::create_symlink("fortyone-2", docs / "assets" / "rel-then-forty.png");
    stdfs::rename(docs / "assets" / "rel-1", docs / "assets" / "rel.png");
    // All 30 links are relative, which also stays under the 40 that Linux follows in one lookup.
    EXPECT_EQ(read_outcome(resolve("assets/rel.png")), "ok: pic png");
    // Until the path would leave: then each link on the way is rewritten, and counts.
    EXPECT_EQ(read_outcome(resolve("assets/rel-then-forty.png")), "permission_denied: Too many image symlinks");
}

// The outcome depends on what was opened, not on the name: each file here has an accepted
// extension.
TEST_F(ImageResolve, FifosFoldersSizesAndPermissionsAreCheckedOnTheOpenFile) {
    make_fifo(docs / "assets" / "fifo.png");
    stdfs::create_symlink(canonical_docs + "/assets/fifo.png", docs / "assets" / "to-fifo.png");
    stdfs::create_directory(docs / "assets" / "dir.png");
    // The limit is inclusive: a file of exactly MAX_IMAGE_FILE_BYTES opens, and one byte more is
    // refused.
    make_sized(docs / "assets" / "cap.png", MAX_IMAGE_FILE_BYTES);
    make_sized(docs / "assets" / "big.png", MAX_IMAGE_FILE_BYTES + 1);
    // Opening a FIFO for reading normally waits for a writer. The lookups run in a child process,
    // so a blocked open would show in its status, and the outcomes come back as text.
    fs::ChildResult child = fs::run_in_child([&](const std::function<void(std::string_view)>& report) {
        // Uses `outcome` and not `read_outcome`, so the file at the size limit is opened but its
        // contents are not read into memory.
        for (std::string link : {"assets/fifo.png", "assets/to-fifo.png", "assets/dir.png", "assets/cap.png", "assets/big.png"})
            report(link + " " + outcome(resolve(link)) + "\n");
        return 0;
    });
    EXPECT_EQ(child.status, 0) << "an open blocked";
    EXPECT_EQ(child.output,
              "assets/fifo.png invalid_input: Image is not a regular file\n"
              "assets/to-fifo.png invalid_input: Image is not a regular file\n"
              "assets/dir.png invalid_input: Image is not a regular file\n"
              "assets/cap.png ok\n"
              "assets/big.png invalid_data: Image exceeds the file size limit\n");

    write_bytes(docs / "assets" / "locked.png", "locked");
    ::chmod((docs / "assets" / "locked.png").c_str(), 0000);
    // The other user must be able to pass through every folder on the way. Otherwise pic.png would
    // be denied as well, and the result for locked.png would prove nothing about the file's own
    // mode.
    for (const stdfs::path& p : {scratch.path(), root, docs, docs / "assets"})
        ::chmod(p.c_str(), 0755);
    // Root ignores file modes, so the check has to run without privileges. pic.png is the control:
    // it must still open for the same user.
    EXPECT_EQ(as_unprivileged([&] { return outcome(resolve("assets/locked.png")) + "|" + outcome(resolve("assets/pic.png")); }),
              "permission_denied: Permission denied|ok");
}

// Without a document there is no folder to climb from, so a relative link must be exactly
// "assets/" and one name.
TEST_F(ImageResolve, UntitledDocumentsReachOnlyTheirStagedAssets) {
    const stdfs::path session = scratch / "session";
    const stdfs::path staging = staged_images_dir(session, 9);
    auto untitled = [&](std::string_view link, const std::optional<stdfs::path>& stage) {
        return read_outcome(resolve_local_image(link, std::nullopt, stage, std::nullopt));
    };
    // Runs before the folder is created: a well-formed link into a missing staging folder is
    // reported as not found.
    EXPECT_EQ(untitled("assets/x.png", staging), "not_found: No such file or directory");
    ASSERT_TRUE(open_staged_assets_dir(staging, true));
    write_bytes(staging / "assets" / "x.png", "staged");
    // The target is a good image, yet the link is refused: staged files may not be symbolic links
    // wherever they lead.
    stdfs::create_symlink(canonical_docs + "/assets/pic.png", staging / "assets" / "link.png");
    EXPECT_EQ(untitled("assets/x.png", staging), "ok: staged png");
    EXPECT_EQ(untitled("assets/x%2Epng", staging), "ok: staged png");
    // These four fail on the shape of the link alone. Even "./assets/x.png", which names the
    // existing staged file, is refused because it has an extra component.
    EXPECT_EQ(untitled("img/x.png", staging), "permission_denied: Image path is outside staging");
    EXPECT_EQ(untitled("./assets/x.png", staging), "permission_denied: Image path is outside staging");
    EXPECT_EQ(untitled("assets/sub/x.png", staging), "permission_denied: Image path is outside staging");
    EXPECT_EQ(untitled("../9/assets/x.png", staging), "permission_denied: Image path is outside staging");
    EXPECT_EQ(untitled("assets/link.png", staging),
              "permission_denied: Staged images must be regular files, not links");
    EXPECT_EQ(untitled("assets/x.png", std::nullopt), "invalid_input: Save the document to resolve relative images");
    EXPECT_EQ(untitled("assets/x.png", scratch / "staged-images" / "abc"), "invalid_input: Invalid staged image directory");
}

// Tests the textual step that moves the base folder up before anything is opened; the folders /a
// and /a/b need not exist.
TEST(SplitLeadingParents, ConsumesOnlyTheLeadingDotsAndDotDots) {
    // In ".././../c/../x.png" the first ".." gives /a, "." changes nothing and the second ".."
    // gives "/". The name "c" ends the leading part, so the later ".." stays in the rest. With
    // "../.." no file name remains, which is a failure of its own. The slash ending "x.png/" is
    // kept for the later open to judge.
    struct Case {
        std::string base;
        std::string path;
        std::string expected;
    } cases[] = {
        {"/a/b", "x.png", "/a/b | x.png"},
        {"/a/b", "./x.png", "/a/b | x.png"},
        {"/a/b", "../x.png", "/a | x.png"},
        {"/a/b", ".././../c/../x.png", "/ | c/../x.png"},
        {"/a/b", "../../../x.png", "permission_denied: Image path walks above the filesystem root"},
        {"/a/b", "../..", "permission_denied: Not a relative image file path"},
        {"/a/b", "", "permission_denied: Not a relative image file path"},
        {"/a/b", "/x.png", "permission_denied: Not a relative image file path"},
        {"/a/b", "x.png/", "/a/b | x.png/"},
    };
    for (const Case& c : cases) {
        auto split = split_leading_parents(c.base, c.path);
        EXPECT_EQ(split ? split->base.string() + " | " + split->rest : outcome(split), c.expected) << c.path;
    }
}

}  // namespace
}  // namespace morv
