// The export's font policy against real installed fonts: a DejaVu face copied and renamed
// "Georgia" with fontTools, once with embedding restricted (OS/2 fsType 0x0002) and once
// installable (fsType 0), each installed alone in a private fontconfig configuration. Fontconfig
// reads its configuration once per process, so every case runs in a child process of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/markdown/read.hpp"
#include "platform/pdf/pdf.hpp"
#include "platform/text/builtin_fonts.hpp"
#include "view/export/export_layout.hpp"
#include "view/export/font_preset.hpp"

namespace morv {
namespace {

namespace fs = std::filesystem;

// Checks that the export replaces system fonts that may not be embedded, records each replacement
// and leaves embeddable ones alone. The shared fixture writes the altered fonts and one
// configuration per case into a temporary folder. Tests that need fontconfig to find those fonts
// go through in_child, which forks, points fontconfig at one configuration and runs the body
// there; the others load the files by path in the test process. A child's results come back only
// through its exit status and standard error, so its body reports through Checks instead of the
// test macros.
const char* const SOURCE_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// argv: source font, folder. Writes restricted/georgia.ttf, open/georgia.ttf and nameless.ttf.
const char* const ALTER = R"(import sys
from fontTools.ttLib import TTFont
source, folder = sys.argv[1], sys.argv[2]
def georgia(fs_type, path):
    font = TTFont(source)
    font['OS/2'].fsType = fs_type
    names = font['name']
    for name_id in (1, 2, 4, 6, 16, 17):
        names.removeNames(nameID=name_id)
    for platform, encoding, language in ((3, 1, 0x409), (1, 0, 0)):
        names.setName('Georgia', 1, platform, encoding, language)
        names.setName('Regular', 2, platform, encoding, language)
        names.setName('Georgia', 4, platform, encoding, language)
        names.setName('Georgia', 6, platform, encoding, language)
    font.save(path)
georgia(0x0002, f'{folder}/restricted/georgia.ttf')
georgia(0x0000, f'{folder}/open/georgia.ttf')
font = TTFont(source)
del font['name']
font.save(f'{folder}/nameless.ttf')
)";

// Returns the command's standard output. A non-zero exit adds a marker to the text, so a
// comparison with the expected output fails and shows why; if the pipe cannot be opened the result
// is empty.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        if (pclose(pipe) != 0)
            out += "\n(failed)";
    }
    return out;
}

// Owns the temporary folder with the fonts, the script and the configurations. The constructor
// reports nothing itself: tests ask ready() first and print tool_output() when it is false.
class Fixture {
public:
    Fixture() {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/morv-export-fonts-XXXXXX";
        if (!mkdtemp(name))
            return;
        folder_ = name;
        fs::create_directories(folder_ / "restricted");
        fs::create_directories(folder_ / "open");
        // The temporary stream closes at the end of this statement, so the script is completely on
        // disk before Python starts.
        std::ofstream(folder_ / "alter.py") << ALTER;
        // Errors are merged into the captured output, where a failed ready() assertion can show
        // them.
        made_ = run("/usr/bin/python3 '" + (folder_ / "alter.py").string() + "' '" + SOURCE_FONT + "' '" +
                    folder_.string() + "' 2>&1");
        // Each configuration lists a single font folder and has a cache folder of its own, so the
        // two fonts named Georgia never meet in one child.
        for (const char* which : {"restricted", "open"}) {
            std::ofstream(folder_ / (std::string(which) + ".conf"))
                << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                << "  <dir>" << (folder_ / which).string() << "</dir>\n"
                << "  <cachedir>" << (folder_ / (std::string("cache-") + which)).string() << "</cachedir>\n"
                << "</fontconfig>\n";
        }
    }
    ~Fixture() {
        // An empty path means that no folder was created, so there is nothing to remove.
        if (!folder_.empty())
            fs::remove_all(folder_);
    }

    // nameless.ttf is the last file the script saves, so its presence shows that both Georgia
    // files were written before it.
    bool ready() const { return !folder_.empty() && fs::exists(folder_ / "nameless.ttf"); }
    const std::string& tool_output() const { return made_; }
    fs::path path(const std::string& name) const { return folder_ / name; }
    std::string conf(const char* which) const { return (folder_ / (std::string(which) + ".conf")).string(); }

private:
    fs::path folder_;
    std::string made_;
};

Fixture& fixture() {
    // Built on first use and shared by all tests, so the fonts are generated once. The folder is
    // removed when the test process exits normally.
    static Fixture f;
    return f;
}

// Failures collected in a child, printed on standard error, the count as its exit status.
struct Checks {
    std::ostringstream failures;
    int count = 0;
    void expect(bool ok, const std::string& what) {
        if (!ok) {
            failures << "check failed: " << what << "\n";
            ++count;
        }
    }
    // Leaves with _Exit, which runs no static destructors: a normal exit would destroy the child's
    // copy of the fixture and delete the folder the parent still needs. _Exit need not flush
    // streams either, hence the explicit flush.
    [[noreturn]] void finish() {
        std::fputs(failures.str().c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(count);
    }
};

// Runs `body` in a child process whose fontconfig reads only the configuration `which`.
template <class F>
void in_child(const char* which, F body) {
    // The first call builds the fixture, and it has to happen before the fork so that parent and
    // child use the same folder.
    ASSERT_TRUE(fixture().ready()) << fixture().tool_output();
    const std::string conf = fixture().conf(which);
    // Empties the buffers first, so that the child does not inherit pending output that could then
    // be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Must be set before the body touches any font, since fontconfig picks up its
        // configuration on first use. The last argument replaces a value already in the
        // environment.
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        Checks checks;
        body(checks);
        checks.finish();
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status to read, so that case is told apart before
    // WEXITSTATUS is used.
    ASSERT_TRUE(WIFEXITED(status)) << "the child stopped abnormally";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks in the child (its standard error above)";
}

// Compares the font data, not the family name, so an installed font that shares a built-in
// family's name is not mistaken for it by name.
bool is_builtin(const text::FontFace& face) {
    for (const auto& f : text::builtin_fonts())
        if (f.data == face.data())
            return true;
    return false;
}

// Every glyph run of every field and label of the layout.
template <class F>
void each_run(const ExportLayout& layout, F&& f) {
    for (const Unit& unit : layout.units()) {
        for (const Field& field : unit.layout.fields)
            for (const text::GlyphRun& run : field.layout.runs())
                f(run);
        for (const Label& label : unit.layout.labels)
            for (const text::GlyphRun& run : label.layout.runs())
                f(run);
    }
}

// A heading, 30 paragraphs, two list items and a quote. With at least one run per paragraph, the
// tests can ask for more than 30 runs, and having many blocks shows that a substitution is not
// recorded again for each.
std::string several_blocks() {
    std::string md = "# A heading\n\n";
    for (int i = 0; i < 30; ++i)
        md += "Paragraph " + std::to_string(i) + " with some words in it.\n\n";
    md += "- one item\n- another item\n\n> A quote.\n";
    return md;
}

// Lays out `md` with the same embedding test, pdf_embeddable, that the checks later apply to the
// finished runs. The result may be empty, so callers test it before reading it.
std::optional<ExportLayout> export_with(const SharedFonts& fonts, const std::string& md, FontChoice font) {
    ExportStyle style;
    style.font = font;
    ExportHooks hooks;
    hooks.embeddable = pdf_embeddable;
    return build_export_layout(std::make_shared<const Document>(parse_markdown(md)), fonts, pagination::PageSetup{},
                               style, {}, hooks);
}

// Puts the list into failure messages, for example 'Georgia' -> 'Libre Baskerville'; with one such
// entry per substitution.
std::string pair_text(const std::vector<FontSubstitution>& list) {
    std::string out;
    for (const auto& s : list)
        out += "'" + s.system_family + "' -> '" + s.builtin_family + "'; ";
    return out;
}

// Guards the other tests: if the renaming or the embedding flags had not taken effect, their
// results would say nothing about the policy. No child is needed, because fc-query runs as its own
// process and the fonts are opened by path.
TEST(ExportFonts, TheAlteredFontsAreWhatFontconfigSees) {
    ASSERT_TRUE(fixture().ready()) << fixture().tool_output();
    for (const char* which : {"restricted", "open"}) {
        // The doubled backslash leaves \n for fc-query to interpret, which is why the expected
        // text ends in a newline.
        const std::string family = run("fc-query -f '%{family}\\n' '" + fixture().path(which).string() + "/georgia.ttf'");
        EXPECT_EQ(family, "Georgia\n") << which;
    }
    auto restricted = text::FontData::from_file(fixture().path("restricted/georgia.ttf").string());
    auto open = text::FontData::from_file(fixture().path("open/georgia.ttf").string());
    ASSERT_TRUE(restricted && open);
    EXPECT_FALSE(pdf::font_permits_pdf_embedding(*restricted, 0));
    EXPECT_TRUE(pdf::font_permits_pdf_embedding(*open, 0));
}

TEST(ExportFonts, ARefusedGeorgiaIsReplacedAndRecordedOnce) {
    in_child("restricted", [](Checks& checks) {
        const SharedFonts fonts;
        const auto layout = export_with(fonts, several_blocks(), FontChoice::Georgia);
        checks.expect(layout.has_value(), "the export lays out");
        if (!layout)
            return;
        const std::vector<FontSubstitution> expected{{"Georgia", "Libre Baskerville"}};
        checks.expect(layout->substitutions() == expected, "one substitution, got " + pair_text(layout->substitutions()));
        std::size_t refused = 0, runs = 0;
        each_run(*layout, [&](const text::GlyphRun& run) {
            ++runs;
            // Adds 1 for a run whose face fails the test; runs without a face are counted in
            // `runs` but not here.
            refused += run.face && !pdf_embeddable(run.face, {});
        });
        // The count of runs keeps the check from passing on a layout that has no text to examine.
        checks.expect(runs > 30 && refused == 0, "every run on an embeddable face");
        // The preview gets only the choice and the fonts, not the layout, so this compares two
        // separate answers.
        const auto preview = preview_font_substitution(FontChoice::Georgia, fonts);
        checks.expect(preview && *preview == expected[0], "the preview names the same substitution");
        checks.expect(font_substitution_notice(expected[0]) ==
                          "System font 'Georgia' substituted with bundled 'Libre Baskerville' for PDF embedding",
                      "the notice");
    });
}

// The counterpart of the restricted case: the same text and choice, with only the embedding
// permission of the installed font changed.
TEST(ExportFonts, AnEmbeddableGeorgiaRecordsNothingAndIsUsed) {
    in_child("open", [](Checks& checks) {
        const SharedFonts fonts;
        const auto layout = export_with(fonts, several_blocks(), FontChoice::Georgia);
        checks.expect(layout.has_value(), "the export lays out");
        if (!layout)
            return;
        checks.expect(layout->substitutions().empty(), "no substitution, got " + pair_text(layout->substitutions()));
        std::size_t installed = 0;
        each_run(*layout, [&](const text::GlyphRun& run) {
            // An empty substitution list alone would not show which face was used, so runs are
            // counted only if their face is named Georgia and is not built in.
            installed += run.face && !is_builtin(run.face) && run.face.family() == "Georgia";
        });
        checks.expect(installed > 30, "the body text is on the installed Georgia");
        checks.expect(!preview_font_substitution(FontChoice::Georgia, fonts), "the preview has nothing to say");
    });
}

TEST(ExportFonts, BuiltInChoicesProbeNothingAndAbsentSystemFontsAreReplaced) {
    in_child("restricted", [](Checks& checks) {
        const SharedFonts fonts;
        for (FontChoice choice : {FontChoice::Inter, FontChoice::IbmPlexSans, FontChoice::NunitoSans,
                                  FontChoice::EbGaramond, FontChoice::LibreBaskerville, FontChoice::Inconsolata,
                                  FontChoice::IbmPlexMono, FontChoice::JetBrainsMono}) {
            // A new layout and policy for each choice, so that one choice's substitutions cannot
            // show up in the next.
            TextLayout layout(fonts);
            layout.attach_policy(ExportFontPolicy(pdf_embeddable));
            // Taken after the policy is attached, so the comparison below covers just the work
            // done by active_preset.
            const auto before = layout.shaping_count();
            const std::string name(font_choice_family(choice));
            checks.expect(active_preset(layout, choice) == choice, name + " is used as it is");
            checks.expect(layout.shaping_count() == before, name + " shapes no probe");
            checks.expect(layout.policy()->substitutions().empty(), name + " records nothing");
            checks.expect(!preview_font_substitution(choice, fonts), name + " has no preview note");
        }
        // Helvetica Neue and Times New Roman are not installed here.
        const struct {
            FontChoice choice, used;
            const char *system, *builtin;
        } absent[] = {{FontChoice::HelveticaNeue, FontChoice::Inter, "Helvetica Neue", "Inter"},
                      {FontChoice::TimesNewRoman, FontChoice::EbGaramond, "Times New Roman", "EB Garamond"}};
        for (const auto& row : absent) {
            const auto preview = preview_font_substitution(row.choice, fonts);
            checks.expect(preview && *preview == FontSubstitution{row.system, row.builtin},
                          std::string("preview of ") + row.system);
            const auto layout = export_with(fonts, several_blocks(), row.choice);
            checks.expect(layout && layout->substitutions() == std::vector<FontSubstitution>{{row.system, row.builtin}},
                          std::string("one substitution for ") + row.system);
        }
        // Calls the policy directly, without a layout, to show that a family replaced by itself is
        // not a substitution.
        ExportFontPolicy policy(pdf_embeddable);
        policy.record_substitution("Inter", "Inter");
        checks.expect(policy.substitutions().empty(), "\"Inter\" -> \"Inter\" adds nothing");
    });
}

// Covers font fallback: the chosen font is the built-in Inter, so Georgia comes in only through a
// character that Inter lacks. The face is loaded by path merely to find such a character; the
// export has to find the font through fontconfig.
TEST(ExportFonts, TextOnlyTheRefusedFaceCoversIsReshapedAndRecorded) {
    in_child("restricted", [](Checks& checks) {
        auto data = text::FontData::from_file(fixture().path("restricted/georgia.ttf").string());
        // If the file could not be read, a failed result takes the face's place and the next check
        // reports it, with no null data being dereferenced.
        auto face = data ? text::load_face(*data, 0) : Result<text::FontFace>(fail("no font"));
        checks.expect(face.has_value(), "the altered face loads");
        if (!face)
            return;
        // A character the installed face has and no built-in face has.
        std::vector<text::FontFace> builtin;
        for (const auto& f : text::builtin_fonts())
            if (auto b = text::load_face(f.data, 0))
                builtin.push_back(*b);
        char32_t only = 0;
        // Stops at the first match, because !only is part of the condition. Everything from 0x100
        // to 0x2FFF takes two or three bytes in UTF-8, so the encoder below needs just those two
        // forms.
        for (char32_t cp = 0x100; cp < 0x3000 && !only; ++cp) {
            if (!face->covers(cp))
                continue;
            bool elsewhere = false;
            for (const auto& b : builtin)
                elsewhere = elsewhere || b.covers(cp);
            if (!elsewhere)
                only = cp;
        }
        checks.expect(only != 0, "some character only the installed face covers");
        std::string utf8;
        // Encodes by hand: 0x2C6 becomes CB 86 in the two-byte form, and 0x2100 becomes E2 84 80
        // in the three-byte form.
        if (only < 0x800) {
            utf8 += char(0xC0 | (only >> 6));
            utf8 += char(0x80 | (only & 0x3F));
        } else {
            utf8 += char(0xE0 | (only >> 12));
            utf8 += char(0x80 | ((only >> 6) & 0x3F));
            utf8 += char(0x80 | (only & 0x3F));
        }
        const SharedFonts fonts;
        const auto layout = export_with(fonts, "Plain words and " + utf8 + utf8 + " here.\n", FontChoice::Inter);
        checks.expect(layout.has_value(), "the export lays out");
        if (!layout)
            return;
        const auto& made = layout->substitutions();
        // The size is tested first, so made[0] is read only when it exists.
        checks.expect(made.size() == 1 && made[0].system_family == "Georgia", "Georgia replaced, got " + pair_text(made));
        std::size_t refused = 0;
        // Recording the substitution is not enough: the finished runs must no longer hold the
        // refused face.
        each_run(*layout, [&](const text::GlyphRun& run) { refused += run.face && !pdf_embeddable(run.face, {}); });
        checks.expect(refused == 0, "the paragraph was reshaped on embeddable faces");
    });
}

TEST(ExportFonts, AFaceWithoutANameTableIsUnknownAndStillTested) {
    ASSERT_TRUE(fixture().ready()) << fixture().tool_output();
    auto data = text::FontData::from_file(fixture().path("nameless.ttf").string());
    ASSERT_TRUE(data);
    auto face = text::load_face(*data, 0);
    ASSERT_TRUE(face) << face.error().text;
    // Declared before the policy because the callback holds a reference to it and must not outlive
    // it.
    std::vector<std::string> asked;
    ExportFontPolicy policy([&](const text::FontFace&, std::string_view family) {
        asked.emplace_back(family);
        return false;
    });
    const FaceVerdict& verdict = policy.face_verdict(*face);
    EXPECT_EQ(verdict.family, "Unknown font");
    EXPECT_FALSE(verdict.accepted);
    EXPECT_EQ(asked, std::vector<std::string>{"Unknown font"});
    // The second call for the same face must be answered from the stored verdict, so `asked` stays
    // at one entry.
    policy.face_verdict(*face);
    EXPECT_EQ(asked.size(), 1u) << "a face is tested once";
}

}  // namespace
}  // namespace morv
