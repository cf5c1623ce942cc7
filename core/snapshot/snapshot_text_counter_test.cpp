// The vector counting of words and characters, with and without a copy made on the way, against
// the character-by-character rules and against a count the test makes itself, on seeded random
// text cut into random pieces; the widest vectors of the machine and the sixteen-byte ones.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/model/document.hpp"
#include "core/snapshot/snapshot.hpp"
#include "core/snapshot/text_counter.hpp"

namespace morv {
namespace {

struct Character {
    std::string bytes;
    bool separator;
};

// ASCII of every class the counter tells apart, and characters beyond it on both sides.
const std::vector<Character>& alphabet() {
    static const std::vector<Character> characters = {
        {"a", false},  {"Z", false},      {"7", false},          {"!", false},
        {"_", false},  {"\x7f", false},   {"\x1f", false},       {"\x08", false},
        {"\x0e", false}, {" ", true},     {"\t", true},          {"\n", true},
        {"\v", true},  {"\f", true},      {"\r", true},          {"\xC3\xA9", false},       // é
        {"\xE4\xB8\xAD", false},          {"\xF0\x9F\x98\x80", false},                      // 中, an emoji
        {"\xE2\x80\x8B", false},          {"\xC2\xA0", true},    {"\xE2\x80\x83", true},    // U+200B, NBSP, EM SPACE
        {"\xE3\x80\x80", true},           {"\xE2\x80\xA8", true}, {"\xEF\xBB\xBF", true},   // U+3000, U+2028, U+FEFF
    };
    return characters;
}

// A field: its characters, cut into pieces at character boundaries.
struct Field {
    std::vector<std::string> pieces;
    std::size_t words = 0, chars = 0;  // as this test counts them
};

Field random_field(std::mt19937& rng) {
    const auto& characters = alphabet();
    // Mostly letters and spaces, as prose; sometimes long, past 255 vectors of one piece.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(characters.size()) - 1), roll(0, 99);
    const int length_class = roll(rng);
    const std::size_t length = length_class < 70   ? std::uniform_int_distribution<std::size_t>(0, 40)(rng)
                               : length_class < 97 ? std::uniform_int_distribution<std::size_t>(0, 400)(rng)
                                                   : std::uniform_int_distribution<std::size_t>(4000, 9000)(rng);
    const int other_percent = roll(rng) < 50 ? 2 : 25;
    Field field;
    std::string piece;
    bool in_word = false;
    for (std::size_t i = 0; i < length; ++i) {
        const int r = roll(rng);
        const Character& c = r < other_percent ? characters[static_cast<std::size_t>(pick(rng))]
                             : r < 80          ? characters[0]
                                               : characters[9];
        piece += c.bytes;
        if (c.bytes != "\n")
            ++field.chars;
        if (!c.separator && !in_word)
            ++field.words;
        in_word = !c.separator;
        if (roll(rng) < 4) {
            field.pieces.push_back(std::move(piece));
            piece.clear();
        }
    }
    field.pieces.push_back(std::move(piece));
    return field;
}

// add_copying's copy: the piece written at `out`, which is filled with a marker byte first so
// that a byte left out shows; what lies beyond the piece and its padding must be untouched.
using Vectors = snapshot::TextCounter::Vectors;
constexpr Vectors BOTH_VECTORS[] = {Vectors::Widest, Vectors::Narrow};

void copy_and_check(snapshot::TextCounter& counter, std::string_view piece) {
    std::vector<char> out(piece.size() + 2 * snapshot::TextCounter::PADDING, '#');
    counter.add_copying(piece, out.data());
    ASSERT_EQ(std::string_view(out.data(), piece.size()), piece);
    for (std::size_t i = piece.size() + snapshot::TextCounter::PADDING; i < out.size(); ++i)
        ASSERT_EQ(out[i], '#') << "written past the padding of a piece of " << piece.size();
}

TEST(SnapshotTextCounter, VectorsCountAsTheCharacterRulesDo) {
    for (const Vectors vectors : BOTH_VECTORS) {
        SCOPED_TRACE(vectors == Vectors::Widest ? "widest vectors" : "narrow vectors");
        std::mt19937 rng(0x5eed);
        snapshot::TextCounter vector(vectors), by_character, copying(vectors);
        std::size_t words = 0, chars = 0;
        for (int f = 0; f < 4000; ++f) {
            const Field field = random_field(rng);
            vector.next_field();
            by_character.next_field();
            copying.next_field();
            for (const std::string& piece : field.pieces) {
                vector.add(piece);
                by_character.add_by_character(piece);
                copy_and_check(copying, piece);
            }
            words += field.words;
            chars += field.chars;
            ASSERT_EQ(vector.words(), words) << "field " << f;
            ASSERT_EQ(vector.chars(), chars) << "field " << f;
            ASSERT_EQ(by_character.words(), words) << "field " << f;
            ASSERT_EQ(by_character.chars(), chars) << "field " << f;
            ASSERT_EQ(copying.words(), words) << "field " << f;
            ASSERT_EQ(copying.chars(), chars) << "field " << f;
        }
    }
}

// Every length and offset around the sixteen- and thirty-two-byte steps, with the character that
// ends a word or starts one on each side of a step.
TEST(SnapshotTextCounter, EveryCutAroundTheVectorSteps) {
    const std::string samples[] = {"ab cd\tef\ngh  ij", "x\xC2\xA0y z", "                ", "wordwordwordword",
                                   "a\xE4\xB8\xAD b\xF0\x9F\x98\x80\n"};
    for (const Vectors vectors : BOTH_VECTORS)
        for (const std::string& sample : samples)
            for (std::size_t length = 0; length <= 80; ++length) {
                std::string text;
                while (text.size() < length)
                    text += sample;
                text.resize(length);
                // Without a character the resize cut short.
                std::size_t last = text.size();
                while (last > 0 && (static_cast<unsigned char>(text[last - 1]) & 0xC0) == 0x80)
                    --last;
                if (last > 0) {
                    const auto lead = static_cast<unsigned char>(text[last - 1]);
                    const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                    if (last - 1 + size > text.size())
                        text.resize(last - 1);
                }
                for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                    if (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                        continue;
                    snapshot::TextCounter vector(vectors), by_character, copying(vectors);
                    vector.add(std::string_view(text).substr(0, cut));
                    vector.add(std::string_view(text).substr(cut));
                    by_character.add_by_character(text);
                    copy_and_check(copying, std::string_view(text).substr(0, cut));
                    copy_and_check(copying, std::string_view(text).substr(cut));
                    ASSERT_EQ(vector.words(), by_character.words()) << length << " cut at " << cut;
                    ASSERT_EQ(vector.chars(), by_character.chars()) << length << " cut at " << cut;
                    ASSERT_EQ(copying.words(), by_character.words()) << length << " cut at " << cut;
                    ASSERT_EQ(copying.chars(), by_character.chars()) << length << " cut at " << cut;
                }
            }
}

// A word start and a line feed in the same lanes of every vector, long enough that a lane's
// sum would wrap if it were not added up in time.
TEST(SnapshotTextCounter, LanesFullEveryVector) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "a\n";
    for (const Vectors vectors : BOTH_VECTORS) {
        snapshot::TextCounter counter(vectors);
        counter.add(text);
        EXPECT_EQ(counter.words(), 5000u);
        EXPECT_EQ(counter.chars(), 5000u);
    }
}

TEST(SnapshotTextCounter, TheStatisticsCountEachRunAndNeverAcrossFields) {
    // "bo" + "ld" is one word across runs; the two paragraphs are two words, not one.
    std::vector<InlineRun> runs = {InlineRun{"bo", MarkSet(MarkSet::BOLD), {}, {}}, InlineRun{"ld text", {}, {}, {}}};
    const Document document = Document::from_kinds(
        false, {BlockKind::Paragraph{RichText::from_runs(runs)}, BlockKind::Paragraph{RichText::plain("end")},
                BlockKind::Paragraph{RichText::plain("ing")}});
    const DocumentStats stats = snapshot::stats(document);
    EXPECT_EQ(stats.words, 4u);
    EXPECT_EQ(stats.chars, 15u);
    EXPECT_EQ(stats.blocks, 3u);
    snapshot::StatsCounter counter;
    for (const Block& block : document.blocks())
        counter.add_block(block);
    EXPECT_EQ(counter.result(), stats);
}

}  // namespace
}  // namespace morv
