// "--capture PATH.png" through the real program: the five pictures, their sizes (ImageMagick's
// identify) and what Tesseract reads in them, the report lines, paths refused before anything
// is written, and a missing GPU driver. In process: a written PNG read back by ImageMagick is
// the rendered buffer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/diagnostics/capture/capture_png.hpp"
#include "app/diagnostics/capture/capture_window.hpp"
#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "core/markdown/read.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/gpu/testing/validated_device.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;

struct Outcome {
    // Stays -1 when the child did not exit by itself, for example after a signal, so it can never
    // be mistaken for one of the exit codes 0 and 1 that the tests expect.
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string: the iterator over a failed stream equals
// the end iterator at once.
std::string slurp(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a shell command with its standard output and error kept apart.
Outcome run(const std::string& command, const stdfs::path& scratch) {
    // Both files sit in the folder under test while the command runs. names() does not skip dot
    // files, so they have to be removed again before returning, or every listing of the folder
    // would contain them.
    const stdfs::path out = scratch / ".out", err = scratch / ".err";
    Outcome r;
    const int raw = std::system((command + " >'" + out.string() + "' 2>'" + err.string() + "'").c_str());
    // std::system returns a wait status, not the exit code; on Linux an exit with 1 arrives as
    // 256, and WEXITSTATUS turns it back into 1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    stdfs::remove(out);
    stdfs::remove(err);
    return r;
}

// A fresh folder and the names of the files in it.
class Scratch : public fs::ScratchFolder {
public:
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : stdfs::directory_iterator(path()))
            out.push_back(entry.path().filename().string());
        // directory_iterator gives entries in no particular order; sorting is what makes
        // comparison with a fixed list possible. In byte order "shot-dark.png" comes before
        // "shot.png", since '-' is below '.'.
        std::sort(out.begin(), out.end());
        return out;
    }
};

const std::string APP = MORV_APP_BINARY;

// Only newlines go; spaces stay, so a search for two words still needs the space between them.
std::string compact(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\n')
            out += c;
    return out;
}

TEST(CapturePng, WritesTheFivePicturesAndReportsEach) {
    Scratch scratch;
    const stdfs::path shot = scratch.path() / "shot.png";
    const Outcome r = run(APP + " --capture '" + shot.string() + "'", scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"shot-dark.png", "shot-ime-cell.png", "shot-ime-prose.png",
                                                         "shot-table.png", "shot.png"}));
    // rfind with position 0 can match only at the start, so this is a prefix test; the driver's
    // version may follow in the line.
    EXPECT_EQ(r.out.rfind("Offscreen GPU: llvmpipe", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" (Vulkan)\n"), std::string::npos) << r.out;

    // Every picture is 1,840 pixels wide and as tall as the fitted document, the same for all.
    const std::string sizes = run("identify -format '%w %h\\n' '" + shot.string() + "' '" +
                                      (scratch.path() / "shot-dark.png").string() + "' '" +
                                      (scratch.path() / "shot-table.png").string() + "' '" +
                                      (scratch.path() / "shot-ime-prose.png").string() + "' '" +
                                      (scratch.path() / "shot-ime-cell.png").string() + "'",
                                  scratch.path())
                                  .out;
    std::istringstream lines(sizes);
    std::uint32_t w = 0, h = 0, first_h = 0;
    int count = 0;
    // Extraction stops at the first thing that is not a number, so a failed identify ends the loop
    // early and shows up in the count of five below.
    while (lines >> w >> h) {
        EXPECT_EQ(w, 1840u);
        // The first picture sets the height the others must have. No height is written down here,
        // so the test survives a fixture that grows or shrinks.
        if (count++ == 0)
            first_h = h;
        EXPECT_EQ(h, first_h);
    }
    ASSERT_EQ(count, 5) << sizes;
    EXPECT_GT(first_h, 1000u);
    EXPECT_EQ(first_h % 2, 0u) << "twice a whole number of points";

    const std::string dims = "(1840×" + std::to_string(first_h) + ", 2×, ";
    const stdfs::path d = scratch.path();
    const std::string expected =
        "Capture: " + shot.string() + " " + dims + "PaperLight, multi-block selection)\n" +
        "Capture: " + (d / "shot-dark.png").string() + " " + dims + "QuietDark, multi-block selection)\n" +
        "Capture: " + (d / "shot-table.png").string() + " " + dims + "table)\n" +
        "Capture: " + (d / "shot-ime-prose.png").string() + " " + dims + "ime-prose)\n" +
        "Capture: " + (d / "shot-ime-cell.png").string() + " " + dims + "ime-cell)\n";
    ASSERT_NE(r.out.find('\n'), std::string::npos);
    // Everything after the GPU line is compared as a whole: the order of the five captures is
    // checked too, and an extra line fails.
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), expected);

    // The heading reads back in both themes.
    for (const char* name : {"shot.png", "shot-dark.png"}) {
        const stdfs::path png = d / name;
        const stdfs::path band = d / (std::string("band-") + name);
        // The heading lies in the top 500 pixels, 250 points at scale 2. Flattening onto white
        // removes the alpha channel, so Tesseract gets an opaque picture. The band files land in
        // the same folder, which is why the listing was checked earlier.
        run("convert '" + png.string() + "' -crop 1840x500+0+0 -background white -flatten '" + band.string() + "'", d);
        const std::string ocr = run("OMP_THREAD_LIMIT=1 tesseract '" + band.string() + "' -", d).out;
        EXPECT_NE(compact(ocr).find("Release plan"), std::string::npos) << name << ": " << ocr;
    }
}

TEST(CapturePng, PathsWithoutAUsableNameAreRefusedBeforeAnythingIsWritten) {
    Scratch scratch;
    const std::string folder = scratch.path().string();
    // Two paths end in "..", one in ".", and one has the bytes FF FE in its stem, which never
    // occur in UTF-8. The folder "sub" does not exist, so the refusal cannot depend on finding it.
    for (const std::string& path : {folder + "/..", folder + "/sub/..", folder + "/\xff\xfe.png", folder + "/."}) {
        const Outcome r = run(APP + " --capture '" + path + "'", scratch.path());
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_EQ(r.err, "morv: invalid PNG path\n") << path;
        EXPECT_EQ(r.out, "") << "not even the GPU line: " << path;
        EXPECT_TRUE(scratch.names().empty()) << path;
    }
}

TEST(CapturePng, AMissingValuePrintsTheUsage) {
    Scratch scratch;
    const Outcome r = run(APP + " --capture", scratch.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("morv: Usage: morv-app [FILE", 0), 0u) << r.err;
}

TEST(CapturePng, WithoutAGpuDriverTheCommandFails) {
    Scratch scratch;
    const stdfs::path icd = scratch.path() / "none.json";
    // The Vulkan loader takes its driver manifests from these variables; pointing both at a file
    // that was never created leaves it without a driver. Older loaders know only the first name.
    // Set in front of the command, they reach this one process and not the test program.
    const Outcome r = run("VK_ICD_FILENAMES='" + icd.string() + "' VK_DRIVER_FILES='" + icd.string() + "' " + APP +
                          " --capture '" + (scratch.path() / "shot.png").string() + "'",
                      scratch.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("morv: ", 0), 0u) << r.err;
    EXPECT_TRUE(scratch.names().empty());
}

TEST(CapturePng, AnUnwritableFolderFailsWithTheFileNamed) {
    Scratch scratch;
    // The path itself is well formed, so it passes the name check; the failure comes from the
    // folder "missing", which nobody creates. The message must then start with the full path of
    // the picture.
    const stdfs::path shot = scratch.path() / "missing" / "shot.png";
    const Outcome r = run(APP + " --capture '" + shot.string() + "'", scratch.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("morv: " + shot.string() + ": ", 0), 0u) << r.err;
}

TEST(CapturePng, SiblingNamesFollowTheStem) {
    EXPECT_EQ(*capture_sibling("/a/shot.png", "dark"), stdfs::path("/a/shot-dark.png"));
    // Only the last extension is dropped, so "shot.v2" stays whole. In the next case the leading
    // dot does not begin an extension, and ".hidden" is all stem.
    EXPECT_EQ(*capture_sibling("/a/shot.v2.png", "table"), stdfs::path("/a/shot.v2-table.png"));
    EXPECT_EQ(*capture_sibling("/a/.hidden", "dark"), stdfs::path("/a/.hidden-dark.png"));
    EXPECT_EQ(*capture_sibling("shot", "dark"), stdfs::path("shot-dark.png"));
    EXPECT_FALSE(capture_sibling("/a/..", "dark"));
}

TEST(CapturePng, APngReadBackByImageMagickIsTheRenderedBuffer) {
    auto opened = open_offscreen_gpu(stdout, gpu::validated_options());
    ASSERT_TRUE(opened) << opened.error().text;
    // 300.5 × 200 points give 601 × 400 pixels; an odd width would reveal rows that were padded or
    // cut on their way into the file.
    CaptureWindow window(parse_markdown(release_plan_fixture()), Theme::WarmSepia, 300.5f, 200);
    auto pixels = render_capture_window(*opened, window);
    ASSERT_TRUE(pixels) << pixels.error().text;
    Scratch scratch;
    const stdfs::path png = scratch.path() / "frame.png", raw = scratch.path() / "frame.rgba";
    ASSERT_TRUE(gpu::save_png(png, window.pixel_width(), window.pixel_height(), *pixels));
    // The rgba format has no header, just four bytes per pixel, so the file must be 601 × 400 × 4
    // = 961,600 bytes, exactly the size of the rendered buffer.
    run("convert '" + png.string() + "' -depth 8 'rgba:" + raw.string() + "'", scratch.path());
    const std::string back = slurp(raw);
    ASSERT_EQ(back.size(), pixels->size());
    // char may be signed: a byte of 200 would read as -56 and differ from the same value in the
    // buffer, hence the cast before comparing.
    EXPECT_TRUE(std::equal(back.begin(), back.end(), pixels->begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    gpu::expect_no_validation_messages();
}

}  // namespace
}  // namespace morv
