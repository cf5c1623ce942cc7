// The theme template and the starter themes: quoting, the file-name stem, the text,
// the export that never replaces a file, and Python's tomllib as a second reader of every
// template and starter text.
#include "app/custom_themes/theme_template.hpp"

#include "app/custom_themes/theme_file.hpp"
#include "app/preferences/preferences.hpp"
#include "app/preferences/testing/settings_files.hpp"
#include "base/utf8.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using fs::ScratchFolder;

// Lower case with two digits a channel, as the template writes colours, so the result can be
// compared with template text and with the Python output, which is lower-cased too.
std::string hex(Color c) { return fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b); }

// Sorted because a directory iterator gives names in no fixed order. The order is by bytes: "-"
// comes before ".", so "paper-light-2.toml" stands before "paper-light.toml".
std::vector<std::string> names_in(const stdfs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A value-initialised ListMarkers, which the template writes as bullets "classic" and ordered
// "decimal".
const ListMarkers DEFAULT_MARKERS{};

// Each case is checked twice: the quoted text itself, then the same text read by parse_theme_file
// and quoted again. The second quoting must change nothing, since the controls are already gone
// and U+FFFD is an ordinary character by then.
TEST(ThemeTemplateQuote, EscapesAndDropsControls) {
    struct Case {
        // The C1 case takes both ends of the range 128 to 159 as two-byte UTF-8. Dropping them
        // leaves the two spaces around them, hence the double space in the result. Tab and newline
        // count as controls and are dropped, not turned into \t or \n.
        std::string in, out;
    } cases[] = {
        {"Paper Light", "\"Paper Light\""},
        {"", "\"\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"tab\there\nnew\x01line\x7f", "\"tabherenewline\""},
        {"C1 \xC2\x80\xC2\x9F end", "\"C1  end\""},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80 #1", "\"caf\xC3\xA9 \xF0\x9F\x98\x80 #1\""},
        {"bad \xFF", "\"bad \xEF\xBF\xBD\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toml_quote(c.in), c.out) << c.in;
    // It reads back with the theme reader's quoted-string rule as the text without its controls.
    for (const Case& c : cases) {
        const ThemeFile t = parse_theme_file("q", "schema = 1\nauthor = " + toml_quote(c.in) + "\n");
        // Tests that the optional is set, not that the text has characters: an empty quoted author
        // must still read as an author, and the next line dereferences it.
        ASSERT_TRUE(t.author) << c.in;
        EXPECT_EQ(toml_quote(*t.author), c.out) << c.in;
    }
}

// Letters outside ASCII split a run just as punctuation does: in "Ünïcode Näme" the runs are n,
// code, n and me. A change of case or a digit does not split, so "CamelCase42x" stays one run.
// With "/" and "." left out, a name such as "../../etc/passwd" gives a stem with no path parts.
TEST(ThemeTemplateSlug, RunsOfAsciiLettersAndDigits) {
    // One run longer than MAX_TEMPLATE_STEM, which is cut at 64. The cases with "b" place the "-"
    // around that limit: 62 letters, "-" and "cd" make 65 characters, so the cut keeps the "-" and
    // the "c" but loses the "d".
    const std::string hundred(100, 'a');
    struct Case {
        std::string name, slug;
    } cases[] = {
        {"Paper Light", "paper-light"},
        {"  Hello,  World!! ", "hello-world"},
        {"Neon Tide 2", "neon-tide-2"},
        {"already-a-slug", "already-a-slug"},
        {"CamelCase42x", "camelcase42x"},
        {"!!! ... ???", ""},
        {"日本語のテーマ", ""},
        {"Ünïcode Näme", "n-code-n-me"},
        {"a/b\\c:d", "a-b-c-d"},
        {"../../etc/passwd", "etc-passwd"},
        {hundred, std::string(64, 'a')},
        // The 64th character would be a "-": it goes.
        {std::string(63, 'b') + " c", std::string(63, 'b')},
        {std::string(64, 'b') + " c", std::string(64, 'b')},
        {std::string(62, 'b') + " cd", std::string(62, 'b') + "-c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(theme_template_slug(c.name), c.slug) << c.name;
}

// The markers follow the same escaping as toml_quote. A "#" needs none, because inside quotes it
// does not start a comment.
TEST(ThemeTemplateMarkers, ThreeQuotedCharacters) {
    EXPECT_EQ(format_list_marker_chars({U'•', U'◦', U'▪'}), "\"•\", \"◦\", \"▪\"");
    EXPECT_EQ(format_list_marker_chars({U'"', U'\\', U'#'}), "\"\\\"\", \"\\\\\", \"#\"");
}

// Compares the whole text, so a change to a heading, a comment, the order of keys or a blank line
// in the template has to be made here as well.
TEST(ThemeTemplateText, PaperLightInFull) {
    const std::string text = theme_template_text(builtin_theme_spec(Theme::PaperLight), DEFAULT_MARKERS, std::nullopt);
    // The adjacent literals join into one before the first "+". The selection colour is taken from
    // the built-in palette, and substr(1) drops the "#" that hex gives, as the literal before it
    // already ends in one.
    const std::string want =
        "# Morv custom theme \xC2\xB7 schema 1\n"
        "# Edit colors as #rrggbb or #rgb. Omitted colors inherit or derive from paper, ink and accent.\n"
        "# Morv reloads the active file when a window regains focus. Themes never edit Markdown.\n"
        "schema = 1\n"
        "name = \"Paper Light\"\n"
        "appearance = \"light\"\n"
        "inherits = \"paper_light\"\n"
        "\n# Ink must contrast with both paper and surface (at least 3:1).\n[palette]\n"
        "paper = \"#ffffff\"\nsurface = \"#faf9f6\"\nchrome = \"#faf9f6\"\nmatte = \"#efeee9\"\nsheet = \"#ffffff\"\n"
        "ink = \"#1c1c1a\"\nmuted = \"#6b6b66\"\nborder = \"#e2e0d8\"\nshade = \"#f4f3ef\"\naccent = \"#1a5fb4\"\n"
        "selection = \"#" + hex(builtin_theme_spec(Theme::PaperLight).palette.selection).substr(1) + "\"\n"
        "find = \"#f9e9a5\"\nfind_active = \"#f3cb66\"\nspell_error = \"#b0563c\"\ndanger = \"#a24435\"\n"
        "saved = \"#34715a\"\n"
        "\n# Semantic accents; Morv mixes the card fills from these colors.\n[palette.callouts]\n"
        "note = \"#1a5fb4\"\ntip = \"#1f7a4c\"\nimportant = \"#6f42c1\"\nwarning = \"#b26a00\"\ncaution = \"#c0392b\"\n"
        "\n# Code highlighting by token type.\n[palette.syntax]\n"
        "comment = \"#6a737d\"\nstring = \"#22863a\"\nkeyword = \"#b53864\"\nnumber = \"#b35900\"\n"
        "type = \"#1a5fb4\"\nfunction = \"#6f42c1\"\n"
        "\n# Optional. Settings presets override these when not set to From theme.\n[list_markers]\n"
        "bullets = \"classic\"\nordered = \"decimal\"\n"
        "\n# Optional. Sets the document font when this theme is selected.\n[typography]\n"
        "# font = \"inter\"\n";
    EXPECT_EQ(text, want);
    // The interface well is Paper Light's #faf9f6, written as chrome.
    EXPECT_NE(text.find("\nchrome = \"#faf9f6\"\n"), std::string::npos);
}

// Puts the characters that need escaping, a quote and a backslash, in both the author and the
// markers, and checks where the optional parts land: author directly after inherits, and a real
// font line in place of the commented example.
TEST(ThemeTemplateText, AuthorMarkersAndFont) {
    ThemeFile t = builtin_theme_spec(Theme::QuietDark);
    t.author = "Ada \"Countess\" L\\";
    const std::string text =
        theme_template_text(t, ListMarkers{BulletStyle::custom(U'→', U'"', U'\\'), OrderedStyle::Outline},
                            FontChoice::JetBrainsMono);
    EXPECT_NE(text.find("appearance = \"dark\"\ninherits = \"quiet_dark\"\nauthor = \"Ada \\\"Countess\\\" L\\\\\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[list_markers]\nbullets = [\"→\", \"\\\"\", \"\\\\\"]\nordered = \"outline\"\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("[typography]\nfont = \"jetbrains_mono\"\n")) << text;
    EXPECT_NE(text.find("sheet = \"#1c1c1a\""), std::string::npos);  // Quiet Dark's pages
    // The text found above must also mean the same to the reader: escapes undone, markers and font
    // back as the values that went in.
    const ThemeFile back = parse_theme_file("x", text);
    EXPECT_TRUE(back.warnings.empty());
    EXPECT_EQ(back.author, t.author);
    EXPECT_EQ(back.bullets, BulletStyle::custom(U'→', U'"', U'\\'));
    EXPECT_EQ(back.ordered, OrderedStyle::Outline);
    EXPECT_EQ(back.font, FontChoice::JetBrainsMono);
}

// The themes every round trip covers: the built-in ones, the starters and awkward names, each
// with its list markers and font.
struct Exported {
    // Names the theme in failure traces. It also steers the round-trip test: a label with "_"
    // marks a built-in theme, whose palette and chrome are not compared as a whole, so a label for
    // a theme read from text must not contain one.
    std::string label;
    ThemeFile theme;
    // Kept apart from the theme because the export takes the markers and font in effect as
    // arguments of their own. They may differ from what the theme itself holds.
    ListMarkers markers;
    std::optional<FontChoice> font;
};

// The order matters to callers. Three built-in themes and five starters take indexes 0 to 7,
// "quotes" is 8 and "controls" is 9, which the round-trip test looks up by number. New entries
// belong at the end.
std::vector<Exported> exported_themes() {
    std::vector<Exported> out;
    for (Theme t : {Theme::PaperLight, Theme::WarmSepia, Theme::QuietDark})
        out.push_back({std::string(builtin_theme_id(t)), builtin_theme_spec(t), {}, std::nullopt});
    // A starter may leave its bullets or numbering unset, while ListMarkers needs both, so the
    // defaults fill the gaps. The font stays optional and passes through as it is.
    for (const ThemeFile& s : starter_themes())
        out.push_back({s.id, s,
                       ListMarkers{s.bullets.value_or(BulletStyle{}), s.ordered.value_or(OrderedStyle::Decimal)}, s.font});
    // Builds the theme through the reader, so its colours are already resolved as a user's would
    // be. The extra text goes last because it may open a table such as [palette], and a name or
    // author after that would belong to the table.
    auto custom = [](std::string name, std::optional<std::string> author, std::string extra) {
        return parse_theme_file("custom", "schema = 1\nname = " + toml_quote(name) +
                                              (author ? "\nauthor = " + toml_quote(*author) : "") + "\n" + extra);
    };
    out.push_back({"quotes", custom("Say \"hi\" \\ now", "O'Brien \\ \"Bo\"", ""),
                   {BulletStyle::custom(U'•', U'"', U'\\'), OrderedStyle::Academic}, FontChoice::Georgia});
    // The tab, the bell and the delete character are dropped by toml_quote in the lambda, so the
    // theme's name is already "TabBell Del" before it is exported.
    out.push_back({"controls", custom("Tab\tBell\x07 Del\x7f", std::nullopt, ""),
                   {BulletStyle::preset(BulletStyle::Kind::Diamond), OrderedStyle::Outline}, FontChoice::Inter});
    // The three markers are characters with a meaning in TOML syntax: comment, assignment and
    // table. They must survive as plain quoted text.
    out.push_back({"hundred", custom(std::string(100, 'n'), std::nullopt, "appearance = \"dark\"\n"),
                   {BulletStyle::custom(U'#', U'=', U'['), OrderedStyle::Decimal}, std::nullopt});
    out.push_back({"unicode", custom("Thème 日本 😀 # not a comment", "Zoë", "inherits = \"warm_sepia\"\n"),
                   {BulletStyle::custom(U'😀', U'→', U'✓'), OrderedStyle::Decimal}, FontChoice::IbmPlexMono});
    // Paper and ink are nearly the same grey, far below the 3:1 contrast the template's own
    // comment asks for. Whatever colours the reader settles on, the exported text must read back
    // to them without a warning.
    out.push_back({"fallback", custom("Low", std::nullopt, "[palette]\npaper = \"#777777\"\nink = \"#787878\"\n"),
                   {}, std::nullopt});
    // A name that looks like a table header and an assignment with a colour, to show that it stays
    // a string when read back.
    out.push_back({"brackets", custom("[palette] = \"#000\"", std::nullopt, ""), {}, std::nullopt});
    return out;
}

// Writes a theme out and reads it in again, then compares the 27 colours key by key and the other
// values one by one. The markers and the font are compared with those handed to the export, not
// with the theme's own.
TEST(ThemeTemplateText, ReadsBackWithoutWarningsToTheSameColours) {
    for (const Exported& e : exported_themes()) {
        SCOPED_TRACE(e.label);
        const ThemeFile back = parse_theme_file("back", theme_template_text(e.theme, e.markers, e.font));
        // The message after << is evaluated when the check fails, so front() is not called on an
        // empty list. The same holds for the other checks that print front().
        EXPECT_TRUE(back.warnings.empty()) << back.warnings.front();
        // Compared as hex strings so that a mismatch prints readable colours, with the key's name
        // beside them.
        for (std::size_t i = 0; i < THEME_COLOR_KEY_COUNT; ++i)
            EXPECT_EQ(hex(theme_key_color(back, i)), hex(theme_key_color(e.theme, i))) << THEME_COLOR_KEYS[i].key;
        EXPECT_EQ(back.name, e.theme.name);
        EXPECT_EQ(back.author, e.theme.author);
        EXPECT_EQ(back.dark, e.theme.dark);
        EXPECT_EQ(back.base, e.theme.base);
        EXPECT_EQ(back.bullets, e.markers.bullets);
        EXPECT_EQ(back.ordered, e.markers.ordered);
        EXPECT_EQ(back.font, e.font);
        // The colours that are always derived are derived anew (a built-in theme's fixed interface
        // colours are not written); for a theme that was itself read they come out the same.
        EXPECT_EQ(back.palette.callout_fills.tip, ui::mix(back.palette.paper, back.palette.callouts.tip, 0.08f));
        EXPECT_EQ(back.chrome.faint, ui::mix(back.palette.muted, back.palette.paper, 0.15f));
        // The built-in ids contain "_" (as in "paper_light"). Starter ids use "-" and the custom
        // labels have neither, so the full comparison covers the eleven themes that were read from
        // text.
        if (e.label.find('_') == std::string::npos) {
            EXPECT_EQ(back.palette, e.theme.palette);
            EXPECT_EQ(back.chrome, e.theme.chrome);
        }
    }
    // Control characters are dropped on the way.
    const auto all = exported_themes();
    // Index 9 is the "controls" entry of exported_themes.
    EXPECT_EQ(all[9].theme.name, "TabBell Del");
}

// Python's tomllib (Debian python3 3.11) reads a folder of templates and prints, per file, the
// keys it found in a fixed order; ours must print the same from the ThemeFile.
constexpr const char* TOMLLIB_SCRIPT = R"py(
import sys, tomllib, pathlib
SECTIONS = [("palette", ["paper","surface","chrome","matte","sheet","ink","muted","border","shade","accent",
             "selection","find","find_active","spell_error","danger","saved"]),
            ("callouts", ["note","tip","important","warning","caution"]),
            ("syntax", ["comment","string","keyword","number","type","function"])]
for path in sorted(pathlib.Path(sys.argv[1]).glob("*.toml")):
    with open(path, "rb") as f:
        doc = tomllib.load(f)
    out = [path.stem, str(doc.get("schema")), doc["name"], doc.get("appearance", "-"), doc.get("inherits", "-"),
           doc.get("author", "-")]
    pal = doc.get("palette", {})
    for name, keys in SECTIONS:
        table = pal if name == "palette" else pal.get(name, {})
        count = 0
        for k in keys:
            if k in table:
                out.append(k + "=" + table[k].lower())
                count += 1
        out.append(name + ":" + str(count))
    lm = doc.get("list_markers", {})
    b = lm.get("bullets", "-")
    out.append("bullets=" + ("[" + ",".join(b) + "]" if isinstance(b, list) else b))
    out.append("ordered=" + lm.get("ordered", "-"))
    out.append("font=" + doc.get("typography", {}).get("font", "-"))
    print("|".join(out))
)py";

// Gives what the script printed, one line for each theme file in order of file name. Failures come
// back as text in the same string, so a caller that compares the output also sees why Python
// failed.
std::string run_tomllib(const stdfs::path& folder) {
    const stdfs::path script = folder / "read.py";
    // The script may sit beside the templates because it looks for "*.toml" and so passes over its
    // own "read.py".
    fs::write_bytes(script, TOMLLIB_SCRIPT);
    // The error stream is joined to the output so that a Python traceback shows up in the failed
    // comparison.
    const std::string command = fmt::format("python3 '{}' '{}' 2>&1", script.native(), folder.native());
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "(popen failed)";
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    // pclose gives a wait status, not the bare exit code: an exit with 1 shows here as 256. Zero
    // means a normal exit with success.
    const int status = ::pclose(pipe);
    if (status != 0)
        out += fmt::format("(python3 exited with {})", status);
    return out;
}

// Mirrors how the script prints bullets: the name of a preset, or custom markers in brackets,
// joined with commas and without quotes, such as "[•,◦,▪]".
std::string marker_text(const BulletStyle& b) {
    if (b.kind != BulletStyle::Kind::Custom) {
        // Indexed by the numeric value of the kind, so the names must stay in the order of the
        // enumerators. Custom has no name here and is dealt with below.
        static const char* NAMES[] = {"classic", "disc_circle_square", "dash_dot", "triangle", "diamond"};
        return NAMES[static_cast<int>(b.kind)];
    }
    std::string s = "[";
    for (int i = 0; i < 3; ++i) {
        if (i)
            s += ",";
        utf8::append(s, b.markers[i]);
    }
    return s + "]";
}

// What the script prints for a template of these values, all 27 colours present.
std::string expected_line(std::string_view stem, const ThemeFile& t, const ListMarkers& m,
                          std::optional<FontChoice> font) {
    // Both tables are indexed by the enum's numeric value. A style or font added or moved in its
    // enum needs the same change here, or the expected names shift or the index runs past the end.
    static const char* ORDERED[] = {"decimal", "academic", "outline"};
    static const char* FONTS[] = {"helvetica_neue", "inter", "ibm_plex_sans", "nunito_sans", "georgia",
                                  "times_new_roman", "eb_garamond", "libre_baskerville", "inconsolata",
                                  "ibm_plex_mono", "jetbrains_mono"};
    // The fields stand in the script's order, with "-" for a missing author as the script prints
    // it. A missing font is "-" as well, since the template's commented example is no key to a
    // TOML reader.
    std::vector<std::string> out = {std::string(stem), "1", t.name, t.dark ? "dark" : "light",
                                    std::string(builtin_theme_id(t.base)), t.author.value_or("-")};
    // Runs on across the sections and is not reset: palette takes indexes 0 to 15, callouts 16 to
    // 20 and syntax 21 to 26. This relies on THEME_COLOR_KEYS having the same order as the
    // script's lists.
    std::size_t i = 0;
    // The first element is spelled as a pair to fix the type of the list; the braces after it
    // could not be deduced by themselves.
    for (auto [section, count] : {std::pair{"palette", 16}, {"callouts", 5}, {"syntax", 6}}) {
        for (int k = 0; k < count; ++k, ++i)
            out.push_back(std::string(THEME_COLOR_KEYS[i].key) + "=" + hex(theme_key_color(t, i)));
        out.push_back(fmt::format("{}:{}", section, count));
    }
    out.push_back("bullets=" + marker_text(m.bullets));
    out.push_back(std::string("ordered=") + ORDERED[static_cast<int>(m.ordered)]);
    out.push_back(std::string("font=") + (font ? FONTS[static_cast<int>(*font)] : "-"));
    return fmt::format("{}\n", fmt::join(out, "|"));
}

// Puts all the templates in one folder and starts Python once, then compares the complete output
// with the lines built from the ThemeFile values.
TEST(ThemeTemplateTomllib, EveryTemplateReadsTheSameInPython) {
    ScratchFolder dir;
    std::map<std::string, std::string> expected;  // by stem, which is also the script's order
    int n = 0;
    for (const Exported& e : exported_themes()) {
        // Padded to two digits so that sorting as text equals the numeric order: "t02" comes
        // before "t10". The map and the script's sorted list then agree, which holds up to 100
        // themes.
        const std::string stem = fmt::format("t{:02}", n++);
        fs::write_bytes(dir / (stem + ".toml"), theme_template_text(e.theme, e.markers, e.font));
        expected[stem] = expected_line(stem, e.theme, e.markers, e.font);
    }
    std::string want;
    for (const auto& [stem, line] : expected)
        want += line;
    EXPECT_EQ(run_tomllib(dir.path()), want);
}

// The starter texts leave keys out, so expected_line does not fit them. Instead the counts are
// checked, and each colour Python found is compared with the one from starter_themes.
TEST(ThemeTemplateTomllib, StarterTextsReadTheSameInPython) {
    ScratchFolder dir;
    std::string want;
    for (const StarterText& s : starter_theme_texts()) {
        // Drops the eight characters of "starter:", so "starter:neon-tide" becomes the file
        // "neon-tide.toml". The stem is also how the printed line is matched to its theme below.
        const std::string stem(s.id.substr(8));
        fs::write_bytes(dir / (stem + ".toml"), s.text);
    }
    const std::string got = run_tomllib(dir.path());
    // Python sees exactly the keys the table gives: six palette colours, three callouts, six syntax.
    const std::vector<std::string> lines = testing_support::lines_of(got);
    // Stops here when the number is wrong, for instance when the output is a traceback, and prints
    // that output instead of checking its lines as themes.
    ASSERT_EQ(lines.size(), 5u) << got;
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("|palette:6|"), std::string::npos) << line;
        EXPECT_NE(line.find("|callouts:3|"), std::string::npos) << line;
        EXPECT_NE(line.find("|syntax:6|"), std::string::npos) << line;
        // Every colour Python sees is the one our reader resolved for that key.
        const std::string stem = line.substr(0, line.find('|'));
        // Points into the list that starter_themes keeps for the run, so it stays valid after the
        // loop.
        const ThemeFile* ours = nullptr;
        for (const ThemeFile& t : starter_themes())
            if (t.id == "starter:" + stem)
                ours = &t;
        ASSERT_TRUE(ours) << stem;
        // The start of a line looks like "matrix|1|Matrix|dark|quiet_dark|-|", where the last "-"
        // says that the starter names no author.
        EXPECT_TRUE(line.starts_with(fmt::format("{}|1|{}|{}|{}|-|", stem, ours->name, ours->dark ? "dark" : "light",
                                                 builtin_theme_id(ours->base))))
            << line;
        for (std::size_t i = 0; i < THEME_COLOR_KEY_COUNT; ++i) {
            // The bar in front and the "=" behind make the match exact: "|find=" does not hit
            // "|find_active=".
            const std::string key = "|" + std::string(THEME_COLOR_KEYS[i].key) + "=";
            std::size_t at = line.find(key);
            // A key the text leaves out is not printed. With 6, 3 and 6 given, 15 of the 27 keys
            // are compared and 12 are passed over.
            if (at == std::string::npos)
                continue;
            // Seven characters are "#" and six digits, so the starter texts have to write their
            // colours in the long form for this comparison.
            EXPECT_EQ(line.substr(at + key.size(), 7), hex(theme_key_color(*ours, i))) << stem << key;
        }
    }
}

// Pins what the starter texts resolve to and the order of both lists. A change to a starter's
// colours, markers or font has to be repeated in the table below.
TEST(ThemeStarters, FiveTextsInTableOrderReadWithoutWarnings) {
    using Kind = BulletStyle::Kind;
    struct Row {
        const char* id;
        const char* name;
        bool dark;
        Theme base;
        // Written as 0xrrggbb. The function colour here is the syntax colour of that name, and
        // important is the callout.
        std::uint32_t paper, ink, accent, important, function;
        // In this field and the two after it, nullopt means the starter says nothing on the
        // matter. The reader must then leave the value unset and not fill in a default.
        std::optional<BulletStyle> bullets;
        std::optional<OrderedStyle> ordered;
        std::optional<FontChoice> font;
    } rows[] = {
        {"starter:matrix", "Matrix", true, Theme::QuietDark, 0x080d09, 0x42f57b, 0x00e65b, 0x90edb0, 0x00e65b,
         BulletStyle::preset(Kind::Triangle), std::nullopt, FontChoice::JetBrainsMono},
        {"starter:neon-tide", "Neon Tide", true, Theme::QuietDark, 0x131126, 0xf2efff, 0xff4fa3, 0xff4fa3, 0x33e6ff,
         std::nullopt, std::nullopt, std::nullopt},
        {"starter:apollo-retro", "Apollo Retro", false, Theme::WarmSepia, 0xf7ede7, 0x231f20, 0xc8372d, 0xaa3229,
         0x61485a, std::nullopt, OrderedStyle::Outline, FontChoice::HelveticaNeue},
        {"starter:winter-pine", "Winter Pine", false, Theme::PaperLight, 0xfbfaf6, 0x173b2b, 0xb8292f, 0xb8292f,
         0x286852, std::nullopt, std::nullopt, std::nullopt},
        {"starter:novelist", "Novelist", false, Theme::WarmSepia, 0xf6efe2, 0x2b211a, 0x8c3846, 0x8c3846, 0x714e51,
         BulletStyle::preset(Kind::DashDot), OrderedStyle::Academic, FontChoice::EbGaramond},
    };
    const std::vector<ThemeFile>& starters = starter_themes();
    // Asserted before the loop, which indexes both starter lists up to 4.
    ASSERT_EQ(starters.size(), 5u);
    EXPECT_EQ(&starter_themes(), &starters);  // built once
    for (std::size_t i = 0; i < 5; ++i) {
        const Row& r = rows[i];
        const ThemeFile& t = starters[i];
        SCOPED_TRACE(r.id);
        EXPECT_EQ(t.id, r.id);
        EXPECT_EQ(starter_theme_texts()[i].id, r.id);
        EXPECT_TRUE(t.warnings.empty()) << t.warnings.front();
        EXPECT_EQ(t.name, r.name);
        EXPECT_EQ(t.dark, r.dark);
        EXPECT_EQ(t.base, r.base);
        EXPECT_EQ(t.palette.paper, Color::rgb(r.paper));
        EXPECT_EQ(t.palette.ink, Color::rgb(r.ink));
        EXPECT_EQ(t.palette.accent, Color::rgb(r.accent));
        EXPECT_EQ(t.palette.callouts.important, Color::rgb(r.important));
        EXPECT_EQ(t.palette.syntax.function, Color::rgb(r.function));
        // The well holds the colour that the theme text calls chrome.
        EXPECT_EQ(t.chrome.well, t.palette.surface);  // chrome equals surface in every starter
        EXPECT_EQ(t.bullets, r.bullets);
        EXPECT_EQ(t.ordered, r.ordered);
        EXPECT_EQ(t.font, r.font);
        EXPECT_TRUE(is_valid_theme_id(t.id));
        // The callouts and colours the text leaves out come from the base.
        EXPECT_EQ(t.palette.callouts.warning, base_palette(r.base).callouts.warning);
        EXPECT_EQ(t.palette.find, base_palette(r.base).find);
    }
}

// Covers how a name is chosen: the bare stem, then -2, -3 and so on, whatever kind of entry holds
// a name already, and the two stems that do not simply follow the display name.
TEST(ThemeTemplateWrite, NumberedNamesNeverReplaceAFile) {
    ScratchFolder dir;
    const stdfs::path folder = dir / "support" / "themes";  // missing, with a missing parent
    const ThemeFile paper = builtin_theme_spec(Theme::PaperLight);
    auto first = write_theme_template(folder, paper, DEFAULT_MARKERS, std::nullopt);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(*first, folder / "paper-light.toml");
    const std::string text = theme_template_text(paper, DEFAULT_MARKERS, std::nullopt);
    EXPECT_EQ(fs::read_bytes(*first), text);
    EXPECT_EQ(write_theme_template(folder, paper, DEFAULT_MARKERS, std::nullopt), Result<stdfs::path>(folder / "paper-light-2.toml"));
    EXPECT_EQ(write_theme_template(folder, paper, DEFAULT_MARKERS, std::nullopt), Result<stdfs::path>(folder / "paper-light-3.toml"));
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"paper-light-2.toml", "paper-light-3.toml", "paper-light.toml"}));

    // A file of the user's at the name stays as it is, and so does a link, a folder or a FIFO.
    const stdfs::path other = dir / "other";
    stdfs::create_directories(other);
    fs::write_bytes(other / "warm-sepia.toml", "mine");
    // The link points at nothing, so a check that follows links would take the name for free, and
    // a write through it would create "nowhere". The name must count as taken, and "nowhere" must
    // still be missing afterwards.
    stdfs::create_symlink(dir / "nowhere", other / "warm-sepia-2.toml");
    stdfs::create_directory(other / "warm-sepia-3.toml");
    // With the file, the link and the folder this makes four taken names, so the export has to
    // reach -5. Opening a FIFO for writing would wait for a reader, so a writer that opened the
    // taken name could hang here.
    ASSERT_EQ(::mkfifo((other / "warm-sepia-4.toml").c_str(), 0644), 0);
    auto next = write_theme_template(other, builtin_theme_spec(Theme::WarmSepia), DEFAULT_MARKERS, FontChoice::Inter);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, other / "warm-sepia-5.toml");
    EXPECT_EQ(fs::read_bytes(other / "warm-sepia.toml"), "mine");
    EXPECT_FALSE(stdfs::exists(dir / "nowhere"));
    // The four entries made above and the new theme; a temporary left behind would make six.
    EXPECT_EQ(names_in(other).size(), 5u);  // no temporary left

    // A name without letters or digits takes the fallback stem.
    ThemeFile odd = paper;
    // None of the stars is an ASCII letter or digit, so the slug is empty and
    // FALLBACK_TEMPLATE_STEM is used.
    odd.name = "★★★";
    EXPECT_EQ(write_theme_template(other, odd, DEFAULT_MARKERS, std::nullopt), Result<stdfs::path>(other / "morv-theme.toml"));
    ThemeFile long_name = paper;
    long_name.name = std::string(100, 'L');
    EXPECT_EQ(write_theme_template(other, long_name, DEFAULT_MARKERS, std::nullopt),
              Result<stdfs::path>(other / (std::string(64, 'l') + ".toml")));
}

// Makes the export fail at different steps: creating the folder, writing the text, and creating a
// name in the folder. Each time the system's own message must come back, and the folder the export
// could reach must stay empty.
TEST(ThemeTemplateWrite, FailuresLeaveNoTemporary) {
    ScratchFolder dir;
    const ThemeFile paper = builtin_theme_spec(Theme::PaperLight);
    // A folder that is a file cannot be made.
    fs::write_bytes(dir / "file", "x");
    // The path itself exists as a plain file, which gives "File exists". One level further down
    // the file stands where a folder is needed, which gives "Not a directory".
    auto blocked = write_theme_template(dir / "file", paper, DEFAULT_MARKERS, std::nullopt);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().text, "File exists");
    auto below = write_theme_template(dir / "file" / "themes", paper, DEFAULT_MARKERS, std::nullopt);
    ASSERT_FALSE(below);
    EXPECT_EQ(below.error().text, "Not a directory");

    // A write cut short by the file size limit, in a child: the error, and no temporary.
    const stdfs::path folder = dir / "themes";
    stdfs::create_directory(folder);
    // Run in a child because the size limit and the ignored signal apply to a whole process and
    // would otherwise stay for the later tests. The child returns 90 when the setup failed, 91
    // when the export succeeded against expectation, and 0 when it failed as it should.
    auto child = testing_support::run_capturing_stderr([&] {
        // By default this signal ends the process when a write passes the limit. Ignored, the
        // write fails with an error that the export can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The template is much longer than 100 bytes, so the write fails after a part has gone
        // out, when there is already a temporary to remove.
        rlimit limit{100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 90;
        auto r = write_theme_template(folder, paper, DEFAULT_MARKERS, std::nullopt);
        if (r)
            return 91;
        std::fprintf(stderr, "%s", r.error().text.c_str());
        return 0;
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.error_text, "File too large");
    EXPECT_TRUE(names_in(folder).empty()) << names_in(folder).front();

    // A folder that takes no new names, as another user than root.
    auto readonly = testing_support::run_capturing_stderr([&] {
        // Root may create names in a folder whatever its mode, so the child has to give up root
        // for the missing write permission to count. The mode is changed first, while the child
        // still has the rights to do so.
        if (::chmod(folder.c_str(), 0555) != 0 || !testing_support::give_up_root(dir.path()))
            return 90;
        auto r = write_theme_template(folder, paper, DEFAULT_MARKERS, std::nullopt);
        if (r)
            return 91;
        std::fprintf(stderr, "%s", r.error().text.c_str());
        return 0;
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(readonly.status, 0);
    EXPECT_EQ(readonly.error_text, "Permission denied");
    EXPECT_TRUE(names_in(folder).empty());
}

// Two exports race for the same free name in each round. Both must succeed under names of their
// own, without one replacing the other's file.
TEST(ThemeTemplateWrite, TwoProcessesExportingAtOnceMakeTwoFiles) {
    ScratchFolder dir;
    const stdfs::path folder = dir / "themes";
    stdfs::create_directory(folder);
    // Taken before any fork, so the starters are built once in the parent and the children inherit
    // the copy.
    const ThemeFile theme = starter_themes()[1];  // Neon Tide
    for (int round = 0; round < 20; ++round) {
        // Both children wait on one pipe and start together when it closes.
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        pid_t pids[2];
        for (pid_t& pid : pids) {
            pid = ::fork();
            if (pid == 0) {
                ::close(gate[1]);
                char c;
                // Blocks until the pipe reports its end, which needs every copy of the write end
                // closed. That is why each child closes its own copy first; the parent's close
                // after both forks then lets the two go together.
                while (::read(gate[0], &c, 1) > 0) {
                }
                // The result travels in the exit status, since a failed expectation in the child
                // would not reach the parent's test. _exit leaves without running the exit
                // handlers or flushing the stream buffers copied from the parent.
                auto r = write_theme_template(folder, theme, DEFAULT_MARKERS, std::nullopt);
                ::_exit(r ? 0 : 1);
            }
        }
        ::close(gate[0]);
        ::close(gate[1]);
        // Both children are collected before the next round, so no more than two exports run at a
        // time and none is left behind.
        for (pid_t pid : pids) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
    const std::vector<std::string> names = names_in(folder);
    // Twenty rounds with two files each. A lost or replaced file would lower the count, and a
    // leftover temporary would raise it.
    ASSERT_EQ(names.size(), 40u);
    std::set<std::string> want = {"neon-tide.toml"};
    // The first name has no number, so 2 to 40 add 39 names to it. A gap would mean that an export
    // passed over a free name.
    for (int n = 2; n <= 40; ++n)
        want.insert(fmt::format("neon-tide-{}.toml", n));
    // Compared as sets, so the order of text, in which "neon-tide-10" comes before "neon-tide-2",
    // plays no part.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), want);
    const std::string text = theme_template_text(theme, DEFAULT_MARKERS, std::nullopt);
    // Reading each file in full shows that none was left partly written or mixed with the other
    // process's text.
    for (const std::string& name : names)
        EXPECT_EQ(fs::read_bytes(folder / name), text) << name;
}

}  // namespace
}  // namespace morv
