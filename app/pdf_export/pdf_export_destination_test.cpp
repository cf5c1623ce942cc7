// Where an export may write, on a real file system: the name, the source, what is there now, and
// the atomic replacement with its failures (cancelled, read-only, a write cut short).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fmt/format.h>

#include "app/pdf_export/destination.hpp"
#include "app/pdf_export/testing/pdf_export_testing.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

namespace morv {
namespace {

using namespace pdf_export_testing;
namespace stdfs = std::filesystem;

// Runs exports of short Markdown texts into a scratch folder made fresh for each test, then judges
// them by the error text, the bytes at the destination and the names left in the folder. Two tests
// also call write_export_file directly, to see the writer refuse without the export in front of
// it. Cases that could hang or that change limits or mounts run in a child process, which reports
// one string for the parent to compare. The cancellation test counts yields through globals that
// its sleep hook shares with it.
constexpr std::string_view SHORT_DOC = "# Notes\n\nOne short paragraph.\n";
// Its first five bytes, "%PDF-", are what lets an export replace it. The rest differs from real
// output, so comparing bytes tells a kept file from a replaced one.
constexpr std::string_view OLD_PDF = "%PDF-1.4\nnot really a PDF, but it starts like one\n";

std::string mode_of(const stdfs::path& path, const ScratchFolder& folder) {
    auto stat = run_tool(folder, {"/usr/bin/stat", "-c", "%a", path.string()});
    return stat.out.substr(0, stat.out.find('\n'));
}

TEST(PdfDestination, ExtensionIsPdfInAnyCaseAfterARealDot) {
    struct Case {
        const char* name;
        bool accepted;
    };
    // Here the name alone is judged, with no file behind it. "x..pdf" passes because "x." stands
    // before the last dot, ".pdf" fails because nothing does, and "a.pdf/" ends in a separator and
    // so has no file name.
    for (const Case& c : {Case{"a.pdf", true}, Case{"a.PDF", true}, Case{"a.Pdf", true}, Case{"x..pdf", true},
                          Case{"dir/b.pdf", true}, Case{".pdf", false}, Case{"a.pdfx", false}, Case{"a.pd", false},
                          Case{"a", false}, Case{"a.pdf.txt", false}, Case{"a.pdf/", false}, Case{"..", false},
                          Case{"", false}})
        EXPECT_EQ(has_pdf_extension(c.name), c.accepted) << c.name;

    ScratchFolder folder;
    // The same rule through a whole export, which must refuse before it creates anything under the
    // name.
    for (const char* name : {"x.pdfx", "x.pd", ".pdf", "noext"}) {
        EXPECT_EQ(error_of(export_markdown(SHORT_DOC, folder / name)), "Choose a destination ending in .pdf") << name;
        EXPECT_FALSE(stdfs::exists(folder / name)) << name;
    }
    for (const char* name : {"upper.PDF", "mixed.Pdf"}) {
        auto done = export_markdown(SHORT_DOC, folder / name);
        ASSERT_TRUE(done) << name << ": " << error_of(done);
        EXPECT_EQ(read_bytes(folder / name).substr(0, 5), "%PDF-") << name;
    }
}

TEST(PdfDestination, TheSourceDocumentIsRefusedUnderAnyOfItsNames) {
    ScratchFolder folder;
    const stdfs::path source = folder / "notes.pdf";  // a Markdown file may be named anything
    write_bytes(source, OLD_PDF);
    stdfs::create_symlink(source, folder / "link.pdf");
    stdfs::create_directories(folder / "sub");
    // Three spellings of one file: the path itself, a detour through "sub/..", and a symlink.
    // Comparing the path text would catch just the first. The folder "sub" has to exist, or the
    // system could not resolve the detour.
    for (const stdfs::path& destination : {source, folder / "sub" / ".." / "notes.pdf", folder / "link.pdf"}) {
        EXPECT_EQ(error_of(export_markdown(SHORT_DOC, destination, source)),
                  "Choose a destination other than the source document")
            << destination;
    }
    EXPECT_EQ(read_bytes(source), OLD_PDF);
    // An unsaved document has no source to compare with: the old PDF is simply replaced.
    ASSERT_TRUE(export_markdown(SHORT_DOC, source));
    // The replacement is allowed because the file starts with "%PDF-", the same condition as for
    // any other destination that exists.
    EXPECT_NE(read_bytes(source), OLD_PDF);
}

TEST(PdfDestination, OnlyAnEarlierPdfMayBeReplaced) {
    ScratchFolder folder;
    struct Case {
        const char* name;
        const char* bytes;
    };
    // Each content misses the five-byte start in its own way: "%PDF" is one byte short, and
    // "%PDF1.7" is long enough but has "1" where the hyphen belongs.
    for (const Case& c : {Case{"text.pdf", "just some text\n"}, Case{"empty.pdf", ""}, Case{"nohyphen.pdf", "%PDF"},
                          Case{"nohyphen2.pdf", "%PDF1.7\n"}}) {
        write_bytes(folder / c.name, c.bytes);
        EXPECT_EQ(error_of(export_markdown(SHORT_DOC, folder / c.name)), "The destination already exists and is not a PDF")
            << c.name;
        EXPECT_EQ(read_bytes(folder / c.name), c.bytes) << c.name;
    }
    stdfs::create_directories(folder / "folder.pdf");
    EXPECT_EQ(error_of(export_markdown(SHORT_DOC, folder / "folder.pdf")), "Choose a regular PDF file");
    write_bytes(folder / "target.pdf", OLD_PDF);
    // The link's target would be accepted under its own name, so the refusal is due to the link. A
    // link to the source document gets the source message instead, as the test above shows, so
    // that comparison answers first.
    stdfs::create_symlink(folder / "target.pdf", folder / "other-link.pdf");
    EXPECT_EQ(error_of(export_markdown(SHORT_DOC, folder / "other-link.pdf")), "Choose a regular PDF file");
    EXPECT_EQ(read_bytes(folder / "target.pdf"), OLD_PDF);
}

TEST(PdfDestination, AFifoNamedLikeAPdfIsRefusedWithoutBlocking) {
    ScratchFolder folder;
    const stdfs::path fifo = folder / "x.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody opens the other end: an open that blocked would hang the child until its alarm.
    auto child = fs::run_in_child([&](const auto& report) {
        report(error_of(export_markdown(SHORT_DOC, fifo)));
        std::atomic<bool> cancel{false};
        // Calling the writer directly skips the export's own look at the destination. The
        // different message shows that the writer refuses a FIFO by itself.
        auto written = write_export_file(fifo, "%PDF-", cancel);
        report("|" + (written ? std::string("written") : written.error().text));
        return 0;
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "Choose a regular PDF file|Choose a regular export destination");
}

TEST(PdfDestination, AnExistingPdfIsReplacedAndKeepsItsModeBits) {
    ScratchFolder folder;
    const stdfs::path destination = folder / "old.pdf";
    write_bytes(destination, OLD_PDF);
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement that
    // ignored the old bits would show.
    ASSERT_EQ(::chmod(destination.c_str(), 0640), 0);
    auto done = export_markdown(SHORT_DOC, destination);
    ASSERT_TRUE(done) << error_of(done);
    EXPECT_EQ(mode_of(destination, folder), "640");
    const std::string bytes = read_bytes(destination);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_NE(bytes, OLD_PDF);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"old.pdf"});
}

TEST(PdfDestination, ABareFileNameIsWrittenInTheCurrentFolder) {
    ScratchFolder folder;
    const stdfs::path before = stdfs::current_path();
    stdfs::current_path(folder.path());
    auto done = export_markdown(SHORT_DOC, "bare.pdf");
    // The current folder belongs to the whole process. It is restored before the assertions
    // because a failing ASSERT leaves the test at once, and later tests would then run inside a
    // deleted folder.
    stdfs::current_path(before);
    ASSERT_TRUE(done) << error_of(done);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"bare.pdf"});
}

TEST(PdfDestination, ACancelBeforeTheCallCreatesNothing) {
    ScratchFolder folder;
    std::atomic<bool> cancel{true};
    auto result = run_pdf_export(request_for(SHORT_DOC, folder / "never.pdf"), cancel);
    EXPECT_EQ(error_of(result), "PDF export cancelled");
    EXPECT_TRUE(names_in(folder.path()).empty());
    // The writer looks at the flag too, and its error carries the kind Interrupted besides the
    // text.
    auto written = write_export_file(folder / "never.pdf", "%PDF-", cancel);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), (ExportWriteError{ExportWriteErrorKind::Interrupted, "PDF export cancelled"}));
    EXPECT_TRUE(names_in(folder.path()).empty());
}

// The sleep of every yield counts, and sets the flag at the count chosen: yields come from every
// check, so a count near the end of a full run's lands among the last page's checks.
std::atomic<bool> g_cancel{false};
std::atomic<int> g_sleeps{0};
// The count starts at 0 and grows, so -1 is not reached and the run goes to its end.
std::atomic<int> g_cancel_at{-1};
// Returns without sleeping. The comparison is for equality, so the flag is set at one exact yield.
void counting_sleep(std::chrono::microseconds) {
    if (++g_sleeps == g_cancel_at.load())
        g_cancel.store(true, std::memory_order_release);
}
// Time stands still, so the age of the input does not depend on how fast the machine exports.
InputClock::Clock::time_point frozen_now() { return InputClock::Clock::time_point{} + std::chrono::milliseconds(1); }

// Returns the number of yields and puts the error text in `error`, empty on success. The globals
// are reset first, since a cancel flag left by an earlier run would end this one at its first
// check.
int export_with_typing(const stdfs::path& destination, int cancel_at, std::string* error) {
    InputClock clock(InputClock::Clock::time_point{});
    clock.last.store(1);  // an input at the clock's base, 1 ms before the frozen now: always yielded to
    g_cancel = false;
    g_sleeps = 0;
    g_cancel_at = cancel_at;
    const YieldHooks hooks{frozen_now, counting_sleep};
    std::string doc;
    for (int i = 0; i < 120; ++i)
        doc += fmt::format("## Section {}\n\nParagraph {} of a document long enough for a few pages.\n\n", i, i);
    auto result = run_pdf_export(request_for(doc, destination), g_cancel, &clock, hooks);
    *error = error_of(result);
    return g_sleeps.load();
}

TEST(PdfDestination, ACancelDuringThePagesLeavesTheDestinationAsItWas) {
    ScratchFolder folder;
    const stdfs::path destination = folder / "kept.pdf";
    std::string error;
    // An uncancelled run measures how many yields this document takes. With 40, say, the second
    // run is cancelled at yield 37, when most of the work is done.
    const int full = export_with_typing(folder / "probe.pdf", -1, &error);
    ASSERT_EQ(error, "");
    ASSERT_GT(full, 10);
    // Removed so that the folder listing at the end can be compared exactly.
    stdfs::remove(folder / "probe.pdf");

    write_bytes(destination, OLD_PDF);
    write_bytes(folder / "copy.pdf", OLD_PDF);
    export_with_typing(destination, full - 3, &error);
    EXPECT_EQ(error, "PDF export cancelled");
    EXPECT_EQ(run_tool(folder, {"/usr/bin/cmp", destination.string(), (folder / "copy.pdf").string()}).status, 0);
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"copy.pdf", "kept.pdf"}));
    // The -a option lists names with a leading dot as well, so a hidden temporary would show.
    auto ls = run_tool(folder, {"/usr/bin/ls", "-a", folder.path().string()});
    EXPECT_EQ(ls.out.find(".morv-tmp"), std::string::npos) << ls.out;
}

TEST(PdfDestination, AReadOnlyFolderGivesTheSystemsTextAndLeavesNoTemporary) {
    ScratchFolder folder;
    const stdfs::path disk = folder / "disk";
    stdfs::create_directories(disk);
    auto child = fs::run_in_child([&](const auto& report) -> int {
        if (::geteuid() == 0) {
            // Root writes through permission bits: a read-only mount in a namespace of its own.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0) {
                // Status 3 means the read-only disk could not be set up. The parent then skips the
                // test, with this text as the reason.
                report(fmt::format("skip: {}", std::strerror(errno)));
                return 3;
            }
            // The old PDF has to be written while the mount still accepts writes; the remount
            // below then makes it read-only.
            write_bytes(disk / "old.pdf", OLD_PDF);
            if (::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                report(fmt::format("skip: remount: {}", std::strerror(errno)));
                return 3;
            }
        } else {
            // Written before the folder loses its write bits. The file itself stays writable, so
            // refusing to replace it comes from the folder, which takes no new names.
            write_bytes(disk / "old.pdf", OLD_PDF);
            ::chmod(disk.c_str(), 0555);
        }
        report(error_of(export_markdown(SHORT_DOC, disk / "new.pdf")) + "|");
        report(error_of(export_markdown(SHORT_DOC, disk / "old.pdf")) + "|");
        report(read_bytes(disk / "old.pdf") == OLD_PDF ? "kept|" : "changed|");
        report(fmt::format("{}", fmt::join(names_in(disk), " ")));
        ::chmod(disk.c_str(), 0755);
        return 0;
    });
    if (child.status == 3)
        GTEST_SKIP() << child.output;
    ASSERT_EQ(child.status, 0) << child.output;
    // Root meets the read-only mount and other users the permission bits, so the system's text
    // differs between them.
    const std::string expected_error = ::geteuid() == 0 ? "Read-only file system" : "Permission denied";
    EXPECT_EQ(child.output, fmt::format("{0}|{0}|kept|old.pdf", expected_error));
}

TEST(PdfDestination, AWriteCutByTheFileSizeLimitGivesTheSystemsTextAndLeavesNoTemporary) {
    ScratchFolder folder;
    write_bytes(folder / "old.pdf", OLD_PDF);
    auto child = fs::run_in_child([&](const auto& report) -> int {
        ::signal(SIGXFSZ, SIG_IGN);
        // 4096 bytes is less than the exported PDF needs, so a write fails midway. With SIGXFSZ
        // ignored, the process gets the error "File too large" instead of being killed. The hard
        // limit is lowered as well, which an ordinary process cannot undo, hence the child.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        report(error_of(export_markdown(SHORT_DOC, folder / "old.pdf")) + "|");
        report(read_bytes(folder / "old.pdf") == OLD_PDF ? "kept|" : "changed|");
        report(fmt::format("{}", fmt::join(names_in(folder.path()), " ")));
        return 0;
    });
    ASSERT_EQ(child.status, 0) << child.output;
    EXPECT_EQ(child.output, "File too large|kept|old.pdf");
}

}  // namespace
}  // namespace morv
