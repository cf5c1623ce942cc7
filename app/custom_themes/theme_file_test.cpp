// The theme file reader: the line rules, the keys and their values, the warnings,
// the colours resolved from the base theme and the contrast rule, as tables of texts.
#include "app/custom_themes/theme_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace morv {
namespace {

constexpr Color rgb(std::uint32_t v) { return Color::rgb(v); }

std::string hex(Color c) {
    return c.a == 255 ? fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b)
                      : fmt::format("#{:02x}{:02x}{:02x}/{}", c.r, c.g, c.b, c.a);
}

const std::string SCHEMA_WARNING = "Missing or unsupported schema; read as theme schema 1";

ThemeFile parse(std::string_view text) { return parse_theme_file("mine", text); }
// With a schema line, so that only the warnings under test remain.
ThemeFile parse1(std::string_view text) { return parse_theme_file("mine", "schema = 1\n" + std::string(text)); }

TEST(ThemeFileReader, NameOnlyFileDerivesFromTheBasePaperAndInk) {
    const ThemeFile t = parse("name = \"Mine\"\n");
    EXPECT_EQ(t.id, "mine");
    EXPECT_EQ(t.name, "Mine");
    EXPECT_EQ(t.warnings, std::vector<std::string>{SCHEMA_WARNING});
    EXPECT_EQ(t.base, Theme::PaperLight);
    EXPECT_FALSE(t.dark);
    EXPECT_FALSE(t.author);
    EXPECT_FALSE(t.bullets);
    EXPECT_FALSE(t.ordered);
    EXPECT_FALSE(t.font);
    const Palette& p = t.palette;
    const Palette base = base_palette(Theme::PaperLight);
    // Paper #ffffff and ink #1c1c1a of Paper Light; the rest mixed from them, not copied.
    struct Row {
        const char* role;
        Color got, want;
    } rows[] = {
        {"paper", p.paper, rgb(0xffffff)},       {"ink", p.ink, rgb(0x1c1c1a)},
        {"surface", p.surface, rgb(0xf8f8f8)},   {"matte", p.matte, rgb(0xf1f1f1)},
        {"sheet", p.sheet, rgb(0xffffff)},       {"muted", p.muted, rgb(0x7b7b7a)},
        {"border", p.border, rgb(0xdddddd)},     {"shade", p.shade, rgb(0xededed)},
        {"accent", p.accent, base.accent},       {"selection", p.selection, rgb(0xc6d7ec)},
        {"soft_border", p.border_strong, rgb(0xb6b6b5)}, {"accent_wash", p.accent_wash, rgb(0xedf2f9)},
        {"find", p.find, base.find},             {"find_active", p.find_active, base.find_active},
        {"spell_error", p.spell_error, base.spell_error}, {"note", p.callouts.note, base.callouts.note},
        {"keyword", p.syntax.keyword, base.syntax.keyword},
        {"chrome_bg", t.chrome.chrome_bg, rgb(0xffffff)}, {"chrome ink", t.chrome.ink, rgb(0x1c1c1a)},
        {"faint", t.chrome.faint, rgb(0x8f8f8e)}, {"hairline", t.chrome.hairline, rgb(0xdddddd)},
        {"chrome border", t.chrome.border, rgb(0xc0c0bf)}, {"subtle_fill", t.chrome.subtle_fill, rgb(0xf2f2f2)},
        {"hover_fill", t.chrome.hover_fill, rgb(0xe6e6e6)}, {"accent_tint", t.chrome.accent_tint, rgb(0xdde6f0)},
        {"raised", t.chrome.raised, rgb(0xf8f8f8)}, {"well", t.chrome.well, rgb(0xf8f8f8)},
        {"chrome matte", t.chrome.matte, rgb(0xf1f1f1)}, {"danger", t.chrome.danger, rgb(0xa24435)},
        {"positive", t.chrome.positive, rgb(0x34715a)},
        // Light shadows toward the ink's darkest channel (0x1a) by 0.6, alpha kept.
        {"shadow_soft", t.chrome.shadow_soft, Color{0x1c, 0x1e, 0x1b, 20}},
        {"shadow", t.chrome.shadow, Color{0x20, 0x20, 0x1d, 36}},
        {"shadow_deep", t.chrome.shadow_deep, Color{0x19, 0x1a, 0x1c, 46}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(hex(r.got), hex(r.want)) << r.role;
    // The callout fills are mixed from the paper: 8 % of each accent.
    EXPECT_EQ(hex(p.callout_fills.note), hex(ui::mix(p.paper, p.callouts.note, 0.08f)));
}

TEST(ThemeFileReader, DarkAppearanceDerivesTheDarkVariants) {
    const ThemeFile t = parse1("appearance = \"dark\"\n");
    EXPECT_TRUE(t.dark);
    EXPECT_EQ(t.base, Theme::QuietDark);
    EXPECT_EQ(hex(t.palette.surface), "#1e1e1d");  // paper toward ink by 0.04
    EXPECT_EQ(hex(t.palette.matte), "#0f0f0f");    // paper toward black by 0.3
    EXPECT_EQ(hex(t.palette.sheet), "#1e1e1d");    // paper toward ink by 0.04
    EXPECT_EQ(t.chrome.shadow_soft, (Color{0, 0, 0, 85}));
    EXPECT_EQ(t.chrome.shadow, (Color{0, 0, 0, 119}));
    EXPECT_EQ(t.chrome.shadow_deep, (Color{0, 0, 0, 119}));
    EXPECT_EQ(hex(t.chrome.accent_tint), hex(ui::mix(t.palette.surface, t.palette.accent, 0.18f)));
    EXPECT_TRUE(t.warnings.empty());
}

TEST(ThemeFileReader, ColourValues) {
    struct Case {
        const char* line;
        std::string want;  // the accent, or "warn" when the line is ignored with a warning
    } cases[] = {
        {"accent = \"#ABC\"", "#aabbcc"},
        {"accent = \"#abc\"", "#aabbcc"},
        {"accent = #abc", "warn"},  // unquoted: the "#" starts a comment, the value is empty
        {"accent = abc", "warn"},
        {"accent = \"#a1B2c3\"", "#a1b2c3"},
        {"accent = \"#a1b2c3\" # a trailing comment", "#a1b2c3"},
        {"accent = \"  #abc  \"", "#aabbcc"},  // the content is trimmed
        {"  accent   =   \"#abc\"   ", "#aabbcc"},
        {"accent = \"#abcd\"", "warn"},
        {"accent = \"#abcdefa\"", "warn"},
        {"accent = \"#ggg\"", "warn"},
        {"accent = \"abc\"", "warn"},
        {"accent = \"#\"", "warn"},
        {"accent = \"\"", "warn"},
        {"accent = '#abc'", "warn"},
        {"accent = \"#abc\" x", "warn"},
        {"accent = \"#abc", "warn"},
        {"accent = \"#abc\\\"", "warn"},  // the escaped quote leaves the string open
        {"accent = \"#a\\bc\"", "warn"},  // an unknown escape
        {"accent = \"#abc\"\"\"", "warn"},
        {"accent = \"#ａｂｃ\"", "warn"},  // fullwidth letters are not hex digits
    };
    const Color base = base_palette(Theme::PaperLight).accent;
    for (const Case& c : cases) {
        const ThemeFile t = parse1(std::string("[palette]\n") + c.line + "\n");
        if (c.want == "warn") {
            EXPECT_EQ(t.palette.accent, base) << c.line;
            EXPECT_EQ(t.warnings, std::vector<std::string>{"Invalid hex color for palette.accent; ignored"}) << c.line;
        } else {
            EXPECT_EQ(hex(t.palette.accent), c.want) << c.line;
            EXPECT_TRUE(t.warnings.empty()) << c.line << ": " << t.warnings.front();
        }
    }
}

TEST(ThemeFileReader, EveryColourKeyReachesItsRole) {
    const ThemeFile t = parse1(
        "[palette]\npaper=\"#fefefe\"\nsurface=\"#f0f0f0\"\nchrome=\"#010203\"\nmatte=\"#020304\"\nsheet=\"#030405\"\n"
        "ink=\"#101010\"\nmuted=\"#111111\"\nborder=\"#121212\"\nshade=\"#131313\"\naccent=\"#141414\"\n"
        "selection=\"#151515\"\nfind=\"#161616\"\nfind_active=\"#171717\"\nspell_error=\"#181818\"\n"
        "danger=\"#191919\"\nsaved=\"#1a1a1a\"\n"
        "[palette.callouts]\nnote=\"#200000\"\ntip=\"#210000\"\nimportant=\"#220000\"\nwarning=\"#230000\"\n"
        "caution=\"#240000\"\n"
        "[palette.syntax]\ncomment=\"#300000\"\nstring=\"#310000\"\nkeyword=\"#320000\"\nnumber=\"#330000\"\n"
        "type=\"#340000\"\nfunction=\"#350000\"\n");
    EXPECT_TRUE(t.warnings.empty());
    const char* want[THEME_COLOR_KEY_COUNT] = {
        "#fefefe", "#f0f0f0", "#010203", "#020304", "#030405", "#101010", "#111111", "#121212", "#131313",
        "#141414", "#151515", "#161616", "#171717", "#181818", "#191919", "#1a1a1a", "#200000", "#210000",
        "#220000", "#230000", "#240000", "#300000", "#310000", "#320000", "#330000", "#340000", "#350000",
    };
    for (std::size_t i = 0; i < THEME_COLOR_KEY_COUNT; ++i)
        EXPECT_EQ(hex(theme_key_color(t, i)), want[i]) << THEME_COLOR_KEYS[i].key;
    EXPECT_EQ(t.chrome.well, rgb(0x010203));
    EXPECT_EQ(t.chrome.danger, rgb(0x191919));
    EXPECT_EQ(t.chrome.positive, rgb(0x1a1a1a));
    EXPECT_EQ(t.chrome.raised, rgb(0xf0f0f0));
    // The same key in another colour section is not that colour.
    const ThemeFile other = parse1("[palette.syntax]\npaper=\"#000000\"\n[palette.callouts]\ncomment=\"#000000\"\n");
    EXPECT_EQ(other.palette.paper, rgb(0xffffff));
    EXPECT_EQ(other.palette.syntax.comment, base_palette(Theme::PaperLight).syntax.comment);
    EXPECT_TRUE(other.warnings.empty());
}

TEST(ThemeFileReader, HashInsideStringsIsNoComment) {
    struct Case {
        const char* line;
        const char* name;
    } cases[] = {
        {"name = \"A # B\"", "A # B"},
        {"name = \"A # B\" # the comment", "A # B"},
        {"name = \"say \\\"#1\\\"\" # \"quoted\"", "say \"#1\""},
        {"name = \"back\\\\\" # after an escaped backslash the string ends", "back\\"},
        {"name = \"#\"", "#"},
        {"name = A # B", "mine"},  // unquoted: invalid, the id stands in
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse1(std::string(c.line) + "\n").name, c.name) << c.line;
}

TEST(ThemeFileReader, UnknownKeysAndSectionsAreIgnoredWithoutWarning) {
    const ThemeFile t = parse1(
        "colour = \"#zzz\"\n"
        "[palette]\nbackground = \"#zzz\"\nPaper = \"#000000\"\n"
        "[Palette]\npaper = \"#000000\"\n"
        "[themes]\npaper = \"#000000\"\nfont = \"nope\"\n"
        "[palette.extra]\nink = \"bad\"\n"
        "[typography]\nsize = \"huge\"\n"
        "[list_markers]\nnumbered = \"roman\"\n"
        "no equals sign here\n"
        "[palette]\n= \"#000000\"\n");
    EXPECT_TRUE(t.warnings.empty()) << t.warnings.front();
    EXPECT_EQ(t.palette.paper, rgb(0xffffff));
}

TEST(ThemeFileReader, HeadersAndTheTopLevel) {
    // [] returns to the top level, so a following name line sets the name.
    EXPECT_EQ(parse1("[palette]\n[]\nname = \"Top\"\n").name, "Top");
    EXPECT_EQ(parse1("[palette]\n[  ]\nname = \"Top\"\n").name, "Top");
    EXPECT_EQ(parse1("[palette]\nname = \"Inside\"\n").name, "mine");
    // A header without its closing bracket matches nothing until the next header.
    for (const char* header : {"[palette", "[", "[palette # ]", "[[palette]"}) {
        const ThemeFile t = parse1(std::string(header) + "\npaper = \"#000000\"\nname = \"X\"\n[palette]\nink = \"#333333\"\n");
        EXPECT_EQ(t.palette.paper, rgb(0xffffff)) << header;
        EXPECT_EQ(t.palette.ink, rgb(0x333333)) << header;
        EXPECT_EQ(t.name, "mine") << header;
        EXPECT_TRUE(t.warnings.empty()) << header;
    }
    // Section names are trimmed; a comment after the header is no part of it.
    EXPECT_EQ(parse1("[ palette ] # colours\nink = \"#333333\"\n").palette.ink, rgb(0x333333));
}

TEST(ThemeFileReader, LineEndingsAndByteOrderMarks) {
    EXPECT_EQ(parse("\xEF\xBB\xBF\xEF\xBB\xBFschema = 1\r\nname = \"Crlf\"\r\n").warnings.size(), 0u);
    EXPECT_EQ(parse("\xEF\xBB\xBFschema = 1\r\nname = \"Crlf\"\r\n").name, "Crlf");
    EXPECT_EQ(parse("schema = 1\nname = \"Last\"").name, "Last");  // no final line feed
    // A BOM later on is ordinary text: that line's key is not "schema".
    EXPECT_EQ(parse("name = \"A\"\n\xEF\xBB\xBFschema = 1\n").warnings, std::vector<std::string>{SCHEMA_WARNING});
}

TEST(ThemeFileReader, SchemaLines) {
    struct Case {
        const char* text;
        bool warns;
    } cases[] = {
        {"schema = 1", false},      {"schema = +1", false},      {"schema = 01", false},
        {"schema = 1 # one", false}, {"schema=1", false},        {"", true},
        {"schema = 2", true},       {"schema = 0", true},        {"schema = -1", true},
        {"schema = 1.0", true},     {"schema = \"1\"", true},    {"schema = one", true},
        {"schema =", true},         {"schema = +", true},        {"schema = 1 1", true},
        {"schema = 99999999999999999999", true},  // overflow
        {"schema = 1\nschema = 2", true},         // the last line counts
        {"schema = 2\nschema = 1", false},
        {"schema = 1\nschema = x", true},
        {"[palette]\nschema = 1", true},           // only at the top level
    };
    for (const Case& c : cases) {
        const ThemeFile t = parse(c.text);
        EXPECT_EQ(t.warnings, c.warns ? std::vector<std::string>{SCHEMA_WARNING} : std::vector<std::string>{})
            << c.text;
    }
}

TEST(ThemeFileReader, NameAndAuthor) {
    struct Case {
        std::string text;
        std::string name;
        std::optional<std::string> author;
    } cases[] = {
        {"name = \"  Spaced  \"", "Spaced", std::nullopt},
        {"name = \"\"", "mine", std::nullopt},
        {"name = \"   \"", "mine", std::nullopt},
        {"name = \"\xE3\x80\x80Wide\xE3\x80\x80\"", "Wide", std::nullopt},  // U+3000 is white space
        {"name = Unquoted", "mine", std::nullopt},
        {"name = \"First\"\nname = \"Second\"", "Second", std::nullopt},
        {"name = \"First\"\nname = broken", "mine", std::nullopt},  // the later line wins, invalid or not
        {"name = \"Tab\tand\x01 bell\x7f\"", "Taband bell", std::nullopt},
        {"name = \"C1\xC2\x85\xC2\x9F end\"", "C1 end", std::nullopt},
        {"name = \"line\xE2\x80\xA8sep\xE2\x80\xA9para\"", "linesep" "para", std::nullopt},  // U+2028, U+2029
        {"name = \"\xE2\x80\xAE" "bidi\"", "\xE2\x80\xAE" "bidi", std::nullopt},  // bidi controls are no Cc
        {"name = \"bad \xFF byte\"", "bad \xEF\xBF\xBD byte", std::nullopt},
        {"author = \"Ada \\\"A\\\" L\"", "mine", "Ada \"A\" L"},
        {"author = \"\"", "mine", ""},
        {"author = \" as written \"", "mine", " as written "},
        {"author = \"Ada\"\nauthor = nope", "mine", std::nullopt},
        {"author = \"new\x0aline\"", "mine", std::nullopt},  // the line ends inside the string
        {"author = \"bell\x07\"", "mine", "bell"},
    };
    for (const Case& c : cases) {
        const ThemeFile t = parse1(c.text + "\n");
        EXPECT_EQ(t.name, c.name) << c.text;
        EXPECT_EQ(t.author, c.author) << c.text;
    }
}

TEST(ThemeFileReader, AppearanceAndInherits) {
    struct Case {
        const char* text;
        bool dark;
        Theme base;
    } cases[] = {
        {"", false, Theme::PaperLight},
        {"appearance = \"dark\"", true, Theme::QuietDark},
        {"appearance = \"light\"", false, Theme::PaperLight},
        // Written Dark, with a capital D, it is not recognised: inherits alone decides.
        {"appearance = \"Dark\"", false, Theme::PaperLight},
        {"appearance = \"Dark\"\ninherits = \"quiet_dark\"", true, Theme::QuietDark},
        {"appearance = \" dark\"", false, Theme::PaperLight},
        {"appearance = dark", false, Theme::PaperLight},
        {"inherits = \"quiet_dark\"", true, Theme::QuietDark},
        {"inherits = \"warm_sepia\"", false, Theme::WarmSepia},
        {"inherits = \"paper_light\"", false, Theme::PaperLight},
        {"appearance = \"dark\"\ninherits = \"warm_sepia\"", true, Theme::WarmSepia},
        {"appearance = \"light\"\ninherits = \"quiet_dark\"", false, Theme::QuietDark},
        // An unknown inherits counts as not given: the base follows the appearance.
        {"inherits = \"solarized\"", false, Theme::PaperLight},
        {"appearance = \"dark\"\ninherits = \"solarized\"", true, Theme::QuietDark},
        {"inherits = \"Quiet Dark\"", false, Theme::PaperLight},
        {"inherits = \"quiet_dark\"\ninherits = \"x\"", false, Theme::PaperLight},  // the later line wins
        {"appearance = \"dark\"\nappearance = \"dim\"", false, Theme::PaperLight},
    };
    for (const Case& c : cases) {
        const ThemeFile t = parse1(std::string(c.text) + "\n");
        EXPECT_EQ(t.dark, c.dark) << c.text;
        EXPECT_EQ(t.base, c.base) << c.text;
        EXPECT_TRUE(t.warnings.empty()) << c.text;
    }
    // The base's own colours come with it.
    EXPECT_EQ(parse1("inherits = \"warm_sepia\"\n").palette.accent, base_palette(Theme::WarmSepia).accent);
    EXPECT_EQ(parse1("inherits = \"warm_sepia\"\n").chrome.danger, rgb(0xa04736));
}

TEST(ThemeFileReader, ListMarkers) {
    using Kind = BulletStyle::Kind;
    struct Case {
        const char* line;
        std::optional<BulletStyle> bullets;
    } cases[] = {
        {"bullets = \"classic\"", BulletStyle::preset(Kind::Classic)},
        {"bullets = \"Dash-Dot\"", BulletStyle::preset(Kind::DashDot)},
        {"bullets = \" disc circle square \"", BulletStyle::preset(Kind::DiscCircleSquare)},
        {"bullets = \"TRIANGLE\"", BulletStyle::preset(Kind::Triangle)},
        {"bullets = \"diamond\"", BulletStyle::preset(Kind::Diamond)},
        {"bullets = \"custom\"", std::nullopt},
        {"bullets = \"stars\"", std::nullopt},
        {"bullets = classic", std::nullopt},
        {"bullets = [\"•\", \"◦\", \"▪\"]", BulletStyle::custom(U'•', U'◦', U'▪')},
        {"bullets = [\"a\",\"b\",\"c\"]", BulletStyle::custom(U'a', U'b', U'c')},
        {"bullets = [\xE3\x80\x80\"a\"\xE3\x80\x80,\t\"b\" , \"c\"\xC2\xA0]", BulletStyle::custom(U'a', U'b', U'c')},
        {"bullets = [ \"#\" , \"\\\"\" , \"\\\\\" ]  # hash, quote, backslash", BulletStyle::custom(U'#', U'"', U'\\')},
        {"bullets = [\"😀\", \"-\", \"+\"]", BulletStyle::custom(U'😀', U'-', U'+')},
        {"bullets = [\"a\", \"b\"]", std::nullopt},               // two
        {"bullets = [\"a\", \"b\", \"c\", \"d\"]", std::nullopt},  // four
        {"bullets = [\"ab\", \"c\", \"d\"]", std::nullopt},        // a two-character string
        {"bullets = [\"\", \"c\", \"d\"]", std::nullopt},
        {"bullets = [\" \", \"c\", \"d\"]", std::nullopt},         // white space
        {"bullets = [\"\xC2\xA0\", \"c\", \"d\"]", std::nullopt},   // no-break space
        {"bullets = [\"\t\", \"c\", \"d\"]", std::nullopt},        // a control
        {"bullets = [\"\xEF\xBF\xBF\", \"c\", \"d\"]", std::nullopt},  // U+FFFF
        {"bullets = [\"\xEF\xBF\xBE\", \"c\", \"d\"]", std::nullopt},  // U+FFFE
        {"bullets = [\"\xFF\", \"c\", \"d\"]", std::nullopt},      // not UTF-8
        {"bullets = [\"e\xCC\x81\", \"c\", \"d\"]", std::nullopt},  // two code points
        {"bullets = [\"a\", \"b\", \"c\"] x", std::nullopt},
        {"bullets = [\"a\", \"b\", \"c\"", std::nullopt},
        {"bullets = [\"a\" \"b\", \"c\"]", std::nullopt},
        {"bullets = [\"a\", \"b\", \"c\",]", std::nullopt},
        {"bullets = [a, b, c]", std::nullopt},
        {"bullets = []", std::nullopt},
    };
    for (const Case& c : cases) {
        const ThemeFile t = parse1(std::string("[list_markers]\n") + c.line + "\n");
        EXPECT_EQ(t.bullets, c.bullets) << c.line;
        EXPECT_TRUE(t.warnings.empty()) << c.line;
    }
    // A later bad line clears markers that an earlier line set.
    EXPECT_FALSE(parse1("[list_markers]\nbullets = \"triangle\"\nbullets = \"nope\"\n").bullets);

    struct OrderedCase {
        const char* line;
        std::optional<OrderedStyle> ordered;
    } ordered[] = {
        {"ordered = \"decimal\"", OrderedStyle::Decimal},
        {"ordered = \"Academic\"", OrderedStyle::Academic},
        {"ordered = \" outline \"", OrderedStyle::Outline},
        {"ordered = \"1. a. i.\"", OrderedStyle::Academic},
        {"ordered = \"I. A. 1.\"", OrderedStyle::Outline},
        {"ordered = \"1. a. i. \"", std::nullopt},  // exactly, or a spelling
        {"ordered = \"roman\"", std::nullopt},
        {"ordered = decimal", std::nullopt},
        {"ordered = \"decimal", std::nullopt},
    };
    for (const OrderedCase& c : ordered)
        EXPECT_EQ(parse1(std::string("[list_markers]\n") + c.line + "\n").ordered, c.ordered) << c.line;
    EXPECT_FALSE(parse1("[list_markers]\nordered = \"outline\"\nordered = \"x\"\n").ordered);
}

TEST(ThemeFileReader, TypographyFont) {
    const std::string WARN = "Unknown or invalid typography.font; ignored";
    struct Case {
        const char* lines;
        std::optional<FontChoice> font;
        std::size_t warnings;
    } cases[] = {
        {"font = \"inter\"", FontChoice::Inter, 0},
        {"font = \"JetBrains Mono\"", FontChoice::JetBrainsMono, 0},
        {"font = \" eb-garamond \"", FontChoice::EbGaramond, 0},
        {"font = \"editorial_sans\"", FontChoice::HelveticaNeue, 0},
        {"font = \"Classic Serif\"", FontChoice::Georgia, 0},
        {"font = \"technical_mono\"", FontChoice::Inconsolata, 0},
        {"font = \"comic_sans\"", std::nullopt, 1},
        {"font = inter", std::nullopt, 1},
        {"font = \"inter\"\nfont = \"nope\"", FontChoice::Inter, 1},  // the earlier font stays
        {"font = \"nope\"\nfont = \"georgia\"", FontChoice::Georgia, 1},
    };
    for (const Case& c : cases) {
        const ThemeFile t = parse1(std::string("[typography]\n") + c.lines + "\n");
        EXPECT_EQ(t.font, c.font) << c.lines;
        EXPECT_EQ(t.warnings.size(), c.warnings) << c.lines;
        if (c.warnings) {
            EXPECT_EQ(t.warnings.back(), WARN) << c.lines;
        }
    }
}

TEST(ThemeFileReader, WarningsAreCappedAtEightLinesPlusSchemaAndContrast) {
    std::string nine = "[palette]\n";
    for (int i = 0; i < 9; ++i)
        nine += "accent = \"bad\"\n";
    // Nine invalid colours give eight warnings; with a missing schema line the theme carries nine.
    EXPECT_EQ(parse1(nine).warnings.size(), 8u);
    const ThemeFile without = parse(nine);
    ASSERT_EQ(without.warnings.size(), 9u);
    EXPECT_EQ(without.warnings.back(), SCHEMA_WARNING);
    // The fonts share the cap, in line order.
    const ThemeFile mixed = parse1("[typography]\nfont = \"x\"\n" + nine);
    ASSERT_EQ(mixed.warnings.size(), 8u);
    EXPECT_EQ(mixed.warnings[0], "Unknown or invalid typography.font; ignored");
    EXPECT_EQ(mixed.warnings[1], "Invalid hex color for palette.accent; ignored");
    // With low contrast on top: ten, the contrast warning first and the schema warning last.
    const ThemeFile all = parse(nine + "paper = \"#777777\"\nink = \"#787878\"\n");
    ASSERT_EQ(all.warnings.size(), MAX_THEME_WARNINGS);
    EXPECT_TRUE(all.warnings.front().starts_with("Low ink/paper contrast")) << all.warnings.front();
    EXPECT_EQ(all.warnings.back(), SCHEMA_WARNING);
    // The warning names the section.
    EXPECT_EQ(parse1("[palette.callouts]\nnote = \"#12\"\n").warnings,
              std::vector<std::string>{"Invalid hex color for palette.callouts.note; ignored"});
    EXPECT_EQ(parse1("[palette.syntax]\ntype = \"red\"\n").warnings,
              std::vector<std::string>{"Invalid hex color for palette.syntax.type; ignored"});
}

TEST(ThemeFileReader, RepeatedColourKeys) {
    // A valid line replaces an earlier value; an invalid one keeps it.
    EXPECT_EQ(parse1("[palette]\naccent = \"#111111\"\naccent = \"#222222\"\n").palette.accent, rgb(0x222222));
    const ThemeFile kept = parse1("[palette]\naccent = \"#111111\"\naccent = \"#zz\"\n");
    EXPECT_EQ(kept.palette.accent, rgb(0x111111));
    EXPECT_EQ(kept.warnings.size(), 1u);
    // Sections may come back.
    EXPECT_EQ(parse1("[palette]\naccent = \"#111111\"\n[palette.syntax]\n[palette]\naccent = \"#333333\"\n").palette.accent,
              rgb(0x333333));
}

TEST(ThemeFileReader, InkEqualToPaperFallsBackToTheBasePalette) {
    const ThemeFile t = parse1("inherits = \"warm_sepia\"\nappearance = \"dark\"\n[palette]\npaper = \"#808080\"\n"
                               "ink = \"#808080\"\nsurface = \"#808080\"\nmuted = \"#010101\"\nchrome = \"#020202\"\n"
                               "accent = \"#ff0000\"\n");
    EXPECT_FLOAT_EQ(contrast_ratio(rgb(0x808080), rgb(0x808080)), 1.0f);
    ASSERT_FALSE(t.warnings.empty());
    // Ties go to paper; the ratio with one decimal.
    EXPECT_EQ(t.warnings.front(), "Low ink/paper contrast (1.0:1 < 3.0:1); fell back to base palette");
    const ThemeFile base = builtin_theme_spec(Theme::WarmSepia);
    EXPECT_EQ(t.palette.paper, base.palette.paper);
    EXPECT_EQ(t.palette.surface, base.palette.surface);
    EXPECT_EQ(t.palette.ink, base.palette.ink);
    EXPECT_EQ(t.palette.muted, base.palette.muted);  // the given muted is ignored
    EXPECT_EQ(t.palette.matte, base.palette.matte);
    EXPECT_EQ(t.palette.sheet, base.palette.sheet);
    EXPECT_EQ(t.palette.border, base.palette.border);
    EXPECT_EQ(t.palette.shade, base.palette.shade);
    EXPECT_EQ(t.chrome.well, base.chrome.well);  // so is chrome
    // A given accent still applies, and the derived colours follow it over the base paper.
    EXPECT_EQ(t.palette.accent, rgb(0xff0000));
    EXPECT_EQ(t.chrome.accent, rgb(0xff0000));
    EXPECT_EQ(t.palette.selection, ui::mix(base.palette.paper, rgb(0xff0000), 0.25f));
    // dark becomes whether the base is Quiet Dark.
    EXPECT_FALSE(t.dark);
    EXPECT_EQ(t.base, Theme::WarmSepia);
}

TEST(ThemeFileReader, LowContrastNamesThePairThatFails) {
    // Good against the paper, poor against the surface.
    const ThemeFile t = parse1("[palette]\npaper = \"#ffffff\"\nink = \"#000000\"\nsurface = \"#222222\"\n");
    ASSERT_EQ(t.warnings.size(), 1u);
    const float r = contrast_ratio(rgb(0x000000), rgb(0x222222));
    EXPECT_EQ(t.warnings[0], fmt::format("Low ink/surface contrast ({:.1f}:1 < 3.0:1); fell back to base palette", r));
    EXPECT_EQ(t.warnings[0], "Low ink/surface contrast (1.3:1 < 3.0:1); fell back to base palette");
    // A derived surface can fail too: a quiet dark paper with a near ink.
    const ThemeFile d = parse1("inherits = \"quiet_dark\"\n[palette]\nink = \"#2a2a28\"\n");
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_TRUE(d.warnings[0].starts_with("Low ink/")) << d.warnings[0];
    EXPECT_TRUE(d.dark);
    EXPECT_EQ(d.palette.ink, base_palette(Theme::QuietDark).ink);
    EXPECT_EQ(d.palette.sheet, rgb(0x1c1c1a));  // the Quiet Dark sheet of builtin_theme_spec
    // The boundary: #949494 on white is 3.03:1 and passes, #959595 is 2.995:1 and falls back.
    EXPECT_TRUE(parse1("[palette]\npaper = \"#ffffff\"\nink = \"#949494\"\nsurface = \"#ffffff\"\n").warnings.empty());
    EXPECT_EQ(parse1("[palette]\npaper = \"#ffffff\"\nink = \"#959595\"\nsurface = \"#ffffff\"\n").warnings,
              std::vector<std::string>{"Low ink/paper contrast (3.0:1 < 3.0:1); fell back to base palette"});
}

TEST(ThemeFileContrast, PublishedWcagValues) {
    EXPECT_FLOAT_EQ(contrast_ratio(rgb(0x000000), rgb(0xffffff)), 21.0f);
    EXPECT_FLOAT_EQ(contrast_ratio(rgb(0xffffff), rgb(0x000000)), 21.0f);
    EXPECT_NEAR(contrast_ratio(rgb(0x767676), rgb(0xffffff)), 4.54f, 0.005f);
    EXPECT_EQ(fmt::format("{:.2f}", contrast_ratio(rgb(0x767676), rgb(0xffffff))), "4.54");
    EXPECT_FLOAT_EQ(contrast_ratio(rgb(0x336699), rgb(0x336699)), 1.0f);
    // Alpha is ignored.
    EXPECT_FLOAT_EQ(contrast_ratio(Color{0, 0, 0, 0}, rgb(0xffffff)), 21.0f);
    // #777777 on white is the well-known just-below-4.5 grey (4.48).
    EXPECT_NEAR(contrast_ratio(rgb(0x777777), rgb(0xffffff)), 4.48f, 0.005f);
    // The linear segment below 0.04045 (value 10 of 255).
    EXPECT_NEAR(contrast_ratio(rgb(0x0a0a0a), rgb(0x000000)), (0.0030353f + 0.05f) / 0.05f, 1e-4f);
}

// Most colour lines are read by a quicker route than the general line rules; whatever route a
// line takes, it must read the same. A no-break space in front of a line changes nothing under
// the rules (it is white space) but keeps the line off every quicker route, so each line below
// must read alike with and without one, in every colour section, at the end of the text, before
// a line feed or CR LF, and with enough text after it for the widest loads.
TEST(ThemeFileReader, QuickColourLinesReadAsTheGeneralRules) {
    const char* lines[] = {
        "accent = \"#a1b2c3\"", "accent = \"#A1B2C3\"", "accent = \"#abc\"", "accent = \"#a1b2c3\"  # note",
        "accent = \"#a1b2c3\"\t\r # note", "accent = \"#a1b2c3\"#", "accent = \"#a1b2c3\"          # far",
        "accent = \"#a1b2c3\" x", "accent = \"#a1b2c3\"\"", "accent = \"#a1b2c\"", "accent = \"#a1b2c3d\"",
        "accent = \"#a1b2cg\"", "accent = \"#a1b2c3", "accent = \"#ab\"", "accent = \"#abcd\"", "accent = \"# abc\"",
        "accent = \" #abc\"", "accent = \"#abc \"", "accent = \"#a\\\"bc\"", "accent = \"#a1\\\\b2\"", "accent = #abc",
        "accent=\"#a1b2c3\"", "accent  =  \"#a1b2c3\"", "\taccent = \"#a1b2c3\"", " accent = \"#a1b2c3\"",
        "accent = '#a1b2c3'", "accen = \"#a1b2c3\"", "accents = \"#a1b2c3\"", "Accent = \"#a1b2c3\"",
        "acc_ent = \"#a1b2c3\"", "accent.x = \"#a1b2c3\"", "accent = = \"#a1b2c3\"", "accent = \"#a1b2c3\" = 1",
        "ink = \"#000\"", "tip = \"#00ff00\"", "find = \"#0f0f0f\"", "find_active = \"#0f0f0f\"",
        "find_activ = \"#0f0f0f\"", "find active = \"#0f0f0f\"", "spell_error = \"#101010\"",
        "spell_errors = \"#101010\"", "type = \"#123456\"", "types = \"#123456\"", "function = \"#654321\"",
        "note = \"#abcdef\"", "caution = \"#fedcba\"", "comment = \"#102030\"", "number = \"#405060\"",
        "sheet = \"#111111\"", "shade = \"#222222\"", "chrome = \"#333333\"", "danger = \"#444444\"",
        "saved = \"#555555\"", "paper = \"#fafafa\"", "[palette.syntax]", "[palette]", "[ palette ]",
        "[palette] # x", "[list_markers]", "[]", "[palette.callouts", "# accent = \"#a1b2c3\"", "",
        "accent = \"#a1b2c3\"\x01", "accent = \"#\xc3\xa9\xc3\xa9\xc3\xa9\"", "\xc3\xa9" "ccent = \"#a1b2c3\"",
    };
    const char* sections[] = {"[palette]\n", "[palette.callouts]\n", "[palette.syntax]\n"};
    const char* afters[] = {"", "\n", "\r\n", "\n# and a comment long enough for any load past the line\n",
                            "\r\n# and a comment long enough for any load past the line\n"};
    for (const char* section : sections)
        for (const char* line : lines)
            for (const char* after : afters) {
                const std::string head = std::string("schema = 1\n") + section;
                const ThemeFile quick = parse(head + line + after);
                const ThemeFile general = parse(head + "\xc2\xa0" + line + after);
                EXPECT_EQ(quick, general) << section << line;
            }
}

TEST(ThemeFileReader, EveryColourIsOpaqueAndCopiesAreEqual) {
    const ThemeFile t = parse1("[palette]\naccent = \"#123\"\n");
    for (std::size_t i = 0; i < THEME_COLOR_KEY_COUNT; ++i)
        EXPECT_EQ(theme_key_color(t, i).a, 255) << THEME_COLOR_KEYS[i].key;
    const ThemeFile copy = t;
    EXPECT_EQ(copy, t);
}

}  // namespace
}  // namespace morv
