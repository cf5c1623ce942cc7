// Shaping with the built-in faces against hb-shape, font registration, fallback and bad fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/text/text.hpp"

using namespace morv::text;
using Kind = FamilyName::Kind;

namespace {

// Linear search by id. A miss records a non-fatal test failure and returns a reference to an empty
// static font, so callers can bind the result without a null check and the test goes on to its
// end, already marked as failed.
const BuiltinFont& builtin(std::string_view id) {
    for (auto& f : builtin_fonts())
        if (f.id == id)
            return f;
    ADD_FAILURE() << "no built-in font " << id;
    static BuiltinFont none;
    return none;
}

// With `system` false, text can resolve to the built-in faces alone, which keeps exact comparisons
// independent of the machine. The tests that pass true expect installed families such as DejaVu
// and Noto Color Emoji.
FontCollection builtin_collection(bool system) {
    FontCollection fonts(system);
    register_builtin_fonts(fonts);
    return fonts;
}

// One glyph in the form both sources are reduced to, so that a whole line compares with a single
// == on vectors. `cluster` is a byte offset into the UTF-8 text.
struct Shaped {
    std::uint32_t id;
    std::size_t cluster;
    long x, y, advance;  // 26.6 units, as hb-shape prints them at that scale
    friend bool operator==(const Shaped&, const Shaped&) = default;
};

// Lets gtest print readable glyphs when two vectors differ. It stands in the same namespace as
// Shaped, since gtest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& o, const Shaped& s) {
    return o << s.id << "=" << s.cluster << "@" << s.x << "," << s.y << "+" << s.advance;
}

// Goes through the clusters rather than straight through the glyph array, because the cluster is
// what knows the byte offset each glyph belongs to. Glyphs come out in run order, then cluster
// order, and must match hb-shape's order exactly.
std::vector<Shaped> from_layout(const Layout& layout) {
    std::vector<Shaped> out;
    for (auto& run : layout.runs())
        for (auto& c : run.clusters)
            for (std::uint32_t g = c.glyph_start; g < c.glyph_start + c.glyph_count; ++g) {
                auto& gl = run.glyphs[g];
                // Pixels become whole 1/64 units: an advance of 9.6 gives lround(614.4) = 614. The
                // sign of y is flipped because the layout's y grows downwards and hb-shape's grows
                // upwards, so a glyph raised by 2 pixels (y = -2) becomes 128.
                out.push_back({gl.id, c.start, std::lround(gl.x * 64), std::lround(-gl.y * 64), std::lround(gl.advance * 64)});
            }
    return out;
}

// Inside single quotes a POSIX shell treats every character but the quote itself literally. A
// quote therefore closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shell_quote(std::string_view s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// hb-shape's "[gid=cluster@x,y+adv|...]".
std::vector<Shaped> from_hb_shape(const std::string& file, std::string_view text, int scale, const std::string& variations) {
    // The flags have to mirror what the layout does. Numeric glyph ids suit the %lu parsing below,
    // UTF-8 clusters make offsets count bytes as Cluster::start does, and liga=0 matches the
    // feature that the tests push. `scale` is the font size times 64, so the integers hb-shape
    // prints are 1/64 pixel.
    std::string cmd = "hb-shape --no-glyph-names --utf8-clusters --language=en --features=liga=0 --font-size=" + std::to_string(scale) +
                      (variations.empty() ? "" : " --variations=" + variations) + " " + shell_quote(file) + " --text=" +
                      shell_quote(text);
    std::vector<Shaped> out;
    // If the command cannot be started, or prints no bracketed list, the result is an empty
    // vector. A caller that needs to tell this apart from a wrong shaping checks for emptiness
    // first.
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    std::string s;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p))
        s.append(buf, n);
    pclose(p);
    // The glyph list is what lies between the first '[' and the last ']'. Its items are separated
    // by '|', which is safe to split on because glyph names are switched off.
    std::size_t at = s.find('[');
    if (at == std::string::npos)
        return out;
    std::string body = s.substr(at + 1, s.rfind(']') - at - 1);
    std::stringstream ss(body);
    std::string item;
    while (std::getline(ss, item, '|')) {
        Shaped g{};
        unsigned long id = 0, cl = 0;
        long x = 0, y = 0, adv = 0;
        // hb-shape leaves out "@x,y" when both offsets are zero, so there are two item forms.
        // "43=0+614" gives id 43, cluster 0, advance 614 and offsets left at 0; "81=4@-120,35+0"
        // fills all five numbers.
        if (item.find('@') != std::string::npos)
            std::sscanf(item.c_str(), "%lu=%lu@%ld,%ld+%ld", &id, &cl, &x, &y, &adv);
        else
            std::sscanf(item.c_str(), "%lu=%lu+%ld", &id, &cl, &adv);
        g = {std::uint32_t(id), cl, x, y, adv};
        out.push_back(g);
    }
    return out;
}

// hb-shape reads a font from a path, so the embedded bytes are written out. The process id in the
// name keeps test processes that run at the same time from overwriting each other's file. The
// stream is closed on return, before the caller uses the path, and the caller removes the file.
std::string write_temp(const BuiltinFont& f) {
    auto path = std::filesystem::temp_directory_path() / ("morv-text-test-" + std::string(f.id) + "-" +
                                                          std::to_string(::getpid()) + ".ttf");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.data.bytes().data()), std::streamsize(f.data.bytes().size()));
    return path.string();
}

std::vector<std::string> fixtures() {
    std::ifstream in(std::string(MORV_TESTDATA) + "/text/shaping_fixtures.txt");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            out.push_back(line);
    return out;
}

// Lays out without a width, so no soft wrapping disturbs the glyph order. Ligatures are turned off
// to agree with the hb-shape command. The builder belongs to the caller and can be reused, as
// begin() starts each text and the defaults are pushed again after it.
Layout shape_line(LayoutBuilder& b, std::string_view text, std::vector<FamilyName> stack, float size, float weight,
                  std::vector<std::pair<std::uint32_t, float>> vars = {}) {
    b.begin(text);
    b.push_default(prop::Families{std::move(stack)});
    b.push_default(prop::Size{size});
    b.push_default(prop::Weight{weight});
    for (auto [t, v] : vars)
        b.push_default(prop::Variation{t, v});
    b.push_default(prop::Feature{tag("liga"), 0});
    return b.build(std::nullopt, Alignment::Start);
}

// Runs without a face are passed over. The set is ordered, so *begin() is the alphabetically first
// family, not the first one used in the text.
std::set<std::string> families_used(const Layout& layout) {
    std::set<std::string> out;
    for (auto& r : layout.runs())
        if (r.face)
            out.insert(r.face.family());
    return out;
}

}  // namespace

TEST(BuiltinFonts, SeventeenTextFacesWithTheirStylesAndAxes) {
    auto fonts = builtin_collection(false);
    std::vector<FontFace> text;
    for (auto& f : fonts.registered_faces())
        text.push_back(f);
    // 17 text faces, then one backstop per family.
    ASSERT_GE(text.size(), 17u);
    struct Want {
        const char* family;
        bool italic;
        float weight;
        std::vector<std::uint32_t> axes;
    };
    // The order is the registration order, since the loop below compares by index. Axes are
    // checked for presence alone: an empty list here does not assert that the face has none.
    std::vector<Want> want = {
        {"Inter", false, 400, {tag("opsz"), tag("wght")}}, {"Inter", true, 400, {tag("opsz"), tag("wght")}},
        {"IBM Plex Sans", false, 400, {tag("wght")}},        {"IBM Plex Sans", true, 400, {tag("wght")}},
        {"Nunito Sans", false, 400, {}},                     {"Nunito Sans", true, 400, {}},
        {"EB Garamond", false, 400, {}},                     {"EB Garamond", true, 400, {}},
        {"Libre Baskerville", false, 400, {}},               {"Libre Baskerville", true, 400, {}},
        {"Inconsolata", false, 500, {}},                     {"IBM Plex Mono", false, 400, {}},
        {"IBM Plex Mono", true, 400, {}},                    {"IBM Plex Mono", false, 700, {}},
        {"IBM Plex Mono", true, 700, {}},                    {"JetBrains Mono", false, 400, {}},
        {"JetBrains Mono", true, 400, {}},
    };
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text[i].family(), want[i].family);
        EXPECT_EQ(text[i].italic(), want[i].italic);
        EXPECT_EQ(text[i].weight(), want[i].weight);
        for (auto t : want[i].axes)
            EXPECT_TRUE(text[i].axis(t).has_value());
    }
    auto opsz = text[0].axis(tag("opsz"));
    ASSERT_TRUE(opsz);
    EXPECT_EQ(opsz->min, 14);
    EXPECT_EQ(opsz->max, 32);
    // Blob ids are unique; the math font carries a MATH table.
    std::set<std::uint64_t> ids;
    // A repeated id would collapse in the set and make it smaller than the list of fonts.
    for (auto& f : builtin_fonts())
        ids.insert(f.data.id());
    EXPECT_EQ(ids.size(), builtin_fonts().size());
    EXPECT_TRUE(math_font_data());
    auto math = load_face(math_font_data(), 0);
    ASSERT_TRUE(math);
    EXPECT_EQ(math->family(), "STIX Math");
}

TEST(BuiltinFonts, BackstopFillsListMarkersTheFaceLacks) {
    auto fonts = builtin_collection(false);
    LayoutBuilder b(fonts);
    // JetBrains Mono lacks ↩; IBM Plex Mono lacks ▸ ◆ ◇ ◦ ▪.
    for (auto [family, text] : {std::pair{"JetBrains Mono", "↩"}, {"IBM Plex Mono", "▸◆◇◦▪"}, {"Nunito Sans", "↩▸"}}) {
        SCOPED_TRACE(family);
        auto layout = shape_line(b, text, {FamilyName::named(family)}, 16, 400);
        // Both checks are needed to show that the backstop really drew the markers: nothing is
        // reported as unresolved, and no glyph has id 0, which is .notdef.
        EXPECT_TRUE(layout.unresolved().empty());
        for (auto& r : layout.runs())
            for (auto& g : r.glyphs)
                EXPECT_NE(g.id, 0u);
    }
    // The backstop does not cover scripts: Greek in Libre Baskerville stays unresolved here.
    auto greek = shape_line(b, "Καλημέρα", {FamilyName::named("Libre Baskerville")}, 16, 400);
    EXPECT_FALSE(greek.unresolved().empty());
}

TEST(Shaping, BuiltinInterMatchesHbShapeWithOpticalSizeAndWeight) {
    auto fonts = builtin_collection(false);
    LayoutBuilder b(fonts);
    // One file serves all four cases, because Inter is variable and each case picks its instance
    // through the variation string.
    std::string file = write_temp(builtin("inter"));
    struct Case {
        float size, weight, opsz;
    };
    // The weights and optical sizes are whole numbers because they pass through int() into the
    // hb-shape arguments. The optical size differs from the font size in three cases, which shows
    // that the pushed value wins, and 40 lies above the axis maximum of 32.
    for (auto c : {Case{16, 400, 16}, Case{30, 700, 28}, Case{13.5f, 590, 17}, Case{12, 100, 40}}) {
        for (auto& text : fixtures()) {
            SCOPED_TRACE(text + " size " + std::to_string(c.size) + " weight " + std::to_string(c.weight));
            auto layout = shape_line(b, text, {FamilyName::named("Inter")}, c.size, c.weight, {{tag("opsz"), c.opsz}});
            // Out-of-range axis values are clamped, as hb-shape clamps them.
            std::string vars = "wght=" + std::to_string(int(c.weight)) + ",opsz=" + std::to_string(int(c.opsz));
            // The sizes are chosen to give a whole scale: 13.5 * 64 = 864, so nothing is lost in
            // rounding.
            auto want = from_hb_shape(file, text, int(std::lround(c.size * 64)), vars);
            // An empty reference means that hb-shape gave no usable output. Stopping here reports
            // that directly instead of as a shaping difference.
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(from_layout(layout), want);
            for (auto& r : layout.runs()) {
                EXPECT_EQ(r.face.family(), "Inter");
                ASSERT_EQ(r.variations.size(), 2u);
                EXPECT_FALSE(r.coords.empty());
            }
        }
    }
    std::filesystem::remove(file);
}

TEST(Shaping, BuiltinPlexMonoMatchesHbShapeInAllFourStyles) {
    auto fonts = builtin_collection(false);
    LayoutBuilder b(fonts);
    struct Case {
        const char* id;
        float weight;
        bool italic;
    };
    for (auto c : {Case{"plex_mono", 400, false}, Case{"plex_mono_italic", 400, true}, Case{"plex_mono_bold", 700, false},
                   Case{"plex_mono_bold_italic", 700, true}}) {
        // Each style is a font file of its own, so the reference needs no variation string, unlike
        // the Inter test. The data comparison below then proves that weight and italic selected
        // this very file.
        std::string file = write_temp(builtin(c.id));
        for (auto& text : fixtures()) {
            SCOPED_TRACE(text + " " + c.id);
            b.begin(text);
            b.push_default(prop::Families{{FamilyName::named("IBM Plex Mono")}});
            b.push_default(prop::Size{14});
            b.push_default(prop::Weight{c.weight});
            b.push_default(prop::Italic{c.italic});
            b.push_default(prop::Feature{tag("liga"), 0});
            auto layout = b.build(std::nullopt, Alignment::Start);
            EXPECT_EQ(from_layout(layout), from_hb_shape(file, text, 14 * 64, ""));
            for (auto& r : layout.runs()) {
                EXPECT_EQ(r.face.data(), builtin(c.id).data);
                EXPECT_EQ(r.synthesis, Synthesis{});  // real styles: no synthesis
            }
        }
        std::filesystem::remove(file);
    }
}

TEST(Shaping, SynthesisWhenTheFamilyLacksTheStyle) {
    auto fonts = builtin_collection(false);
    LayoutBuilder b(fonts);
    // Inconsolata has one weight and no weight axis: emboldened; it has no italic: skewed.
    b.begin("Bold");
    b.push_default(prop::Families{{FamilyName::named("Inconsolata")}});
    b.push_default(prop::Weight{700});
    auto bold = b.build(std::nullopt, Alignment::Start);
    ASSERT_FALSE(bold.runs().empty());
    EXPECT_TRUE(bold.runs()[0].synthesis.embolden);
    b.begin("Slanted");
    b.push_default(prop::Families{{FamilyName::named("Inconsolata")}});
    b.push_default(prop::Italic{true});
    auto italic = b.build(std::nullopt, Alignment::Start);
    // The skew is the slant applied to upright outlines to stand in for the missing italic.
    EXPECT_EQ(italic.runs()[0].synthesis.skew, 14);
    // Inter has a weight axis: no emboldening, the axis carries the weight.
    b.begin("Bold");
    b.push_default(prop::Families{{FamilyName::named("inter")}});  // names match case-insensitively
    b.push_default(prop::Weight{700});
    auto inter = b.build(std::nullopt, Alignment::Start);
    EXPECT_FALSE(inter.runs()[0].synthesis.embolden);
    // No optical size was pushed here, so the weight is the single variation; the Inter test above
    // pushes opsz as well and expects two.
    ASSERT_EQ(inter.runs()[0].variations.size(), 1u);
    EXPECT_EQ(inter.runs()[0].variations[0].tag, tag("wght"));
    EXPECT_EQ(inter.runs()[0].variations[0].value, 700);
}

TEST(Fallback, GreekArabicAndCjkFallBackToInstalledFonts) {
    auto fonts = builtin_collection(true);
    LayoutBuilder b(fonts);
    // Libre Baskerville has no Greek, as the backstop test shows, so the text has to be drawn by
    // later entries or by installed fonts.
    std::vector<FamilyName> stack = {FamilyName::named("Libre Baskerville"), FamilyName::generic(Kind::Serif),
                                     FamilyName::generic(Kind::Emoji)};
    struct Case {
        const char* text;
        const char* family;
    };
    for (auto c : {Case{"Καλημέρα κόσμε", "DejaVu Serif"}, Case{"مرحبا بالعالم", "DejaVu Sans"},
                   Case{"你好，世界", "WenQuanYi Micro Hei"}}) {
        SCOPED_TRACE(c.text);
        auto layout = shape_line(b, c.text, stack, 16, 400);
        EXPECT_TRUE(layout.unresolved().empty());
        // Tests for membership rather than equality, since other families may take part in the
        // same text, for instance for spaces or punctuation.
        EXPECT_TRUE(families_used(layout).contains(c.family)) << *families_used(layout).begin();
        for (auto& r : layout.runs())
            for (auto& g : r.glyphs)
                EXPECT_NE(g.id, 0u);
    }
    // Arabic runs right to left.
    auto arabic = shape_line(b, "مرحبا", stack, 16, 400);
    ASSERT_FALSE(arabic.runs().empty());
    EXPECT_TRUE(arabic.runs()[0].rtl());
}

TEST(Fallback, EmojiResolvesThroughTheEmojiFamily) {
    auto fonts = builtin_collection(true);
    LayoutBuilder b(fonts);
    // The thumb with a skin tone and the flag are each two code points, so this covers sequences
    // as well as a single emoji. Inter comes first in the stack and must still draw the Latin
    // letters.
    auto layout = shape_line(b, "ok 😀 👍🏽 🇩🇪", {FamilyName::named("Inter"), FamilyName::generic(Kind::SansSerif),
                                                   FamilyName::generic(Kind::Emoji)},
                             16, 400);
    EXPECT_TRUE(families_used(layout).contains("Noto Color Emoji"));
    EXPECT_TRUE(families_used(layout).contains("Inter"));
    for (auto& r : layout.runs()) {
        if (r.face.family() == "Noto Color Emoji") {
            for (auto& g : r.glyphs)
                EXPECT_NE(g.id, 0u);
        }
    }
}

TEST(Fallback, NamedFamiliesMatchExactlyAndSystemUiResolvesToNothing) {
    auto fonts = builtin_collection(true);
    FontQuery q;
    EXPECT_TRUE(fonts.resolve(FamilyName::named("Helvetica Neue"), q).empty());  // no substitute
    EXPECT_TRUE(fonts.resolve(FamilyName::generic(Kind::SystemUi), q).empty());
    auto dejavu = fonts.resolve(FamilyName::named("dejavu sans mono"), q);
    ASSERT_EQ(dejavu.size(), 1u);
    EXPECT_EQ(dejavu[0].family(), "DejaVu Sans Mono");
    // A built-in family wins over an installed one of the same name.
    auto inter = fonts.resolve(FamilyName::named("Inter"), q);
    ASSERT_FALSE(inter.empty());
    // The family name is the same for both copies, so it cannot tell which one won. Having axes is
    // taken as the mark of the built-in Inter, which is variable.
    EXPECT_FALSE(inter[0].axes().empty());
    // An unknown family falls through to the next of the stack.
    LayoutBuilder b(fonts);
    auto layout = shape_line(b, "text", {FamilyName::named("No Such Family"), FamilyName::named("Inter")}, 16, 400);
    EXPECT_EQ(*families_used(layout).begin(), "Inter");
}

// Lookups are remembered by family and style; a face registered later is still found, and the
// remembered answers stay those of a fresh lookup.
TEST(Fallback, AFaceRegisteredAfterALookupIsFound) {
    FontCollection fonts(false);
    FontQuery regular, bold{700, false};
    // This lookup has to come before the registration: it makes the collection answer "nothing"
    // for Inter once, and that answer must not outlive the new faces.
    EXPECT_TRUE(fonts.resolve(FamilyName::named("Inter"), regular).empty());
    register_builtin_fonts(fonts);
    auto first = fonts.resolve(FamilyName::named("Inter"), regular);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].family(), "Inter");
    EXPECT_EQ(fonts.resolve(FamilyName::named("inter"), regular), first);  // case-blind, remembered apart
    auto heavy = fonts.resolve(FamilyName::named("IBM Plex Mono"), bold);
    ASSERT_FALSE(heavy.empty());
    // A collection that has answered no lookups yet serves as the reference for the remembered
    // result.
    FontCollection fresh = builtin_collection(false);
    EXPECT_EQ(fresh.resolve(FamilyName::named("IBM Plex Mono"), bold)[0].weight(), heavy[0].weight());
    EXPECT_EQ(fonts.resolve(FamilyName::named("IBM Plex Mono"), bold), heavy);
}

TEST(Fallback, BuiltinOnlyContextGivesNotdefAndReportsUnresolved) {
    auto fonts = builtin_collection(false);
    LayoutBuilder b(fonts);
    std::string text = "abc 你好";
    auto layout = shape_line(b, text, {FamilyName::named("Inter"), FamilyName::generic(Kind::SansSerif),
                                       FamilyName::generic(Kind::Emoji)},
                             16, 400);
    ASSERT_EQ(layout.unresolved().size(), 2u);
    EXPECT_EQ(layout.unresolved()[0].cp, U'你');
    // "abc " takes 4 bytes and each of the two characters takes 3, so they start at bytes 4 and 7.
    EXPECT_EQ(layout.unresolved()[0].start, 4u);
    EXPECT_EQ(layout.unresolved()[1].cp, U'好');
    // Counts glyph 0 in clusters from byte 4 on, past the Latin part. Two means one .notdef for
    // each character that no font covers.
    std::size_t notdef = 0;
    for (auto& r : layout.runs())
        for (auto& c : r.clusters)
            if (c.start >= 4)
                for (std::uint32_t g = c.glyph_start; g < c.glyph_start + c.glyph_count; ++g)
                    notdef += r.glyphs[g].id == 0;
    EXPECT_EQ(notdef, 2u);
}

TEST(Fonts, CorruptOrTruncatedFontBytesAreSkipped) {
    auto& inter = builtin("inter").data;
    auto bytes = inter.bytes();
    FontCollection fonts(false);
    // Four ways to be unusable: no bytes, too few for the table directory, a directory whose
    // tables are cut off, and bytes that are no font at all.
    std::vector<std::vector<std::byte>> bad = {
        {},
        std::vector<std::byte>(bytes.begin(), bytes.begin() + 16),
        std::vector<std::byte>(bytes.begin(), bytes.begin() + 2000),
        std::vector<std::byte>(5000, std::byte{0x5A}),
    };
    for (auto& v : bad)
        EXPECT_FALSE(fonts.register_font(FontData::from_bytes(v)).has_value());
    // Cut in the middle: whatever is registered must shape without crashing.
    (void)fonts.register_font(FontData::from_bytes(std::vector<std::byte>(bytes.begin(), bytes.begin() + bytes.size() / 2)));
    EXPECT_FALSE(FontData::from_file("/nonexistent/font.ttf").has_value());
    auto ok = fonts.register_font(builtin("plex_mono").data);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 1u);
    LayoutBuilder b(fonts);
    // Whether the first name resolves depends on what the half font registered. IBM Plex Mono
    // follows it, so there is an intact face to shape with either way.
    auto layout = shape_line(b, "Still fine", {FamilyName::named("Inter Variable"), FamilyName::named("IBM Plex Mono")}, 16, 400);
    EXPECT_FALSE(layout.runs().empty());
}

TEST(Fonts, CopiesShareOneSourceCacheAcrossThreads) {
    auto fonts = builtin_collection(true);
    FontCollection copy = fonts;
    auto a = fonts.system_fallback(U'你', {});
    ASSERT_TRUE(a);
    auto b = copy.system_fallback(U'你', {});
    ASSERT_TRUE(b);
    EXPECT_EQ(*a, *b);  // the same loaded face, not a second copy
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Odd threads use the original and even ones the copy, so both reach the shared cache
            // at once. Each thread has its own builder, because a builder holds the text and
            // properties of the layout in progress.
            LayoutBuilder builder(t % 2 ? fonts : copy);
            for (int i = 0; i < 20; ++i) {
                auto layout = shape_line(builder, "Hello 你好 مرحبا 😀", {FamilyName::named("Inter"), FamilyName::generic(Kind::Emoji)}, 16, 400);
                good += layout.unresolved().empty();
            }
        });
    // Joining comes before the count is read and before the collections that the threads hold by
    // reference go away.
    for (auto& t : threads)
        t.join();
    // 4 threads times 20 layouts, each adding 1 when every character found a font.
    EXPECT_EQ(good, 80);
}
