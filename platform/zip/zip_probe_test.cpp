// The package probe on files from the disk: Word files that pandoc and LibreOffice write, a
// package with a ZIP comment, archives without the parts, broken packages and a FIFO.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/zip/testing/zip_testing.hpp"
#include "platform/zip/zip.hpp"

namespace morv::zip {
namespace {

using namespace testing;

constexpr std::string_view CT = "[Content_Types].xml";
constexpr std::string_view DOC = "word/document.xml";

Result<bool> probe(const std::filesystem::path& path) { return existing_package_has_parts(path, CT, DOC); }

// GoogleTest builds a new fixture object for each test, so no test sees the folder_ member of
// another.
class Probe : public ::testing::Test {
protected:
    std::string file(std::string_view name, std::string_view bytes) {
        std::string path = (folder_ / std::string(name)).string();
        write_bytes(path, bytes);
        return path;
    }
    std::string markdown() { return file("in.md", "# Title\n\nA paragraph of text.\n"); }
    ScratchFolder folder_;
};

TEST_F(Probe, OwnPackagesAndTheirAlterations) {
    std::string ok = package_of({{std::string(CT), "<Types/>"}, {"_rels/.rels", "r"}, {std::string(DOC), "<w:document/>"}});
    EXPECT_EQ(probe(file("ok.docx", ok)), true);
    std::string without = package_of({{std::string(CT), "<Types/>"}, {"word/other.xml", "x"}});
    EXPECT_EQ(probe(file("without.docx", without)), false);

    std::string commented = ok;
    // The comment length is the last two bytes of the end record, low byte first. Setting the low
    // byte to 5 matches the 5 bytes of "hello" appended next.
    commented[commented.size() - 2] = 5;
    commented += "hello";
    EXPECT_EQ(probe(file("commented.docx", commented)), true);
    std::string long_comment = ok;
    // 0xFFFF is the longest comment the field can declare. It puts the start of the end record
    // 65,535 + 22 = 65,557 bytes before the end of the file, the farthest the backward scan has to
    // reach.
    long_comment[long_comment.size() - 2] = char(0xFF);
    long_comment[long_comment.size() - 1] = char(0xFF);
    long_comment += std::string(0xFFFF, 'c');
    EXPECT_EQ(probe(file("long_comment.docx", long_comment)), true);

    struct Case {
        std::string_view what;
        std::string bytes;
        std::string error;
    };
    // The writer refuses a repeated name, so the third part gets a name of the same 17 bytes'
    // length as DOC and is renamed afterwards. rfind hits the copy in the central directory, which
    // follows the local headers, and the equal length keeps the recorded offsets right.
    std::string twice = package_of({{std::string(CT), ""}, {std::string(DOC), ""}, {"word/document.xmm", ""}});
    twice.replace(twice.rfind("word/document.xmm"), 17, DOC);
    std::string local_differs = ok;
    // find hits the first copy, the one in the local header, which becomes "wWrd/document.xml"
    // while the directory keeps the true name.
    local_differs[local_differs.find(DOC) + 1] = 'W';
    std::string counts = ok;
    // Byte 22 - 14 = 8 of the end record is the low byte of the count on this disk. It becomes 1
    // while the total after it stays 3.
    counts[counts.size() - 14] = 1;
    // "21 bytes" is one short of an end record. Cutting 3 bytes off the start leaves the recorded
    // directory offset 3 too high, and the added "x" contradicts a comment length that is still 0.
    const Case cases[] = {
        {"empty", "", "no end record"},
        {"text", std::string(5000, 't'), "no end record"},
        {"21 bytes", ok.substr(ok.size() - 21), "no end record"},
        {"the start cut", ok.substr(3), "bad central directory bounds"},
        {"counts disagree", counts, "bad central directory bounds"},
        {"a comment of the wrong length", ok + "x", "no end record"},
        {"local name differs", local_differs, "local package name differs from central directory"},
        {"a name twice in the directory", twice, "bad package entry"},
    };
    for (const Case& c : cases) {
        auto answer = probe(file("case.docx", c.bytes));
        // ASSERT and not EXPECT, since the next line reads an error that a successful answer does
        // not have.
        ASSERT_FALSE(answer) << c.what;
        EXPECT_EQ(answer.error().text, c.error) << c.what;
    }
}

TEST_F(Probe, PandocsWordFileIsAPackage) {
    std::string out = (folder_ / "pandoc.docx").string();
    Said said = run({"/usr/bin/pandoc", markdown(), "-o", out});
    // The tool's own output is the message, so a failed conversion is told apart from a wrong
    // answer of the probe.
    ASSERT_EQ(said.status, 0) << said.text;
    EXPECT_EQ(probe(out), true);
}

TEST_F(Probe, LibreOfficesWordFileIsAPackage) {
    // A profile inside the scratch folder keeps the run apart from the user's own profile, which a
    // running LibreOffice would hold locked.
    std::string profile = "file://" + (folder_ / "profile").string();
    Said said = run({"/usr/bin/soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "docx",
                     "--outdir", folder_.path().string(), markdown()});
    ASSERT_EQ(said.status, 0) << said.text;
    // The converter keeps the base name of its input, so in.md comes out as in.docx.
    auto answer = probe(folder_ / "in.docx");
    ASSERT_TRUE(answer) << answer.error().text << "\n" << said.text;
    EXPECT_TRUE(*answer);
}

TEST_F(Probe, ZipToolArchives) {
    std::filesystem::create_directories(folder_ / "tree/word");
    write_bytes(folder_ / "tree/[Content_Types].xml", "<Types/>");
    write_bytes(folder_ / "tree/word/document.xml", "<w:document/>");
    write_bytes(folder_ / "tree/word/styles.xml", "<w:styles/>");
    std::string zipped = (folder_ / "zipped.docx").string();
    std::string plain = (folder_ / "plain.zip").string();
    // "sh" fills $0, so the tree, zipped and plain paths are $1 to $3. The cd makes the stored
    // names relative to the tree, as the probe expects them. zip -z reads the comment from its
    // standard input, here the pipe, so the first archive also tests the scan past a comment.
    Said said = run({"/bin/sh", "-c",
                     "cd \"$1\" && zip -q -r \"$2\" . && zip -q \"$3\" word/styles.xml && "
                     "printf 'a comment on the archive' | zip -q -z \"$2\"",
                     "sh", (folder_ / "tree").string(), zipped, plain});
    ASSERT_EQ(said.status, 0) << said.text;
    EXPECT_EQ(probe(zipped), true);
    // This archive holds only word/styles.xml: a sound package, hence "no" and not an error.
    EXPECT_EQ(probe(plain), false);
}

TEST_F(Probe, NonRegularFilesAreRefusedWithoutBlocking) {
    std::string fifo = (folder_ / "report.docx").string();
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto child = morv::fs::run_in_child([&](const auto& report) {
        auto answer = probe(fifo);
        report(answer ? "answered" : answer.error().text);
        return 0;
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "not a regular file");
    auto folder = probe(folder_.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().text, "not a regular file");
    auto missing = probe(folder_ / "missing.docx");
    ASSERT_FALSE(missing);
    // The system's text for ENOENT, passed on as it is.
    EXPECT_EQ(missing.error().text, "No such file or directory");
}

}  // namespace
}  // namespace morv::zip
