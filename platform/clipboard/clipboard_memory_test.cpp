// Without a display: what other applications answer, decoded into UTF-8 (UTF-16 with its mark,
// NULs, ill-formed bytes, white space, oversized HTML) and into RGBA, and the in-memory back end
// that keeps every read asynchronous.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.hpp"

namespace morv::clipboard {
namespace {

namespace stdfs = std::filesystem;

// Builds the bytes by hand, so the result doesn't depend on the host's byte order: U+00E9 becomes
// E9 00 little endian and 00 E9 big endian. The mark goes through the same put, so it comes out as
// FF FE or FE FF, the two prefixes the decoder tells apart.
std::string utf16(std::u16string_view text, bool little_endian, bool mark) {
    std::string out;
    auto put = [&](char16_t u) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += little_endian ? std::string{lo, hi} : std::string{hi, lo};
    };
    if (mark)
        put(0xFEFF);
    for (char16_t u : text)
        put(u);
    return out;
}

// An html of nullopt means the flavour must count as absent, which is a different result from an
// empty string.
struct DecodeCase {
    std::string name;
    std::string bytes;
    std::optional<std::string> html;
};

TEST(HtmlFlavour, Decoding) {
    // Built with a count because a plain "\0" literal would end at its first character and add
    // nothing to the cases below.
    const std::string nul(1, '\0');
    const std::vector<DecodeCase> cases = {
        {"UTF-8 as it is", "<p>caf\xC3\xA9</p>", "<p>caf\xC3\xA9</p>"},
        {"UTF-8 mark dropped", "\xEF\xBB\xBF<p>x</p>", "<p>x</p>"},
        {"UTF-16 little endian", utf16(u"<b>\u00e9\u2014</b>", true, true), "<b>\xC3\xA9\xE2\x80\x94</b>"},
        {"UTF-16 big endian", utf16(u"<b>\u00e9</b>", false, true), "<b>\xC3\xA9</b>"},
        {"surrogate pair", utf16(u"<i>\U0001F600</i>", true, true), "<i>\xF0\x9F\x98\x80</i>"},
        {"lone surrogate", utf16(u"a\xD800z", true, true), "a\xEF\xBF\xBDz"},
        {"odd last byte dropped", utf16(u"<p>", true, true) + "x", "<p>"},
        {"UTF-16 trailing NUL units", utf16(u"<p>a</p>", true, true) + std::string(4, '\0'), "<p>a</p>"},
        {"trailing NUL bytes", "<p>a</p>" + nul + nul + nul, "<p>a</p>"},
        {"inner NUL kept", "<p>a" + nul + "b</p>", "<p>a" + nul + "b</p>"},
        {"ill-formed UTF-8", "<p>\xC3(\xFF</p>", "<p>\xEF\xBF\xBD(\xEF\xBF\xBD</p>"},
        {"only white space", " \r\n\t ", std::nullopt},
        {"white space and NULs", " \n" + nul + nul, std::nullopt},
        {"UTF-16 white space", utf16(u" \n ", true, true), std::nullopt},
        {"empty", "", std::nullopt},
        {"just a mark", "\xFF\xFE", std::nullopt},
    };
    // In the lone surrogate case D800 is followed by z, which is no trail unit, so only D800 turns
    // into U+FFFD and z survives. A bare mark leaves empty text, which counts as white space and
    // so as absent.
    for (const DecodeCase& c : cases)
        EXPECT_EQ(decode_html_flavour(c.bytes), c.html) << c.name;
}

TEST(HtmlFlavour, OversizedIsAbsent) {
    // The tags take 3 + 4 bytes, so MAX - 7 filler bytes land exactly on the cap, which is still
    // accepted.
    std::string html = "<p>" + std::string(MAX_HTML_FLAVOUR_BYTES - 7, 'x') + "</p>";
    ASSERT_EQ(html.size(), MAX_HTML_FLAVOUR_BYTES);
    EXPECT_TRUE(decode_html_flavour(html));
    // The size is compared before anything is decoded, so one extra byte is enough, even a space.
    EXPECT_FALSE(decode_html_flavour(html + " "));
    // UTF-16 that grows past the cap once it is UTF-8.
    std::u16string wide(MAX_HTML_FLAVOUR_BYTES / 2 - 1, u'\u2014');
    // With its two mark bytes the input stays within the cap and passes the first size check. Each
    // U+2014 then grows from two bytes to three, and the check after conversion refuses it.
    EXPECT_FALSE(decode_html_flavour(utf16(wide, true, true)));
}

TEST(TextFlavour, Decoding) {
    EXPECT_EQ(decode_text_flavour("plain"), "plain");
    // The length of 6 carries both NULs into the string. Only they are cut; the newline before
    // them stays.
    EXPECT_EQ(decode_text_flavour(std::string("a\tb\n\0\0", 6)), "a\tb\n");
    // A three-byte sequence cut short after two bytes gives one replacement character, not one for
    // each byte.
    EXPECT_EQ(decode_text_flavour("\xE2\x82"), "\xEF\xBF\xBD");
    EXPECT_EQ(decode_text_flavour(std::string("\0", 1)), std::nullopt);
    EXPECT_EQ(decode_text_flavour(""), std::nullopt);
    // White space is real content for plain text, whereas the HTML decoder treats it as absent.
    EXPECT_EQ(decode_text_flavour(" "), " ");
}

std::string read_file(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Images made by ImageMagick: PNG through our decoders, TIFF through gdk-pixbuf.
TEST(ImageFlavour, Decoding) {
    std::random_device random;
    // The random suffix keeps test runs on the same machine out of each other's directory.
    stdfs::path dir = stdfs::temp_directory_path() / ("morv-clipboard-image-" + std::to_string(random()));
    stdfs::create_directories(dir);
    // The extension also completes the target name, and targets are matched exactly, hence "jpeg"
    // and not "jpg".
    for (std::string ext : {"png", "tiff", "gif", "jpeg"}) {
        stdfs::path file = dir / ("blue." + ext);
        ASSERT_EQ(std::system(("convert -size 4x3 xc:'#0000ff' '" + file.string() + "'").c_str()), 0)
            << "ImageMagick's convert is needed";
        Result<RgbaImage> image = decode_image_flavour("image/" + ext, read_file(file));
        ASSERT_TRUE(image) << ext << ": " << image.error().text;
        EXPECT_EQ(image->width, 4u) << ext;
        EXPECT_EQ(image->height, 3u) << ext;
        // 4 × 3 pixels of 4 bytes make 48. This has to be an ASSERT, since the lines below index
        // into the pixels.
        ASSERT_EQ(image->pixels.size(), 48u) << ext;
        // JPEG is lossy, so pure blue may come back a few steps off; the bounds leave 8 steps for
        // red and blue.
        EXPECT_LE(image->pixels[0], 8) << ext;
        EXPECT_GE(image->pixels[2], 247) << ext;
        EXPECT_EQ(image->pixels[3], 255) << ext;
    }
    // With an error_code remove_all reports failure instead of throwing, so a leftover directory
    // doesn't fail the test.
    std::error_code ec;
    stdfs::remove_all(dir, ec);

    Result<RgbaImage> bad = decode_image_flavour("image/png", "not a png at all");
    ASSERT_FALSE(bad);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the decoder's own wording open.
    EXPECT_EQ(bad.error().text.rfind("cannot read image/png: ", 0), 0u) << bad.error().text;
    EXPECT_FALSE(decode_image_flavour("image/tiff", "II*\0junk"));
    // Refused for its target name, whatever the bytes hold.
    EXPECT_FALSE(decode_image_flavour("image/bmp", "BM"));
}

class MemoryClipboard : public ::testing::Test {
protected:
    // Shared with the back end, so a test can change what is offered between calls. It must stay
    // declared before clipboard_, which is built from it.
    std::shared_ptr<MemoryOwner> owner_ = std::make_shared<MemoryOwner>();
    SystemClipboard clipboard_ = SystemClipboard::open_memory(owner_);

    // One read answered by the next dispatch; checks that it never answers inside read().
    std::optional<ReadAnswer> read(ReadRequest request) {
        // The callback refers to this local, so the helper suits only an owner that answers at the
        // next dispatch; with a silent one the stored callback would outlive it.
        std::optional<ReadAnswer> got;
        clipboard_.read(request, [&](ReadAnswer answer) { got = std::move(answer); });
        EXPECT_FALSE(got) << "answered inside read()";
        clipboard_.dispatch_pending();
        return got;
    }
};

TEST_F(MemoryClipboard, WritesOfferHtmlAndText) {
    ASSERT_TRUE(clipboard_.write(Offer{"text", "<p>html</p>"}));
    EXPECT_EQ(owner_->bytes("text/html"), "<p>html</p>");
    EXPECT_EQ(owner_->bytes("UTF8_STRING"), "text");
    EXPECT_EQ(owner_->bytes("text/plain;charset=utf-8"), "text");
    ASSERT_TRUE(clipboard_.write(Offer{"markdown", std::nullopt}));
    // A write replaces the whole set of targets, so HTML from the earlier copy can't be pasted
    // next to the new text.
    EXPECT_FALSE(owner_->bytes("text/html"));
    owner_->set_refuse_writes(true);
    EXPECT_FALSE(clipboard_.write(Offer{"refused", std::nullopt}));
    // The refusal comes before the owner is touched, so the earlier offer is still there.
    EXPECT_EQ(owner_->bytes("UTF8_STRING"), "markdown");
}

TEST_F(MemoryClipboard, ReadsWhatIsAskedFor) {
    owner_->offer({{"text/html", utf16(u"<p>x</p>", true, true)}, {"UTF8_STRING", std::string("x\0", 2)}});
    // An image is wanted but none is offered, so the read goes on to HTML and text instead of
    // failing.
    std::optional<ReadAnswer> both = read({.image = true, .html = true, .text = true});
    ASSERT_TRUE(both);
    EXPECT_EQ(both->html, "<p>x</p>");
    EXPECT_EQ(both->text, "x");
    std::optional<ReadAnswer> text = read({.image = false, .html = false, .text = true});
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->html);
    EXPECT_EQ(text->text, "x");
    // Latin-1 STRING is converted when no UTF-8 target is offered.
    owner_->offer({{"STRING", "caf\xE9"}});
    // E9 is é in Latin-1 and no valid UTF-8 on its own; without the conversion it would end up as
    // a replacement character.
    EXPECT_EQ(read({})->text, "caf\xC3\xA9");
    owner_->clear();
    // An owner with nothing to offer still gets the callback called, with an empty answer.
    EXPECT_TRUE(read({.image = true, .html = true, .text = true})->empty());
}

TEST_F(MemoryClipboard, AnImageComesAloneAndAFailedOneReportsAnError) {
    owner_->offer({{"image/png", "not a png"}, {"UTF8_STRING", "alt"}});
    std::optional<ReadAnswer> answer = read({.image = true, .html = true, .text = true});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->error);
    // The read stops at the image even when it can't be decoded; the text on offer is not a
    // fallback for it.
    EXPECT_FALSE(answer->text);
    EXPECT_FALSE(answer->image);
    // Not asked for, the image is passed over.
    EXPECT_EQ(read({.image = false, .html = true, .text = true})->text, "alt");
}

TEST_F(MemoryClipboard, SilentOwnerLeavesReadsOutstanding) {
    owner_->offer({{"UTF8_STRING", "late"}});
    owner_->set_silent(true);
    int calls = 0;
    std::optional<ReadAnswer> got;
    clipboard_.read({}, [&](ReadAnswer answer) {
        ++calls;
        got = std::move(answer);
    });
    for (int i = 0; i < 5; ++i)
        clipboard_.dispatch_pending();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(clipboard_.outstanding(), 1u);
    owner_->set_silent(false);
    clipboard_.dispatch_pending();
    // The second dispatch shows that an answered read has left the queue and isn't answered twice.
    clipboard_.dispatch_pending();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got->text, "late");
    EXPECT_EQ(clipboard_.outstanding(), 0u);
}

TEST_F(MemoryClipboard, OversizedHtmlFallsBackToText) {
    // The tags put this 7 bytes over the cap. Only the HTML is dropped, with no error, and the
    // text is still fetched.
    owner_->offer({{"text/html", "<p>" + std::string(MAX_HTML_FLAVOUR_BYTES, 'x') + "</p>"}, {"UTF8_STRING", "small"}});
    std::optional<ReadAnswer> answer = read({.image = false, .html = true, .text = true});
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->html);
    EXPECT_EQ(answer->text, "small");
}

}  // namespace
}  // namespace morv::clipboard
