// Asset links and names as pure text: decoding what documents write, the staged form, the
// encoding of link components, safe stems, custom-folder prefixes checked against Python's
// os.path.relpath, and the image sources of a document.
#include "app/assets/links.hpp"
#include "app/assets/names.hpp"
#include "app/assets/sources.hpp"
#include "app/assets/testing/asset_tree.hpp"
#include "core/markdown/read.hpp"

#include <gtest/gtest.h>

namespace morv {
namespace {

using namespace asset_testing;

// Each row pairs a link with either "ok: " and the decoded path or the error's kind and text. The
// checks apply to the decoded text: "%2F%2Fserver/x.png" is refused as a network path just like
// "//server/x.png". A colon marks a URL only ahead of the first slash, so "web:pic.png" is refused
// and "notes/a:b.png" passes. A '%' without two hex digits after it stays as written.
TEST(AssetLinks, DecodingKeepsPathsAndRefusesNetworkPathsUrlsAndControls) {
    struct Case {
        std::string link;
        std::string expected;
    } cases[] = {
        {"assets/a%20b.png", "ok: assets/a b.png"},
        {"assets/a b.png", "ok: assets/a b.png"},
        {"100%.png", "ok: 100%.png"},
        {"%zz%4.png", "ok: %zz%4.png"},
        {"Caf%C3%A9.png", "ok: Café.png"},
        {"../shared/logo.png", "ok: ../shared/logo.png"},
        {"%2e%2e/shared/logo.png", "ok: ../shared/logo.png"},  // the resolver refuses it
        {"notes/a:b.png", "ok: notes/a:b.png"},
        {"/abs/x.png", "ok: /abs/x.png"},
        {"web:pic.png", "permission_denied: Image URLs are not fetched"},
        {"C:x.png", "permission_denied: Image URLs are not fetched"},
        {"file:///etc/x.png", "permission_denied: Image URLs are not fetched"},
        {"https://example.com/x.png", "permission_denied: Image URLs are not fetched"},
        {"//server/x.png", "permission_denied: Network image paths are not fetched"},
        {"\\\\server\\x.png", "permission_denied: Network image paths are not fetched"},
        {"/\\server/x.png", "permission_denied: Network image paths are not fetched"},
        {"%2F%2Fserver/x.png", "permission_denied: Network image paths are not fetched"},
        {"", "invalid_input: Invalid image path"},
        {"a%0Ab.png", "invalid_input: Invalid image path"},
        {"a\tb.png", "invalid_input: Invalid image path"},
        {"a%7Fb.png", "invalid_input: Invalid image path"},
        {"a%C2%85b.png", "invalid_input: Invalid image path"},  // U+0085, a C1 control
        {"a%00b.png", "invalid_input: Invalid image path"},
        {"ok%FF.png", "other: invalid UTF-8 at byte 2"},
        {"%C3.png", "other: invalid UTF-8 at byte 0"},
    };
    for (const Case& c : cases) {
        // The decoded path is read only on success, since dereferencing a result that holds an
        // error is undefined.
        auto decoded = decode_image_link(c.link);
        EXPECT_EQ(outcome(decoded, decoded ? "ok: " + *decoded : ""), c.expected) << c.link;
    }
}

// The path must be "assets" and then exactly one plain name, with case mattering. A doubled slash
// adds no component, so "assets//x.png" still gives "x.png", but a leading "./", a subfolder or
// ".." gives no name.
TEST(AssetLinks, OnlyAssetsSlashNameIsAStagedName) {
    struct Case {
        std::string path;
        std::optional<std::string> name;
    } cases[] = {
        {"assets/x.png", "x.png"},
        {"assets//x.png", "x.png"},
        {"./assets/x.png", std::nullopt},
        {"assets/sub/x.png", std::nullopt},
        {"x.png", std::nullopt},
        {"img/x.png", std::nullopt},
        {"assets/..", std::nullopt},
        {"assets", std::nullopt},
        {"/assets/x.png", std::nullopt},
        {"Assets/x.png", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(staged_asset_name(c.path), c.name) << c.path;
}

TEST(AssetLinks, JoiningAndEncodingComponents) {
    EXPECT_EQ(join_asset_link("assets", "a.png"), "assets/a.png");
    // An empty prefix adds no slash; "/a.png" would point at the root instead of the document's
    // folder.
    EXPECT_EQ(join_asset_link("", "a.png"), "a.png");
    EXPECT_EQ(join_asset_link("../../Pictures/Notes Assets", "a.png"), "../../Pictures/Notes Assets/a.png");
    EXPECT_EQ(encode_link_component("Café"), "Caf%C3%A9");
    EXPECT_EQ(encode_link_component("Notes Assets"), "Notes Assets");
    // '%' has to be encoded as well: a folder really named "a%20b" would otherwise be read back as
    // "a b".
    EXPECT_EQ(encode_link_component("a#b%c?d\\e"), "a%23b%25c%3Fd%5Ce");
    EXPECT_EQ(encode_link_component(std::string("\x01\x1f\x7f", 3)), "%01%1F%7F");
    // Encoding then decoding gives the component back, whatever its bytes.
    for (std::string component : {"Café", "a b", "100%", "x#y?z", "tab\there"}) {
        // The tab is encoded as %09, but the decoder refuses control characters after decoding, so
        // this one component does not come back.
        auto decoded = decode_image_link(encode_link_component(component));
        if (component.find('\t') != std::string::npos)
            EXPECT_FALSE(decoded);
        else
            EXPECT_EQ(decoded.value_or(""), component);
    }
}

// Runs of characters outside ASCII letters, digits, '-' and '_' become one '-', which is dropped
// at either end: "Ünïcödé" gives "n-c-d". When nothing is left, or the name is not valid UTF-8,
// the stem is "image". Device names get a leading '_', in either case, but "COM" without a digit
// and "LPT10" are not among them.
TEST(AssetNames, StemsAreSafeAndNeverReserved) {
    // Eighty characters is the longest stem cut from a name, so the "b" after them is lost. With
    // 79 letters and " bcd", the '-' takes the eightieth place and is then trimmed, leaving 79.
    const std::string eighty(80, 'a');
    struct Case {
        std::string path;
        std::string stem;
    } cases[] = {
        {"Holiday Photo (1).JPG", "Holiday-Photo-1"},
        {"/home/u/Downloads/Holiday Photo (1).JPG", "Holiday-Photo-1"},
        {"con.png", "_con"},
        {"CON.png", "_CON"},
        {"lpt7.gif", "_lpt7"},
        {"COM1.png", "_COM1"},
        {"COM.png", "COM"},
        {"com", "com"},
        {"LPT", "LPT"},
        {"LPT10.png", "LPT10"},
        {"nul.tar.png", "nul-tar"},
        {"Ünïcödé.png", "n-c-d"},
        {"日本語.png", "image"},
        {"!!!.png", "image"},
        {".png", "png"},
        {".hidden", "hidden"},
        {"..", "image"},
        {"", "image"},
        {"dir/", "dir"},
        {"a--b__c.webp", "a--b__c"},
        {"trailing -.png", "trailing"},
        {eighty + "b.png", eighty},
        {std::string(79, 'a') + " bcd.png", std::string(79, 'a')},
        {std::string(79, 'a') + "é" + "bcd.png", std::string(79, 'a')},
        {std::string("bad\xff name.png"), "image"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(asset_file_stem(c.path), c.stem) << c.path;
}

// The prefix climbs from the document's folder to the nearest common ancestor and then descends:
// "/srv/docs" and "/mnt/shared/pics" share only the root, hence two "..".
TEST(AssetLinks, CustomPrefixesMatchPythonsRelpath) {
    struct Case {
        std::string document_folder;
        std::string custom_folder;
        std::string prefix;
    } cases[] = {
        {"/Users/a/Documents/2024", "/Users/a/Pictures/Notes Assets", "../../Pictures/Notes Assets"},
        {"/Users/a/Documents", "/Users/a/Documents", ""},
        {"/Users/a/Documents", "/Users/a/Documents/img/2024", "img/2024"},
        {"/Users/a/Documents/x/y", "/Users/a", "../../.."},
        {"/srv/docs", "/mnt/shared/pics", "../../mnt/shared/pics"},
        {"/", "/pics", "pics"},
    };
    for (const Case& c : cases) {
        auto prefix = custom_asset_prefix(c.document_folder, c.custom_folder);
        ASSERT_TRUE(prefix) << prefix.error().text;
        EXPECT_EQ(*prefix, c.prefix) << c.document_folder << " -> " << c.custom_folder;
        // relpath takes the target first and the start second, the reverse of custom_asset_prefix.
        // For equal folders it answers ".", where the prefix is empty so that links become bare
        // names.
        const std::string python = python_relpath(c.custom_folder, c.document_folder);
        EXPECT_EQ(*prefix, python == "." ? "" : python) << c.document_folder << " -> " << c.custom_folder;
    }
    // Kept out of the table because relpath does not percent-encode: "é" becomes %C3%A9 and '#'
    // becomes %23.
    EXPECT_EQ(custom_asset_prefix("/Users/a/Documents", "/Users/a/Café/x#1").value_or("?"), "../Caf%C3%A9/x%231");
    EXPECT_EQ(outcome(custom_asset_prefix("/Users/a/Documents", "/Users/a/bad\xff")),
              "invalid_input: Asset folder is not valid UTF-8");
    // A component the document's side climbs over is never written, so it may be anything.
    EXPECT_EQ(custom_asset_prefix("/Users/a/bad\xff", "/Users/a/pics").value_or("?"), "../pics");
}

// Images are placed in a heading, a list item, a quote, a table's head and body and a footnote, so
// a walk that skips one kind of block loses an entry or a count.
TEST(AssetSources, EveryImageOfADocumentCountedOnceInByteOrder) {
    const std::string markdown =
        "![b](b.png)\n\n"
        "Text ![a](a.png) and ![b](b.png).\n\n"
        "# Heading ![h](h.png)\n\n"
        "- item ![a](a.png)\n"
        "- [link](not-an-image.png)\n\n"
        "> quote ![q](q.png)\n\n"
        "| head ![t](t.png) |\n|---|\n| cell ![a](a.png) |\n\n"
        "Note[^1].\n\n"
        "[^1]: note ![f](f.png)\n";
    auto document = parse_markdown(markdown);
    // "a.png" counts three times, in the paragraph, the list item and the table cell. The plain
    // link to "not-an-image.png" must not appear.
    const std::vector<ImageSourceUse> expected = {
        {"a.png", 3}, {"b.png", 2}, {"f.png", 1}, {"h.png", 1}, {"q.png", 1}, {"t.png", 1},
    };
    EXPECT_EQ(document_image_sources(document), expected);
}

}  // namespace
}  // namespace morv
