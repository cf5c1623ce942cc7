// The strict reader: packages altered by hand and by Python's zipfile are refused with their
// texts, and an entry that inflates past its declared size is stopped there.
#include <gtest/gtest.h>

#include <functional>

#include "platform/zip/detail/deflate.hpp"
#include "platform/zip/detail/format.hpp"
#include "platform/zip/testing/zip_testing.hpp"
#include "platform/zip/zip.hpp"

namespace morv::zip {
namespace {

using namespace testing;

// ZIP fields are little-endian, so the low byte goes first: 0x0801 is written as 01 08. The bytes
// are overwritten in place, so the string must already reach `at + 1`, and its length does not
// change.
void set16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
// Low half first, which keeps the whole value little-endian: 100 becomes 64 00 00 00.
void set32(std::string& b, std::size_t at, std::uint32_t v) {
    set16(b, at, std::uint16_t(v & 0xFFFF));
    set16(b, at + 2, std::uint16_t(v >> 16));
}

// Two parts: a stored one, then a deflated one.
const std::string CT = "[Content_Types].xml";
const std::string DOC = "word/document.xml";
// Ten thousand equal bytes deflate well, while the eight bytes of the first part stay stored; the
// offsets below count on that.
std::string base_package() { return package_of({{CT, "<Types/>"}, {DOC, std::string(10000, 'a')}}); }
// The end record is 22 bytes long without a comment and holds the directory offset at its byte 16,
// hence 6 from the end. Once bytes are appended or cut, the result no longer holds.
std::size_t directory_of(const std::string& b) { return detail::le32(b.data() + b.size() - 6); }
// A local header has 30 bytes before its name; with the 19 bytes of CT and the 8 stored bytes of
// "<Types/>" the second one starts at byte 57. Changing either text moves it.
constexpr std::size_t SECOND_LOCAL = 30 + 19 + 8;
// Skips the first directory entry: 46 fixed bytes and the 19 of its name, with no extra field or
// comment after them.
std::size_t second_central(const std::string& b) { return directory_of(b) + 46 + 19; }

TEST(Reader, AlteredPackagesAreRefusedWithTheirTexts) {
    struct Case {
        std::string_view what;
        std::function<void(std::string&)> alter;
        // Owned, since many of these texts are joined from DOC while the table is built, and a
        // view of such a temporary would dangle.
        std::string error;
    };
    // Flags, method, sizes and CRC-32 stand in both headers. Cases that aim at the value itself
    // alter both, so that the refusal is about the value and not about headers that disagree. The
    // replaced name keeps its length, "word" becoming "../d", so no offset moves. The flipped byte
    // is the fourth of the deflated data, at 57 + 30 + 17 + 3 = 107.
    const Case cases[] = {
        {"a byte appended", [](std::string& b) { b += '\0'; }, "bad end of central directory"},
        {"the last byte cut", [](std::string& b) { b.pop_back(); }, "bad end of central directory"},
        {"cut to 21 bytes", [](std::string& b) { b.resize(21); }, "no end record"},
        {"cut before the directory", [](std::string& b) { b.erase(0, 5); },
         "central directory does not end at the end record"},
        {"a flipped byte in deflated data", [](std::string& b) { b[SECOND_LOCAL + 30 + 17 + 3] ^= 0x55; }, ""},
        {"counts disagree", [](std::string& b) { set16(b, b.size() - 14, 1); }, "entry counts disagree"},
        {"directory size off by one", [](std::string& b) { set32(b, b.size() - 10, detail::le32(b.data() + b.size() - 10) - 1); },
         "central directory does not end at the end record"},
        {"a zip comment", [](std::string& b) { set16(b, b.size() - 2, 1); b += 'x'; }, "bad end of central directory"},
        {"a central signature broken", [](std::string& b) { b[second_central(b)] = 'Q'; }, "bad central header"},
        {"flag missing", [](std::string& b) { set16(b, second_central(b) + 8, 0); set16(b, SECOND_LOCAL + 6, 0); },
         DOC + ": UTF-8 flag missing"},
        {"encrypted", [](std::string& b) { set16(b, second_central(b) + 8, 0x0801); set16(b, SECOND_LOCAL + 6, 0x0801); },
         DOC + ": unsupported flags 0x0801"},
        {"local CRC differs", [](std::string& b) { b[SECOND_LOCAL + 14] ^= 1; },
         DOC + ": local header disagrees with central directory"},
        {"local name differs", [](std::string& b) { b[SECOND_LOCAL + 30] = 'W'; }, DOC + ": local name differs"},
        {"method 12", [](std::string& b) { set16(b, second_central(b) + 10, 12); set16(b, SECOND_LOCAL + 8, 12); },
         DOC + ": unsupported method 12"},
        {"declared size too small",
         [](std::string& b) { set32(b, second_central(b) + 24, 100); set32(b, SECOND_LOCAL + 22, 100); },
         DOC + ": size or CRC-32 mismatch"},
        {"declared size too large",
         [](std::string& b) { set32(b, second_central(b) + 24, 10001); set32(b, SECOND_LOCAL + 22, 10001); },
         DOC + ": size or CRC-32 mismatch"},
        {"CRC wrong in both headers",
         [](std::string& b) { set32(b, second_central(b) + 16, 7); set32(b, SECOND_LOCAL + 14, 7); },
         DOC + ": size or CRC-32 mismatch"},
        {"ZIP64 sizes",
         [](std::string& b) { set32(b, second_central(b) + 24, 0xFFFFFFFF); set32(b, SECOND_LOCAL + 22, 0xFFFFFFFF); },
         DOC + ": ZIP64 is not supported"},
        {"a name with ..", [](std::string& b) { b.replace(SECOND_LOCAL + 30, 4, "../d"); b.replace(second_central(b) + 46, 4, "../d"); },
         "../d/document.xml: invalid part name"},
        {"a name not UTF-8", [](std::string& b) { b[second_central(b) + 46] = '\xFF'; }, "name is not UTF-8"},
    };
    for (const Case& c : cases) {
        std::string bytes = base_package();
        // The untouched package must be accepted first, so that the refusal below comes from the
        // alteration alone.
        ASSERT_TRUE(read_zip_package(bytes));
        c.alter(bytes);
        auto read = read_zip_package(bytes);
        ASSERT_FALSE(read) << c.what;
        // An empty text leaves the wording open, but the message must still begin with the second
        // part's name or with "[".
        if (!c.error.empty())
            EXPECT_EQ(read.error().text, c.error) << c.what;
        else
            EXPECT_TRUE(read.error().text.starts_with(read.error().text.starts_with("[") ? "[" : DOC + ": "))
                << c.what << ": " << read.error().text;
    }
}

TEST(Reader, RepeatedNameIsRefused) {
    std::string b = package_of({{"a.xml", "1"}, {"b.xml", "2"}});
    // The second local header starts at 30 + 5 + 1 = 36, after the first header, "a.xml" and its
    // one stored byte. Its name begins 30 bytes later, so changing byte 66 turns "b.xml" into
    // "a.xml".
    b[30 + 5 + 1 + 30] = 'a';
    // The directory entry is renamed too, so that both names of the second part agree and only the
    // repetition is left to refuse.
    b[directory_of(b) + 46 + 5 + 46] = 'a';
    auto read = read_zip_package(b);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text, "a.xml: duplicate part name");
}

TEST(Reader, InflatingStopsPastTheDeclaredSize) {
    std::string zeros(8 << 20, '\0');
    auto packed = detail::deflate_if_smaller(zeros);
    // Two layers: the call must have succeeded, and it must have produced packed bytes, which
    // `**packed` then reads.
    ASSERT_TRUE(packed && *packed);
    // Passing the cap is reported by a flag on a successful result, not by an error. One byte
    // beyond the cap is enough to know it, hence at most 1001 bytes of the 8 MiB.
    auto inflated = detail::inflate_capped(**packed, 1000);
    ASSERT_TRUE(inflated) << inflated.error().text;
    EXPECT_TRUE(inflated->over_limit);
    EXPECT_LE(inflated->data.size(), 1001u);
    // A cap equal to the real size is not exceeded: the limit is inclusive.
    auto whole = detail::inflate_capped(**packed, zeros.size());
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->over_limit);
    EXPECT_EQ(whole->data, zeros);
    auto cut = detail::inflate_capped(std::string_view(**packed).substr(0, packed->value().size() / 2), zeros.size());
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().text, "unexpected end of deflate data");
    auto trailing = detail::inflate_capped(**packed + "x", zeros.size());
    ASSERT_FALSE(trailing);
    EXPECT_EQ(trailing.error().text, "data after the end of the deflate stream");
}

TEST(Reader, FieldReadsOutsideTheBytesAreTruncated) {
    // 'a' is 0x61 and comes first, so it is the low byte of 0x6261. A read at 1 would need a third
    // byte.
    EXPECT_EQ(read_u16_at("ab", 0).value(), 0x6261);
    EXPECT_EQ(read_u16_at("ab", 1).error().text, "truncated");
    EXPECT_EQ(read_u32_at("abcd", 0).value(), 0x64636261u);
    // Position 5 lies beyond the end and not just too near it; a check that computed 4 - 5 in
    // unsigned arithmetic would wrap to a huge remainder.
    EXPECT_EQ(read_u32_at("abcd", 5).error().text, "truncated");
    EXPECT_EQ(zip_error_with_context("word/a.xml", "cause"), "word/a.xml: cause");
}

// Archives Python's zipfile writes, each with something this package never writes.
TEST(Reader, PackagesWrittenByPythonAreRefused) {
    struct Case {
        std::string_view what, program, error;
    };
    // Python sets the UTF-8 flag only for names that are not ASCII. The entries after the first
    // are therefore called 'ä.xml', which gets them past the flag check to the feature they are
    // about.
    const Case cases[] = {
        {"an ASCII name without the UTF-8 flag", "z.writestr('a.xml', 'x' * 100)", "a.xml: UTF-8 flag missing"},
        {"an extra field", "i = zipfile.ZipInfo('ä.xml'); i.extra = b'\\xca\\xfe\\x00\\x00'; z.writestr(i, 'x')",
         "ä.xml: extra fields or comments are not supported"},
        {"a file comment", "i = zipfile.ZipInfo('ä.xml'); i.comment = b'hi'; z.writestr(i, 'x')",
         "ä.xml: extra fields or comments are not supported"},
        {"ZIP64", "\n with z.open('ä.xml', 'w', force_zip64=True) as f: f.write(b'x')", "ä.xml: ZIP64 is not supported"},
        {"a zip comment", "z.comment = b'hello'; z.writestr('ä.xml', 'x')", "bad end of central directory"},
        {"bzip2", "z.writestr('ä.xml', 'x' * 100, compress_type=zipfile.ZIP_BZIP2)", ""},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        std::string path = (folder / "p.zip").string();
        std::string program = "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:";
        // A `with` statement cannot follow the colon on the same line, so a program that starts
        // with a line break brings its own indented line; the others continue after a space.
        program += c.program.starts_with("\n") ? std::string(c.program) : " " + std::string(c.program);
        Said said = python(program, {path});
        // Checked first, so that a failing Python script is not taken for a refused package.
        ASSERT_EQ(said.status, 0) << c.what << ": " << said.text;
        auto read = read_zip_package(read_bytes(path));
        ASSERT_FALSE(read) << c.what;
        if (!c.error.empty())
            EXPECT_EQ(read.error().text, c.error) << c.what;
        else
            EXPECT_TRUE(read.error().text.starts_with("ä.xml: ")) << c.what << ": " << read.error().text;
    }
    // What it does accept from Python: a UTF-8 name, deflated, no extras.
    std::string path = (folder / "ok.zip").string();
    // The second entry is empty yet also marked as deflated, so the reader must accept a deflate
    // stream that yields no bytes.
    Said said = python("import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:"
                       " z.writestr('ä.xml', 'x' * 100); z.writestr('b/ö', '')",
                       {path});
    ASSERT_EQ(said.status, 0) << said.text;
    auto read = read_zip_package(read_bytes(path));
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, (std::vector<PackagePart>{{"ä.xml", std::string(100, 'x')}, {"b/ö", ""}}));
}

}  // namespace
}  // namespace morv::zip
