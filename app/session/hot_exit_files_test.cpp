// Hot Exit session files: the manifest written and read back field by field, a golden
// version-3 file, the older versions, the writer's rules, and every field's spelling.
#include "app/session/session.hpp"

#include "app/preferences/testing/settings_files.hpp"
#include "app/session/testing/session_fixtures.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <set>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using namespace std::string_literals;
using testing_support::bits_of;
using testing_support::clean_untitled_tab;
using testing_support::dirty_tab;
using testing_support::EnvironmentScope;
using testing_support::expect_same_window;
using testing_support::file_tab;
using testing_support::window_of;

// Built unsigned, because 2^127 itself does not fit the signed type; after subtracting 1 the value
// does.
constexpr __int128 INT128_MAX_VALUE = static_cast<__int128>((static_cast<unsigned __int128>(1) << 127) - 1);
// Reached from the largest value, as the positive 2^127 that a plain minus would need cannot be
// represented.
constexpr __int128 INT128_MIN_VALUE = -INT128_MAX_VALUE - 1;

// ---- Seeded random sessions ----

class SessionGenerator {
public:
    // All choices are drawn from this one engine, so in a given build a seed names one session and
    // a failing seed can be run again. Adding or removing a draw shifts the ones after it.
    explicit SessionGenerator(std::uint64_t seed) : rng_(seed) {}

    // Builds zero to four windows that keep the writer's rules: unique ids, at least one tab in
    // each window and an active tab within the count. A refusal by the writer is therefore a
    // failure of the test, not of the input.
    std::vector<SessionWindow> session() {
        std::vector<SessionWindow> windows(pick(0, 4));
        std::uint64_t next_window = pick(0, 3), next_tab = pick(0, 3);
        for (SessionWindow& window : windows) {
            // Each id is the one before plus at least 1, so none repeats: from 2, a step of 5
            // gives 7. The tab counter is not reset for the next window, since a tab id must be
            // unique in the whole session.
            window.id = next_window += pick(1, 1000);
            window.tabs.resize(pick(1, 4));
            window.active_tab = pick(0, window.tabs.size() - 1);
            // Drawn for each window on its own, so a session may have several active windows or
            // none.
            window.active = pick(0, 1) == 1;
            if (pick(0, 3) != 0)
                window.frame = frame();
            for (SessionTab& tab : window.tabs) {
                tab.id = next_tab += pick(1, 1u << 20);
                tab_fields(tab);
            }
        }
        // About one session in six ends with this id. It cannot clash with the others, which stay
        // at or below 3 + 4 * 1000 = 4003.
        if (pick(0, 5) == 0 && !windows.empty())
            windows.back().id = NO_SESSION_ID - 1;  // the largest id allowed
        return windows;
    }

private:
    // Both ends are included and `lo` must not exceed `hi`; that is why the callers pass the size
    // minus 1 when they choose an index.
    std::uint64_t pick(std::uint64_t lo, std::uint64_t hi) { return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng_); }
    std::uint64_t any_u64() {
        static constexpr std::uint64_t EDGES[] = {0, 1, 9, 10, UINT32_MAX, UINT64_MAX - 1, UINT64_MAX};
        // One draw in three comes from the edges, which plain 64-bit numbers would almost never
        // hit: zero, the step from one digit to two, and the tops of the 32-bit and 64-bit ranges.
        return pick(0, 2) == 0 ? EDGES[pick(0, std::size(EDGES) - 1)] : rng_();
    }

    SessionFrame frame() {
        static constexpr std::int32_t EDGES[] = {INT32_MIN, -1, 0, 1, INT32_MAX};
        // A third of the coordinates are edges of the 32-bit range, the rest lie between -2000 and
        // 2000.
        auto coordinate = [&] { return pick(0, 2) == 0 ? EDGES[pick(0, 4)] : static_cast<std::int32_t>(pick(0, 4000)) - 2000; };
        // Half of the widths are the largest 32-bit value, which a reader that parsed them as
        // signed would refuse.
        return {coordinate(), coordinate(), static_cast<std::uint32_t>(pick(0, 1) ? pick(1, 5000) : UINT32_MAX),
                static_cast<std::uint32_t>(pick(1, 5000))};
    }

    std::string path_bytes() {
        // Plain ASCII, valid UTF-8, bytes that are not UTF-8, a relative path, and one with spaces
        // and a tab: the manifest has to return each of them byte for byte.
        static const std::string SAMPLES[] = {"/home/ana/notes.md", "/tmp/caf\xC3\xA9.txt", "/bad/\xFF\xFE\x80.md",
                                              "relative/x.md", "/with space/and\ttab?"};
        std::string path = SAMPLES[pick(0, std::size(SAMPLES) - 1)];
        // Up to six more bytes are added, which may include the tab and line feed that separate
        // fields and lines in the manifest.
        for (std::uint64_t i = pick(0, 6); i > 0; --i)
            path += static_cast<char>(pick(1, 255));  // any byte but NUL
        return path;
    }

    DiskFingerprint fingerprint() {
        // Both ends of the 128-bit range are here, as the smallest value takes the special path in
        // parse_int128 and append_int128.
        static constexpr __int128 TIMES[] = {INT128_MIN_VALUE, -1, 0, 1'700'000'000'123'456'789, INT128_MAX_VALUE};
        DiskFingerprint f;
        f.modified_ns = pick(0, 1) == 0 ? TIMES[pick(0, 4)]
                                        : static_cast<__int128>(rng_()) * static_cast<__int128>(rng_()) * (pick(0, 1) ? 1 : -1);
        f.size = any_u64();
        for (auto& byte : f.sha256)
            byte = static_cast<std::uint8_t>(pick(0, 255));
        return f;
    }

    SubTarget caret() {
        // One case for each kind of caret target, with `default` as the sixth. A new kind needs a
        // case here and a higher count at the end of the round-trip test.
        switch (pick(0, 5)) {
        case 0: return SubTarget::body();
        case 1: return SubTarget::list_item(any_u64());
        case 2: return SubTarget::quote_paragraph(any_u64());
        case 3: return SubTarget::table_cell(any_u64(), any_u64());
        case 4: return SubTarget::footnote_child(any_u64());
        default: return SubTarget::nested_footnote(any_u64(), any_u64());
        }
    }

    double scroll() {
        // Holds the values most likely to lose something in text: -0.0 its sign, 0.1 its last
        // bits, 1e17 and 1e300 their plain notation, and DBL_MAX and 5e-324 with the longest
        // spellings on either side of the point.
        static constexpr double SAMPLES[] = {0.5, 1e17, 0, -0.0, 3, 1234.0, 0.1, 1e300, DBL_MAX, DBL_MIN, 5e-324, -7.25};
        if (pick(0, 1) == 0)
            return SAMPLES[pick(0, std::size(SAMPLES) - 1)];
        // Random bits read as a double cover all magnitudes evenly by exponent. Some patterns are
        // infinities or NaNs, which the writer refuses, so 42 takes their place.
        double value = std::bit_cast<double>(rng_());
        return std::isfinite(value) ? value : 42.0;
    }

    // Fills everything but the id, which the caller has set because it must be unique across
    // windows.
    void tab_fields(SessionTab& tab) {
        tab.kind = pick(0, 1) ? DocumentKind::Markdown : DocumentKind::PlainText;
        tab.dirty = pick(0, 1) == 1;
        if (pick(0, 2) != 0)
            tab.path = stdfs::path(path_bytes());
        if (pick(0, 1) == 1)
            tab.fingerprint = fingerprint();
        // Block and offset are free 64-bit numbers that fit no real document; the manifest only
        // stores them.
        tab.caret_block = any_u64();
        tab.caret_field = caret();
        tab.caret_offset = any_u64();
        tab.scroll = scroll();
        // The rules: dirty needs a buffer, clean with a path has none, clean untitled may.
        bool buffer = tab.dirty || (!tab.path && pick(0, 1) == 1);
        if (buffer)
            tab.buffer = BufferRef{any_u64(), any_u64()};
    }

    // A 64-bit engine is needed: its raw output serves as a full std::uint64_t and is cast bit for
    // bit to a double, which must have the same size.
    std::mt19937_64 rng_;
};

// Writes each session, reads it back and compares every window, then writes the result again. The
// second text catches a difference that the comparison of fields might miss.
TEST(SessionManifest, SeededRandomSessionsRoundTripFieldByField) {
    std::set<std::size_t> carets_seen;
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Each seed gets its own generator, so a session does not depend on the seeds before it.
        std::vector<SessionWindow> windows = SessionGenerator(seed).session();
        auto text = format_session_manifest(windows);
        // An ASSERT and not an EXPECT, because the next lines dereference the result.
        ASSERT_TRUE(text) << text.error().text;
        auto back = parse_session_manifest(*text);
        ASSERT_TRUE(back) << *text;
        EXPECT_EQ(back->format, SessionFormat::Version3);
        // Must hold before the loop, which indexes both lists with the same `w`.
        ASSERT_EQ(back->windows.size(), windows.size());
        for (std::size_t w = 0; w < windows.size(); ++w) {
            SCOPED_TRACE("window " + std::to_string(w));
            expect_same_window(back->windows[w], windows[w]);
            for (const SessionTab& tab : windows[w].tabs)
                carets_seen.insert(tab.caret_field.value.index());
        }
        // What was read is written back to the same bytes.
        EXPECT_EQ(format_session_manifest(back->windows), *text);
        // EXPECT failures do not leave the loop, so without this one fault could be reported for
        // up to 300 seeds.
        if (HasFailure())
            return;
    }
    // Guards the test itself: if the generator stopped producing one kind of caret, the round
    // trips would still pass without ever trying it.
    EXPECT_EQ(carets_seen.size(), 6u) << "every caret token was exercised";
}

// ---- A golden version-3 file ----

TEST(SessionManifest, GoldenVersion3File) {
    SessionTab document = file_tab(11, "/home/ana/caf\xC3\xA9.md");
    DiskFingerprint fingerprint{1'700'000'000'123'456'789, 787, {}};
    // Gives 32 different bytes, 0x01, 0x09, 0x11 and so on up to 31 * 8 + 1 = 249 = 0xf9, so that
    // a byte lost or out of order shows in the expected text.
    for (std::size_t i = 0; i < 32; ++i)
        fingerprint.sha256[i] = static_cast<std::uint8_t>(i * 8 + 1);
    document.fingerprint = fingerprint;
    document.caret_block = 3;
    document.caret_field = SubTarget::table_cell(2, 1);
    document.caret_offset = 4;
    document.scroll = 0.5;
    SessionTab draft = dirty_tab(12, 0, 7);
    draft.caret_field = SubTarget::nested_footnote(1, 2);
    // Has to appear as a 1 with 17 zeros, not with an exponent.
    draft.scroll = 1e17;
    // The lone 0xFF is not valid UTF-8; it must appear as "ff" between "2f6e" and "2e747874".
    SessionTab modified = file_tab(14, "/n\xFF.txt");
    modified.kind = DocumentKind::PlainText;
    // Unlike the draft, this dirty tab also has a path: a buffer beside a path is allowed only
    // when the tab is dirty.
    modified.dirty = true;
    modified.buffer = BufferRef{9, 3};
    // A time before the epoch, an empty file and a digest of zeros still make a fingerprint,
    // written out in full and not as "-".
    modified.fingerprint = DiskFingerprint{-5, 0, {}};
    modified.caret_field = SubTarget::list_item(5);
    modified.scroll = 1200;
    SessionWindow first = window_of(1, {document, draft}, 1);
    // The negative y checks that a minus sign inside the frame is not taken for the "-" of a
    // missing one.
    first.frame = SessionFrame{80, -60, 1040, 948};
    first.active = true;
    SessionWindow second = window_of(2, {clean_untitled_tab(13), modified});  // caret block 0: not found

    // The header gives the version and the number of windows. A W line holds id, frame, active
    // flag, active tab and tab count, and its T lines follow it. A T line holds id, kind, dirty
    // flag, path, fingerprint, caret block, caret target, caret offset, scroll and buffer.
    const std::string golden =
        "morv-session\t3\t2\n"
        "W\t1\t80:-60:1040:948\t1\t1\t2\n"
        "T\t11\tmd\t0\t2f686f6d652f616e612f636166c3a92e6d64\t1700000000123456789:787:"
        "0109111921293139414951596169717981899199a1a9b1b9c1c9d1d9e1e9f1f9\t3\tt:2:1\t4\t0.5\t-\n"
        "T\t12\tmd\t1\t-\t-\t0\tn:1:2\t0\t100000000000000000\t7:0\n"
        "W\t2\t-\t0\t0\t2\n"
        "T\t13\tmd\t0\t-\t-\t0\tb\t0\t0\t-\n"
        "T\t14\ttxt\t1\t2f6eff2e747874\t-5:0:0000000000000000000000000000000000000000000000000000000000000000\t0\tl:5\t0\t"
        "1200\t9:3\n";
    auto text = format_session_manifest(std::vector{first, second});
    ASSERT_TRUE(text) << text.error().text;
    // The fixed text catches what a round trip cannot: a change made alike in writer and reader,
    // which would leave files already on disk unreadable.
    EXPECT_EQ(*text, golden);
    auto back = parse_session_manifest(golden);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->windows.size(), 2u);
    expect_same_window(back->windows[0], first);
    expect_same_window(back->windows[1], second);
}

// No windows is a valid session, not an error: the writer gives a header with the count 0, and the
// reader turns that into an empty list.
TEST(SessionManifest, EmptySessionIsTheHeaderAlone) {
    EXPECT_EQ(format_session_manifest({}), Result<std::string>("morv-session\t3\t0\n"));
    auto back = parse_session_manifest("morv-session\t3\t0\n");
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->windows.empty());
    EXPECT_TRUE(parse_session_manifest("morv-session\t3\t0\r\n")) << "a CR before the line feed goes with it";
}

TEST(SessionManifest, LegacyVersionsHoldOneTabPerWindow) {
    for (char version : {'1', '2'}) {
        // A legacy line joins window and tab: the tab's fields come first, then frame, active flag
        // and buffer. The `s` suffix makes the sum a std::string; adding a char to a bare literal
        // would move a pointer instead.
        std::string text = "morv-session\t"s + version + "\t1\n5\tmd\t0\t-\t-\t0\tb\t0\t0\t80:80:750:532\t1\t-\n";
        // 17 bytes of header and 37 of line; a slip in the escapes of the literal would change the
        // sum.
        ASSERT_EQ(text.size(), 54u);
        auto back = parse_session_manifest(text);
        ASSERT_TRUE(back) << version;
        EXPECT_EQ(back->format, version == '1' ? SessionFormat::Version1 : SessionFormat::Version2);
        ASSERT_EQ(back->windows.size(), 1u);
        const SessionWindow& window = back->windows[0];
        // The line has a single id, which the reader gives to both the window and its one tab.
        EXPECT_EQ(window.id, 5u);
        EXPECT_EQ(window.frame, (SessionFrame{80, 80, 750, 532}));
        EXPECT_TRUE(window.active);
        EXPECT_EQ(window.active_tab, 0u);
        ASSERT_EQ(window.tabs.size(), 1u);
        EXPECT_EQ(window.tabs[0].id, 5u);
        EXPECT_FALSE(window.tabs[0].dirty);
        EXPECT_FALSE(window.tabs[0].path);
        EXPECT_FALSE(window.tabs[0].buffer);
    }
    // The count is the number of lines; ids stay unique and the same rules hold.
    const std::string line = "5\tmd\t0\t-\t-\t0\tb\t0\t0\t-\t1\t-\n";
    const std::string other = "6\ttxt\t1\t-\t-\t2\tq:1\t3\t4.5\t-\t0\t2:0\n";
    auto two = parse_session_manifest("morv-session\t2\t2\n" + line + other);
    ASSERT_TRUE(two);
    ASSERT_EQ(two->windows.size(), 2u);
    EXPECT_EQ(two->windows[1].tabs[0].buffer, (BufferRef{2, 0}));
    EXPECT_FALSE(parse_session_manifest("morv-session\t2\t3\n" + line + other));
    EXPECT_FALSE(parse_session_manifest("morv-session\t2\t1\n" + line + other));
    EXPECT_FALSE(parse_session_manifest("morv-session\t1\t2\n" + line + line));
    // The dirty flag is 1 while the buffer is "-", so the line breaks the rule that a dirty tab
    // needs a buffer.
    EXPECT_FALSE(parse_session_manifest("morv-session\t1\t1\n6\ttxt\t1\t-\t-\t2\tq:1\t3\t4.5\t-\t0\t-\n"));
}

// ---- Rules ----

TEST(SessionManifest, WriterRefusesWindowsThatBreakARule) {
    // Builds a fresh valid session for each case and applies one change to it, so cases cannot
    // affect each other and a refusal comes from that change.
    auto with = [](auto change) {
        std::vector<SessionWindow> windows{window_of(1, {dirty_tab(10, 0), clean_untitled_tab(11)}),
                                           window_of(2, {file_tab(12, "/a.md")})};
        change(windows);
        return windows;
    };
    struct Case {
        const char* name;
        std::vector<SessionWindow> windows;
    } cases[] = {
        {"repeated window id", with([](auto& w) { w[1].id = 1; })},
        {"all-ones window id", with([](auto& w) { w[0].id = NO_SESSION_ID; })},
        {"tab id repeated in another window", with([](auto& w) { w[1].tabs[0].id = 10; })},
        {"all-ones tab id", with([](auto& w) { w[0].tabs[1].id = NO_SESSION_ID; })},
        {"window without tabs", with([](auto& w) { w[1].tabs.clear(); w[1].active_tab = 0; })},
        {"active tab equal to the count", with([](auto& w) { w[0].active_tab = 2; })},
        {"NaN scroll", with([](auto& w) { w[0].tabs[0].scroll = std::nan(""); })},
        {"infinite scroll", with([](auto& w) { w[1].tabs[0].scroll = -INFINITY; })},
        {"dirty without buffer", with([](auto& w) { w[0].tabs[0].buffer.reset(); })},
        {"clean with path and buffer", with([](auto& w) { w[1].tabs[0].buffer = BufferRef{1, 1}; })},
    };
    // The whole result is compared, so the message has to match too; every broken rule gives the
    // same one.
    for (const Case& c : cases)
        EXPECT_EQ(format_session_manifest(c.windows), Result<std::string>(fail("invalid session windows"))) << c.name;
    // A clean untitled tab may have a buffer or not.
    EXPECT_TRUE(format_session_manifest(with([](auto& w) { w[0].tabs[1].buffer = BufferRef{0, 4}; })));
    // The unchanged session must be accepted, or the refusals above would prove nothing.
    EXPECT_TRUE(format_session_manifest(with([](auto&) {})));
}

TEST(SessionManifest, ReaderRejectsAnyFault) {
    const std::string head = "morv-session\t3\t1\n";
    const std::string window = "W\t1\t-\t1\t0\t1\n";
    const std::string tab = "T\t10\tmd\t0\t-\t-\t0\tb\t0\t0\t-\n";
    // Shows that the three base lines are valid together, so each case below fails because of its
    // edit.
    ASSERT_TRUE(parse_session_manifest(head + window + tab));
    // Replaces the first match only, so `from` carries enough of its surroundings to hit the right
    // field: "\t-\n" can only be the last one. It must occur in the line, as std::string::replace
    // throws for a position past the end.
    auto swap = [&](std::string_view line, std::string_view from, std::string_view to) {
        std::string s(line);
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"no final line feed", head + window + tab.substr(0, tab.size() - 1)},
        {"empty", ""},
        {"version 4", "morv-session\t4\t0\n"},
        {"version 0", "morv-session\t0\t0\n"},
        {"version 03", "morv-session\t03\t0\n"},
        {"other magic", "morv-sessions\t3\t0\n"},
        {"header without TAB", "morv-session\n"},
        {"header with a space", "morv-session 3\t0\n"},
        {"count missing", "morv-session\t3\t\n"},
        {"extra empty line", head + window + tab + "\n"},
        {"extra line", head + window + tab + tab},
        {"missing tab line", head + window},
        {"missing window line", "morv-session\t3\t2\n" + window + tab},
        {"window tag", head + swap(window, "W", "w") + tab},
        {"window field count", head + swap(window, "\t1\n", "\t1\t\n") + tab},
        {"active tab equal to count", head + swap(window, "\t0\t1\n", "\t1\t1\n") + tab},
        {"tab count 0", "morv-session\t3\t1\nW\t1\t-\t1\t0\t0\n"},
        {"active flag 2", head + swap(window, "-\t1", "-\t2") + tab},
        {"bad frame", head + swap(window, "-", "1:2:3") + tab},
        {"tab tag", head + window + swap(tab, "T", "X")},
        {"tab field count", head + window + swap(tab, "\t-\n", "\n")},
        {"kind", head + window + swap(tab, "md", "markdown")},
        {"dirty without buffer", head + window + swap(tab, "md\t0", "md\t1")},
        {"clean with path and buffer", head + window + swap(swap(tab, "0\t-\t-", "0\t2f61\t-"), "\t-\n", "\t1:0\n")},
        {"buffer with one number", head + window + swap(tab, "\t-\n", "\t1\n")},
        {"buffer with three numbers", head + window + swap(tab, "\t-\n", "\t1:2:3\n")},
        {"all-ones window id", head + swap(window, "W\t1", "W\t18446744073709551615") + tab},
        {"window id too large", head + swap(window, "W\t1", "W\t18446744073709551616") + tab},
        {"all-ones tab id", head + window + swap(tab, "T\t10", "T\t18446744073709551615")},
        {"scroll inf", head + window + swap(tab, "\t0\t-\n", "\tinf\t-\n")},
        {"scroll nan", head + window + swap(tab, "\t0\t-\n", "\tnan\t-\n")},
        {"scroll overflowing", head + window + swap(tab, "\t0\t-\n", "\t1e999\t-\n")},
        {"upper-case path", head + window + swap(tab, "0\t-\t-", "0\t2F61\t-")},
        {"space in a field", head + window + swap(tab, "\tb\t", "\tb \t")},
    };
    for (const Case& c : cases) {
        auto got = parse_session_manifest(c.text);
        // The reader reports one message for any fault, even where a field parser has its own, as
        // with the bad frame. "(read)" stands in for a text that was wrongly accepted, so the
        // mismatch is printed without touching an absent error.
        EXPECT_EQ(got ? "(read)" : got.error().text, "invalid session manifest") << c.name;
    }
    // The header says 2 and both windows are complete, which leaves the repeated id as the only
    // fault.
    EXPECT_FALSE(parse_session_manifest("morv-session\t3\t2\n" + window + tab + swap(window, "W\t1", "W\t2") + tab))
        << "a tab id repeated in another window";
    EXPECT_FALSE(parse_session_manifest("morv-session\t3\t2\n" + window + tab + window + swap(tab, "10", "11")))
        << "a repeated window id";
    EXPECT_TRUE(parse_session_manifest("morv-session\t3\t+01\n" + swap(window, "W\t1", "W\t+0001") + tab))
        << "a leading plus and zeros are numbers";
}

// ---- Fields ----

TEST(SessionFields, Frames) {
    // The expected value is a success with an empty optional; an error would not compare equal to
    // it.
    EXPECT_EQ(parse_session_frame("-"), Result<std::optional<SessionFrame>>(std::nullopt));
    // The limits are tried exactly and one beyond: 2147483647 passes as a coordinate and
    // 2147483648 does not, 4294967295 passes as a size and 4294967296 does not.
    struct Case {
        const char* text;
        std::optional<SessionFrame> frame;  // none: invalid
    } cases[] = {
        {"80:60:1040:948", SessionFrame{80, 60, 1040, 948}},
        {"-2147483648:2147483647:0:4294967295", SessionFrame{INT32_MIN, INT32_MAX, 0, UINT32_MAX}},
        {"+5:-0:007:+1", SessionFrame{5, 0, 7, 1}},
        {"2147483648:0:1:1", std::nullopt},
        {"0:0:4294967296:1", std::nullopt},
        {"0:0:-1:1", std::nullopt},
        {"0:0:1", std::nullopt},
        {"0:0:1:1:1", std::nullopt},
        {"0::1:1", std::nullopt},
        {"+:0:1:1", std::nullopt},
        {"+-1:0:1:1", std::nullopt},
        {"", std::nullopt},
        {"--", std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = parse_session_frame(c.text);
        if (c.frame) {
            // Two layers have to hold before the double dereference: the parse succeeded, and the
            // field was not "-".
            ASSERT_TRUE(got && *got) << c.text;
            EXPECT_EQ(**got, *c.frame) << c.text;
        } else {
            EXPECT_FALSE(got) << c.text;
        }
    }
    EXPECT_EQ(format_session_frame(SessionFrame{-3, 4, 5, 6}), "-3:4:5:6");
    EXPECT_EQ(format_session_frame(std::nullopt), "-");
}

TEST(SessionFields, Fingerprints) {
    // 64 letters "a" make 32 bytes of 0xaa.
    const std::string digest(64, 'a');
    auto parsed = parse_disk_fingerprint("-170141183460469231731687303715884105728:18446744073709551615:" + digest);
    ASSERT_TRUE(parsed && *parsed);
    EXPECT_EQ((*parsed)->modified_ns, INT128_MIN_VALUE);
    EXPECT_EQ((*parsed)->size, UINT64_MAX);
    EXPECT_EQ((*parsed)->sha256[0], 0xaa);
    auto largest = parse_disk_fingerprint("+170141183460469231731687303715884105727:0:" + digest);
    ASSERT_TRUE(largest && *largest);
    EXPECT_EQ((*largest)->modified_ns, INT128_MAX_VALUE);
    // Writing the smallest time back needs its magnitude, 2^127, which exists only as an unsigned
    // number.
    EXPECT_EQ(format_disk_fingerprint(**parsed), "-170141183460469231731687303715884105728:18446744073709551615:" + digest);
    // The first two times lie one past either end of the range. The rest have empty or missing
    // parts, a digest of 63 or 65 digits, an upper-case or non-hex digit, a fourth part, a doubled
    // sign, or a sign where the unsigned size allows none.
    for (std::string bad : std::vector<std::string>{"170141183460469231731687303715884105728:0:" + digest,
                            "-170141183460469231731687303715884105729:0:" + digest, ":0:" + digest, "1::" + digest,
                            "1:0:" + digest.substr(1), "1:0:" + digest + "a", "1:0:" + std::string(63, 'a') + "A",
                            "1:0:" + std::string(63, 'a') + "g", "1:0", "1:0:" + digest + ":", "+-1:0:" + digest,
                            "1:-0:" + digest, "-:0:" + digest, ""})
        EXPECT_FALSE(parse_disk_fingerprint(bad)) << bad;
    EXPECT_EQ(parse_disk_fingerprint("-"), Result<std::optional<DiskFingerprint>>(std::nullopt));
}

TEST(SessionFields, HexPaths) {
    auto path = parse_optional_hex_path("2fff00e9");
    ASSERT_TRUE(path && *path);
    // The `s` suffix keeps the zero byte and what follows it; a plain literal would end there and
    // compare only two bytes.
    EXPECT_EQ((*path)->native(), "/\xFF\0\xE9"s);
    EXPECT_EQ(format_hex_path(stdfs::path("/\xFF\0\xE9"s)), "2fff00e9");
    EXPECT_EQ(format_hex_path(std::nullopt), "-");
    EXPECT_EQ(parse_optional_hex_path("-"), Result<std::optional<stdfs::path>>(std::nullopt));
    // "-" means no path only when it stands alone: "--" has an even length but fails as hex, while
    // "a", "2f6" and "+2f" fail by their odd length.
    for (const char* bad : {"2F", "2fF0", "a", "2f6", "2g", "+2f", "--", "2f 6"})
        EXPECT_FALSE(parse_optional_hex_path(bad)) << bad;
}

TEST(SessionFields, CaretTokens) {
    struct Case {
        const char* text;
        std::optional<SubTarget> target;
    } cases[] = {
        {"b", SubTarget::body()},
        {"l:3", SubTarget::list_item(3)},
        {"q:+04", SubTarget::quote_paragraph(4)},
        {"t:2:18446744073709551615", SubTarget::table_cell(2, UINT64_MAX)},
        {"f:0", SubTarget::footnote_child(0)},
        {"n:1:2", SubTarget::nested_footnote(1, 2)},
        {"b:", std::nullopt},
        {"b:0", std::nullopt},
        {"l", std::nullopt},
        {"l:1:2", std::nullopt},
        {"t:1", std::nullopt},
        {"n:1:2:3", std::nullopt},
        {"x:1", std::nullopt},
        {"lq:1", std::nullopt},
        {"B", std::nullopt},
        {"l:-1", std::nullopt},
        {"l:18446744073709551616", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = parse_caret_target(c.text);
        if (c.target) {
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(*got, *c.target) << c.text;
            auto canonical = format_caret_target(*got);
            // The values are compared, not the texts, because the reader takes more spellings than
            // the writer makes: "q:+04" comes back as "q:4".
            EXPECT_EQ(parse_caret_target(canonical), got) << canonical;
        } else {
            EXPECT_FALSE(got) << c.text;
        }
    }
}

TEST(SessionFields, ScrollsWrittenWithoutExponentAndReadWithOne) {
    struct Case {
        double value;
        const char* text;
    } written[] = {
        {0.5, "0.5"}, {1e17, "100000000000000000"}, {3, "3"}, {0, "0"}, {-0.0, "-0"}, {0.1, "0.1"}, {-2.25, "-2.25"},
        {1e22, "10000000000000000000000"}, {123456.789, "123456.789"},
    };
    for (const Case& c : written) {
        EXPECT_EQ(format_session_scroll(c.value), c.text);
        auto back = parse_session_scroll(c.text);
        ASSERT_TRUE(back) << c.text;
        // Compared by bits, since == calls 0 and -0 equal and would let a lost sign pass.
        EXPECT_EQ(bits_of(*back), bits_of(c.value)) << c.text;
    }
    std::string widest = format_session_scroll(DBL_MAX);
    // DBL_MAX is about 1.8e308, a whole number of 309 digits, so neither a point nor an exponent
    // may appear.
    EXPECT_EQ(widest.size(), 309u);
    EXPECT_EQ(widest.find_first_of("e."), std::string::npos);
    EXPECT_EQ(parse_session_scroll(widest), Result<double>(DBL_MAX));
    // The smallest positive double is the other extreme, with hundreds of zeros after the point
    // before its first digit.
    EXPECT_EQ(parse_session_scroll(format_session_scroll(5e-324)), Result<double>(5e-324));
    struct Read {
        const char* text;
        std::optional<double> value;
    } read[] = {
        {"1e17", 1e17}, {"2.5E-1", 0.25}, {"+4", 4}, {"007.50", 7.5}, {"-1e3", -1000},
        {"inf", std::nullopt}, {"-infinity", std::nullopt}, {"NaN", std::nullopt}, {"1e400", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {"+-1", std::nullopt}, {"1e", std::nullopt}, {"0x10", std::nullopt},
        {" 1", std::nullopt}, {"1,5", std::nullopt},
    };
    for (const Read& r : read) {
        auto got = parse_session_scroll(r.text);
        // Checks first that both agree on valid or invalid; the values are compared only when both
        // exist, so a mismatch is reported without dereferencing an empty result.
        EXPECT_EQ(got.has_value(), r.value.has_value()) << r.text;
        if (got && r.value) {
            EXPECT_EQ(*got, *r.value) << r.text;
        }
    }
}

// ---- Where the session lives ----

TEST(SessionFolder, BesideThePreferencesFile) {
    testing_support::TemporaryHome home;
    EXPECT_EQ(session_dir(), std::optional<stdfs::path>(home / "session"));
    EXPECT_FALSE(stdfs::exists(home.support_folder())) << "session_dir creates nothing";
    {
        EnvironmentScope data("XDG_DATA_HOME", "/data/xdg");
        // XDG_DATA_HOME takes precedence over the home folder, and "morv/session" is added below
        // it.
        EXPECT_EQ(session_dir(), std::optional<stdfs::path>("/data/xdg/morv/session"));
    }
    // A missing HOME and an empty one must act alike: no folder is named, instead of a path
    // relative to nothing.
    for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("")}) {
        EnvironmentScope no_home("HOME", value);
        EXPECT_EQ(session_dir(), std::nullopt);
    }
    EXPECT_EQ(buffer_file_name(7, 3), "7-3.buf");
    // The largest id a session may use must appear in full as an unsigned number, not as -2.
    EXPECT_EQ(buffer_file_name(UINT64_MAX - 1, 0), "18446744073709551614-0.buf");
}

}  // namespace
}  // namespace morv
