// HEIC and HEIF through the morv-heic helper: real files made by heif-enc (and, with a
// rotation, by libheif's encoder) against heif-convert's pixels, and stand-in helper scripts
// that record their arguments, hang, crash, fail or print nonsense.
#include "app/heic_conversion.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/heif/testing/encode.hpp"
#include "platform/image/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using image::Bitmap;
using image::testing::max_difference;
using image::testing::quoted;
using image::testing::read_file;
using image::testing::run;
using image::testing::test_pattern;
using image::testing::write_file;

// The tests compare these with the converter's error texts character by character, so a change of
// wording there must be made here too.
constexpr char TIMEOUT[] = "ImageIO (sips) timed out";
constexpr char HEADER[] = "ImageIO could not read the HEIC/HEIF header";
constexpr char DIMENSIONS[] = "ImageIO could not read the HEIC/HEIF dimensions";
constexpr char DECODE[] = "ImageIO could not decode the HEIC/HEIF image";

Bitmap as_bitmap(const DecodedImage& image) { return Bitmap{image.width, image.height, image.pixels}; }

// `image` starts as a failure, so an outcome that was never filled in cannot pass for a decoded
// picture. `reported` keeps every size the converter announces, in order, which lets a test see a
// missing or repeated announcement.
struct Outcome {
    Result<DecodedImage> image = fail("not decoded");
    std::vector<ImageSize> reported;
};

// Every test runs with its own TMPDIR, so that the conversion's private folders can be counted.
class ImageHeic : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        // The value is copied because the pointer from `getenv` may no longer hold it once
        // `setenv` has replaced the variable. An unset variable is kept apart from an empty one,
        // so that TearDown can restore either state.
        old_tmpdir_ = old ? std::optional<std::string>(old) : std::nullopt;
        stdfs::create_directory(tmp_);
        ::setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        if (old_tmpdir_)
            ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        // no conversion leaves a folder or a child behind
        EXPECT_TRUE(stdfs::is_empty(tmp_));
        // With WNOHANG, `waitpid` returns 0 for a child still running and a pid for one not yet
        // reaped; only a process without children gets -1 with ECHILD. Clearing errno first keeps
        // an old value from passing the test.
        errno = 0;
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }

    // Opens the file and hands it to the converter, which is told "heic" whatever the path's
    // extension is. The callback writes into the local `out`, whose `reported` is therefore
    // complete only when the conversion has returned.
    Outcome decode(const HeicConverter& converter, const stdfs::path& path, std::uint64_t budget = MAX_DECODE_PIXELS,
                   std::uint32_t side = DISPLAY_MAX_SIDE) {
        Outcome out;
        fs::File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_TRUE(file) << path;
        out.image = converter.convert(std::move(file), "heic", budget, side,
                                      [&](std::uint32_t w, std::uint32_t h) { out.reported.push_back({w, h}); });
        return out;
    }

    // A stand-in helper: a shell script with `body`, run without any environment.
    HeicConverter fake(const std::string& body, std::chrono::milliseconds deadline = HEIC_TOOL_DEADLINE) {
        // The counter gives each script a new name (tool1, tool2 and so on), so a test can make
        // several helpers without overwriting one that an earlier converter still points to.
        const stdfs::path script = dir_ / ("tool" + std::to_string(++tools_));
        write_file(script, "#!/bin/sh\n" + body + "\n");
        stdfs::permissions(script, stdfs::perms::owner_all);
        return HeicConverter(HeicTool{script, deadline});
    }
    // A script that records each run's arguments in args.txt (one per line, a blank line after
    // each run), answers the size query with `answer` and "converts" by copying ready.png.
    HeicConverter recording(const std::string& answer) {
        write_png(dir_ / "ready.png", test_pattern(8, 6, false));
        // The loop leaves the last argument in `last`, which in a conversion run is the output
        // path. A first argument of `-g` marks the size query. `answer` becomes the format string
        // of the shell's `printf`, so callers write its line breaks as a backslash and an n.
        return fake("for a; do printf '%s\\n' \"$a\"; last=$a; done >> " + quoted(dir_ / "args.txt") +
                    "\necho >> " + quoted(dir_ / "args.txt") +
                    "\ncase \"$1\" in -g) printf '" + answer + "';; *) /bin/cp " + quoted(dir_ / "ready.png") +
                    " \"$last\";; esac");
    }
    std::vector<std::vector<std::string>> runs() {
        // One open group is always waiting for lines, and each blank line closes it by starting
        // another. The lines "a", "b", blank, "c", blank thus give {a, b}, {c} and an empty group,
        // which the final `pop_back` drops. With no args.txt only that empty group exists and the
        // result has no runs.
        std::vector<std::vector<std::string>> all(1);
        std::string text = stdfs::exists(dir_ / "args.txt") ? read_file(dir_ / "args.txt") : "";
        std::size_t at = 0;
        while (at < text.size()) {
            // Counts on each line ending in a newline, as the script's `printf` and `echo` write
            // them.
            const std::size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line.empty())
                all.emplace_back();
            else
                all.back().push_back(line);
        }
        all.pop_back();
        return all;
    }
    // ASSERT_TRUE needs a function returning void and leaves only this one: after a failed encode
    // the test is marked as failed, but its caller goes on.
    static void write_png(const stdfs::path& path, const Bitmap& image) {
        auto png = image::encode_png(image);
        ASSERT_TRUE(png);
        write_file(path, std::string(png->begin(), png->end()));
    }
    // `image` through a PNG and heif-enc (with `options`) into dir_ / name.
    bool heif_enc(const Bitmap& image, const std::string& name, const std::string& options = "") {
        write_png(dir_ / "for-heif-enc.png", image);
        return run("heif-enc " + options + " " + quoted(dir_ / "for-heif-enc.png") + " -o " + quoted(dir_ / name) +
                   " > /dev/null")
            .has_value();
    }
    // The PNG heif-convert makes of `heic`, decoded.
    std::optional<Bitmap> reference(const stdfs::path& heic) {
        // Each call overwrites the same PNG, which is decoded into memory before returning, so
        // earlier results stay valid.
        const stdfs::path out = dir_ / "reference.png";
        if (!run("heif-convert " + quoted(heic) + " " + quoted(out) + " > /dev/null"))
            return std::nullopt;
        auto file = open_image_file(out);
        if (!file)
            return std::nullopt;
        // The limit is MAX_DECODE_SIDE and not the view's, because the tests need heif-convert's
        // pixels at full size to compare or resample them.
        auto decoded = decode_png_file(std::move(*file), MAX_DECODE_PIXELS, MAX_DECODE_SIDE);
        if (!decoded)
            return std::nullopt;
        return as_bitmap(*decoded);
    }

    // Has to be declared before `tmp_`, which is built from it.
    fs::ScratchFolder dir_;
    stdfs::path tmp_ = dir_ / "tmp";
    std::optional<std::string> old_tmpdir_;
    int tools_ = 0;
};

TEST_F(ImageHeic, RealFilesDecodeLikeHeifConvertWithAndWithoutATransformation) {
    // The sides differ so that a quarter turn shows in the size: 64 × 40 must come out as 40 × 64,
    // while a mirrored picture keeps 64 × 40.
    const Bitmap stored = test_pattern(64, 40, false);
    ASSERT_TRUE(heif_enc(stored, "plain.heic", "-q 90 -p chroma=444"));
    ASSERT_TRUE(heif::testing::write_heic(stored, image::Orientation::TurnRight, dir_ / "turned.heic"));
    ASSERT_TRUE(heif::testing::write_heic(stored, image::Orientation::MirrorLeftRight, dir_ / "mirrored.heic"));
    const std::pair<const char*, ImageSize> cases[] = {
        {"plain.heic", {64, 40}}, {"turned.heic", {40, 64}}, {"mirrored.heic", {64, 40}}};
    const HeicConverter installed;
    for (auto [name, size] : cases) {
        SCOPED_TRACE(name);
        auto want = reference(dir_ / name);
        ASSERT_TRUE(want);
        Outcome got = decode(installed, dir_ / name);
        ASSERT_TRUE(got.image) << got.image.error().text;
        // The size is announced exactly once and already turned, so it matches the pixels that
        // follow.
        EXPECT_EQ(got.reported, std::vector<ImageSize>{size});
        EXPECT_EQ((ImageSize{got.image->width, got.image->height}), size);
        auto difference = max_difference(as_bitmap(*got.image), *want);
        ASSERT_TRUE(difference);
        // Both sides decode the same compressed file, so just a small rounding difference is
        // allowed here. The comparison with the stored pattern below also includes the loss from
        // encoding and gets a far wider limit.
        EXPECT_LE(*difference, 2);
        // and close to what was stored, turned the same way
        const Bitmap upright = image::apply_orientation(stored, std::string_view(name) == "turned.heic"
                                                                    ? image::Orientation::TurnRight
                                                                    : std::string_view(name) == "mirrored.heic"
                                                                          ? image::Orientation::MirrorLeftRight
                                                                          : image::Orientation::Upright);
        // Without a difference to compare, 255 stands in for it and fails the limit of 64.
        EXPECT_LE(max_difference(as_bitmap(*got.image), upright).value_or(255), 64);
    }
}

TEST_F(ImageHeic, TheHelperShrinksToTheTargetSideWithOurResampler) {
    const Bitmap stored = test_pattern(300, 200, false);
    ASSERT_TRUE(heif_enc(stored, "big.heic", "-q 90"));
    auto full = reference(dir_ / "big.heic");
    ASSERT_TRUE(full);
    Outcome got = decode(HeicConverter(), dir_ / "big.heic", MAX_DECODE_PIXELS, 100);
    ASSERT_TRUE(got.image) << got.image.error().text;
    // The announced size is that of the whole picture, not of the shrunken one returned. For a
    // target side of 100 the height is 200 × 100 / 300 = 66.7, rounded to 67.
    EXPECT_EQ(got.reported, (std::vector<ImageSize>{ImageSize{300, 200}}));
    ASSERT_EQ((ImageSize{got.image->width, got.image->height}), (ImageSize{100, 67}));
    // Expected pixels come from heif-convert's full-size output put through our own resampler, so
    // a helper that shrank with another filter would drift beyond the limit of 2.
    const Bitmap want{100, 67, image::resample(full->pixels, 300, 200, 100, 67)};
    EXPECT_LE(max_difference(as_bitmap(*got.image), want).value_or(255), 2);
}

TEST_F(ImageHeic, DamagedAndForeignFilesGiveTheHeaderText) {
    ASSERT_TRUE(heif_enc(test_pattern(64, 40, false), "p.heic"));
    const std::string whole = read_file(dir_ / "p.heic");
    // Keeps the first third, so the file begins like a real HEIC but lacks the rest.
    write_file(dir_ / "truncated.heic", whole.substr(0, whole.size() / 3));
    auto jpeg = image::encode_jpeg(test_pattern(64, 40, false), 90);
    ASSERT_TRUE(jpeg);
    write_file(dir_ / "jpeg.heic", std::string(jpeg->begin(), jpeg->end()));  // left to the converter
    write_file(dir_ / "empty.heic", "");
    for (const char* name : {"truncated.heic", "jpeg.heic", "empty.heic"}) {
        SCOPED_TRACE(name);
        Outcome got = decode(HeicConverter(), dir_ / name);
        ASSERT_FALSE(got.image);
        // Either text is accepted, since a damaged file may fail at the size query or only at the
        // conversion. A size may have been announced only in the second case, which the next line
        // checks.
        EXPECT_TRUE(got.image.error().text == HEADER || got.image.error().text == DECODE) << got.image.error().text;
        EXPECT_TRUE(got.reported.empty() || got.image.error().text == DECODE);
    }
}

TEST_F(ImageHeic, TheTargetSideIsPassedOnlyWhenItShrinks) {
    struct Case {
        const char* answer;
        ImageSize reported;
        std::vector<std::string> first_args;  // of the conversion run
    };
    // Orientation 6 swaps 4032 × 3024 to 3024 × 4032, and as 4032 is over 2048 the run gets `-Z
    // 2048`. 1000 × 800 fits and gets no `-Z`, with or without an orientation line. Orientation 8
    // swaps 30 × 20 to 20 × 30.
    const Case cases[] = {
        {"/x/input.heic\\n  pixelWidth: 4032\\n  pixelHeight: 3024\\n  orientation: 6\\n", {3024, 4032},
         {"-Z", "2048", "-s", "format", "png"}},
        {"  pixelWidth: 1000\\n  pixelHeight: 800\\n  orientation: 1\\n", {1000, 800}, {"-s", "format", "png"}},
        {"  pixelWidth: 1000\\n  pixelHeight: 800\\n", {1000, 800}, {"-s", "format", "png"}},  // no orientation
        {"  pixelWidth: 30\\n  pixelHeight: 20\\n  orientation: 8\\n", {20, 30}, {"-s", "format", "png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The script appends to args.txt, so without this the second case would find four runs
        // instead of two.
        stdfs::remove(dir_ / "args.txt");
        // The input's content does not matter, because the script answers from `c.answer` and
        // never reads the file it is given.
        Outcome got = decode(recording(c.answer), dir_ / "ready.png");
        ASSERT_TRUE(got.image) << got.image.error().text;
        EXPECT_EQ(got.reported, std::vector<ImageSize>{c.reported});
        // The result takes its size from the PNG the helper wrote, here the 8 × 6 ready.png, and
        // not from the size query's answer.
        EXPECT_EQ((ImageSize{got.image->width, got.image->height}), (ImageSize{8, 6}));
        auto all = runs();
        ASSERT_EQ(all.size(), 2u);
        // Three `-g` pairs and the input path make 7 arguments.
        ASSERT_EQ(all[0].size(), 7u);
        EXPECT_EQ(std::vector<std::string>(all[0].begin(), all[0].begin() + 6),
                  (std::vector<std::string>{"-g", "pixelWidth", "-g", "pixelHeight", "-g", "orientation"}));
        const stdfs::path input = all[0][6];
        EXPECT_EQ(input.filename(), "input.heic");
        // The helper gets a path inside a private folder directly under TMPDIR and not the
        // caller's own path; the output is expected beside it.
        EXPECT_EQ(input.parent_path().parent_path(), tmp_);
        EXPECT_TRUE(input.parent_path().filename().string().starts_with(".tmp"));
        const std::size_t n = c.first_args.size();
        // The input path, `--out` and the output path follow the options: 5 + 3 = 8 arguments with
        // `-Z`, 3 + 3 = 6 without.
        ASSERT_EQ(all[1].size(), n + 3);
        EXPECT_EQ(std::vector<std::string>(all[1].begin(), all[1].begin() + n), c.first_args);
        EXPECT_EQ(all[1][n], input.string());
        EXPECT_EQ(all[1][n + 1], "--out");
        EXPECT_EQ(all[1][n + 2], (input.parent_path() / "preview.png").string());
    }
}

TEST_F(ImageHeic, ParseToolDimensionReadsTheFirstReadableValue) {
    // The key must be the first text on its line after any blanks, and one number must follow it.
    // A line that fails, such as "<nil>", "-5" or "1 2", is passed over and a later line may still
    // answer. The largest value taken is 4294967295, the top of 32 bits; one more gives no value.
    const std::tuple<const char*, const char*, std::optional<std::uint32_t>> cases[] = {
        {"  pixelWidth: 4032", "pixelWidth:", 4032},
        {"pixelWidth: <nil>\npixelWidth: -5\n  pixelWidth: 77\n", "pixelWidth:", 77},
        {"pixelWidth: +12", "pixelWidth:", 12},
        {"pixelWidth: 99999999999", "pixelWidth:", std::nullopt},
        {"pixelWidth: 4294967295", "pixelWidth:", 4294967295u},
        {"pixelWidth: 4294967296", "pixelWidth:", std::nullopt},
        {"  pixelWidth: 10\n  pixelHeight: 20\n", "orientation:", std::nullopt},
        {"  pixelHeight: 20\r\n", "pixelHeight:", 20},
        {"pixelWidth: 1 2\npixelWidth: 3", "pixelWidth:", 3},
        {"pixelWidth: +", "pixelWidth:", std::nullopt},
        {"pixelWidth:", "pixelWidth:", std::nullopt},
        {"x pixelWidth: 5", "pixelWidth:", std::nullopt},
        {"pixelWidth:5", "pixelWidth:", 5},
        {"", "pixelWidth:", std::nullopt},
    };
    for (auto [text, key, want] : cases)
        EXPECT_EQ(parse_tool_dimension(text, key), want) << text;
}

TEST_F(ImageHeic, BadHelpersGiveOneErrorText) {
    const std::string size = "printf '  pixelWidth: 10\\n  pixelHeight: 10\\n'";
    // The text tells which stage failed: a size query that exits with an error or dies by a signal
    // gives HEADER, one that succeeds without both sizes gives DIMENSIONS, and a failing
    // conversion gives DECODE. 20000 × 10 is only 200,000 pixels, so there the length of a side is
    // refused, not the area. A helper that reports success is still not believed: its PNG has to
    // exist and be readable.
    const std::pair<std::string, std::string> cases[] = {
        {"exit 1", HEADER},
        {"kill -SEGV $$", HEADER},
        {"printf 'garbage \\001\\377\\n'", DIMENSIONS},
        {"printf '  pixelHeight: 10\\n'", DIMENSIONS},
        {"printf '  pixelWidth: 20000\\n  pixelHeight: 10\\n'", "Image dimensions exceed the decode limit"},
        {"case \"$1\" in -g) " + size + ";; *) exit 3;; esac", DECODE},
        {"case \"$1\" in -g) " + size + ";; *) for a; do last=$a; done; printf 'not a png' > \"$last\";; esac",
         "Not a PNG file"},
        {"case \"$1\" in -g) " + size + ";; esac", "No such file or directory"},  // writes no PNG
    };
    write_file(dir_ / "x.heic", "anything");
    for (const auto& [body, text] : cases) {
        SCOPED_TRACE(body);
        Outcome got = decode(fake(body), dir_ / "x.heic");
        ASSERT_FALSE(got.image);
        EXPECT_EQ(got.image.error().text, text);
    }
}

TEST_F(ImageHeic, AMissingHelperGivesTheSystemText) {
    write_file(dir_ / "x.heic", "anything");
    Outcome got = decode(HeicConverter(HeicTool{dir_ / "no-such-tool"}), dir_ / "x.heic");
    ASSERT_FALSE(got.image);
    EXPECT_EQ(got.image.error().text, "No such file or directory");
    // A relative tool path must fail too, but its text is left open.
    got = decode(HeicConverter(HeicTool{"relative/tool"}), dir_ / "x.heic");
    ASSERT_FALSE(got.image);
}

TEST_F(ImageHeic, AHangingHelperIsKilledAtTheDeadlineWithWhatItStarted) {
    const stdfs::path pid_file = dir_ / "sleeper.pid";
    // In the first case `exec` turns the shell into the sleeper, so killing the helper itself is
    // enough. In the second the shell waits for a separate process, which would live on for 60
    // seconds if just the shell were killed.
    const std::string cases[] = {
        "exec /bin/sleep 60",
        "/bin/sleep 60 & echo $! > " + quoted(pid_file) + "; wait",  // a grandchild in its group
    };
    write_file(dir_ / "x.heic", "anything");
    for (const std::string& body : cases) {
        SCOPED_TRACE(body);
        Outcome got = decode(fake(body, std::chrono::milliseconds(300)), dir_ / "x.heic");
        ASSERT_FALSE(got.image);
        EXPECT_EQ(got.image.error().text, TIMEOUT);
    }
    // The grandchild was killed with its group (it may linger a moment as init's zombie).
    const pid_t sleeper = std::stoi(read_file(pid_file));
    bool gone = false;
    // Waits at most 200 × 10 ms = 2 seconds.
    for (int i = 0; i < 200 && !gone; ++i) {
        const std::string stat = stdfs::exists("/proc/" + std::to_string(sleeper) + "/stat")
                                     ? read_file("/proc/" + std::to_string(sleeper) + "/stat")
                                     : "";
        // The process counts as gone when its stat entry is missing, when its state after the name
        // is Z for zombie, or when the name is no longer sleep because the pid now belongs to
        // another program.
        gone = stat.empty() || stat.find(") Z") != std::string::npos || stat.find("sleep") == std::string::npos;
        if (!gone)
            ::usleep(10'000);
    }
    EXPECT_TRUE(gone);
}

TEST_F(ImageHeic, TheHelperRunsConfined) {
    ::setenv("MORV_SECRET", "leaked", 1);
    write_file(dir_ / "x.heic", "anything");
    const stdfs::path report = dir_ / "report.txt";
    const int held = ::open("/dev/null", O_RDONLY);  // not close-on-exec: must still not be inherited
    ASSERT_GE(held, 0);
    // The braces run in the helper's own shell, so `$$` names the process whose limits and
    // descriptors are wanted. Descriptor 1 is not asked for, as it points at the report there.
    // `exit 1` fails the size query, so no second run overwrites the report.
    Outcome got = decode(fake("{ echo \"env=$MORV_SECRET$HOME\"; ulimit -c; ulimit -v; ulimit -t; "
                              "/bin/readlink /proc/$$/fd/0 /proc/$$/fd/2; /bin/ls /proc/$$/fd; } > " +
                              quoted(report) + "\nexit 1"),
                         dir_ / "x.heic");
    ::close(held);
    ::unsetenv("MORV_SECRET");
    ASSERT_FALSE(got.image);
    const std::string text = read_file(report);
#if defined(MORV_SANITIZED)
    // Sanitizers reserve a vast range of addresses, so a build with them cannot run under an
    // address-space limit.
    const std::string address = "unlimited";
#else
    // `ulimit -v` counts in KiB: 3145728 = 3 × 1024 × 1024, which is 3 GiB.
    const std::string address = "3145728";
#endif
    // One search checks six lines in a row: no inherited variables, no core dumps, the address
    // limit, 20 seconds of CPU time, then /dev/null as input and as error output.
    EXPECT_NE(text.find("env=\n0\n" + address + "\n20\n/dev/null\n/dev/null\n"), std::string::npos) << text;
    // the test's own open descriptor did not reach the helper
    EXPECT_EQ(text.find("\n" + std::to_string(held) + "\n"), std::string::npos) << text;
}

TEST_F(ImageHeic, AFileOverTheSizeLimitIsRefusedBeforeAnyRun) {
    const stdfs::path big = dir_ / "big.heic";
    {
        fs::File file(::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        ASSERT_TRUE(file);
        // Extending the empty file sets its length to one byte over the limit without writing any
        // data.
        ASSERT_EQ(::ftruncate(file.fd(), MAX_IMAGE_FILE_BYTES + 1), 0);
    }
    Outcome got = decode(recording("  pixelWidth: 10\\n  pixelHeight: 10\\n"), big);
    ASSERT_FALSE(got.image);
    EXPECT_EQ(got.image.error().text, "Image exceeds the file size limit");
    // The recording helper notes every start, so an empty list shows that not even the size query
    // ran.
    EXPECT_TRUE(runs().empty());
}

TEST_F(ImageHeic, DecodeImageFileTakesTheHeicBranch) {
    // The other tests call the converter directly and pass "heic"; here the general decoder has to
    // choose it by itself, and for the extension "heif".
    ASSERT_TRUE(heif_enc(test_pattern(64, 40, false), "p.heif"));
    auto file = open_image_file(dir_ / "p.heif");
    ASSERT_TRUE(file);
    auto got = decode_image_file(std::move(*file), "heif", MAX_DECODE_PIXELS, DISPLAY_MAX_SIDE, {});
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ((ImageSize{got->width, got->height}), (ImageSize{64, 40}));
}

}  // namespace
}  // namespace morv
