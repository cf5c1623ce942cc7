// How the decoders read and what they refuse: the 8,192-byte reads of the still codecs, the
// JPEG XL read schedule and allowance, the memory limits, failing readers and header checks.
#include "platform/image/image.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/image/testing/fixtures.hpp"

#include <gtest/gtest.h>

namespace morv::image {
namespace {

using testing::CONVERT;
using testing::quoted;
using testing::read_file;
using testing::run;

// Sides up to 16,384 and 256 MiB of memory, enough for the fixtures here. A test that expects a
// refusal by the limits passes smaller ones of its own.
constexpr CodecLimits LIMITS{16384, 16384, 268435456};
constexpr JxlLimits JXL_LIMITS{67108864, 268435456};

Result<void> accept(const Header&) { return {}; }

// A memory reader that records what each read asked for and how much was handed out.
struct RecordingReader {
    std::string bytes;
    std::size_t at = 0;
    std::vector<std::size_t> asked;

    Reader reader() {
        // The lambda captures this, so the recorder must outlive the reader and stay where it is
        // during the decode; the tests then inspect the same object.
        return [this](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
            // Noted before the clipping below, so the list holds the decoder's own buffer size
            // even for the last, short read.
            asked.push_back(buffer.size());
            // The position never passes bytes.size(), so the subtraction cannot wrap. Once all is
            // handed out n is 0, which tells the decoder that the input has ended.
            const std::size_t n = std::min(buffer.size(), bytes.size() - at);
            std::copy_n(bytes.data() + at, n, buffer.data());
            at += n;
            return n;
        };
    }
};

// Fixture files made once per test by the Debian encoders from ImageMagick's built-in pictures.
class ImageCodecs : public ::testing::Test {
protected:
    // The output path is added at the end, so a command must stop where its tool expects that
    // path; cwebp's therefore ends in -o. A failing tool is only reported, and the read is still
    // tried.
    std::string make(const std::string& name, const std::string& command) {
        const std::filesystem::path out = dir_ / name;
        const std::string full = command + " " + quoted(out);
        EXPECT_TRUE(run(full)) << full;
        return read_file(out);
    }
    // Besides returning the bytes this leaves p.png in dir_, from which the tests make the other
    // formats. The fixed seed gives the same fractal on each run.
    std::string png(int w, int h) {
        return make("p.png", std::string(CONVERT) + " -seed 7 -size " + std::to_string(w) + "x" + std::to_string(h) +
                                 " plasma:fractal -depth 8");
    }
    std::string jxl(int w, int h) {
        png(w, h);
        return make("p.jxl", "cjxl --quiet " + quoted(dir_ / "p.png"));
    }

    fs::ScratchFolder dir_;
};

TEST_F(ImageCodecs, StillCodecsReadThroughOneBufferOf8192Bytes) {
    png(300, 200);
    const std::pair<Codec, std::string> files[] = {
        {Codec::Png, read_file(dir_ / "p.png")},
        {Codec::Jpeg, make("p.jpg", std::string(CONVERT) + " " + quoted(dir_ / "p.png"))},
        {Codec::Gif, make("p.gif", std::string(CONVERT) + " " + quoted(dir_ / "p.png"))},
        {Codec::WebP, make("p.webp", "cwebp -quiet " + quoted(dir_ / "p.png") + " -o")},
    };
    for (const auto& [codec, bytes] : files) {
        RecordingReader recording{bytes, 0, {}};
        auto image = decode_still(codec, recording.reader(), LIMITS, accept);
        ASSERT_TRUE(image) << image.error().text;
        EXPECT_EQ(image->width, 300u);
        EXPECT_EQ(image->pixels.size(), std::size_t{300} * 200 * 4);
        for (std::size_t asked : recording.asked)
            EXPECT_EQ(asked, 8192u) << static_cast<int>(codec);
    }
}

TEST_F(ImageCodecs, JpegXlHeaderReadsDoubleFrom32AndNothingMoreThan8192IsHeld) {
    const std::string bytes = jxl(640, 480);
    // More than two full reads of 8,192 bytes (16,384), so a decoder capped at that size needs at
    // least three to get through the file.
    ASSERT_GT(bytes.size(), 20000u);
    RecordingReader recording{bytes, 0, {}};
    std::size_t reads_before_header = 0;
    auto image = decode_jxl(recording.reader(), JXL_LIMITS, [&](const Header& h) -> Result<void> {
        // The check runs once the header is known, so the count at this moment separates header
        // reads from those for the pixels.
        reads_before_header = recording.asked.size();
        EXPECT_EQ(h.width, 640u);
        EXPECT_EQ(h.height, 480u);
        return {};
    });
    ASSERT_TRUE(image) << image.error().text;
    ASSERT_GE(recording.asked.size(), 3u);
    ASSERT_GE(reads_before_header, 1u);
    EXPECT_EQ(recording.asked[0], 32u);
    // Only growth is bounded: 32 may be followed by 64 or less, then by at most 128, and so on. A
    // header found in the first read leaves this loop empty.
    for (std::size_t i = 1; i < reads_before_header; ++i)
        EXPECT_LE(recording.asked[i], recording.asked[i - 1] * 2);
    for (std::size_t asked : recording.asked)
        EXPECT_LE(asked, 8192u);
    EXPECT_EQ(image->width, 640u);
    EXPECT_EQ(image->pixels.size(), std::size_t{640} * 480 * 4);
}

TEST_F(ImageCodecs, JpegXlReadAllowanceEndsTheDecode) {
    const std::string bytes = jxl(640, 480);
    RecordingReader recording{bytes, 0, {}};
    bool reported = false;
    // Half the file holds the header but not the whole frame, so the check must have run before
    // the decode fails, and no more than the allowance may have been read.
    auto image = decode_jxl(recording.reader(), JxlLimits{bytes.size() / 2, 268435456}, [&](const Header&) {
        reported = true;
        return Result<void>{};
    });
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().text, "Incomplete JPEG XL frame");
    EXPECT_TRUE(reported);
    EXPECT_LE(recording.at, bytes.size() / 2);

    // Four bytes are less than the usual first read of 32, so that read must be clipped to the
    // allowance; all four are still used before the header is called incomplete.
    RecordingReader tiny{bytes, 0, {}};
    auto header = decode_jxl(tiny.reader(), JxlLimits{4, 268435456}, accept);
    ASSERT_FALSE(header);
    EXPECT_EQ(header.error().text, "Incomplete JPEG XL header");
    EXPECT_EQ(tiny.at, 4u);
}

TEST_F(ImageCodecs, MemoryLimitsAreHonoured) {
    png(600, 400);
    // A progressive JPEG builds the picture up over several scans, so the decoder must keep the
    // coefficients of the whole picture, which puts the memory limit to the test.
    const std::string progressive =
        make("p.jpg", std::string(CONVERT) + " " + quoted(dir_ / "p.png") + " -interlace JPEG");
    const std::string webp = make("p.webp", "cwebp -quiet -lossless " + quoted(dir_ / "p.png") + " -o");
    const std::string png_bytes = read_file(dir_ / "p.png");
    // Only the memory is cut, to 16 KiB; the sides stay as in LIMITS, so a refusal cannot come
    // from the 600 × 400 size.
    const CodecLimits tight{16384, 16384, 16 * 1024};
    const std::pair<Codec, const std::string*> cases[] = {
        {Codec::Png, &png_bytes}, {Codec::Jpeg, &progressive}, {Codec::WebP, &webp}};
    for (const auto& [codec, bytes] : cases) {
        std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        ASSERT_TRUE(decode_still(codec, memory_reader(view), LIMITS, accept)) << static_cast<int>(codec);
        auto refused = decode_still(codec, memory_reader(view), tight, accept);
        ASSERT_FALSE(refused) << static_cast<int>(codec);
        EXPECT_FALSE(refused.error().text.empty());
    }
}

TEST_F(ImageCodecs, ReaderFailuresPassThroughWithTheirText) {
    png(64, 48);
    const std::pair<Codec, std::string> files[] = {
        {Codec::Png, read_file(dir_ / "p.png")},
        {Codec::Jpeg, make("p.jpg", std::string(CONVERT) + " " + quoted(dir_ / "p.png"))},
        {Codec::Gif, make("p.gif", std::string(CONVERT) + " " + quoted(dir_ / "p.png"))},
        {Codec::WebP, make("p.webp", "cwebp -quiet " + quoted(dir_ / "p.png") + " -o")},
    };
    // The position sits behind a shared_ptr so that copies of the reader share it. The bytes are
    // copied in, so the reader does not depend on the argument's lifetime.
    auto failing = [](const std::string& bytes) {
        auto at = std::make_shared<std::size_t>(0);
        return Reader([bytes, at](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
            // Fails from the halfway point on. With 1,000 bytes, 63 reads of 8 give out 504, and
            // the 64th fails.
            if (*at >= bytes.size() / 2)
                return fail("Input/output error");
            // At most 8 bytes a call, so the decoders also meet reads far shorter than they asked
            // for and must not take them for the end.
            const std::size_t n = std::min(buffer.size(), std::min<std::size_t>(8, bytes.size() - *at));
            std::copy_n(bytes.data() + *at, n, buffer.data());
            *at += n;
            return n;
        });
    };
    for (const auto& [codec, bytes] : files) {
        auto image = decode_still(codec, failing(bytes), LIMITS, accept);
        ASSERT_FALSE(image) << static_cast<int>(codec);
        EXPECT_EQ(image.error().text, "Input/output error") << static_cast<int>(codec);
    }
    auto image = decode_jxl(failing(jxl(64, 48)), JXL_LIMITS, accept);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().text, "Input/output error");
}

TEST_F(ImageCodecs, AFailedHeaderCheckEndsTheDecodeBeforeThePixels) {
    png(500, 300);
    const std::pair<Codec, std::string> files[] = {
        {Codec::Png, read_file(dir_ / "p.png")},
        {Codec::Jpeg, make("p.jpg", std::string(CONVERT) + " " + quoted(dir_ / "p.png"))},
        {Codec::Gif, make("p.gif", std::string(CONVERT) + " " + quoted(dir_ / "p.png"))},
    };
    auto refuse = [](const Header& h) -> Result<void> {
        EXPECT_EQ(h.width, 500u);
        EXPECT_EQ(h.height, 300u);
        return fail("too big for this test");
    };
    for (const auto& [codec, bytes] : files) {
        RecordingReader recording{bytes, 0, {}};
        auto image = decode_still(codec, recording.reader(), LIMITS, refuse);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().text, "too big for this test");
        // only the first buffer was read: the pixels were never reached
        EXPECT_EQ(recording.asked.size(), 1u) << static_cast<int>(codec);
    }
    RecordingReader recording{jxl(500, 300), 0, {}};
    auto image = decode_jxl(recording.reader(), JXL_LIMITS, refuse);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().text, "too big for this test");
    // Here it is only required that some of the file stays unread, because JPEG XL header reads
    // grow step by step and may be more than one.
    EXPECT_LT(recording.at, recording.bytes.size());
}

TEST_F(ImageCodecs, OversizedHeadersAreRefusedByTheDecoders) {
    // WebP and GIF frames beyond the side limit fail in the codec; here the limit is lowered
    // to the picture's size less one.
    png(120, 80);
    // The memory stays at its normal value, so only the sides, 120 against 119 and 80 against 79,
    // can cause the refusal.
    const CodecLimits small{119, 79, 268435456};
    const std::pair<Codec, std::string> files[] = {
        {Codec::Png, read_file(dir_ / "p.png")},
        {Codec::Jpeg, make("p.jpg", std::string(CONVERT) + " " + quoted(dir_ / "p.png"))},
        {Codec::Gif, make("p.gif", std::string(CONVERT) + " " + quoted(dir_ / "p.png"))},
        {Codec::WebP, make("p.webp", "cwebp -quiet " + quoted(dir_ / "p.png") + " -o")},
    };
    for (const auto& [codec, bytes] : files) {
        std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        bool checked = false;
        auto image = decode_still(codec, memory_reader(view), small, [&](const Header&) {
            checked = true;
            return Result<void>{};
        });
        ASSERT_FALSE(image) << static_cast<int>(codec);
        EXPECT_FALSE(image.error().text.empty());
        // The other codecs must refuse on their own before the check is called; for GIF either
        // order is accepted.
        if (codec != Codec::Gif) {
            EXPECT_FALSE(checked) << static_cast<int>(codec);  // GIF's screen is checked by the caller
        }
    }
}

}  // namespace
}  // namespace morv::image
