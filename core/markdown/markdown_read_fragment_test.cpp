// Fragments for the engine, event comparison, footnote relabelling and footnote containers.
#include <gtest/gtest.h>

#include "core/markdown/read.hpp"

namespace morv {
namespace {

using K = BlockKind;

RichText plain(std::string text) { return RichText::plain(std::move(text)); }

// Parses with all options on and returns the events by value. Their text views refer to what the
// parse result holds, so that result has to outlive the returned vector.
std::vector<markdown::Event> events_of(std::string_view text) {
    markdown::Parsed parsed = markdown::parse(text, markdown::Options::all());
    // Keep the views alive with the test's lifetime.
    static std::vector<markdown::Parsed> kept;
    // The events are copied before the result is moved into the static list; after the move it
    // could no longer be relied on to hold them.
    std::vector<markdown::Event> out = parsed.events;
    kept.push_back(std::move(parsed));
    return out;
}

bool same(std::string_view a, std::string_view b) { return same_events(events_of(a), events_of(b)); }

TEST(Fragment, CrLfFragmentIsOneParagraph) {
    // A fragment may arrive with CRLF endings. The break must read as one soft break, that is one
    // space, with no carriage return left in the text.
    EXPECT_EQ(parse_block_kinds("a\r\nb", {}), (std::vector<BlockKind>{K::Paragraph{plain("a b")}}));
}

TEST(Fragment, TablesAndBlankFragments) {
    std::vector<BlockKind> table = parse_block_kinds("| a |\n| - |\n| b |\n", {});
    ASSERT_EQ(table.size(), 1u);
    EXPECT_TRUE(table[0].is<K::Table>());
    // A blank fragment gives no blocks at all, whereas parse_markdown gives one empty paragraph
    // for blank text.
    EXPECT_TRUE(parse_block_kinds("\n\n  \n", {}).empty());
}

TEST(Fragment, KnownLabelsMakeFootnoteReferences) {
    // The labels name footnotes defined outside the fragment. The parser needs them because the
    // text alone has no definition, and without one the same brackets are ordinary text, as the
    // last check shows.
    std::vector<std::string> labels{"n"};
    std::vector<BlockKind> known = parse_block_kinds("see [^n]", labels);
    ASSERT_EQ(known.size(), 1u);
    const auto& runs = known[0].as<K::Paragraph>()->text.runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].atom, InlineAtom(FootnoteRef{"n", "n"}));
    EXPECT_EQ(parse_block_kinds("see [^n]", {}), (std::vector<BlockKind>{K::Paragraph{plain("see [^n]")}}));
}

TEST(Fragment, ScopeFromLabelsKeepsTheFirstOfAKey) {
    std::vector<std::string> labels{"Note A", "note  a", "b"};
    LabelScope scope = scope_from_labels(labels);
    // The first two labels fold to the same key, note a, by lower-casing and collapsing blanks.
    // Two entries remain out of three, and the value keeps the first spelling, Note A.
    EXPECT_EQ(scope.footnotes.size(), 2u);
    EXPECT_EQ(scope.footnotes.at("note a"), "Note A");
    EXPECT_EQ(scope.parent, nullptr);
    EXPECT_TRUE(scope.links.empty());
}

TEST(SameEvents, Cases) {
    struct Case {
        std::string_view a, b;
        // Whether the two texts should count as the same. Spelling that does not change the
        // meaning is ignored, such as bullet character, fence length or heading style; a different
        // link, list start or alignment is not.
        bool same;
    };
    const Case cases[] = {
        {"a  \n", "a\n", true},                        // trailing blanks of text
        {"```rust\nx\n```\n", "```go\nx\n```\n", false},  // info strings differ
        {"```rust\nx\n```\n", "`````rust\nx\n`````\n", true},  // fence length does not count
        {"    x\n", "```\nx\n```\n", false},           // indented against fenced
        {"1. a\n", "2. a\n", false},
        {"1. a\n", "1) a\n", true},
        {"- a\n", "* a\n", true},
        {"# a\n", "## a\n", false},
        {"# a\n", "a\n=\n", true},
        {"<div>\n</div>\n", "<div>  \n\n</div>\n", false},
        {"<div>\n  x\n</div>\n", "<div>\nx  \n</div>\n", true},  // HTML lines compared trimmed
        {"[a](/u)\n", "[a](/v)\n", false},
        {"[a](/u)\n", "[a](/u \"t\")\n", false},
        {"> [!NOTE]\n> a\n", "> a\n", false},
        {"- [ ] a\n", "- [x] a\n", false},
        {"a\nb\n", "a  \nb\n", false},                  // soft against hard break
        {"a `b`\n", "a ` b `\n", true},                  // code span content is normalised
        {"a `b`\n", "a `b `\n", false},
        {"| a |\n|:-|\n", "| a |\n|-:|\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(same(c.a, c.b), c.same) << debug_quote(c.a) << " vs " << debug_quote(c.b);
}

TEST(SameEvents, ComparableEvents) {
    std::vector<markdown::Event> blank = events_of("a\n");
    // This event only serves as a carrier: its text, and later its kind, are overwritten before
    // each check.
    markdown::Event text = blank[1];
    text.text = " \t\n";
    // Text made only of blanks has no comparable form, so it gives nothing instead of an empty
    // event.
    EXPECT_FALSE(comparable_event(text).has_value());
    text.text = "x \t\n";
    EXPECT_EQ(comparable_event(text)->text, "x");
    text.kind = markdown::EventKind::InlineHtml;
    text.text = " <b> ";
    // Blanks around inline HTML are kept, while the same text as an HTML block line is trimmed on
    // both sides and plain text loses only its trailing blanks.
    EXPECT_EQ(comparable_event(text)->text, " <b> ");
    text.kind = markdown::EventKind::Html;
    EXPECT_EQ(comparable_event(text)->text, "<b>");
}

TEST(Relabel, DefinitionsAndReferencesGetTheNewLabel) {
    // Renames are keyed by the normalised label, which is why Big  Label in the source is found
    // under big label further down.
    FootnoteRenames renames{{"a", "3"}};
    // Only the label is replaced. The two spaces before the last line feed must survive, because
    // the rest of the source is kept byte for byte.
    EXPECT_EQ(relabel_footnote_source("Text[^a] more.\n\n[^a]: The note.  \n", renames, {}),
              "Text[^3] more.\n\n[^3]: The note.  \n");
    EXPECT_EQ(relabel_footnote_source("x[^Big  Label]\n\n[^Big  Label]: n\n", FootnoteRenames{{"big label", "7"}}, {}),
              "x[^7]\n\n[^7]: n\n");
}

TEST(Relabel, CodeEscapesAndUnknownReferencesStay) {
    FootnoteRenames renames{{"a", "3"}};
    std::string_view source = "`[^a]` \\[^a] [^a]\n\n```\n[^a]\n```\n\n[^a]: n\r\n";
    // The definition in the same source makes the third bracket a reference. The copies in the
    // code span, behind the backslash and in the fence are not references and stay.
    EXPECT_EQ(relabel_footnote_source(source, renames, {}), "`[^a]` \\[^a] [^3]\n\n```\n[^a]\n```\n\n[^3]: n\r\n");
    // With neither a definition nor a known label, the brackets are plain text and the rename does
    // not apply. Passing the label as known, as in the next check, makes them a reference.
    EXPECT_EQ(relabel_footnote_source("see [^a]\n", renames, {}), "see [^a]\n");
    EXPECT_EQ(relabel_footnote_source("see [^a]\n", renames, {"a"}), "see [^3]\n");
    // The label is known but has no rename, so the source comes back unchanged, trailing blanks
    // and CRLF included.
    EXPECT_EQ(relabel_footnote_source("see [^b]  \r\n", renames, {"b"}), "see [^b]  \r\n");
    EXPECT_EQ(relabel_footnote_source("see [^a]\n", {}, {"a"}), "see [^a]\n");
}

TEST(Notes, CollectDefinitions) {
    LabelScope scope;
    // Definitions nested in a list item are collected too. Foo and foo share one key, so the
    // nested one, which comes first, wins over /second.
    collect_definitions(scope, "- [Foo]: /u \"t\"\n\n  [^Note]: x\n\n[foo]: /second\n");
    ASSERT_EQ(scope.links.size(), 1u);
    EXPECT_EQ(scope.links.at("foo"), (LinkDefinition{"/u", "t"}));
    EXPECT_EQ(scope.footnotes.at("note"), "Note");
    LabelScope none;
    collect_definitions(none, "no definitions here");
    EXPECT_TRUE(none.links.empty() && none.footnotes.empty());
}

TEST(Notes, LinkTableKeepsTheFirstDefinitionOfEachKey) {
    LinkTable table;
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find("a"), nullptr);
    // Within one batch and across batches, the first given wins; every key is found again.
    std::vector<LinkTable::Entry> first;
    for (int i = 0; i < 3000; ++i)
        first.emplace_back("k" + std::to_string(i % 2000), LinkDefinition{"/first/" + std::to_string(i), ""});
    table.add_all(std::move(first));
    EXPECT_EQ(table.size(), 2000u);
    std::vector<LinkTable::Entry> second;
    second.emplace_back("k7", LinkDefinition{"/second", ""});
    second.emplace_back("new", LinkDefinition{"/new", "t"});
    second.emplace_back("new", LinkDefinition{"/newer", ""});
    // Of these three entries only the first new adds a key, which takes the size from 2000 to
    // 2001: k7 is already in the table and the second new is a duplicate within the batch.
    table.add_all(std::move(second));
    EXPECT_EQ(table.size(), 2001u);
    for (int i = 0; i < 2000; ++i) {
        const LinkDefinition* found = table.find("k" + std::to_string(i));
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->destination, "/first/" + std::to_string(i));
    }
    EXPECT_EQ(table.at("new"), (LinkDefinition{"/new", "t"}));
    // The result tells whether the entry was added; a key already present keeps its old value.
    EXPECT_FALSE(table.emplace("new", LinkDefinition{"/again", ""}));
    EXPECT_TRUE(table.emplace("one", LinkDefinition{"/one", ""}));
    EXPECT_EQ(table.at("one").destination, "/one");
    EXPECT_EQ(table.size(), 2002u);
    // The modulus stops the keys at k1999, so this one was not added.
    EXPECT_FALSE(table.contains("k2000"));
    EXPECT_FALSE(table.contains(""));
}

TEST(Notes, UnchangedContainerIsWrittenAsItsSource) {
    std::string source = "- item\n\n  [^n]: note\n  more\n- other";
    std::vector<BlockKind> kinds = parse_block_kinds(source, {});
    ASSERT_EQ(kinds.size(), 1u);
    // A note inside a list item turns the whole list into one container, which holds the source
    // text and the parsed notes side by side.
    const auto* c = kinds[0].as<K::FootnoteContainer>();
    ASSERT_NE(c, nullptr);
    std::string out;
    // The writer gets both the source and the notes. Since the notes still match what the source
    // says, the output must equal it to the byte, including the missing final line feed.
    write_nested_notes(out, c->source, c->notes, LabelScope{});
    EXPECT_EQ(out, source);
}

TEST(Notes, ChangedNoteIsRewrittenInPlace) {
    std::string source = "> intro\n>\n> [^n]: old\n\nafter";
    std::vector<FootnoteDef> notes{
        FootnoteDef::make("n", {K::Paragraph{plain("new")}, K::Paragraph{plain("second")}})};
    std::string out;
    write_nested_notes(out, source, notes, LabelScope{});
    // Only the note's own lines change. Its second paragraph takes the quote prefix plus four
    // spaces of indentation, without which it would fall outside the note, and the text around the
    // note is copied as it was.
    EXPECT_EQ(out, "> intro\n>\n> [^n]: new\n> \n>     second\n\nafter");
}

}  // namespace
}  // namespace morv
