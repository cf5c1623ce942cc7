// The text of table-widths.conf: the reader's edge cases, the line format and the limits, in
// every locale.
#include "app/table_widths/table_widths.hpp"

#include "app/preferences/testing/settings_files.hpp"

#include <gtest/gtest.h>

namespace morv {
namespace {

using testing_support::ALL_LOCALES;
using testing_support::InEveryLocale;
using testing_support::locale_test_name;

// Serializing writes this line first and parsing skips it as a comment, since it starts with '#'.
const std::string HEADER = "# Morv table column widths (view-only; never written to documents)\n";

// The count is read before the vector is moved from. Every entry built here has a column count
// that matches its widths, so a mismatch can only be tested through raw text.
TableWidthsEntry entry(std::size_t ordinal, std::vector<float> widths) {
    std::size_t columns = widths.size();
    return TableWidthsEntry{std::move(widths), ordinal, columns};
}

class TableWidthsText : public InEveryLocale {};
INSTANTIATE_TEST_SUITE_P(Locales, TableWidthsText, ::testing::ValuesIn(ALL_LOCALES), locale_test_name);

TEST_P(TableWidthsText, LineFormat) {
    EXPECT_EQ(HEADER.size(), 67u);
    EXPECT_EQ(serialize_table_widths({}), HEADER);
    // All three widths are exact as floats, so the six decimals show them without any rounding.
    EXPECT_EQ(table_widths_line("/d/a.md", entry(1, {120.5f, 0.25f, 3e9f})),
              "/d/a.md\t1\t3\t120.500000,0.250000,3000000000.000000\n");
    // Digits past the sixth decimal are lost: 0.333333343 would read back as 0.333333. Such a
    // width keeps its text through a save and a load, but not its exact value.
    EXPECT_EQ(table_widths_line("/d/a.md", entry(0, {0.333333343f})), "/d/a.md\t0\t1\t0.333333\n");
    // The largest float takes 39 digits before the point.
    std::string big = table_widths_line("k", entry(7, {3.4028235e38f}));
    EXPECT_EQ(big, "k\t7\t1\t340282346638528859811704183484516925440.000000\n");
}

// A bad line is dropped by itself and the lines around it still count. For a repeated ordinal the
// old entry goes and the new one joins the end, which is why ordinal 1 comes before ordinal 0 in
// that case.
TEST_P(TableWidthsText, ReaderEdgeCases) {
    struct Case {
        const char* name;
        std::string text;
        TableWidthsStore store;
    } cases[] = {
        {"empty", "", {}},
        {"header only", HEADER, {}},
        {"one line", HEADER + "/d/a.md\t1\t2\t120.5,80\n", {{{"/d/a.md", {entry(1, {120.5f, 80.0f})}}}}},
        {"plus signs, exponents, CR LF, no final LF", "/d/a.md\t+0\t+2\t+1e2,.5\r\n/d/b.md\t3\t1\t7",
         {{{"/d/a.md", {entry(0, {100.0f, 0.5f})}}, {"/d/b.md", {entry(3, {7.0f})}}}}},
        {"a key with tabs splits from the right", "a\tb\t0\t1\t5\n", {{{"a\tb", {entry(0, {5.0f})}}}}},
        {"later line for the same ordinal wins", "k\t0\t1\t1\nk\t1\t1\t2\nk\t0\t1\t3\n",
         {{{"k", {entry(1, {2.0f}), entry(0, {3.0f})}}}}},
        {"comments and blank lines", "#k\t0\t1\t1\n \t \n\u3000\n", {}},
        {"zero width", "k\t0\t2\t1,0\n", {}},
        {"negative width", "k\t0\t1\t-1\n", {}},
        {"infinite width", "k\t0\t1\tinf\n", {}},
        {"overflowing width", "k\t0\t1\t1e39\n", {}},
        {"NaN width", "k\t0\t1\tnan\n", {}},
        {"65 columns", "k\t0\t65\t" + [] {
             // One "1" and 64 times ",1" make 65 widths. The count field also says 65, so the
             // column limit is the one thing that rejects the line.
             std::string w = "1";
             for (int i = 1; i < 65; ++i)
                 w += ",1";
             return w;
         }() + "\n", {}},
        {"count differs from the widths", "k\t0\t3\t1,2\n", {}},
        {"count of 0", "k\t0\t0\t1\n", {}},
        {"empty key", "\t0\t1\t1\n", {}},
        {"ordinal at the limit", "k\t1048576\t1\t1\nk\t1048575\t1\t1\n", {{{"k", {entry(1048575, {1.0f})}}}}},
        {"huge ordinal", "k\t99999999999999999999999\t1\t1\n", {}},
        {"missing field", "k\t0\t1\n0\t1\t1\n", {}},
        {"not a number", "k\t0\t2\t1,x\nk\t0\t1\t\nk\t0\t1\t 1\nk\t-0\t1\t1\nk\t0\t1\t1,\n", {}},
        {"decimal comma is no number", "k\t0\t1\t1,5\n", {}},
        {"garbage between", "\xFF\xFE\n\x01\x02\x03\nk\t0\t1\t2.5\n", {{{"k", {entry(0, {2.5f})}}}}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the name tells
    // which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(parse_table_widths(c.text), c.store) << c.name;
}

// The widths are whole numbers or multiples of a quarter, so six decimals hold them exactly and
// the stores can be compared for equality. The second key shows that '#' makes a comment only at
// the start of a line.
TEST_P(TableWidthsText, RoundTrip) {
    TableWidthsStore store{{
        {"/home/u/\u00E9t\u00E9.md", {entry(0, {0.25f, 0.75f}), entry(4, {120.5f})}},
        {"relative key # with hash", {entry(2, {1.0f, 2.0f, 3.0f})}},
    }};
    std::string text = serialize_table_widths(store);
    EXPECT_EQ(parse_table_widths(text), store);
    EXPECT_EQ(serialize_table_widths(parse_table_widths(text)), text);
}

TEST(TableWidthsLimits, DocumentsTablesAndEntries) {
    // 65 tables of one document: the first 64 are kept.
    TableWidthsStore many_tables{{{"k", {}}}};
    // Ordinals run from 0 to 64, so cutting the list at its end drops ordinal 64 and leaves 63
    // last.
    for (std::size_t i = 0; i < 65; ++i)
        many_tables.records[0].entries.push_back(entry(i, {1.0f}));
    limit_table_widths_store(many_tables);
    ASSERT_EQ(many_tables.records[0].entries.size(), 64u);
    EXPECT_EQ(many_tables.records[0].entries.back().ordinal, 63u);

    // 257 documents: the oldest goes; records without entries go first.
    TableWidthsStore many_documents{{{"empty", {}}}};
    // With the empty record there are 258 records, two too many. Dropping "empty" and then doc0
    // leaves doc1 to doc256, which is exactly 256.
    for (int i = 0; i < 257; ++i)
        many_documents.records.push_back({"doc" + std::to_string(i), {entry(0, {1.0f})}});
    limit_table_widths_store(many_documents);
    ASSERT_EQ(many_documents.records.size(), 256u);
    EXPECT_EQ(many_documents.records.front().key, "doc1");
    EXPECT_EQ(many_documents.records.back().key, "doc256");

    // 17 documents of 64 tables hold 1088 entries: the oldest document goes, leaving 1024.
    std::string text = HEADER;
    // Each document is within its own limit of 64 and 17 documents are well under 256, so only the
    // total over all documents is exceeded. The limits are not applied by hand here: parsing has
    // to do it.
    for (int d = 0; d < 17; ++d)
        for (int t = 0; t < 64; ++t)
            text += "doc" + std::to_string(d) + "\t" + std::to_string(t) + "\t1\t1\n";
    TableWidthsStore loaded = parse_table_widths(text);
    ASSERT_EQ(loaded.records.size(), 16u);
    EXPECT_EQ(loaded.records.front().key, "doc1");
}

TEST(TableWidthsLimits, ParseWidths) {
    EXPECT_EQ(parse_widths("1,2.5,+3"), (std::vector<float>{1.0f, 2.5f, 3.0f}));
    // Parsing checks the syntax alone; valid_widths is the one to refuse zero and negative
    // numbers.
    EXPECT_EQ(parse_widths("0,-1"), (std::vector<float>{0.0f, -1.0f}));  // numbers, though not valid widths
    // An empty text gives no value at all, not an empty list, and one bad item spoils the whole
    // list.
    for (const char* bad : {"", ",", "1,,2", "1;2", "1 ", "0x10", "1.2.3", "+-1"})
        EXPECT_EQ(parse_widths(bad), std::nullopt) << bad;
    EXPECT_TRUE(valid_widths(std::vector<float>{0.5f}));
    EXPECT_FALSE(valid_widths(std::vector<float>{}));
    // The widths themselves are fine here; 65 of them is one more than allowed.
    EXPECT_FALSE(valid_widths(std::vector<float>(65, 1.0f)));
}

}  // namespace
}  // namespace morv
