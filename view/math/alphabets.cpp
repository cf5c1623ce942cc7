// The alphabet ranges and the letterlike exceptions.
#include "view/math/alphabets.hpp"

namespace morv {

namespace {

// Turns a plain character into its styled mathematical code point by adding its offset in the
// alphabet to the start of a Unicode range. styled_char gets a table from alphabet_for, tries that
// table's exceptions, then its ranges, and returns the character unchanged when nothing fits. A
// start of 0 means that the alphabet has no such range. The tables are constants, so pointers to
// them stay valid throughout.
struct Alphabet {
    char32_t capital = 0;  // A; 0 when the alphabet has no such range
    char32_t small = 0;    // a
    char32_t digit = 0;    // 0
    char32_t greek_capital = 0;
    char32_t greek_small = 0;
    const char32_t (*exceptions)[2] = nullptr;  // letter, letterlike replacement; ends with {0, 0}
};

// Unicode leaves gaps in its mathematical ranges for letters it already had as letterlike symbols.
// Fraktur C would be 0x1D504 + 2 = 0x1D506, which is reserved, so 0x212D stands in. The closing
// {0, 0} stops the search in styled_char; without it the loop would run off the array.
constexpr char32_t FRAKTUR_EXCEPTIONS[][2] = {
    {U'C', 0x212D}, {U'H', 0x210C}, {U'I', 0x2111}, {U'R', 0x211C}, {U'Z', 0x2128}, {0, 0}};
constexpr char32_t SCRIPT_EXCEPTIONS[][2] = {
    {U'B', 0x212C}, {U'E', 0x2130}, {U'F', 0x2131}, {U'H', 0x210B}, {U'I', 0x2110}, {U'L', 0x2112},
    {U'M', 0x2133}, {U'R', 0x211B}, {U'e', 0x212F}, {U'g', 0x210A}, {U'o', 0x2134}, {0, 0}};
constexpr char32_t DOUBLE_STRUCK_EXCEPTIONS[][2] = {
    {U'C', 0x2102}, {U'H', 0x210D}, {U'N', 0x2115}, {U'P', 0x2119}, {U'Q', 0x211A}, {U'R', 0x211D}, {U'Z', 0x2124},
    {0, 0}};
// Only h fills a gap here. The dotless i and j and the Greek variants lie outside the ranges, so
// this table is their only way to an italic form.
constexpr char32_t ITALIC_EXCEPTIONS[][2] = {
    {U'h', 0x210E},      {0x0131, 0x1D6A4}, {0x0237, 0x1D6A5}, {0x03D1, 0x1D717}, {0x03D5, 0x1D719},
    {0x03D6, 0x1D71B}, {0x03F0, 0x1D718}, {0x03F1, 0x1D71A}, {0x03F5, 0x1D716}, {0, 0}};

constexpr Alphabet BOLD{0x1D400, 0x1D41A, 0x1D7CE, 0x1D6A8, 0x1D6C2};
// Unicode has no bold italic digits, so these are the bold ones.
constexpr Alphabet BOLD_ITALIC{0x1D468, 0x1D482, 0x1D7CE, 0x1D71C, 0x1D736};
constexpr Alphabet BOLD_SCRIPT{0x1D4D0, 0x1D4EA};
constexpr Alphabet FRAKTUR{0x1D504, 0x1D51E, 0, 0, 0, FRAKTUR_EXCEPTIONS};
constexpr Alphabet SCRIPT{0x1D49C, 0x1D4B6, 0, 0, 0, SCRIPT_EXCEPTIONS};
constexpr Alphabet MONOSPACE{0x1D670, 0x1D68A, 0x1D7F6};
constexpr Alphabet SANS_SERIF{0x1D5A0, 0x1D5BA, 0x1D7E2};
constexpr Alphabet DOUBLE_STRUCK{0x1D538, 0x1D552, 0x1D7D8, 0, 0, DOUBLE_STRUCK_EXCEPTIONS};
constexpr Alphabet BOLD_FRAKTUR{0x1D56C, 0x1D586};
constexpr Alphabet SANS_SERIF_BOLD_ITALIC{0x1D63C, 0x1D656};
constexpr Alphabet SANS_SERIF_ITALIC{0x1D608, 0x1D622};
constexpr Alphabet BOLD_SANS_SERIF{0x1D5D4, 0x1D5EE, 0x1D7EC};
constexpr Alphabet ITALIC{0x1D434, 0x1D44E, 0, 0x1D6E2, 0x1D6FC, ITALIC_EXCEPTIONS};

// Null means no change. An explicit alphabet overrides `italic`, except BoldSymbol, which uses it
// to choose between two tables.
const Alphabet* alphabet_for(std::optional<MathAlphabet> alphabet, bool italic) {
    if (!alphabet)
        return italic ? &ITALIC : nullptr;
    switch (*alphabet) {
    case MathAlphabet::Bold: return &BOLD;
    case MathAlphabet::BoldItalic: return &BOLD_ITALIC;
    case MathAlphabet::BoldSymbol: return italic ? &BOLD_ITALIC : &BOLD;
    case MathAlphabet::BoldScript: return &BOLD_SCRIPT;
    case MathAlphabet::Fraktur: return &FRAKTUR;
    case MathAlphabet::Script: return &SCRIPT;
    case MathAlphabet::Monospace: return &MONOSPACE;
    case MathAlphabet::SansSerif: return &SANS_SERIF;
    case MathAlphabet::DoubleStruck:
    case MathAlphabet::DoubleStruckItalic: return &DOUBLE_STRUCK;
    case MathAlphabet::BoldFraktur: return &BOLD_FRAKTUR;
    case MathAlphabet::SansSerifBoldItalic: return &SANS_SERIF_BOLD_ITALIC;
    case MathAlphabet::SansSerifItalic: return &SANS_SERIF_ITALIC;
    case MathAlphabet::BoldSansSerif: return &BOLD_SANS_SERIF;
    case MathAlphabet::Italic: return &ITALIC;
    case MathAlphabet::Upright: return nullptr;
    }
    return nullptr;
}

}  // namespace

char32_t styled_char(char32_t c, std::optional<MathAlphabet> alphabet, bool italic) {
    const Alphabet* a = alphabet_for(alphabet, italic);
    if (a == nullptr)
        return c;
    // Must come before the ranges, which would otherwise send these letters into the gaps.
    if (a->exceptions != nullptr)
        for (auto* e = a->exceptions; (*e)[0] != 0; ++e)
            if ((*e)[0] == c)
                return (*e)[1];
    if (c >= U'A' && c <= U'Z' && a->capital)
        return a->capital + (c - U'A');
    if (c >= U'a' && c <= U'z' && a->small)
        return a->small + (c - U'a');
    if (c >= U'0' && c <= U'9' && a->digit)
        return a->digit + (c - U'0');
    // U+03A2 is unassigned; its place in the block holds the capital theta symbol
    if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2 && a->greek_capital)
        return a->greek_capital + (c - 0x0391);
    // Italic omega: 0x1D6FC + (0x03C9 - 0x03B1) = 0x1D714.
    if (c >= 0x03B1 && c <= 0x03C9 && a->greek_small)
        return a->greek_small + (c - 0x03B1);
    return c;
}

// Covers what the ITALIC table changes, except the Greek capitals, which are left out although
// that table has a range for them.
bool is_italic_letter(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0x03B1 && c <= 0x03C9) || c == 0x03D1 ||
           c == 0x03D5 || c == 0x03D6 || c == 0x03F0 || c == 0x03F1 || c == 0x03F5 || c == 0x0131 || c == 0x0237;
}

}  // namespace morv
