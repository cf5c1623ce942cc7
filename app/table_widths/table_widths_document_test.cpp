// Saving and restoring one document's table widths through table-widths.conf.
#include "app/table_widths/table_widths.hpp"

#include "app/preferences/testing/settings_files.hpp"

#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using namespace std::string_literals;
using testing_support::ChildOutcome;
using testing_support::run_capturing_stderr;
using testing_support::SaveFailure;
using testing_support::TemporaryHome;

// Spelled out here and not shared with the writer, so a change to the header in the file shows up
// as a failure.
const std::string HEADER = "# Morv table column widths (view-only; never written to documents)\n";

// A document of paragraphs and tables with the given column counts (0: a paragraph).
Document document_of(std::initializer_list<std::size_t> blocks) {
    // A block's position and a table's ordinal differ once paragraphs are mixed in: {0, 2, 0, 3}
    // puts the tables at blocks 1 and 3, with ordinals 0 and 1.
    std::vector<BlockKind> kinds;
    for (std::size_t columns : blocks) {
        if (columns == 0)
            kinds.emplace_back(BlockKind::Paragraph{});
        else
            kinds.emplace_back(BlockKind::Table{TableData::empty(2, columns)});
    }
    return Document::from_kinds(false, std::move(kinds));
}

// Takes the position among all blocks, not the table's ordinal.
BlockId id_at(const Document& doc, std::size_t index) { return doc.blocks().at(index).id; }

class TableWidthsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked first because a fatal failure in SetUp skips the test body, so no test saves to
        // a path outside the temporary home.
        ASSERT_EQ(table_widths_path(), home / "table-widths.conf");
        file = *table_widths_path();
        doc_path = home.home() / "doc.md";
        // The document has to exist for canonical to resolve it. The key is taken from the
        // resolved path because the temporary folder may itself be reached through a link.
        fs::write_bytes(doc_path, "x");
        key = stdfs::canonical(doc_path).native();
    }
    std::string file_bytes() { return fs::read_bytes(file); }

    TemporaryHome home;
    stdfs::path file;
    stdfs::path doc_path;
    std::string key;
};

TEST_F(TableWidthsFile, SecondTableIsWrittenWithItsOrdinalAndRestored) {
    Document doc = document_of({0, 2, 0, 3});
    // Only the second table has widths, and the expected line carries ordinal 1, not 0 or the
    // block position 3. The three values are exact both as floats and in six decimals, so the
    // restored map can be compared for equality.
    TableWidthsMap widths{{id_at(doc, 3), {120.5f, 80.0f, 40.25f}}};
    save_table_widths(file, doc_path, doc, widths);
    EXPECT_EQ(file_bytes(), HEADER + key + "\t1\t3\t120.500000,80.000000,40.250000\n");
    EXPECT_EQ(restore_document_table_widths(file, doc_path, doc), widths);
    // The key is the canonical path, whatever path named the document.
    EXPECT_EQ(restore_document_table_widths(file, home.home() / "." / "doc.md", doc), widths);
}

TEST_F(TableWidthsFile, SavingTheSameWidthsAgainWritesNothing) {
    Document doc = document_of({2});
    // Thirds are not exact in six decimals, so the widths read back differ slightly as floats.
    // Only a comparison at the file's precision leaves the file alone.
    TableWidthsMap widths{{id_at(doc, 0), {1.0f / 3.0f, 2.0f / 3.0f}}};
    save_table_widths(file, doc_path, doc, widths);
    // A mark the writer would not keep shows whether the file was written again.
    fs::write_bytes(file, file_bytes() + "# mark\n");
    save_table_widths(file, doc_path, doc, widths);
    // Widths read back from the file compare equal to the unrounded ones that gave them.
    save_table_widths(file, doc_path, doc, restore_document_table_widths(file, doc_path, doc));
    // Loading skips lines that begin with #, so the mark does not affect the comparison, but any
    // rewrite would drop it.
    EXPECT_TRUE(file_bytes().ends_with("# mark\n"));
    // The counterpart of the check above: a real change must make the mark disappear, which shows
    // that the mark does detect a write.
    widths[id_at(doc, 0)] = {0.5f, 0.5f};
    save_table_widths(file, doc_path, doc, widths);
    EXPECT_FALSE(file_bytes().ends_with("# mark\n"));
    // Neither a record nor widths: nothing at all is written.
    stdfs::path other = home.home() / "other.md";
    stdfs::remove(file);
    save_table_widths(file, other, doc, {});
    EXPECT_FALSE(stdfs::exists(file));
}

TEST_F(TableWidthsFile, EntriesFollowOrdinalAndColumnCount) {
    Document doc = document_of({2, 3});
    save_table_widths(file, doc_path, doc, {{id_at(doc, 0), {1, 2}}, {id_at(doc, 1), {3, 4, 5}}});
    // A table inserted above: ordinal 0 now has 4 columns, ordinal 1 has 2.
    Document shifted = document_of({4, 2, 3});
    // Ordinal 0 was saved with 2 columns and now has 4, ordinal 1 was saved with 3 and now has 2,
    // and ordinal 2 has no entry, so no table matches.
    EXPECT_TRUE(restore_document_table_widths(file, doc_path, shifted).empty());
    // Same counts at the same ordinals apply.
    Document same_shape = document_of({0, 2, 0, 3});
    // The paragraphs change the block positions but not the ordinals. The result is keyed by the
    // ids of the document passed in, not of the one that was saved.
    TableWidthsMap restored = restore_document_table_widths(file, doc_path, same_shape);
    EXPECT_EQ(restored, (TableWidthsMap{{id_at(same_shape, 1), {1, 2}}, {id_at(same_shape, 3), {3, 4, 5}}}));
}

TEST_F(TableWidthsFile, InvalidWidthsAreNotSavedAndClearedWidthsRemoveTheRecord) {
    // Every table has 2 columns, so each bad entry below fails for its own reason. The one with an
    // unknown id is never looked up, as saving walks the document's tables and not the map.
    Document doc = document_of({2, 2, 2, 2});
    TableWidthsMap widths{
        {id_at(doc, 0), {1, 0}},                         // a zero width
        {id_at(doc, 1), {1, 2, 3}},                      // not the table's column count
        {id_at(doc, 2), {1, std::nanf("")}},             // NaN
        {id_at(doc, 3), {5, 6}},                         // the one valid entry
        {BlockId{999}, {1, 1}},                          // no such table
    };
    save_table_widths(file, doc_path, doc, widths);
    // The skipped tables still count, so the valid one is written with ordinal 3.
    EXPECT_EQ(file_bytes(), HEADER + key + "\t3\t2\t5.000000,6.000000\n");
    // No widths against an existing record is a change: the record is removed, none is added, and
    // the header alone remains.
    save_table_widths(file, doc_path, doc, {});
    EXPECT_EQ(file_bytes(), HEADER);
}

TEST_F(TableWidthsFile, TheSavedDocumentBecomesTheNewest) {
    Document doc = document_of({1});
    stdfs::create_directories(file.parent_path());
    // The document starts out as the oldest, ahead of the other one, so the expected text shows
    // both the new width and the move to the end.
    fs::write_bytes(file, HEADER + key + "\t0\t1\t1.000000\n/older.md\t0\t1\t2.000000\n");
    save_table_widths(file, doc_path, doc, {{id_at(doc, 0), {3}}});
    EXPECT_EQ(file_bytes(), HEADER + "/older.md\t0\t1\t2.000000\n" + key + "\t0\t1\t3.000000\n");
}

// Keys that a line could not hold give nothing: no save, no restore.
TEST_F(TableWidthsFile, PathsThatCannotBeKeys) {
    Document doc = document_of({1});
    for (std::string bad : {"/docs/bad\xFF.md"s, "/docs/tab\t.md"s, "/docs/lf\n.md"s, "/docs/cr\r.md"s, ""s}) {
        EXPECT_EQ(table_widths_key(bad), std::nullopt) << bad;
        save_table_widths(file, bad, doc, {{id_at(doc, 0), {1}}});
        EXPECT_FALSE(stdfs::exists(file)) << bad;
    }
    // A path that does not resolve is its own key.
    EXPECT_EQ(table_widths_key("/no/such/doc.md"), "/no/such/doc.md");
    stdfs::create_directories(file.parent_path());
    // Splitting from the right would read this line's key as exactly the path asked for, so the
    // empty result comes from table_widths_key refusing the path and not from a missing entry.
    fs::write_bytes(file, HEADER + "/docs/tab\t.md\t0\t1\t1.000000\n");
    EXPECT_TRUE(restore_document_table_widths(file, "/docs/tab\t.md", doc).empty());
}

TEST_F(TableWidthsFile, The257thDocumentPushesOutTheOldest) {
    Document doc = document_of({1});
    // None of these paths resolves, so each is its own key and each save adds one record. The last
    // save brings the count to 257, and doc0 is dropped.
    for (int i = 0; i < 257; ++i)
        save_table_widths(file, "/no/such/doc" + std::to_string(i) + ".md", doc, {{id_at(doc, 0), {1}}});
    TableWidthsStore store = load_table_widths(file);
    ASSERT_EQ(store.records.size(), 256u);
    EXPECT_EQ(store.records.front().key, "/no/such/doc1.md");
    EXPECT_EQ(store.records.back().key, "/no/such/doc256.md");
}

// A file near 1 MiB and a large new document: the oldest tables go until the text fits; the
// new document stays whole.
TEST_F(TableWidthsFile, SaveStaysWithinTheFileBudget) {
    std::string text = HEADER;
    std::string long_key = "/old/" + std::string(4000, 'k');
    int n = 0;
    for (;; ++n) {
        // Four one-column tables for each document: n = 5 is ordinal 1 of document 1. A line takes
        // about 4,000 bytes, so the loop ends near 260 lines in 65 documents, well under the
        // limits on documents and tables. That leaves the byte budget as the only limit this test
        // meets.
        TableWidthsEntry e{{1.5f}, static_cast<std::size_t>(n % 4), 1};
        std::string line = table_widths_line(long_key + std::to_string(n / 4), e);
        if (text.size() + line.size() > TABLE_WIDTHS_MAX_FILE_BYTES - 2000)
            break;
        text += line;
    }
    stdfs::create_directories(file.parent_path());
    fs::write_bytes(file, text);
    TableWidthsStore before = load_table_widths(file);
    ASSERT_FALSE(before.records.empty()) << "the starting file must be read";

    std::vector<std::size_t> columns(64, 64);
    std::vector<BlockKind> kinds;
    for (std::size_t c : columns)
        kinds.emplace_back(BlockKind::Table{TableData::empty(1, c)});
    Document big = Document::from_kinds(false, std::move(kinds));
    TableWidthsMap widths;
    // Each width prints as 123456.125000, 13 characters, so a line has 64 x 13 digits and points
    // plus 63 commas, 895 in all. The 64 lines need more than 57,000 bytes, while the starting
    // file leaves only a few thousand free, so old tables must go.
    for (const Block& b : big.blocks())
        widths[b.id] = std::vector<float>(64, 123456.125f);
    save_table_widths(file, doc_path, big, widths);

    std::string saved = file_bytes();
    EXPECT_LE(saved.size(), TABLE_WIDTHS_MAX_FILE_BYTES);
    TableWidthsStore after = load_table_widths(file);
    ASSERT_FALSE(after.records.empty());
    EXPECT_EQ(after.records.back().key, key);
    // The new document is at the back and trimming works from the front, so all 64 of its tables
    // survive.
    EXPECT_EQ(after.records.back().entries.size(), 64u);
    // What remains of the old documents is their newest part, in order.
    std::size_t kept = 0;
    for (const TableWidthsRecord& r : after.records)
        if (r.key != key)
            kept += r.entries.size();
    // Together with the check against old_total below, this shows that the trimming took some of
    // the old tables but not all of them.
    ASSERT_GT(kept, 0u);
    std::size_t old_total = 0;
    for (const TableWidthsRecord& r : before.records)
        old_total += r.entries.size();
    EXPECT_LT(kept, old_total);
    // The record just before the new one is the newest of the old documents, and it must still be
    // whole.
    EXPECT_EQ(after.records[after.records.size() - 2], before.records.back());
    // One table more would not have fitted.
    EXPECT_GT(saved.size() + table_widths_line(long_key + "0", TableWidthsEntry{{1.5f}, 0, 1}).size(),
              TABLE_WIDTHS_MAX_FILE_BYTES);
}

TEST_F(TableWidthsFile, BadFilesGiveNoWidthsWithoutAWord) {
    Document doc = document_of({1});
    stdfs::create_directories(file.parent_path());
    struct Case {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
        {"folder", [&] { stdfs::create_directory(file); }},
        {"over 1 MiB", [&] {
             // Begins with a good line for this very document, so reading just the first part of
             // an oversized file would give widths and fail the check.
             fs::write_bytes(file, key + "\t0\t1\t1.000000\n" + std::string(TABLE_WIDTHS_MAX_FILE_BYTES, '#'));
         }},
    };
    for (const Case& c : cases) {
        c.make();
        // Runs in a child so that its standard error can be captured; the outcome of the checks
        // comes back as the exit status.
        ChildOutcome child = run_capturing_stderr([&] {
            return restore_document_table_widths(file, doc_path, doc).empty() && load_table_widths(file).records.empty()
                       ? 0
                       : 1;
        }, 5);
        EXPECT_EQ(child.status, 0) << c.name;
        EXPECT_EQ(child.error_text, "") << c.name;
        // Each case puts something different at the same path, so it has to be cleared for the
        // next one. The folder is empty, which lets remove take it as well.
        stdfs::remove(file);
    }
}

TEST_F(TableWidthsFile, FailedSaveKeepsThePreviousFile) {
    Document doc = document_of({2});
    save_table_widths(file, doc_path, doc, {{id_at(doc, 0), {1, 2}}});
    ASSERT_TRUE(stdfs::exists(file));
    // The attempted widths differ from the saved ones on purpose: with equal widths the save would
    // return before writing, and no failure could occur.
    for (SaveFailure failure : {SaveFailure::FileSizeLimit, SaveFailure::ReadOnlyFolder, SaveFailure::PlantedLink})
        testing_support::expect_failed_save_keeps_file(
            failure, home, file, [&] { save_table_widths(file, doc_path, doc, {{id_at(doc, 0), {3, 4}}}); },
            "morv: table widths: could not save " + file.string() + ": ");
}

TEST(TableWidthsFolder, NoHomeNoFile) {
    testing_support::EnvironmentScope unset("HOME", "");
    EXPECT_EQ(table_widths_path(), std::nullopt);
}

}  // namespace
}  // namespace morv
