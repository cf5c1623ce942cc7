// The eight capture commands through the real program, each twice into a folder whose parents
// do not exist: the report lines, exactly the files named, every PNG at its scene's size and not
// blank (ImageMagick), what Tesseract reads, the PDFs (qpdf, pdffonts) and Word packages (unzip,
// the package verifier, pandoc), and that nothing outside the folder is written (HOME, the XDG
// folders and TMPDIR stay empty). Then the failures: a folder that cannot be made, a missing
// argument, and in process a math fixture without its paragraph and image fixtures without JPEG XL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics/capture_sets/capture_sets.hpp"
#include "app/diagnostics/capture_sets/scene_ops.hpp"
#include "app/diagnostics/capture_sets/scene_writer.hpp"
#include "app/diagnostics/capture/testing/validated_gpu.hpp"
#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "app/docx_export/verify.hpp"
#include "app/image_fixtures.hpp"
#include "core/markdown/read.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "testing/app_process.hpp"
#include "view/chart.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;

// Chooses the wording of a command's scene report line, which run_into spells out. Capture gives
// "Capture: path (2200×1600, 2×)", Captured gives "Captured path (2560×1720, 2×)", and
// CapturedPlain uses an ASCII x and leaves out the scale.
enum class Line { Capture, Captured, CapturedPlain };

// A picture the command must leave: the name has no ".png", and the size is in file pixels. Scenes
// are drawn at 2×, so 1440 wide stands for a window of 720 points.
struct Png {
    std::string name;
    std::uint32_t width, height;
};

// What one command is expected to print and leave behind. The option is the part after
// "--capture-" and doubles as the test's name suffix, so it must be unique and hold only
// characters GoogleTest accepts in a name. Entries in exports are full file names with their
// extension, unlike those in pngs.
struct Set {
    std::string option;
    Line line;
    std::vector<Png> pngs;
    std::vector<std::string> exports;  // the other files the command leaves
};

// Gives one size to a run of names. The list is taken by value so that each string can be moved
// into its Png.
std::vector<Png> sized(std::vector<std::string> names, std::uint32_t width, std::uint32_t height) {
    std::vector<Png> out;
    for (auto& name : names)
        out.push_back({std::move(name), width, height});
    return out;
}

// The table behind both the parameterized test and the unmakeable-folder test. The order inside
// pngs matters: run_into compares the report lines in that order, and check_pngs pairs rows with
// entries by index. A scene added to a command needs its entry at the place where the command
// reports it. The order of exports is free, because file names are sorted before they are
// compared.
const std::vector<Set>& sets() {
    static const std::vector<Set> all = [] {
        std::vector<Set> v;
        v.push_back({"m3", Line::Capture,
                     sized({"quiet-light", "quiet-dark", "frontmatter-focus-light", "frontmatter-focus-dark",
                            "pill-light", "pill-dark", "gutter-plus", "slash-menu", "slash-menu-filtered",
                            "table-light", "table-dark", "palette-light", "palette-dark", "find-light", "find-sepia",
                            "find-dark"},
                           2200, 1600),
                     {}});
        Set m4{"m4", Line::Capture,
               sized({"drawer-format-prose-light", "drawer-format-prose-dark", "drawer-format-table-light",
                      "drawer-document-sepia-focus", "drawer-outline-light"},
                     2200, 1600),
               {}};
        m4.pngs.push_back({"charts-light", 2200, 2360});
        m4.pngs.push_back({"charts-dark", 2200, 2360});
        m4.pngs.push_back({"edit-source-modal", 2200, 1600});
        v.push_back(m4);
        v.push_back({"m6", Line::CapturedPlain, sized({"m6-light", "m6-dark"}, 2200, 1920), {}});
        Set m8{"m8", Line::Capture,
               sized({"responsive-sidebar-open-light", "responsive-sidebar-open-dark",
                      "classic-page-sidebar-open-light", "classic-page-sidebar-open-sepia"},
                     2560, 1640),
               {}};
        m8.pngs.push_back({"narrow-720-sidebar-open", 1440, 1640});
        for (const char* name : {"settings-appearance-fonts", "table-grid-picker", "edit-source-selected-and-close"})
            m8.pngs.push_back({name, 2560, 1640});
        v.push_back(m8);
        Set m9{"m9", Line::Capture, sized({"images-light", "images-dark"}, 2240, 2000), {}};
        m9.pngs.push_back({"focus-icons-crisp-and-840px", 2560, 1640});
        m9.pngs.push_back({"palette-centered-with-sidebar", 2560, 1640});
        v.push_back(m9);
        v.push_back({"m13b", Line::Captured, sized({"export-modal-light", "export-modal-dark"}, 2560, 1720),
                     {"showcase-paper-light.pdf", "showcase-quiet-dark.pdf"}});
        v.push_back({"m16", Line::Captured, sized({"export-docx-modal-light", "export-docx-modal-dark"}, 2560, 1720),
                     {"showcase.docx", "showcase.txt"}});
        v.push_back({"m21", Line::Captured,
                     sized({"math-rendered-light", "math-rendered-dark", "math-popover-inline-light",
                            "math-popover-display-dark", "math-popover-error-hint"},
                           2360, 1840),
                     {"math-showcase.pdf", "math-showcase.docx"}});
        return v;
    }();
    return all;
}

// A final newline adds no empty last line, so "a\nb\n" gives two entries, while an empty line in
// the middle is kept as an empty string.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A shell command's standard output (its errors dropped), and whether it exited 0.
std::pair<bool, std::string> shell(const std::string& command, const stdfs::path& scratch) {
    // The output goes through a file and is read back whole, so binary output such as raw pixels
    // from convert survives. The file is removed before returning, which lets the next call reuse
    // the name. A tool that is not installed makes the shell exit with 127 and so comes back as
    // false.
    const stdfs::path out = scratch / ".shell-out";
    const int status = std::system((command + " >'" + out.string() + "' 2>/dev/null").c_str());
    std::string text = testing::read_all(out);
    stdfs::remove(out);
    return {status == 0, text};
}

// Single quotes keep spaces and shell characters in the path literal; the path itself must not
// contain a single quote.
std::string quoted(const stdfs::path& path) { return "'" + path.string() + "'"; }

// Turns line breaks into spaces, so a phrase that Tesseract splits as "Release\nplan" is still
// found as "Release plan".
std::string compact(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? ' ' : c;
    return out;
}

// What Tesseract reads in a crop of the picture, flattened on white.
std::string ocr(const stdfs::path& png, const std::string& crop, const stdfs::path& scratch) {
    // The crop is ImageMagick geometry: "1400x700+600+500" is 1400 wide and 700 high, starting 600
    // pixels from the left and 500 from the top. Neither exit status is looked at, because a
    // failed step leaves no text and the caller's search for a word then fails.
    const stdfs::path band = scratch / ".band.png";
    shell("convert " + quoted(png) + " -crop " + crop + " -background white -flatten " + quoted(band), scratch);
    const std::string text = compact(shell("OMP_THREAD_LIMIT=1 tesseract " + quoted(band) + " -", scratch).second);
    stdfs::remove(band);
    return text;
}

// Every file below `root` but those under `skip` and the run's own "out" and "err", with its size.
std::map<std::string, std::uintmax_t> tree(const stdfs::path& root, const stdfs::path& skip) {
    // Keyed by path, so two snapshots compare equal whatever order the file system lists entries
    // in. Folders are recorded with size 0, so even a new empty folder shows up as a difference.
    std::map<std::string, std::uintmax_t> out;
    for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator(); ++it) {
        if (it->path() == root / "out" || it->path() == root / "err")
            continue;
        if (it->path() == skip) {
            // Skipping the entry alone would not be enough: without this call the iterator would
            // still descend into the folder and list its files. The skipped folder itself is left
            // out too, so its creation by the first run does not count as a change.
            it.disable_recursion_pending();
            continue;
        }
        out[it->path().string()] = it->is_regular_file() ? it->file_size() : 0;
    }
    return out;
}

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Set. Failure messages then show the command line option instead of the object's bytes.
void PrintTo(const Set& set, std::ostream* out) { *out << "--capture-" << set.option; }

class CaptureSets : public testing::SelfTestProcess, public ::testing::WithParamInterface<Set> {
protected:
    // The command into `folder`, succeeding with exactly its lines and files.
    void run_into(const Set& set, const stdfs::path& folder) {
        // Taken before the command starts and compared at the end, so files left by earlier steps
        // of the test do not count against this run.
        const auto before = tree(dir_, dir_ / "cap");
        const testing::Outcome r = run({"--capture-" + set.option, folder.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");

        std::vector<std::string> scenes, others;
        // The prefix "Capture" matches both "Capture: " and "Captured ", so one test separates
        // scene lines from the rest for all three wordings. Order is kept within each group, but
        // how the two groups interleave is not checked.
        for (const std::string& line : lines_of(r.out))
            (line.starts_with("Capture") ? scenes : others).push_back(line);
        std::vector<std::string> expected;
        for (const Png& png : set.pngs) {
            const std::string path = (folder / (png.name + ".png")).string();
            switch (set.line) {
            case Line::Capture:
                expected.push_back(fmt::format("Capture: {} ({}×{}, 2×)", path, png.width, png.height));
                break;
            case Line::Captured:
                expected.push_back(fmt::format("Captured {} ({}×{}, 2×)", path, png.width, png.height));
                break;
            case Line::CapturedPlain:
                expected.push_back(fmt::format("Captured {} ({}x{})", path, png.width, png.height));
                break;
            }
        }
        EXPECT_EQ(scenes, expected) << r.out;
        ASSERT_FALSE(others.empty()) << r.out;
        // Exactly one line must name the device, and it must be llvmpipe, Mesa's software
        // rasterizer; on a hardware GPU this expectation fails.
        EXPECT_EQ(std::count_if(others.begin(), others.end(),
                                [](const std::string& l) { return l.starts_with("Offscreen GPU: llvmpipe"); }),
                  1)
            << r.out;
        // Together with the single device line, the indexes fix the order of the remaining lines.
        // For m13b and m16 the export lines come first and the device line last, while for m21 the
        // device line is first and the two exports follow at 1 and 2.
        if (set.option == "m13b") {
            EXPECT_EQ(others.size(), 3u) << r.out;
            EXPECT_TRUE(others[0].starts_with("M13B showcase-paper-light.pdf: ")) << r.out;
            EXPECT_TRUE(others[1].starts_with("M13B showcase-quiet-dark.pdf: ")) << r.out;
        } else if (set.option == "m16") {
            EXPECT_EQ(others.size(), 2u) << r.out;
            EXPECT_TRUE(others[0].starts_with("M16 " + (folder / "showcase.docx").string() + ": ")) << r.out;
            EXPECT_TRUE(others[0].ends_with(" remote placeholder")) << r.out;
        } else if (set.option == "m21") {
            EXPECT_EQ(others.size(), 3u) << r.out;
            EXPECT_TRUE(others[1].starts_with("Exported " + (folder / "math-showcase.pdf").string() + " (")) << r.out;
            EXPECT_TRUE(others[1].ends_with(" disclosures)")) << r.out;
            EXPECT_TRUE(others[2].starts_with("Exported " + (folder / "math-showcase.docx").string() + " (")) << r.out;
        } else {
            EXPECT_EQ(others.size(), 1u) << r.out;
        }

        // The folder must hold exactly the pictures and exports, so a leftover partial or
        // temporary file fails as surely as a missing one. Both lists are sorted because
        // directory_iterator has no defined order.
        std::vector<std::string> names, wanted;
        for (const auto& entry : stdfs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        for (const Png& png : set.pngs)
            wanted.push_back(png.name + ".png");
        wanted.insert(wanted.end(), set.exports.begin(), set.exports.end());
        std::sort(names.begin(), names.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(names, wanted);
        EXPECT_EQ(tree(dir_, dir_ / "cap"), before) << "a file outside DIR changed";
    }

    void check_pngs(const Set& set, const stdfs::path& folder) {
        // One identify call covers all the pictures and prints a row for each in argument order:
        // file name, width, height and number of distinct colours. The doubled backslash leaves \n
        // for identify itself to expand.
        std::string command = "identify -format '%f %w %h %k\\n'";
        for (const Png& png : set.pngs)
            command += " " + quoted(folder / (png.name + ".png"));
        const auto [ok, text] = shell(command, dir_);
        ASSERT_TRUE(ok) << text;
        const std::vector<std::string> rows = lines_of(text);
        ASSERT_EQ(rows.size(), set.pngs.size()) << text;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Reading with >> splits at spaces, which works because no scene name contains one.
            // The counters start at 0, so a malformed row fails the comparisons below.
            std::istringstream row(rows[i]);
            std::string name;
            std::uint32_t width = 0, height = 0, colours = 0;
            row >> name >> width >> height >> colours;
            EXPECT_EQ(name, set.pngs[i].name + ".png");
            EXPECT_EQ(width, set.pngs[i].width) << name;
            EXPECT_EQ(height, set.pngs[i].height) << name;
            // A picture filled with a single colour reports 1 here, so anything drawn on the
            // background raises the count above it.
            EXPECT_GT(colours, 1u) << name << " is blank";
        }
    }
};

void check_pdf(const stdfs::path& pdf, const stdfs::path& scratch) {
    const auto [checked, report] = shell("qpdf --check " + quoted(pdf), scratch);
    EXPECT_TRUE(checked) << pdf << ": " << report;
    const auto [listed, fonts] = shell("pdffonts " + quoted(pdf), scratch);
    EXPECT_TRUE(listed) << pdf;
    // In the pdffonts table the "emb" and "sub" columns stand side by side, so two neighbouring
    // "yes" entries mark a font that is both embedded and subset. One such font is enough.
    EXPECT_NE(fonts.find(" yes yes "), std::string::npos) << pdf << " embeds no subset font:\n" << fonts;
}

// unzip -t, the package verifier and pandoc's text.
std::string check_docx(const stdfs::path& docx, const stdfs::path& scratch) {
    // This tests that the archive can be read and its checksums match; the verifier and pandoc
    // then look at what is inside. These are all non-fatal expectations, so one bad package
    // reports every check it fails.
    EXPECT_TRUE(shell("unzip -t " + quoted(docx), scratch).first) << docx;
    const auto verified = docx::verify_docx_package(testing::read_all(docx));
    EXPECT_TRUE(verified) << docx << ": " << (verified ? "" : verified.error().text);
    // Without --wrap=none pandoc would break long paragraphs at its own column width, and the text
    // could not be compared byte for byte with showcase.txt.
    const auto [read, text] = shell("pandoc -f docx -t plain --wrap=none " + quoted(docx), scratch);
    EXPECT_TRUE(read) << docx;
    EXPECT_FALSE(text.empty()) << docx;
    return text;
}

TEST_P(CaptureSets, WritesItsScenesIntoANewFolderAndAgainOverThem) {
    const Set& set = GetParam();
    // None of "cap", "not", "yet" and the last folder exists at first, so the command has to
    // create the whole chain. Everything it writes stays under "cap", the one folder the snapshots
    // leave out.
    const stdfs::path folder = dir_ / "cap" / "not" / "yet" / set.option;
    run_into(set, folder);
    // An ASSERT inside run_into returns only from that helper, so the test has to stop itself
    // here.
    if (HasFatalFailure())
        return;
    // The second run finds the folder and all its files already there and must print the same
    // lines and leave the same names. The checks after it therefore look at the overwritten files.
    run_into(set, folder);
    check_pngs(set, folder);

    if (set.option == "m3") {
        EXPECT_NE(ocr(folder / "quiet-light.png", "2200x500+0+0", dir_).find("Release plan"), std::string::npos);
    }
    if (set.option == "m13b" || set.option == "m16") {
        for (const Png& png : set.pngs) {
            EXPECT_NE(ocr(folder / (png.name + ".png"), "1400x700+600+500", dir_).find("Export"), std::string::npos)
                << png.name;
        }
    }
    if (set.option == "m8") {
        // The drawer's sheet (#FAF9F6) fills the right 264 of the narrow window's 720 points.
        const auto [ok, pixels] = shell("convert " + quoted(folder / "narrow-720-sidebar-open.png") +
                                            " -format '%[pixel:p{930,1200}] %[pixel:p{1400,1200}] "
                                            "%[pixel:p{600,1500}]' info:",
                                        dir_);
        // At 2× the sheet starts at pixel (720 - 264) * 2 = 912. The samples at x = 930 and x =
        // 1400 lie inside it and must be #FAF9F6, which is 250,249,246; the one at x = 600 lies to
        // its left and must be white.
        EXPECT_EQ(pixels, "srgba(250,249,246,1) srgba(250,249,246,1) srgba(255,255,255,1)");
    }
    for (const std::string& file : set.exports) {
        const stdfs::path path = folder / file;
        if (file.ends_with(".pdf"))
            check_pdf(path, dir_);
        if (file.ends_with(".docx")) {
            const std::string text = check_docx(path, dir_);
            // The command writes showcase.txt next to the document, and pandoc's reading of the
            // document must equal it exactly, so a change in how the text is exported has to reach
            // both files.
            if (set.option == "m16") {
                EXPECT_EQ(text, testing::read_all(folder / "showcase.txt"));
            }
        }
    }
}

// The last argument names each instance after its option, so a single command can be picked with a
// filter ending in "/m13b" instead of an index.
INSTANTIATE_TEST_SUITE_P(Each, CaptureSets, ::testing::ValuesIn(sets()),
                         [](const ::testing::TestParamInfo<Set>& info) { return info.param.option; });

class CaptureSetFolders : public testing::SelfTestProcess {};

TEST_F(CaptureSetFolders, AFolderThatIsNotUtf8IsUsedAsItsBytes) {
    // The bytes 0xFF and 0xFE never occur in valid UTF-8. The hyphen also ends the second escape:
    // a hex escape takes in every hex digit that follows, so a letter from a to f in its place
    // would become part of it.
    const stdfs::path folder = dir_ / "cap" / "\xff\xfe-shots";
    const testing::Outcome r = run({"--capture-m6", folder.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(stdfs::exists(folder / "m6-light.png"));
    EXPECT_TRUE(stdfs::exists(folder / "m6-dark.png"));
    // The report must carry the path's raw bytes too, with no replacement characters.
    EXPECT_NE(r.out.find("Captured " + (folder / "m6-dark.png").string() + " (2200x1920)\n"), std::string::npos);
}

TEST_F(CaptureSetFolders, AFolderThatCannotBeMadeEndsEveryCommandBeforeTheGpu) {
    stdfs::create_directories(dir_ / "cap");
    { std::ofstream(dir_ / "cap" / "file") << "x"; }
    // "file" is a regular file, so making a folder below it fails with the system's "Not a
    // directory".
    const stdfs::path folder = dir_ / "cap" / "file" / "shots";
    for (const Set& set : sets()) {
        const testing::Outcome r = run({"--capture-" + set.option, folder.string()});
        EXPECT_EQ(r.status, 1) << set.option;
        EXPECT_EQ(r.err, "morv: " + folder.string() + ": Not a directory\n") << set.option;
        // Empty output means that not even the device line was printed, so the folder is dealt
        // with before any GPU is reported.
        EXPECT_EQ(r.out, "") << set.option;
    }
    EXPECT_EQ(testing::read_all(dir_ / "cap" / "file"), "x");
}

TEST_F(CaptureSetFolders, AnEmptyFolderIsRefusedByName) {
    const testing::Outcome r = run({"--capture-m3", ""});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "morv: the capture folder is an empty path\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(CaptureSetFolders, AMissingFolderPrintsTheUsage) {
    const testing::Outcome r = run({"--capture-m21"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("morv: Usage: ")) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(CaptureSetFailures, AMathFixtureWithoutItsParagraphFailsBeforeAnyPopoverFile) {
    fs::ScratchFolder scratch;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    ASSERT_NE(quiet, nullptr);
    // The fixture has two headings and a display formula but no paragraph. The two rendered scenes
    // do not need one and are written first; the failure comes afterwards, when a paragraph is
    // looked for.
    const auto r = capture_m21_of("# Heading\n\n## Not a paragraph\n\n$$\nx^2\n$$\n", scratch.path(), quiet,
                                  gpu::validated_options());
    std::fclose(quiet);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "expected paragraph");
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(scratch.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"math-rendered-dark.png", "math-rendered-light.png"}))
        << "the scenes before stay, no popover and no export";
    gpu::expect_no_validation_messages();
}

// The fixtures but the JPEG XL one.
Result<std::vector<stdfs::path>> without_jxl(const stdfs::path& folder) {
    // Has the signature capture_m9_with takes for its fixture step. Only the path is dropped from
    // the list, the image file itself is not deleted, so the failure below comes from the list. An
    // error from writing the fixtures is passed on untouched.
    auto paths = write_fixture_images(folder);
    if (paths)
        std::erase_if(*paths, [](const stdfs::path& p) { return p.extension() == ".jxl"; });
    return paths;
}

// Stands for a fixture step that fails outright; its message must reach the caller word for word.
Result<std::vector<stdfs::path>> unwritable(const stdfs::path&) { return fail("no room for the fixtures"); }

TEST(CaptureSetFailures, ImageFixturesWithoutJpegXlFailBeforeAnySceneAndLeaveNoTemporaryFolder) {
    fs::ScratchFolder scratch;
    // Temporary folders are directed into "tmp", apart from the output in "shots", so each can be
    // checked for leftovers on its own.
    const stdfs::path tmp = scratch.path() / "tmp", dir = scratch.path() / "shots";
    stdfs::create_directories(tmp);
    const char* old = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer is only tested for null, which keeps a variable that was unset apart from one that
    // was empty.
    const std::string kept = old ? old : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    std::FILE* quiet = std::fopen("/dev/null", "w");
    ASSERT_NE(quiet, nullptr);
    const auto missing = capture_m9_with(without_jxl, dir, quiet, gpu::validated_options());
    const auto failed = capture_m9_with(unwritable, dir, quiet, gpu::validated_options());
    std::fclose(quiet);
    // The environment belongs to the whole process, so it is put back before the results are
    // asserted on: a failing ASSERT would return from the test and skip the restore.
    if (old)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "missing capture codec fixture");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "no room for the fixtures");
    // The output folder exists although nothing was drawn, so it is created before the fixtures
    // are checked.
    EXPECT_TRUE(stdfs::is_directory(dir));
    EXPECT_TRUE(stdfs::is_empty(dir)) << "no scene was drawn";
    EXPECT_TRUE(stdfs::is_empty(tmp)) << "the temporary folder is removed on failure";
}

// Reads a stream back from its start, so it must be open for reading and writing, as tmpfile's is.
// The flush comes first so that buffered lines are included, and c is an int so that a byte of 255
// is not taken for EOF.
std::string written_lines(std::FILE* out) {
    std::fflush(out);
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;)
        text += char(c);
    return text;
}

TEST(CaptureSetWriter, FilesAreWrittenInOrderAndNothingAfterTheFirstFailure) {
    fs::ScratchFolder scratch;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // Four bytes for each of 4 × 4 pixels, 64 in all, the amount the writer expects for this size.
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
    const stdfs::path first = scratch / "first.png", missing = scratch / "no" / "second.png",
                      third = scratch / "third.png";
    // Declared outside the block so that the writer is destroyed before the files are looked for;
    // no work of its own can then still be pending.
    Result<void> done;
    {
        capture_sets::SceneWriter writer(out, 3);
        ASSERT_TRUE(writer.write(first, 4, 4, pixels, "one"));
        // Queuing succeeds although the folder "no" does not exist, because the error only appears
        // once the file is actually written.
        ASSERT_TRUE(writer.write(missing, 4, 4, pixels, "two"));
        // The second file's failure may already be known when the third is queued, or only when
        // finish waits for it, depending on timing. Either call may return the error, so the test
        // takes it from whichever does.
        const auto queued = writer.write(third, 4, 4, pixels, "three");
        done = queued ? writer.finish() : queued;
        EXPECT_FALSE(writer.write(scratch / "fourth.png", 4, 4, pixels, "four")) << "nothing is queued after";
    }
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text.rfind(missing.string() + ": ", 0), 0u) << done.error().text;
    EXPECT_TRUE(stdfs::exists(first));
    EXPECT_FALSE(stdfs::exists(third));
    EXPECT_FALSE(stdfs::exists(scratch / "fourth.png"));
    // A line is printed only for a file that was written: "two" failed and "three" was never
    // started.
    EXPECT_EQ(written_lines(out), "one\n");
    std::fclose(out);
}

TEST(CaptureSetWriter, AnEncodedFrameIsHandedBackForTheNextAndItsFileKeepsItsPixels) {
    fs::ScratchFolder scratch;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    capture_sets::SceneWriter writer(out, 2);
    EXPECT_TRUE(writer.spare_pixels().empty()) << "nothing is encoded yet";
    // 3 × 2 pixels of four bytes make 24, and the largest value is 23 * 11 = 253, so nothing wraps
    // and all bytes differ. A swapped channel or row would show in the comparison.
    std::vector<std::uint8_t> pixels(3 * 2 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 11);
    ASSERT_TRUE(writer.write(scratch / "a.png", 3, 2, pixels, "a"));
    // Waits until the frame is encoded; before that there may be no buffer to hand back.
    ASSERT_TRUE(writer.finish());
    std::vector<std::uint8_t> spare = writer.spare_pixels();
    // Only the capacity is promised, since the next frame overwrites the contents and needs just
    // the room.
    EXPECT_GE(spare.capacity(), pixels.size());
    EXPECT_TRUE(writer.spare_pixels().empty()) << "each frame is handed back once";
    // the file holds the frame as it was queued, whatever is later done with its memory
    std::fill(spare.begin(), spare.end(), std::uint8_t{0});
    const auto [read, raw] = shell("convert " + quoted(scratch / "a.png") + " -depth 8 rgba:-", scratch.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.end()), pixels);
    EXPECT_EQ(written_lines(out), "a\n");
    std::fclose(out);
}

TEST(CaptureSetScenes, TheSceneInFlightIsWrittenBeforeALaterFailureAndWhenTheSetIsDropped) {
    fs::ScratchFolder scratch;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    OffscreenGpu& gpu = testing::validated_offscreen_gpu();
    CaptureWindow window(parse_markdown(release_plan_fixture()), Theme::PaperLight, 320, 200);
    // The same window rendered directly, outside any set, is the reference for both files. Its 320
    // × 200 points become 640 × 400 pixels at 2×.
    const auto alone = render_capture_window(gpu, window);
    ASSERT_TRUE(alone);
    const stdfs::path first = scratch / "first.png", second = scratch / "second.png";
    Result<void> failed;
    {
        capture_sets::SceneSet set{gpu, scratch.path(), std::nullopt, capture_sets::LineForm::Captured,
                                   capture_sets::SceneWriter(out)};
        ASSERT_TRUE(capture_sets::capture(set, window, "first"));
        // Passes the given failure through, but first finishes the scene that capture left in
        // flight. Without that step a later error would lose a picture that had been drawn
        // correctly.
        failed = capture_sets::after_queued(set, fail("a later step failed"));
        EXPECT_TRUE(stdfs::exists(first)) << "written before the failure is returned";
        ASSERT_TRUE(capture_sets::capture(set, window, "second"));
    }  // dropped with the second scene still on the GPU
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "a later step failed");
    for (const stdfs::path& path : {first, second}) {
        const auto [read, raw] = shell("convert " + quoted(path) + " -depth 8 rgba:-", scratch.path());
        ASSERT_TRUE(read) << path;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing about a million bytes for
        // each picture.
        EXPECT_TRUE(std::vector<std::uint8_t>(raw.begin(), raw.end()) == *alone) << path;
    }
    EXPECT_EQ(written_lines(out), "Captured " + first.string() + " (640×400, 2×)\nCaptured " + second.string() +
                                      " (640×400, 2×)\n");
    std::fclose(out);
    gpu::expect_no_validation_messages();
}

TEST(CaptureSetWriter, PixelsThatAreNotTheSizeFailWithThePath) {
    fs::ScratchFolder scratch;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    capture_sets::SceneWriter writer(out);
    // 4 × 4 pixels need 64 bytes and only 10 are given. The write is still accepted, and the error
    // comes from finish, prefixed with the path, with no file and no report line left behind.
    ASSERT_TRUE(writer.write(scratch / "short.png", 4, 4, std::vector<std::uint8_t>(10), "short"));
    const auto done = writer.finish();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text.rfind((scratch / "short.png").string() + ": ", 0), 0u) << done.error().text;
    EXPECT_FALSE(stdfs::exists(scratch / "short.png"));
    EXPECT_EQ(written_lines(out), "");
    std::fclose(out);
}

TEST(CaptureSetFixtures, TheChartFixtureHoldsFourChartBlocksTheThirdBlockABarChart) {
    const Document document = parse_markdown(chart_fixture());
    ASSERT_EQ(document.blocks().size(), 6u);
    EXPECT_TRUE(document.blocks()[0].kind.is<BlockKind::Heading>());
    EXPECT_TRUE(document.blocks()[1].kind.is<BlockKind::Paragraph>());
    // Gives nothing for a block that is not a fenced embed, for a fence whose kind is not a chart,
    // and for a body that does not parse as one.
    auto chart_of = [&](std::size_t i) -> std::optional<Chart> {
        const auto* embed = document.blocks()[i].kind.as<BlockKind::FencedEmbed>();
        if (!embed || !chart::is_chart(embed->kind))
            return std::nullopt;
        return chart::parse(embed->kind, embed->source);
    };
    const auto bar = chart_of(2);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->kind, ChartKind::Bar);
    EXPECT_EQ(bar->title, "Quarterly revenue");
    ASSERT_EQ(bar->data.size(), 4u);
    // A negative value has to survive parsing with its sign.
    EXPECT_EQ(bar->data[3].value, -4);
    const auto line = chart_of(3);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->kind, ChartKind::Line);
    EXPECT_EQ(line->data.size(), 6u);
    const auto rows = chart_of(4);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->data.size(), 3u);
    EXPECT_TRUE(document.blocks()[5].kind.is<BlockKind::FencedEmbed>());
    EXPECT_FALSE(chart_of(5)) << "the JSON body stays source text";
}

TEST(CaptureSetFixtures, TheM6ShowcaseHasItsHeadingsListCalloutsAndCode) {
    const Document document = parse_markdown(m6_showcase_fixture());
    std::vector<std::string_view> kinds;
    for (const Block& block : document.blocks())
        kinds.push_back(block.kind.name());
    EXPECT_EQ(kinds, (std::vector<std::string_view>{"Heading", "Paragraph", "Heading", "Heading", "Heading",
                                                    "OrderedList", "Callout", "Callout", "Callout", "CodeBlock"}));
}

// The minimums are two body rows and two columns, and the reported row count includes the header.
// In the first case the 2-column table has one body row and is passed over, so the next one is
// found with 3 rows and 3 columns. The second case passes over a single-column table, and the
// third shows that three body rows also qualify, giving 4.
TEST(CaptureSetTable, TheFirstTableWithTwoBodyRowsAndTwoColumns) {
    struct Case {
        std::string markdown;
        std::optional<std::pair<std::size_t, std::size_t>> found;  // block index; rows and columns below
        std::size_t rows = 0, columns = 0;
    };
    const std::vector<Case> cases = {
        {"| a | b |\n| - | - |\n| 1 | 2 |\n\n| a | b | c |\n| - | - | - |\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n",
         std::pair{1, 0}, 3, 3},
        {"| a |\n| - |\n| 1 |\n| 2 |\n\n| a | b |\n| - | - |\n| 1 | 2 |\n| 3 | 4 |\n", std::pair{1, 0}, 3, 2},
        {"| a | b |\n| - | - |\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |\n", std::pair{0, 0}, 4, 2},
        {"Just prose.\n", std::nullopt},
        {"| a | b |\n| - | - |\n| 1 | 2 |\n", std::nullopt},
    };
    for (const Case& c : cases) {
        const Document document = parse_markdown(c.markdown);
        const auto table = find_capture_table(document);
        ASSERT_EQ(table.has_value(), c.found.has_value()) << c.markdown;
        if (!table)
            continue;
        // The result names the block by its id, so the expected index is first turned into the id
        // of that block.
        EXPECT_EQ(table->block, document.blocks()[c.found->first].id) << c.markdown;
        EXPECT_EQ(table->rows, c.rows) << c.markdown;
        EXPECT_EQ(table->columns, c.columns) << c.markdown;
    }
}

TEST(CaptureSetDispatch, AnOptionThatNamesNoSetIsAnError) {
    const auto r = run_capture_set("--capture-m5", "/nonexistent/never", stdout);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "unknown capture option --capture-m5");
    // The unknown option has to be rejected before its folder is created.
    EXPECT_FALSE(stdfs::exists("/nonexistent/never"));
}

}  // namespace
}  // namespace morv
