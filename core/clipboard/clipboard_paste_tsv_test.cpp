// Reading tab-separated text: the edge cases of quoting and line ends, our own cell copy read
// back cell for cell, and a sheet that LibreOffice Calc writes as tab-separated text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/clipboard/paste_read.hpp"
#include "core/markdown/plain_text.hpp"

namespace morv::clipboard {
namespace {

namespace stdfs = std::filesystem;

// With no cells, parse_tsv must decline the text as not tabular, which differs from returning a
// matrix of empty cells; name only labels a failing case.
struct TsvCase {
    std::string name;
    std::string text;
    std::optional<TextMatrix> cells;
};

// A text is read as cells only if it holds a TAB, even one inside quotes. A cell that opens with a
// quote is unquoted only when its closing quote is followed by a TAB, a line end or the end of the
// text. Otherwise the outer quotes stay as characters, though a doubled quote inside has already
// become one: "a""b"c reads as "a"b"c.
TEST(Tsv, EdgeCases) {
    const std::vector<TsvCase> cases = {
        {"no tab, many lines", "a\nb\nc\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"two rows", "a\tb\nc\td", TextMatrix{{"a", "b"}, {"c", "d"}}},
        {"one final LF dropped", "a\tb\nc\td\n", TextMatrix{{"a", "b"}, {"c", "d"}}},
        {"one final CR LF dropped", "a\tb\r\nc\td\r\n", TextMatrix{{"a", "b"}, {"c", "d"}}},
        {"second final LF is a row", "a\tb\nc\td\n\n", TextMatrix{{"a", "b"}, {"c", "d"}, {""}}},
        {"ragged rows stay ragged", "a\tb\tc\nd", TextMatrix{{"a", "b", "c"}, {"d"}}},
        {"lone CR ends a row", "a\tb\rc", TextMatrix{{"a", "b"}, {"c"}}},
        {"quoted TAB, LF and quote", "\"x\ty\nz \"\"q\"\"\"\tw", TextMatrix{{"x\ty\nz \"q\"", "w"}}},
        {"quoted cell then letters", "\"ab\"cd\te", TextMatrix{{"\"ab\"cd", "e"}}},
        {"doubled quote before letters", "\"a\"\"b\"c\td", TextMatrix{{"\"a\"b\"c", "d"}}},
        {"unterminated quote takes the rest", "\"open\tx\ny", TextMatrix{{"\"open\tx\ny"}}},
        {"unterminated after a cell", "a\t\"b\tc", TextMatrix{{"a", "\"b\tc"}}},
        {"quote inside a cell is a character", "a\"b\tc\"", TextMatrix{{"a\"b", "c\""}}},
        {"empty cells", "\t\ta\t", TextMatrix{{"", "", "a", ""}}},
        {"empty quoted cell", "\"\"\tx", TextMatrix{{"", "x"}}},
        {"quoted cell at a row end", "\"a\nb\"\n\"c\"\td", TextMatrix{{"a\nb"}, {"c", "d"}}},
        {"quoted cell then CR LF", "\"a\"\r\nb\tc", TextMatrix{{"a"}, {"b", "c"}}},
        {"only a TAB", "\t", TextMatrix{{"", ""}}},
        {"UTF-8 cells", "caf\xC3\xA9\t\xE2\x80\x94\n\xF0\x9F\x98\x80\tx",
         TextMatrix{{"caf\xC3\xA9", "\xE2\x80\x94"}, {"\xF0\x9F\x98\x80", "x"}}},
    };
    for (const TsvCase& c : cases)
        EXPECT_EQ(parse_tsv(c.text), c.cells) << c.name;
}

// What matrix_to_tsv writes reads back cell for cell. A last row of one empty cell is left out:
// it is written as a final line end, which readers drop.
TEST(Tsv, ReadsBackCopiedCells) {
    // The fixed seed and plain remainders, with no library distribution, give the same 2000
    // matrices on every run, so a failure can be repeated.
    std::mt19937 gen(45);
    // These are the characters that the format treats specially, among ordinary ones. Joined
    // pieces make further cases, such as a lone CR followed by a lone LF.
    const std::vector<std::string> pieces = {"a", "\"", "\t", "\n", "\r", "\r\n", " ", "\xC3\xA9", "\"\"", "b c"};
    for (int n = 0; n < 2000; ++n) {
        TextMatrix m(1 + gen() % 4);
        for (auto& row : m) {
            // Each row gets a width of its own from 1 to 4, so ragged matrices are covered, and a
            // cell of zero pieces stays empty.
            row.resize(1 + gen() % 4);
            for (auto& cell : row)
                for (std::size_t k = gen() % 4; k > 0; --k)
                    cell += pieces[gen() % pieces.size()];
        }
        // Rows {a, b} and {""} would be written like the single row {a, b} with a final line end
        // and read back as one row, so the lone empty cell is filled.
        if (m.back().size() == 1 && m.back()[0].empty())
            m.back()[0] = "z";
        std::string text = matrix_to_tsv(m);
        std::optional<TextMatrix> read = parse_tsv(text);
        // When each row has one cell and no cell holds a TAB, the text has none either and
        // parse_tsv must decline it. One cell with a TAB inside still goes on to the comparison.
        if (text.find('\t') == std::string::npos) {
            EXPECT_FALSE(read) << ::testing::PrintToString(text);
            continue;
        }
        // This has to stop the test, because the next line dereferences the result.
        ASSERT_TRUE(read) << ::testing::PrintToString(text);
        EXPECT_EQ(*read, m) << "text: " << ::testing::PrintToString(text);
    }
}

// Each character is escaped once as it is read, so an ampersand already in the text cannot merge
// with an added one: &lt; becomes &amp;lt;. Line feeds are not handled here, since flat_sheet
// splits cells at them first, and the bytes of UTF-8 characters pass through unchanged.
std::string xml_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// A flat OpenDocument sheet of text cells; a line feed in a cell starts a new paragraph of it.
std::string flat_sheet(const TextMatrix& cells) {
    std::string rows;
    for (const auto& row : cells) {
        rows += "<table:table-row>";
        for (const std::string& cell : row) {
            // The empty element still takes up its column, so the cells after it keep their
            // places.
            if (cell.empty()) {
                rows += "<table:table-cell/>";
                continue;
            }
            rows += "<table:table-cell office:value-type=\"string\">";
            std::size_t at = 0;
            while (true) {
                std::size_t nl = cell.find('\n', at);
                // A cell gives one paragraph more than it has line feeds: "two\nlines" becomes the
                // paragraphs "two" and "lines". On the last piece nl is npos, which substr takes
                // as the rest of the text.
                rows += "<text:p>" + xml_text(cell.substr(at, nl == std::string::npos ? nl : nl - at)) + "</text:p>";
                if (nl == std::string::npos)
                    break;
                at = nl + 1;
            }
            rows += "</table:table-cell>";
        }
        rows += "</table:table-row>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
           "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
           "<office:body><office:spreadsheet><table:table table:name=\"Sheet1\">\n" +
           rows + "</table:table></office:spreadsheet></office:body></office:document>\n";
}

// Bytes are kept as they are, line ends included. A file that cannot be opened reads as empty
// text, which is how the caller notices that no output was written.
std::string read_file(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Headless Calc (libreoffice-calc-nogui) with a user installation of its own converts the sheet
// with TAB as the separator, double quotes around the cells that need them, UTF-8.
TEST(Tsv, ReadsWhatLibreOfficeWrites) {
    const char* soffice = "/usr/bin/soffice";
    // A missing program fails the test rather than skipping it.
    ASSERT_EQ(access(soffice, X_OK), 0) << "soffice is missing: install libreoffice-calc-nogui (scripts/install-deps)";
    // The cells cover quotes inside and at the start of a cell, a line feed, a TAB, empty cells in
    // the middle and at the end of a row, and non-ASCII text.
    const TextMatrix cells = {
        {"Name", "Notes", "Amount"},
        {"caf\xC3\xA9 cr\xC3\xA8me", "say \"hi\"", "12.5"},
        {"two\nlines", "tab\there", ""},
        {"\"quoted\" start", "", "\xE2\x80\x94 dash"},
    };
    // The random number in the name keeps test runs on the same machine from sharing a directory.
    std::random_device random;
    stdfs::path dir = stdfs::temp_directory_path() / fmt::format("morv-tsv-{}", random());
    stdfs::create_directories(dir / "out");
    // The unnamed stream is destroyed at the end of this statement, so the sheet is flushed and
    // closed before soffice opens it.
    std::ofstream(dir / "sheet.fods") << flat_sheet(cells);
    // The home directory and the profile both lie in the test's own directory, so the user's
    // settings play no part. All output goes to soffice.log, which the assertions below print when
    // the conversion fails.
    std::string command = fmt::format(
        "HOME='{0}' {1} -env:UserInstallation=file://{0}/profile --headless --norestore "
        "--convert-to 'csv:Text - txt - csv (StarCalc):9,34,76,1,,0,false,true,true' --outdir '{0}/out' "
        "'{0}/sheet.fods' >'{0}/soffice.log' 2>&1",
        dir.string(), soffice);
    int status = std::system(command.c_str());
    std::string written = read_file(dir / "out" / "sheet.csv");
    ASSERT_EQ(status, 0) << read_file(dir / "soffice.log");
    ASSERT_FALSE(written.empty()) << read_file(dir / "soffice.log");
    // An optional without a value compares unequal to any matrix, so declined text fails here
    // without a check of its own.
    EXPECT_EQ(parse_tsv(written), cells) << ::testing::PrintToString(written);
    // The error code keeps a failed removal from throwing. A failed ASSERT above returns before
    // this point and leaves the directory and its log in place.
    std::error_code ec;
    stdfs::remove_all(dir, ec);
}

}  // namespace
}  // namespace morv::clipboard
