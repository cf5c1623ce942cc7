// Navigation and document strings as readers see them: the outline's nesting, named
// destinations in the name tree, link annotations to URIs and destinations (checked with pypdf,
// pdfinfo and mutool), and hostile strings that come back exactly and never break the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/pdf/pdf.hpp"
#include "platform/pdf/testing/pdf_testing.hpp"

namespace morv::pdf {
namespace {

using testing::run_tool;

// Prints the document's title, outline, named destinations and links, every string as the
// hex of its UTF-8 bytes, and checks that every link's destination is in the name tree.
const char* const READER = R"(import sys
from pypdf import PdfReader
reader = PdfReader(sys.argv[1], strict=True)
def h(s):
    return s.encode('utf-8', 'surrogatepass').hex()
print('title', h(reader.metadata.title), h(reader.metadata.creator))
def walk(items, depth):
    for item in items:
        if isinstance(item, list):
            walk(item, depth + 1)
        else:
            print('outline', depth, h(item.title), reader.get_destination_page_number(item),
                  round(float(item.left), 2), round(float(item.top), 2))
walk(reader.outline, 0)
names = reader.named_destinations
for name in sorted(names):
    print('dest', h(name), reader.get_destination_page_number(names[name]))
for number, page in enumerate(reader.pages):
    for annot in page.get('/Annots', []):
        a = annot.get_object()
        rect = ' '.join(str(round(float(v), 2)) for v in a['/Rect'])
        if '/A' in a:
            print('uri', number, h(a['/A']['/URI']), rect, a['/A']['/S'])
        else:
            print('link', number, h(a['/Dest']), rect, 'known' if a['/Dest'] in names else 'UNKNOWN')
)";

// Lower case, to match what Python's bytes.hex() prints in READER. The loop variable is unsigned
// so that bytes from 0x80 up index the digits correctly: 0xC3 gives 12 and 3, "c3".
std::string hex(std::string_view s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The tests build a document, pass it to save() and compare what read_back() reports from the
// saved path. The scratch folder holds the PDF and the reader script.
class PdfWriterNavigation : public ::testing::Test {
protected:
    testing::ScratchFolder folder;

    // Finishes the document, so nothing can be added to it afterwards. If finish() fails, the
    // expectation is recorded and an empty file is written, so the test goes on to further
    // failures instead of stopping here.
    std::string save(const std::string& name, Document& doc) {
        auto bytes = doc.finish();
        EXPECT_TRUE(bytes.has_value()) << bytes.error().text;
        auto path = (folder / name).string();
        testing::write_bytes(path, bytes.value_or(""));
        EXPECT_EQ(testing::complaints(folder, path), "");
        return path;
    }

    std::vector<std::string> read_back(const std::string& path) {
        auto script = folder / "reader.py";
        testing::write_bytes(script, READER);
        // Debian's interpreter, which has Debian's pypdf.
        auto r = run_tool(folder, {"/usr/bin/python3", script.string(), path});
        EXPECT_EQ(r.status, 0) << r.err;
        // Anything on stderr fails the test even when the script exits with 0, so a warning about
        // the file counts as much as an error.
        EXPECT_EQ(r.err, "");
        std::vector<std::string> lines;
        // Splitting at newlines works for any document string, because the script prints strings
        // as hex and a line break inside a title cannot start a new line.
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(PdfWriterNavigation, OutlineDestinationsAndLinksReadBack) {
    Document doc;
    doc.set_metadata("Harbor survey", "Morv");
    for (int i = 0; i < 3; ++i) {
        Page& page = doc.begin_page(A4);
        if (i == 0) {
            // The space and the two bytes of é are not allowed in a URI as they stand; they are
            // expected back as %20 and %C3%A9.
            page.add_uri_link({72, 72, 100, 20}, "https://example.com/a b?q=\xC3\xA9");
            page.add_destination_link({72, 100, 10, 10}, "note-1");
            // A negative width makes the rectangle inverted. No line for this link is expected
            // below, so the writer must leave it out.
            page.add_uri_link({72, 100, -10, 10}, "https://example.com/skipped");
        }
        if (i == 2)
            page.add_destination_link({80, 200, 10, 12}, "ref-1");
        doc.finish_page();
    }
    // Destinations are added after the links that name them and out of alphabetical order: a link
    // holds just a name, and the names need to be known only by finish().
    ASSERT_TRUE(doc.add_destination("ref-1", {0, 72, 100}).has_value());
    ASSERT_TRUE(doc.add_destination("note-1", {2, 72, 200}).has_value());
    ASSERT_TRUE(doc.add_destination("a-first", {1, 0, 0}).has_value());
    doc.set_outline({
        {"Chapter one", {0, 72, 72}, {{"Section", {1, 72, 300}, {{"Deeper", {1, 72, 400}, {}}}}, {"Last", {2, 0, 0}, {}}}},
        {"Chapter two", {2, 72, 500}, {}},
    });
    auto path = save("navigation.pdf", doc);

    // Positions go in as units of 0.75 pt from the top and come back as points from the bottom of
    // a page 841.89 pt high. For y = 72 that is 841.89 - 54 = 787.89. The first link, 20 units
    // high, has its lower edge at 841.89 - 69 = 772.89.
    std::vector<std::string> expected = {
        "title " + hex("Harbor survey") + " " + hex("Morv"),
        // depth, title, page, left, top (points, from the bottom)
        "outline 0 " + hex("Chapter one") + " 0 54.0 787.89",
        "outline 1 " + hex("Section") + " 1 54.0 616.89",
        "outline 2 " + hex("Deeper") + " 1 54.0 541.89",
        "outline 1 " + hex("Last") + " 2 0.0 841.89",
        "outline 0 " + hex("Chapter two") + " 2 54.0 466.89",
        "dest " + hex("a-first") + " 1",
        "dest " + hex("note-1") + " 2",
        "dest " + hex("ref-1") + " 0",
        "uri 0 " + hex("https://example.com/a%20b?q=%C3%A9") + " 54.0 772.89 129.0 787.89 /URI",
        "link 0 " + hex("note-1") + " 54.0 759.39 61.5 766.89 known",
        "link 2 " + hex("ref-1") + " 60.0 682.89 67.5 691.89 known",
    };
    // Comparing the whole list also catches extra lines, such as one for the skipped link. The
    // script sorts the destinations by name, so their order here says nothing about the order in
    // the file.
    EXPECT_EQ(read_back(path), expected);

    // Two more readers look at the same file, so the result does not rest on one parser's
    // leniency.
    auto dests = run_tool(folder, {"/usr/bin/pdfinfo", "-dests", path});
    EXPECT_EQ(dests.status, 0) << dests.err;
    for (const char* name : {"\"a-first\"", "\"note-1\"", "\"ref-1\""})
        EXPECT_NE(dests.out.find(name), std::string::npos) << dests.out;
    auto outline = run_tool(folder, {"/usr/bin/mutool", "show", path, "outline"});
    EXPECT_EQ(outline.status, 0) << outline.err;
    for (const char* title : {"Chapter one", "Section", "Deeper", "Last", "Chapter two"})
        EXPECT_NE(outline.out.find(title), std::string::npos) << outline.out;
    // "Deeper" lies two levels down in the first part of the chapter and "Last" follows that part,
    // so a depth-first listing must show it first.
    EXPECT_LT(outline.out.find("Deeper"), outline.out.find("Last"));
}

TEST_F(PdfWriterNavigation, HostileStringsComeBackExactlyAndKeepTheFileSound) {
    // Each string attacks a different part of PDF syntax: a parenthesis that would end the string
    // and add an Author key, a NUL and a backslash, line endings, characters beyond ASCII with an
    // end-of-file marker, and unbalanced parentheses. The NUL needs the explicit length, as the
    // text would otherwise end at "nul".
    const std::vector<std::string> hostile = {
        "Close) /Author (x",
        std::string("nul\0byte and \\ backslash", 25),
        "line\rbreak\nand tab\t",
        "\xE2\x9C\x93 caf\xC3\xA9 \xF0\x9F\x8C\x8A <FEFF> %%EOF",
        ")))(((",
    };
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const std::string& s = hostile[i];
        SCOPED_TRACE(i);
        // A new document for each string, so that a failure points to the one string named by the
        // trace.
        Document doc;
        doc.set_metadata(s, "Morv");
        Page& page = doc.begin_page(LETTER);
        page.add_uri_link({10, 10, 10, 10}, "https://example.com/" + s);
        page.add_destination_link({10, 30, 10, 10}, s);
        doc.finish_page();
        ASSERT_TRUE(doc.add_destination(s, {0, 0, 0}).has_value());
        // The child's title is the string twice over, so an unbalanced parenthesis also meets its
        // own copy.
        doc.set_outline({{s, {0, 0, 0}, {{s + s, {0, 1, 1}, {}}}}});
        auto path = save("hostile.pdf", doc);

        auto lines = read_back(path);
        // One title, two outline items, one destination, one URI and one link. This must stop the
        // test on failure, since the lines are indexed below.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], "title " + hex(s) + " " + hex("Morv"));
        EXPECT_EQ(lines[1], "outline 0 " + hex(s) + " 0 0.0 792.0");
        EXPECT_EQ(lines[2], "outline 1 " + hex(s + s) + " 0 0.75 791.25");
        EXPECT_EQ(lines[3], "dest " + hex(s) + " 0");
        // Builds the expected URI: bytes 0x21 to 0x7E stay, the rest become % and two upper-case
        // digits, so a space gives %20. A percent sign is in that range and stays as it is.
        std::string encoded;
        for (unsigned char c : s) {
            if (c > 0x20 && c < 0x7F)
                encoded += char(c);
            else
                encoded += fmt::format("%{:02X}", c);
        }
        // The search starts at 6, the length of "uri 0 ", and so finds the space after the hex;
        // the rectangle behind it is cut off.
        EXPECT_EQ(lines[4].substr(0, lines[4].find(' ', 6)), "uri 0 " + hex("https://example.com/" + encoded));
        EXPECT_TRUE(lines[5].ends_with(" known")) << lines[5];

        auto info = run_tool(folder, {"/usr/bin/pdfinfo", path});
        EXPECT_EQ(info.status, 0) << info.err;
        // pdfinfo prints the title raw, so the string must appear unchanged, line breaks included.
        // The failure message uses hex because the output may hold control bytes.
        EXPECT_NE(info.out.find("Title:           " + s + "\n"), std::string::npos) << hex(info.out);
        EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
        // No author was set, so an Author line would mean that the first string had broken out of
        // the title and become a key of its own.
        EXPECT_EQ(info.out.find("Author:"), std::string::npos) << info.out;
    }
}

}  // namespace
}  // namespace morv::pdf
