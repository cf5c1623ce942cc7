// The recent documents: recent.conf's reader and writer, the list's operations on real files,
// the menu labels, and what a bad file or a failed save leaves.
#include "app/recent.hpp"

#include "app/preferences/testing/settings_files.hpp"

#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using namespace std::string_literals;
using testing_support::ALL_LOCALES;
using testing_support::ChildOutcome;
using testing_support::InEveryLocale;
using testing_support::locale_test_name;
using testing_support::run_capturing_stderr;
using testing_support::SaveFailure;
using testing_support::TemporaryHome;

const std::string HEADER = "# Morv recent documents (newest first; native path units in hex)\n";

// Encodes without serialize_recent_documents, so the reader's cases do not lean on the writer they
// are paired with.
std::string hex(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        out += DIGITS[static_cast<unsigned char>(c) >> 4];
        out += DIGITS[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// Paths compare by components, which would hide a change from "/d/a.md" to "/d//a.md"; strings
// compare byte by byte.
std::vector<std::string> natives(const std::vector<stdfs::path>& paths) {
    std::vector<std::string> out;
    for (const stdfs::path& p : paths)
        out.push_back(p.native());
    return out;
}

// Runs its tests once under each of the three locale settings, as the file's text must not depend
// on the locale. A missing locale fails the set-up, so the test body does not run.
class RecentReader : public InEveryLocale {};
INSTANTIATE_TEST_SUITE_P(Locales, RecentReader, ::testing::ValuesIn(ALL_LOCALES), locale_test_name);

TEST_P(RecentReader, EdgeCasesOfTheFile) {
    std::string eleven;
    std::vector<std::string> first_ten;
    // Builds note0 to note10 but expects note0 to note9: the file is newest first, so the surplus
    // is cut from its end.
    for (int i = 0; i < 11; ++i) {
        std::string path = "/docs/note" + std::to_string(i) + ".md";
        eleven += hex(path) + "\n";
        if (i < 10)
            first_ten.push_back(path);
    }
    std::string upper = hex("/Upper.md");
    // The cast matters because toupper is undefined for negative values other than EOF. The path's
    // hex contains letters, as in "2f" for '/', so the case really changes.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // One row per rule of the reader. The bytes are a std::string so that a row can hold a NUL,
    // which needs the s suffix on its literal. A bad line costs just itself: "/a.md" is ten
    // digits, an eleventh makes that line invalid, and good lines around a bad one are still read.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> entries;
    } cases[] = {
        {"empty", "", {}},
        {"header only", HEADER, {}},
        {"eleven lines give the first ten", HEADER + eleven, first_ten},
        {"upper-case hex", upper + "\n", {"/Upper.md"}},
        {"CR LF", hex("/a.md") + "\r\n" + hex("/b.md") + "\r\n", {"/a.md", "/b.md"}},
        {"no line feed at the end", hex("/a.md"), {"/a.md"}},
        {"odd length", hex("/a.md") + "0\n", {}},
        {"not hex", "2f61zz\n2f 61\n", {}},
        {"comment lines", "#" + hex("/a.md") + "\n", {}},
        {"relative path", hex("docs/a.md") + "\n", {}},
        {"root alone", hex("/") + "\n" + hex("//") + "\n" + hex("/./") + "\n", {}},
        {"last component ..", hex("/docs/..") + "\n", {}},
        {"NUL byte", hex("/docs/a\0b.md"s) + "\n", {}},
        {"trailing separator", hex("/docs/folder/") + "\n", {"/docs/folder/"}},
        {"repeat keeps the first", hex("/a.md") + "\n" + hex("/b.md") + "\n" + hex("/a.md") + "\n",
         {"/a.md", "/b.md"}},
        {"equal by components", hex("/d/a.md") + "\n" + hex("/d//./a.md") + "\n", {"/d/a.md"}},
        {"garbage lines between", "\xFF\xFE\n" + hex("/a.md") + "\n\n\r\n", {"/a.md"}},
    };
    // Compares native strings, so the "equal by components" row also proves that the first
    // spelling is the one kept.
    for (const Case& c : cases)
        EXPECT_EQ(natives(parse_recent_documents(c.bytes)), c.entries) << c.name;
}

TEST_P(RecentReader, AnyPathBytesRoundTrip) {
    // Names that would damage a plain text list: line breaks would split an entry, and bytes that
    // are not UTF-8 might be altered on the way.
    std::vector<stdfs::path> entries = {"/tmp/bad \xFF\xFE utf-8.md", "/tmp/tab\there.md", "/tmp/line\nfeed.md",
                                        "/tmp/cr\r.md",               "/tmp/\u00E9t\u00E9.md", "/tmp/#hash.md"};
    std::string text = serialize_recent_documents(entries);
    EXPECT_TRUE(text.starts_with(HEADER));
    // Past the header there may be just lower-case digits and line feeds; finding no other
    // character gives npos.
    EXPECT_EQ(text.substr(HEADER.size()).find_first_not_of("0123456789abcdef\n"), std::string::npos);
    EXPECT_EQ(natives(parse_recent_documents(text)), natives(entries));
    // An empty list still writes the header, which is what clearing leaves in the file.
    EXPECT_EQ(serialize_recent_documents({}), HEADER);
}

// A temporary HOME with real documents to open.
class RecentList : public ::testing::Test {
protected:
    // Returns the canonical path because the list stores resolved ones; if the temporary folder
    // were reached through a link, the plain path would not compare equal.
    stdfs::path document(const std::string& name) {
        stdfs::path path = home.home() / "docs" / name;
        stdfs::create_directories(path.parent_path());
        fs::write_bytes(path, "# " + name + "\n");
        return stdfs::canonical(path);
    }
    // Reads the raw file, so a test sees what was saved without going through the loader.
    std::string file_bytes() { return fs::read_bytes(home / "recent.conf"); }
    std::string expected_file(const std::vector<stdfs::path>& entries) { return serialize_recent_documents(entries); }

    // GoogleTest builds a new fixture for each test, so each one starts with its own HOME and no
    // recent.conf.
    TemporaryHome home;
};

TEST_F(RecentList, OpeningMovesToTheFrontAndWritesAtOnce) {
    // Neither the file nor its folder exists yet; that gives an empty list, and the first update
    // creates both.
    RecentDocuments recent = load_recent_documents();
    ASSERT_EQ(recent.file(), home / "recent.conf");
    EXPECT_TRUE(recent.entries().empty());
    stdfs::path a = document("a.md"), b = document("b.md"), c = document("c.md");
    // Opened in the order a, b, c, so the newest-first list reads c, b, a.
    for (const stdfs::path& p : {a, b, c})
        EXPECT_TRUE(update_recent_documents(recent, p));
    EXPECT_EQ(recent.entries(), (std::vector{c, b, a}));
    EXPECT_EQ(file_bytes(), expected_file({c, b, a}));

    // Already first: nothing changes and nothing is written.
    stdfs::remove(home / "recent.conf");
    // With the file deleted beforehand, a needless write would show by bringing it back.
    EXPECT_FALSE(update_recent_documents(recent, c));
    EXPECT_FALSE(stdfs::exists(home / "recent.conf"));
    // The third moves to the front; the others keep their order.
    EXPECT_TRUE(update_recent_documents(recent, a));
    EXPECT_EQ(recent.entries(), (std::vector{a, c, b}));
    EXPECT_EQ(file_bytes(), expected_file({a, c, b}));
    // A second load proves that the order survives in the file and not just in this object.
    EXPECT_EQ(load_recent_documents().entries(), (std::vector{a, c, b}));
}

TEST_F(RecentList, PathsAreResolvedAndOnlyRegularFilesEnter) {
    RecentDocuments recent = load_recent_documents();
    stdfs::path a = document("a.md");
    stdfs::create_symlink(a, home.home() / "link.md");
    // The dots resolve to docs/a.md, so the entry stored is the canonical path and not the one
    // given.
    EXPECT_TRUE(update_recent_documents(recent, home.home() / "docs" / "." / ".." / "docs" / "a.md"));
    EXPECT_EQ(recent.entries(), std::vector{a});
    EXPECT_FALSE(update_recent_documents(recent, home.home() / "link.md"));  // resolves to the first entry
    EXPECT_FALSE(update_recent_documents(recent, home.home() / "docs"));
    EXPECT_FALSE(update_recent_documents(recent, home.home() / "missing.md"));
    EXPECT_FALSE(update_recent_documents(recent, ""));
    // Exists, but is a character device and not a regular file.
    EXPECT_FALSE(update_recent_documents(recent, "/dev/null"));
    // Cut at the NUL, this path would name the existing a.md; it is refused before the system sees
    // it.
    EXPECT_FALSE(update_recent_documents(recent, stdfs::path(a.native() + "\0tail"s)));
    EXPECT_EQ(recent.entries(), std::vector{a});
}

TEST_F(RecentList, TheEleventhDropsTheOldestAndRemoveAndClearWrite) {
    RecentDocuments recent = load_recent_documents();
    std::vector<stdfs::path> docs;
    // Opens n0 to n10. The eleventh update drops n0, which leaves n10 in front and n1 at the back.
    for (int i = 0; i < 11; ++i) {
        docs.push_back(document("n" + std::to_string(i) + ".md"));
        ASSERT_TRUE(update_recent_documents(recent, docs.back()));
    }
    ASSERT_EQ(recent.entries().size(), MAX_RECENT_DOCUMENTS);
    EXPECT_EQ(recent.entries().front(), docs[10]);
    EXPECT_EQ(recent.entries().back(), docs[1]);

    // Removal compares the path as given, by components.
    stdfs::path five_unresolved = docs[5].parent_path().native() + "//./" + docs[5].filename().native();
    // The extra "//./" vanishes in the comparison by components, so the differently spelled path
    // still finds n5. The second call finds nothing, as the list holds no duplicates.
    EXPECT_TRUE(remove_recent_document(recent, five_unresolved));
    EXPECT_FALSE(remove_recent_document(recent, five_unresolved));
    EXPECT_EQ(recent.entries().size(), 9u);
    EXPECT_EQ(load_recent_documents().entries(), recent.entries());

    // Clearing changes memory alone; the write after it is what empties the file, down to its
    // header.
    recent.clear();
    write_recent_documents(recent);
    EXPECT_EQ(file_bytes(), HEADER);
}

TEST_F(RecentList, UpperCaseFileIsRewrittenInLowerCase) {
    // Created by hand because no save has run yet to make the folder.
    stdfs::create_directories(home.support_folder());
    stdfs::path a = document("a.md"), b = document("b.md");
    std::string upper = hex(a.native());
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fs::write_bytes(home / "recent.conf", upper + "\r\n");
    RecentDocuments recent = load_recent_documents();
    EXPECT_EQ(recent.entries(), std::vector{a});
    EXPECT_TRUE(update_recent_documents(recent, b));
    // A save rewrites the whole file, so the old upper-case line with its CR comes out in lower
    // case with a plain line feed, though its entry merely moved down.
    EXPECT_EQ(file_bytes(), expected_file({b, a}));
}

TEST_F(RecentList, SizeLimitOfTheFile) {
    stdfs::create_directories(home.support_folder());
    std::string line = hex("/docs/kept.md") + "\n";
    // Line feeds are skipped as empty lines, so they pad without adding entries. The line takes 27
    // bytes (26 digits and a line feed), so 2097125 more reach the limit of 2097152 exactly.
    std::string at_limit = line + std::string(MAX_RECENT_FILE_BYTES - line.size(), '\n');
    fs::write_bytes(home / "recent.conf", at_limit);
    EXPECT_EQ(natives(load_recent_documents().entries()), std::vector<std::string>{"/docs/kept.md"});
    // One byte over the limit, and the loader gives up the whole file instead of reading part of
    // it.
    fs::write_bytes(home / "recent.conf", at_limit + "\n");
    EXPECT_TRUE(load_recent_documents().entries().empty());
}

TEST(RecentFolder, NoHomeReadsAndWritesNothing) {
    TemporaryHome home;
    stdfs::path doc = home.home() / "a.md";
    fs::write_bytes(doc, "x");
    // Declared after home, so it is destroyed first: it puts the temporary HOME back, and then
    // home restores the original one.
    testing_support::EnvironmentScope unset("HOME", std::nullopt);
    RecentDocuments recent = load_recent_documents();
    EXPECT_EQ(recent.file(), std::nullopt);
    // The write returns at once when there is no file path, yet the update still reports the
    // changed list.
    EXPECT_TRUE(update_recent_documents(recent, doc));  // the list in memory still works
    EXPECT_EQ(recent.entries().size(), 1u);
    EXPECT_FALSE(stdfs::exists(home.support_folder()));
}

// A recent.conf that exists but cannot be read is not replaced during the run; the first save
// says so once. A FIFO in its place must not block the loader.
TEST(RecentUnreadable, ExistingFileThatCannotBeReadIsKept) {
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "fifo" : "no read permission");
        TemporaryHome home;
        stdfs::create_directories(home.support_folder());
        stdfs::path file = home / "recent.conf";
        stdfs::path doc = home.home() / "a.md";
        fs::write_bytes(doc, "x");
        const std::string kept = serialize_recent_documents(std::vector<stdfs::path>{"/docs/precious.md"});
        if (fifo) {
            // Opening a FIFO for reading normally waits for a writer, and there is none here.
            // Should the loader block, the alarm ends the child after five seconds and the status
            // check fails.
            ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        } else {
            fs::write_bytes(file, kept);
            ::chmod(file.c_str(), 0200);
        }
        // A child is needed because giving up root cannot be undone and its standard error must be
        // captured. The distinct exit codes tell which step went wrong.
        ChildOutcome child = run_capturing_stderr([&] {
            // Root could read the file in spite of mode 0200, so that case changes user first; a
            // FIFO is refused by its type, whoever runs the test.
            if (!fifo && !testing_support::give_up_root(home.home()))
                return 90;
            RecentDocuments recent = load_recent_documents();
            if (!recent.entries().empty())
                return 1;
            // Both calls change the list and so both try to save, yet the exact text expected
            // below contains the message once.
            if (!update_recent_documents(recent, doc) || !remove_recent_document(recent, doc))
                return 2;
            return 0;
        }, 5);
        EXPECT_EQ(child.status, 0);
        std::string reason = fifo ? "not a regular file" : "Permission denied";
        EXPECT_EQ(child.error_text, "morv: recent: could not save " + file.string() +
                                        ": the file could not be read (" + reason + "), so it is kept as it is\n");
        if (fifo) {
            // A save that went through would have put a regular file in the FIFO's place.
            EXPECT_TRUE(stdfs::is_fifo(file));
        } else {
            ::chmod(file.c_str(), 0600);
            EXPECT_EQ(fs::read_bytes(file), kept);
        }
        EXPECT_TRUE(testing_support::temporaries_in(home.support_folder()).empty());
    }
}

TEST(RecentSave, FailedSaveKeepsThePreviousFile) {
    TemporaryHome home;
    stdfs::create_directories(home.support_folder());
    stdfs::path doc = home.home() / "new.md";
    fs::write_bytes(doc, "x");
    // The old entry need not exist on disk, since loading checks the form of a path and not its
    // file.
    fs::write_bytes(home / "recent.conf", serialize_recent_documents(std::vector<stdfs::path>{"/docs/old.md"}));
    // The three failures share one HOME, which works because each must leave the previous file as
    // it was. The size limit of 16 bytes is shorter than the header alone, so that write is bound
    // to be cut.
    for (SaveFailure failure : {SaveFailure::FileSizeLimit, SaveFailure::ReadOnlyFolder, SaveFailure::PlantedLink})
        testing_support::expect_failed_save_keeps_file(
            failure, home, home / "recent.conf",
            [&] {
                // Loads inside the child, so the list starts from the previous file and the update
                // has a real change to save. Its result is ignored, as the helper judges by the
                // files and the error line.
                RecentDocuments recent = load_recent_documents();
                update_recent_documents(recent, doc);
            },
            "morv: recent: could not save " + (home / "recent.conf").string() + ": ");
}

TEST(RecentLabels, FileNamesMadeUniqueByFolder) {
    struct Case {
        const char* name;
        std::vector<stdfs::path> entries;
        std::vector<std::string> labels;
    } cases[] = {
        {"unique names", {"/p/a.md", "/q/b.md"}, {"a.md", "b.md"}},
        {"same name in folders a and b", {"/x/a/n.md", "/x/b/n.md", "/x/c.md"}, {"n.md \u2014 a", "n.md \u2014 b", "c.md"}},
        {"folders of the same name", {"/p/docs/n.md", "/q/docs/n.md"},
         {"n.md \u2014 /p/docs", "n.md \u2014 /q/docs"}},
        {"in the root", {"/n.md", "/x/n.md"}, {"n.md \u2014 /", "n.md \u2014 x"}},
        {"tab in a name", {"/p/a\tb.md"}, {"a\uFFFDb.md"}},
        {"bytes that are not UTF-8", {"/p/\xFF.md"}, {"\uFFFD.md"}},
        {"trailing separator", {"/p/folder/"}, {"folder"}},
        {"a name that looks like a label",
         {"/x/n.md \u2014 docs", "/p/docs/n.md", "/q/docs/n.md"},
         {"n.md \u2014 docs \u2014 /x", "n.md \u2014 /p/docs", "n.md \u2014 /q/docs"}},
        {"folders shown alike get numbers", {"/d\xFF/n.md", "/d\xFE/n.md", "/d\t/n.md"},
         {"n.md \u2014 /d\uFFFD", "n.md \u2014 /d\uFFFD (2)", "n.md \u2014 /d\uFFFD (3)"}},
    };
    // Passes bare paths, none of which need exist, because labels are made from the text of the
    // entries.
    for (const Case& c : cases)
        EXPECT_EQ(recent_menu_labels(c.entries), c.labels) << c.name;
}

}  // namespace
}  // namespace morv
