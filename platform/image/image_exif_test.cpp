// The EXIF orientation reader: real EXIF blocks written by exiftool in both byte orders, and
// hand-made blocks that probe every bounds check.
#include "platform/image/image.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/image/testing/fixtures.hpp"

#include <gtest/gtest.h>

namespace morv::image {
namespace {

using testing::run;

// The span only borrows the string. A temporary lives to the end of the full expression, so it may
// be passed straight into the reader, but the span must not be kept beyond that.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A TIFF block: header, IFD0 at offset 8 with the given 12-byte entries, no next IFD.
std::string tiff(bool big, const std::vector<std::string>& entries) {
    auto u16 = [&](std::uint16_t v) {
        return big ? std::string{char(v >> 8), char(v & 0xFF)} : std::string{char(v & 0xFF), char(v >> 8)};
    };
    // Built from two halves, high half first for "MM": 8 becomes 00 00 00 08, and 08 00 00 00 for
    // "II".
    auto u32 = [&](std::uint32_t v) { return big ? u16(std::uint16_t(v >> 16)) + u16(std::uint16_t(v)) : u16(std::uint16_t(v)) + u16(std::uint16_t(v >> 16)); };
    std::string out = big ? "MM" : "II";
    // The header takes 2 + 2 + 4 = 8 bytes, so offset 8 points right behind it, to the entry
    // count; the first entry starts at byte 10.
    out += u16(42) + u32(8) + u16(static_cast<std::uint16_t>(entries.size()));
    for (const auto& e : entries)
        out += e;
    return out + u32(0);
}

std::string entry(bool big, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint16_t value) {
    auto u16 = [&](std::uint16_t v) {
        return big ? std::string{char(v >> 8), char(v & 0xFF)} : std::string{char(v & 0xFF), char(v >> 8)};
    };
    auto u32 = [&](std::uint32_t v) { return big ? u16(std::uint16_t(v >> 16)) + u16(std::uint16_t(v)) : u16(std::uint16_t(v)) + u16(std::uint16_t(v >> 16)); };
    // A 16-bit value sits at the front of the four-byte value field in both byte orders, so the
    // two zero bytes follow it even for "MM".
    return u16(tag) + u16(type) + u32(count) + u16(value) + u16(0);
}

TEST(ImageExif, ExiftoolBlocksInBothByteOrders) {
    fs::ScratchFolder dir;
    ASSERT_TRUE(run(std::string(testing::CONVERT) + " -size 8x6 xc:gray " + testing::quoted(dir / "x.jpg")));
    for (const char* order : {"MM", "II"}) {
        for (int n = 1; n <= 8; ++n) {
            // All metadata is removed first because exiftool applies ExifByteOrder only when it
            // creates a new EXIF block; the # sets the orientation by number.
            auto exif = run("exiftool -q -q -overwrite_original -all= " + testing::quoted(dir / "x.jpg") +
                            " && exiftool -q -q -overwrite_original -ExifByteOrder=" + std::string(order) +
                            " -Orientation#=" + std::to_string(n) + " " + testing::quoted(dir / "x.jpg") +
                            " && exiftool -b -EXIF " + testing::quoted(dir / "x.jpg"));
            ASSERT_TRUE(exif && exif->size() > 8);
            EXPECT_EQ(exif->substr(0, 2), order);
            EXPECT_EQ(read_exif_orientation(bytes(*exif)), static_cast<Orientation>(n)) << order << " " << n;
            // The same block as a JPEG carries it, after "Exif\0\0".
            EXPECT_EQ(read_exif_orientation(bytes(std::string("Exif\0\0", 6) + *exif)), static_cast<Orientation>(n));
        }
    }
}

TEST(ImageExif, FindsTheTagAmongOthers) {
    for (bool big : {true, false}) {
        // The orientation (0x0112) stands between two other tags, so the reader must step over an
        // entry to find it.
        const std::string block = tiff(big, {entry(big, 0x010F, 2, 4, 0), entry(big, 0x0112, 3, 1, 8),
                                             entry(big, 0x8769, 4, 1, 0)});
        EXPECT_EQ(read_exif_orientation(bytes(block)), Orientation::TurnLeft);
    }
}

TEST(ImageExif, AnythingElseIsUpright) {
    const bool big = true;
    const std::string good = tiff(big, {entry(big, 0x0112, 3, 1, 6)});
    // The undamaged block reads as 6, so Upright for its broken copies below comes from the damage
    // and not from a reader that finds nothing.
    ASSERT_EQ(read_exif_orientation(bytes(good)), Orientation::TurnRight);
    std::string bad_magic = good;
    bad_magic[3] = 43;
    std::string far_ifd = good;
    // In 32 bits 0xfffffff8 + 2 + 12 wraps round to 6, which would look as if it were inside the
    // data.
    far_ifd.replace(4, 4, std::string("\xff\xff\xff\xf8", 4));  // IFD0 offset near 2^32
    std::string past_end = good;
    // Offset 32 lies past the block's 26 bytes (8 + 2 + 12 + 4).
    past_end.replace(4, 4, std::string("\x00\x00\x00\x20", 4));  // IFD0 beyond the data
    std::string long_count = good;
    // The second entry would run from byte 22 to 34, past the 26 there are. The first is still a
    // good orientation, so the reader must not answer from it when the table does not fit.
    long_count.replace(8, 2, std::string("\x00\x02", 2));  // a second entry that is not there
    // The last case writes tag 0x0112 in the other byte order, so the reader sees 0x1201 and finds
    // no orientation.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"prefix only", std::string("Exif\0\0", 6)},
        {"short header", good.substr(0, 7)},
        {"unknown byte order", "XX" + good.substr(2)},
        {"bad magic", bad_magic},
        {"IFD offset overflows", far_ifd},
        {"IFD past the end", past_end},
        {"entries past the end", long_count},
        {"cut inside the entry", good.substr(0, 16)},
        {"orientation 0", tiff(big, {entry(big, 0x0112, 3, 1, 0)})},
        {"orientation 9", tiff(big, {entry(big, 0x0112, 3, 1, 9)})},
        {"LONG type", tiff(big, {entry(big, 0x0112, 4, 1, 6)})},
        {"two values", tiff(big, {entry(big, 0x0112, 3, 2, 6)})},
        {"no orientation", tiff(big, {entry(big, 0x010F, 2, 4, 6)})},
        {"other byte order's value", tiff(false, {entry(true, 0x0112, 3, 1, 6)})},
    };
    for (const auto& [name, block] : cases)
        EXPECT_EQ(read_exif_orientation(bytes(block)), Orientation::Upright) << name;
}

}  // namespace
}  // namespace morv::image
