// Tab-separated text read back by Python's csv module with a TAB delimiter: the cells come back
// as they were, however they mix tabs, line feeds, carriage returns and double quotes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/clipboard/copy.hpp"
#include "core/clipboard/testing/copy_fixture.hpp"
#include "core/clipboard/testing/oracle.hpp"

namespace morv::clipboard {
namespace {

using Matrix = std::vector<std::vector<std::string>>;

std::string hex_of(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(DIGITS[c >> 4]);
        out.push_back(DIGITS[c & 15]);
    }
    return out;
}

// The oracle's spelling of a matrix.
std::string spelled(const Matrix& rows) {
    std::string out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out += r ? "/" : "";
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            out += (c ? "," : "") + hex_of(rows[r][c]);
    }
    return out;
}

std::vector<std::string> read_by_python_csv(const std::vector<std::string>& texts) {
    return testing::run_on_records(std::string(MORV_PYTHON3) + " " + MORV_COPY_TESTING + "/csv_cells.py",
                                   "clipboard_copy_tsv", texts);
}

void expect_cells_come_back(const std::vector<Matrix>& matrices) {
    std::vector<std::string> texts;
    for (const Matrix& m : matrices)
        texts.push_back(matrix_to_tsv(m));
    std::vector<std::string> lines = read_by_python_csv(texts);
    ASSERT_EQ(lines.size(), matrices.size()) << "Python (" << MORV_PYTHON3 << ") did not answer";
    for (std::size_t i = 0; i < matrices.size(); ++i)
        EXPECT_EQ(lines[i], spelled(matrices[i])) << "tab-separated text: " << ::testing::PrintToString(texts[i]);
}

TEST(Tsv, EdgeCasesComeBack) {
    expect_cells_come_back({
        {{"tab\there", "plain"}},
        {{"line\nfeed", "carriage\rreturn", "both\r\n"}},
        {{"\"leading quote", "inner \"quote\" here"}},
        {{"\"", "\"\""}, {"\t", "\n"}},
        {{"", ""}, {"a", ""}},
        {{"caf\xC3\xA9 \"x\"", "\xE2\x80\x94\t\xE2\x80\x94"}},
    });
}

// The exact text of the same cases: quoting only where it is needed.
TEST(Tsv, QuotesOnlyWhereNeeded) {
    EXPECT_EQ(matrix_to_tsv({{"tab\there", "plain"}}), "\"tab\there\"\tplain");
    EXPECT_EQ(matrix_to_tsv({{"line\nfeed", "cr\rx"}}), "\"line\nfeed\"\t\"cr\rx\"");
    EXPECT_EQ(matrix_to_tsv({{"\"lead", "in \"q\""}}), "\"\"\"lead\"\tin \"q\"");
    EXPECT_EQ(matrix_to_tsv({{"a", ""}, {"", "b"}}), "a\t\n\tb");
}

// Random cells over the characters that matter; every row has two cells at least, since a
// lone empty cell and an empty line are the same text.
TEST(Tsv, RandomCellsComeBack) {
    std::mt19937 gen(20240611);
    const std::vector<std::string> pieces = {"a", "\"", "\t", "\n", "\r", " ", "\xC3\xA9", "\"\"", ","};
    std::vector<Matrix> matrices;
    for (int n = 0; n < 300; ++n) {
        Matrix m(1 + gen() % 3);
        std::size_t columns = 2 + gen() % 3;
        for (auto& row : m)
            for (std::size_t c = 0; c < columns; ++c) {
                std::string cell;
                for (std::size_t k = gen() % 5; k > 0; --k)
                    cell += pieces[gen() % pieces.size()];
                row.push_back(cell);
            }
        matrices.push_back(std::move(m));
    }
    expect_cells_come_back(matrices);
}

// A cell range of a table copied by copy_selection reads back as the cells' texts.
TEST(Tsv, CopiedCellRangeComesBack) {
    using K = BlockKind;
    auto rt = [](std::string s) { return RichText::plain(std::move(s)); };
    TableData data{{ColumnAlign::None, ColumnAlign::None, ColumnAlign::None},
                   {rt("\"quoted\""), rt("tab\tinside"), rt("plain")},
                   {{rt("say \"hi\""), RichText{{InlineRun::of_atom(InlineMath{"a\tb", false})}}, rt("")}}};
    Document d = Document::from_kinds(false, {K::Table{data}});
    Selection cells = testing::selection_of(testing::point_at(d, 0, SubTarget::table_cell(0, 0), 0),
                                            testing::point_at(d, 0, SubTarget::table_cell(1, 2), 0));
    std::optional<ClipboardPayload> payload = copy_selection(d, cells);
    ASSERT_TRUE(payload);
    std::vector<std::string> lines = read_by_python_csv({payload->plain});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], spelled({{"\"quoted\"", "tab\tinside", "plain"}, {"say \"hi\"", "$a\tb$", ""}}));
}

}  // namespace
}  // namespace morv::clipboard
