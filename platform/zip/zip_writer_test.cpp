// The package writer: its name and count rules, when it stores and when it deflates, the bytes
// of the empty package, and what Debian's unzip and zipinfo and Python's zipfile read back.
#include <gtest/gtest.h>

#include <random>

#include "platform/zip/detail/format.hpp"
#include "platform/zip/testing/zip_testing.hpp"
#include "platform/zip/zip.hpp"

namespace morv::zip {
namespace {

using namespace testing;

// Each part stands for a different case: short text, repetitive XML, incompressible bytes, no
// bytes at all and a name outside ASCII. The zipinfo test counts on exactly one of them being
// deflated, so a new part that compresses well changes its numbers.
std::vector<PackagePart> sample_parts() {
    std::string xml = "<?xml version=\"1.0\"?>\n<w:document>";
    for (int i = 0; i < 500; ++i)
        xml += "<w:p><w:r><w:t>Paragraph " + std::to_string(i) + " — ünïcödé</w:t></w:r></w:p>";
    xml += "</w:document>";
    // The fixed seed gives the same noise in each run, so whether the part gets stored cannot
    // vary.
    std::mt19937 random(7);
    std::string noise(3000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    return {{"[Content_Types].xml", "<Types/>"},
            {"word/document.xml", xml},
            {"word/media/image1.png", noise},
            {"word/empty.xml", ""},
            {"docProps/ünï.xml", "x"}};
}

TEST(Names, RulesOfPartNames) {
    struct Case {
        std::string_view name;
        bool accepted;
    };
    // ".." is refused only as a whole segment between slashes: "a/.." fails, while "a/..b" and
    // "a/b.." pass. Single dots and empty segments inside a name are accepted.
    const Case cases[] = {
        {"a/../b", false}, {"../a", false},     {"a/..", false},     {"..", false},      {"/a", false},
        {"a\\b", false},   {"", false},         {"a/./b", true},     {"./a", true},      {"a//b", true},
        {"a/..b", true},   {"..a/b", true},     {"a/b..", true},     {"[Content_Types].xml", true},
    };
    for (const Case& c : cases) {
        // A new package for each name, so that the entry count shows whether this name was added
        // and a refused one left nothing behind.
        ZipPackage package;
        auto added = add_package_part(package, c.name, "x", false);
        EXPECT_EQ(added.has_value(), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(added.error().text, "Invalid package part name") << c.name;
        }
        EXPECT_EQ(package.entries().size(), c.accepted ? 1u : 0u);
    }
}

TEST(Names, DuplicatesAndThe65536thPartAreRefused) {
    ZipPackage package;
    ASSERT_TRUE(add_package_part(package, "a.xml", "1", false));
    auto again = add_package_part(package, "a.xml", "2", false);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, "Duplicate or too many package parts");
    EXPECT_TRUE(add_package_part(package, "A.xml", "2", false));  // byte for byte, not folded

    ZipPackage full;
    // The names run from "0" to "65534", which makes 65535 parts, the largest number the 16-bit
    // count in the end record can hold.
    for (std::size_t i = 0; i < MAX_PARTS; ++i)
        ASSERT_TRUE(add_package_part(full, std::to_string(i), "", true)) << i;
    auto last = add_package_part(full, "one more", "", true);
    ASSERT_FALSE(last);
    EXPECT_EQ(last.error().text, "Duplicate or too many package parts");
    auto bytes = finish_package(std::move(full));
    ASSERT_TRUE(bytes);
    // The count field now holds 0xFFFF, which ZIP64 archives use as a marker; the reader has to
    // take it as a plain count.
    auto parts = read_zip_package(*bytes);
    ASSERT_TRUE(parts) << parts.error().text;
    EXPECT_EQ(parts->size(), MAX_PARTS);
    EXPECT_EQ(parts->back().name, "65534");
}

// The size limit lowered for a test and put back after it.
struct SizeLimit {
    // The limit is set for all packages and not for one, so the destructor must lift it even when
    // a failed ASSERT leaves the test early. It sets 0, the default, and not the limit that held
    // before, so these objects should not be nested.
    explicit SizeLimit(std::uint64_t bytes) { set_package_size_limit(bytes); }
    ~SizeLimit() { set_package_size_limit(0); }
};

TEST(Limits, APackageGrowingPastItsSizeIsTooLargeWhereverItCrosses) {
    const std::string too_large = "The Word document is too large for a ZIP package";
    SizeLimit limit(1000);
    ZipPackage one;
    auto big = add_package_part(one, "big.bin", std::string(1200, 'x'), true);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().text, too_large) << "a part that takes the package past the limit";

    ZipPackage many;
    // Both parts are stored as they are, which keeps the sum exact: 30 + 5 + 850 and 30 + 5 + 40
    // make 960 bytes, still within 1000. The two directory entries of 46 + 5 bytes bring it to
    // 1062, so the package is refused only when it is finished.
    ASSERT_TRUE(add_package_part(many, "a.bin", std::string(850, 'a'), true));
    ASSERT_TRUE(add_package_part(many, "b.bin", std::string(40, 'b'), true));
    auto finished = finish_package(std::move(many));
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().text, too_large) << "the central directory takes it past the limit";

    // Lifted while `limit` is still alive; its destructor merely sets 0 once more.
    set_package_size_limit(0);
    ZipPackage fits;
    ASSERT_TRUE(add_package_part(fits, "big.bin", std::string(1200, 'x'), true)) << "0 restores the ZIP limit";
    EXPECT_TRUE(finish_package(std::move(fits)));
}

TEST(Methods, SmallPartsAreStoredRepetitiveOnesDeflated) {
    ZipPackage package;
    ASSERT_TRUE(add_package_part(package, "one", "x", false));
    ASSERT_TRUE(add_package_part(package, "equal", std::string(10000, 'a'), false));
    ASSERT_TRUE(add_package_part(package, "empty", "", false));
    ASSERT_TRUE(add_package_part(package, "forced", std::string(10000, 'a'), true));
    const auto& e = package.entries();
    // A single byte does not get smaller by deflating, so it is stored although the last argument
    // did not ask for that.
    EXPECT_EQ(e[0].method, 0);
    EXPECT_EQ(e[0].compressed_size, 1u);
    EXPECT_EQ(e[1].method, 8);
    EXPECT_LT(e[1].compressed_size, 10000u);
    EXPECT_EQ(e[1].uncompressed_size, 10000u);
    EXPECT_EQ(e[2].method, 0);
    EXPECT_EQ(e[2].crc32, 0u);
    EXPECT_EQ(e[2].compressed_size, 0u);
    EXPECT_EQ(e[2].uncompressed_size, 0u);
    // The same bytes as in "equal", stored at full length because the last argument is true.
    EXPECT_EQ(e[3].method, 0);
    EXPECT_EQ(e[3].compressed_size, 10000u);
    // The second local header follows the first one's 30 bytes, the name "one" and its single
    // stored byte, at 34.
    EXPECT_EQ(e[1].offset, 30u + 3 + 1);
}

TEST(Layout, EmptyPackageIsTheEndRecordAlone) {
    auto bytes = finish_package(ZipPackage{});
    ASSERT_TRUE(bytes);
    // 22 bytes in all: the signature, then counts, directory size, directory offset and comment
    // length, all zero.
    EXPECT_EQ(*bytes, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    auto parts = read_zip_package(*bytes);
    ASSERT_TRUE(parts) << parts.error().text;
    EXPECT_TRUE(parts->empty());
}

TEST(Layout, HeadersCarryTheFixedValues) {
    std::string bytes = package_of({{"a.xml", std::string(100, 'z')}});
    using namespace detail;
    EXPECT_EQ(le32(bytes.data()), LOCAL_SIGNATURE);
    EXPECT_EQ(le16(bytes.data() + 4), 20);
    EXPECT_EQ(le16(bytes.data() + 6), 0x0800);
    EXPECT_EQ(le16(bytes.data() + 8), 8);
    EXPECT_EQ(le16(bytes.data() + 10), 0);
    // A DOS date keeps the day in bits 0 to 4, the month in bits 5 to 8 and the years since 1980
    // above them: 0x0021 is 1 + (1 << 5), the first of January 1980. A fixed date keeps the clock
    // out of the bytes.
    EXPECT_EQ(le16(bytes.data() + 12), 0x0021);
    EXPECT_EQ(le16(bytes.data() + 28), 0);
    std::size_t central = le32(bytes.data() + bytes.size() - 6);
    EXPECT_EQ(le32(bytes.data() + central), CENTRAL_SIGNATURE);
    EXPECT_EQ(le16(bytes.data() + central + 4), 20);
    EXPECT_EQ(le32(bytes.data() + central + 42), 0u);
    // One directory entry with a five-byte name and the end record must fill the rest, which
    // leaves no room for extra fields or comments.
    EXPECT_EQ(bytes.size(), central + 46 + 5 + 22);
}

TEST(RoundTrip, ReaderGivesBackWhatWasWritten) {
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        std::vector<PackagePart> parts;
        int count = int(random() % 6);
        for (int i = 0; i < count; ++i) {
            std::string data(random() % 5000, '\0');
            // From 1 to 255 different byte values: with 1 the data is all zeros and shrinks
            // greatly, with many it hardly shrinks, so the rounds reach both stored and deflated
            // parts. A count of 0 tests the empty package as well.
            int alphabet = 1 + int(random() % 255);
            for (char& c : data)
                c = static_cast<char>(random() % unsigned(alphabet));
            parts.push_back({"part" + std::to_string(i) + (random() % 2 ? ".png" : ".xml"), data});
        }
        auto read = read_zip_package(package_of(parts));
        ASSERT_TRUE(read) << read.error().text;
        EXPECT_EQ(*read, parts);
    }
}

class OutsideReaders : public ::testing::Test {
protected:
    // Runs before each test, so each one reads a newly written file in a folder of its own.
    void SetUp() override {
        parts_ = sample_parts();
        path_ = (folder_ / "sample.docx").string();
        write_bytes(path_, package_of(parts_));
    }
    ScratchFolder folder_;
    std::vector<PackagePart> parts_;
    std::string path_;
};

TEST_F(OutsideReaders, UnzipFindsNoErrors) {
    Said said = run({"/usr/bin/unzip", "-t", path_});
    EXPECT_EQ(said.status, 0) << said.text;
    EXPECT_NE(said.text.find("No errors detected in compressed data"), std::string::npos) << said.text;
}

TEST_F(OutsideReaders, ZipinfoShowsTheFixedFields) {
    Said said = run({"/usr/bin/zipinfo", "-v", path_});
    ASSERT_EQ(said.status, 0) << said.text;
    const std::string& t = said.text;
    EXPECT_NE(t.find("Central directory entry #1:\n---------------------------\n\n  [Content_Types].xml\n"),
              std::string::npos)
        << t;
    // Counts the lines on which the label is followed by spaces, exactly `value` and the line's
    // end. Without the check for the line break, a longer value that merely begins with `value`
    // would count too.
    auto count = [&](std::string_view field, std::string_view value) {
        std::size_t n = 0;
        for (std::size_t at = t.find(field); at != std::string::npos; at = t.find(field, at + 1)) {
            std::size_t from = t.find_first_not_of(' ', at + field.size());
            n += t.compare(from, value.size(), value) == 0 && t[from + value.size()] == '\n';
        }
        return n;
    };
    const std::size_t n = parts_.size();
    // Only the XML of word/document.xml shrinks; the other four parts are stored.
    EXPECT_EQ(count("compression method:", "deflated"), 1u) << t;
    EXPECT_EQ(count("compression method:", "none (stored)"), n - 1);
    EXPECT_EQ(count("file last modified on (DOS date/time):", "1980 Jan 1 00:00:00"), n);
    EXPECT_EQ(count("length of extra field:", "0 bytes"), n);
    EXPECT_EQ(count("length of file comment:", "0 characters"), n);
    EXPECT_EQ(count("minimum software version required to extract:", "2.0"), n);
    EXPECT_EQ(count("file security status:", "not encrypted"), n);
    EXPECT_EQ(count("extended local header:", "no"), n);
    EXPECT_NE(t.find("There is no zipfile comment."), std::string::npos);
    EXPECT_NE(t.find("sole disk of a single-part archive"), std::string::npos);
}

TEST_F(OutsideReaders, PythonReadsTheSameNamesAndBytesInOrder) {
    // The raw string leaves \t and \n for Python to interpret. A failed assert ends the script
    // with a nonzero status, and its message then shows in the output below.
    Said said = python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for info in z.infolist():
        assert info.flag_bits == 0x800, (info.filename, info.flag_bits)
        assert info.extra == b'' and info.comment == b'', info.filename
        assert info.date_time == (1980, 1, 1, 0, 0, 0), info.date_time
        data = z.read(info)
        sys.stdout.write('%s\t%d\t%08x\n' % (info.filename, len(data), zipfile.crc32(data)))
    assert z.comment == b''
)",
                       {path_});
    ASSERT_EQ(said.status, 0) << said.text;
    std::string expected;
    for (const PackagePart& p : parts_) {
        // Eight hex digits and the terminating zero.
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", crc32_of(p.data));
        expected += p.name + "\t" + std::to_string(p.data.size()) + "\t" + crc + "\n";
    }
    // Comparing the whole text also checks the order of the parts and that there are no extra
    // ones.
    EXPECT_EQ(said.text, expected);
}

}  // namespace
}  // namespace morv::zip
