// Resolving the image links of an export: remote images come from the remote image cache only,
// never over the network, and local ones as the view resolves them.
#include "app/assets/testing/asset_tree.hpp"
#include "app/remote_images/cache.hpp"
#include "app/remote_images/export_image.hpp"

#include <gtest/gtest.h>

namespace morv {
namespace {

using namespace asset_testing;

// "ok: {contents} {format}" or "kind: text".
std::string read_outcome(const AssetResult<ResolvedImage>& r) {
    if (!r)
        return outcome(r);
    // A file that resolves but can't be read becomes "ok: ? png", so the comparison fails and
    // prints a readable value.
    auto bytes = fs::read_all(r->file);
    return "ok: " + bytes.value_or("?") + " " + std::string(r->format);
}

TEST(ExportImages, RemoteImagesComeOnlyFromTheCache) {
    ScratchFolder scratch;
    const stdfs::path cache = remote_image_cache_dir(scratch / "support");
    stdfs::create_directories(cache);
    // Only the eight signature bytes are real PNG; what follows can't be decoded, so resolving for
    // export must hand back the cached file without decoding it.
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "cached";
    write_bytes(cache_file_path(cache, "https://example.com/cached.png"), png);
    write_bytes(scratch / "doc.md", "");
    write_bytes(scratch / "local.png", "local");
    // Only the link and the cache folder vary between checks; std::nullopt means the export has no
    // cache folder at all.
    auto exported = [&](std::string_view link, const std::optional<stdfs::path>& with_cache) {
        return read_outcome(resolve_export_image(link, scratch / "doc.md", std::nullopt, std::nullopt, with_cache));
    };
    EXPECT_EQ(exported("https://example.com/cached.png", cache), "ok: " + png + " png");
    // The file was stored under the URL without "#part", so the fragment must be dropped before
    // the cache path is worked out.
    EXPECT_EQ(exported("https://example.com/cached.png#part", cache), "ok: " + png + " png");
    EXPECT_EQ(exported("https://example.com/never-fetched.png", cache), "not_found: Remote image not in the local cache");
    EXPECT_EQ(exported("https://example.com/cached.png", std::nullopt), "not_found: Remote image not in the local cache");
    // This folder is never created, and it must read as an ordinary miss rather than as an I/O
    // error.
    EXPECT_EQ(exported("https://example.com/cached.png", scratch / "no-cache-folder"),
              "not_found: Remote image not in the local cache");
    EXPECT_EQ(exported("http://example.com/cached.png", cache), "other: Only HTTPS remote images are supported");
    // A link without a scheme is refused like plain HTTP; it is neither completed to https nor
    // looked up as a local path.
    EXPECT_EQ(exported("//example.com/cached.png", cache), "other: Only HTTPS remote images are supported");
    EXPECT_EQ(exported("local.png", cache), "ok: local png");
    // The plain link to this same file succeeds just above, so it is the URL form that is refused,
    // not the file.
    EXPECT_EQ(exported("file:local.png", cache), "permission_denied: Image URLs are not fetched");
    EXPECT_EQ(exported("file:///etc/passwd.png", std::nullopt), "permission_denied: Image URLs are not fetched");
}

}  // namespace
}  // namespace morv
