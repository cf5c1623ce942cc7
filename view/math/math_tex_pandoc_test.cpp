// About 200 formulas, each as our tree and as the MathML that pandoc's TeX reader makes of it,
// canonicalised to one S-expression and compared. Rows, groups and style changes are
// transparent; leaves compare by text and font, delimiters by whether they pair and stretch.
//
// Differences that are ours on purpose:
// - Bare (…), […] and |…|: pandoc pairs them into a stretchy group, as if \left and \right
//   stood there, and puts a script that follows on the whole group; TeX keeps them as separate
//   atoms, and so do we. Before comparing, our bare pairs are paired the same way.
// - Primes: we make f' a superscript, as TeX does; pandoc writes the prime as a symbol after f.
//   Before comparing, our superscripts of primes alone are written pandoc's way.
// - Operator names made of two words ("lim sup"): we keep the space, pandoc drops it; spaces
//   inside operator names are not compared.
// - \left. … \right. with no delimiter on either side is no group for pandoc; nor for the
//   comparison.
// - The characters of accents, bars and negations differ (spacing or combining forms, ≠ or
//   = with U+0338): both sides are mapped to one form, with the accent table of Office Math.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/utf8.hpp"
#include "view/math/ast.hpp"
#include "view/math/testing/tex_corpus.hpp"

namespace morv {
namespace {

// ---------------------------------------------------------------------------------------------
// The corpus

using testing::TEX_CORPUS;


// Formulas on which we differ from pandoc beyond the rules above, with both canonical forms.
struct Difference {
    // Both canonical forms are asserted, so an entry fails as soon as either side changes, even if
    // the two then agree. The reason is printed with the failure.
    const char* source;
    const char* ours;
    const char* pandoc;
    const char* why;
};

// These are run after the corpus, in this order, and the test finds an entry by its index minus
// the size of the corpus.
const Difference DIFFERENCES[] = {
    {R"tex(g'_k)tex", R"x((subsup "g" "k" "′"))x", R"x((row "g" (sub "′" "k")))x",
     "the subscript goes on the base, as in TeX; pandoc puts it on the prime"},
    {R"tex(x \text{ and } y)tex", R"x((row "x" " and " "y"))x", R"x((row "x" (space) " and " (space) "y"))x",
     "spaces at the ends of a text run stay in the run; pandoc adds a space beside it"},
    {R"tex(a \equiv b \pmod{n})tex", R"x((row "a" "≡" "b" (space) (fence "(" ")" "mod" (space) "n")))x",
     R"x((row "a" "≡" "b" (space) "(" "mod" (space) "n" ")"))x",
     "the parentheses of \\pmod are plain ones, which the comparison pairs; pandoc leaves them unpaired"},
    {R"tex(p \iff q)tex", R"x((row "p" "⟺" "q"))x", R"x((row "p" "⇔" "q"))x",
     "\\iff is the long double arrow, as in TeX"},
    {R"tex(A \setminus B)tex", R"x((row "A" "∖" "B"))x", R"x((row "A" "\" "B"))x",
     "\\setminus is U+2216 SET MINUS; pandoc writes a backslash"},
};

// ---------------------------------------------------------------------------------------------
// Leaf text, the same on both sides

std::u32string decoded(std::string_view s) {
    // Each step moves on by the size that utf8::decode reports, so i always stands at the start of
    // the next character.
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const utf8::Decoded d = utf8::decode(s, i);
        out += d.cp;
        i += d.size;
    }
    return out;
}

std::string encoded(std::u32string_view s) {
    std::string out;
    for (char32_t c : s)
        utf8::append(out, c);
    return out;
}

// A letter or digit of the Mathematical Alphanumeric Symbols (or a letterlike hole of them) as
// the plain character; pandoc writes fonts into the characters, we keep them in the atom.
char32_t plain(char32_t c) {
    static const std::map<char32_t, char32_t> HOLES = {
        {U'ℎ', U'h'}, {U'ℬ', U'B'}, {U'ℰ', U'E'}, {U'ℱ', U'F'}, {U'ℋ', U'H'}, {U'ℐ', U'I'}, {U'ℒ', U'L'},
        {U'ℳ', U'M'}, {U'ℛ', U'R'}, {U'ℯ', U'e'}, {U'ℊ', U'g'}, {U'ℴ', U'o'}, {U'ℭ', U'C'}, {U'ℌ', U'H'},
        {U'ℑ', U'I'}, {U'ℜ', U'R'}, {U'ℨ', U'Z'}, {U'ℂ', U'C'}, {U'ℍ', U'H'}, {U'ℕ', U'N'}, {U'ℙ', U'P'},
        {U'ℚ', U'Q'}, {U'ℝ', U'R'}, {U'ℤ', U'Z'},
    };
    // These alphabets follow each other in blocks of 52, 26 capitals and then 26 small letters, so
    // the remainder gives the letter whatever the font. U+1D41A is at offset 26, which gives k =
    // 26 and so a; U+1D434 is at offset 52, which gives k = 0 and so A.
    if (c >= 0x1D400 && c < 0x1D6A4) {
        const unsigned k = (c - 0x1D400) % 52;
        return k < 26 ? U'A' + k : U'a' + (k - 26);
    }
    // The Greek alphabets are blocks of 58 in the order of GREEK, which has to keep exactly 58
    // characters for the index to be right. U+1D6C2 is at offset 26 and gives α.
    if (c >= 0x1D6A8 && c < 0x1D7CA) {
        constexpr std::u32string_view GREEK = U"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡϴΣΤΥΦΧΨΩ∇αβγδεζηθικλμνξοπρςστυφχψω∂ϵϑϰϕϱϖ";
        return GREEK[(c - 0x1D6A8) % 58];
    }
    // Five fonts of ten digits each: U+1D7D9 is at offset 11 and gives 1.
    if (c >= 0x1D7CE && c <= 0x1D7FF)
        return U'0' + (c - 0x1D7CE) % 10;
    // The holes lie outside the three ranges above, so they need a lookup of their own. Anything
    // not found stays as it is.
    if (const auto it = HOLES.find(c); it != HOLES.end())
        return it->second;
    return c;
}

// Negated relations written with U+0338 after their relation.
std::u32string decomposed(char32_t c) {
    static const std::map<char32_t, char32_t> NEGATED = {
        {U'≠', U'='}, {U'∉', U'∈'}, {U'≢', U'≡'}, {U'≮', U'<'}, {U'≯', U'>'}, {U'≰', U'≤'}, {U'≱', U'≥'},
        {U'⊄', U'⊂'}, {U'⊅', U'⊃'}, {U'⊈', U'⊆'}, {U'⊉', U'⊇'}, {U'∤', U'∣'}, {U'∦', U'∥'}, {U'≁', U'∼'},
        {U'≇', U'≅'}, {U'∌', U'∋'},
    };
    // ≠ becomes = followed by U+0338. ours() appends the same mark to a negated atom, so a
    // relation negated by \not and a ready-made character end up equal.
    if (const auto it = NEGATED.find(c); it != NEGATED.end())
        return std::u32string{it->second, U'\u0338'};
    return std::u32string(1, c);
}

// The one form of leaf text, used for both trees; a mapping added here changes both sides at once.
// Fonts are stripped from the characters first, and negations are taken apart last.
std::string leaf_text(std::string_view text, bool operator_name) {
    std::u32string out;
    for (char32_t c : decoded(text)) {
        c = plain(c);
        if (c == U'-')
            c = U'−';
        // Done before the decomposition, which writes ∦ as ∥ with U+0338, so there is only one
        // double bar in the result.
        if (c == U'‖')
            c = U'∥';
        // Makes "lim sup" and "limsup" the same, but only for operator names; in other leaves a
        // space is part of the text and has to match.
        if (operator_name && c == U' ')
            continue;
        out += decomposed(c);
    }
    return encoded(out);
}

// The mark above or below in an accent position (quoted), in one form per accent.
std::string accent_text(std::string_view text) {
    // Spacing and combining forms lead to the same character. The combining forms also map to
    // themselves, so a mark that already has the common form is found as well.
    static const std::map<char32_t, char32_t> ACCENTS = {
        {U'^', U'\u0302'}, {U'ˆ', U'\u0302'}, {U'\u0302', U'\u0302'}, {U'`', U'\u0300'}, {U'\u0300', U'\u0300'},
        {U'~', U'\u0303'}, {U'˜', U'\u0303'}, {U'\u0303', U'\u0303'}, {U'¨', U'\u0308'}, {U'\u0308', U'\u0308'},
        {U'´', U'\u0301'}, {U'\u0301', U'\u0301'}, {U'ˇ', U'\u030C'}, {U'\u030C', U'\u030C'},
        {U'˘', U'\u0306'}, {U'\u0306', U'\u0306'}, {U'˙', U'\u0307'}, {U'\u0307', U'\u0307'},
        {U'→', U'\u20D7'}, {U'\u20D7', U'\u20D7'}, {U'←', U'\u20D6'}, {U'\u20D6', U'\u20D6'},
        // bars over and under
        {U'¯', U'‾'}, {U'\u0305', U'‾'}, {U'‾', U'‾'}, {U'ˉ', U'‾'}, {U'\u0304', U'‾'},
        {U'_', U'_'}, {U'\u0332', U'_'}, {U'\u0333', U'_'}, {U'‗', U'_'},
    };
    // Only a single quoted leaf can be an accent. A (row ...) starts with a parenthesis and a leaf
    // with a font ends in its name, as in "x"/bold; both come back unchanged.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return std::string(text);
    const std::u32string d = decoded(text.substr(1, text.size() - 2));
    // A longer text over a base is an ordinary label, and a single character missing from the
    // table is kept too.
    if (d.size() == 1)
        if (const auto it = ACCENTS.find(d[0]); it != ACCENTS.end())
            return "\"" + encoded(std::u32string(1, it->second)) + "\"";
    return std::string(text);
}

// Delimiters of groups: pandoc writes the bars of vmatrix as U+2223.
std::string delimiter_text(std::string_view text) {
    const std::string t = leaf_text(text, false);
    // leaf_text does not touch U+2223, so it is mapped here. As this is for group delimiters only,
    // a ∣ used as a relation is still told apart from a bar.
    return t == "∣" ? "|" : t;
}

std::string quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

// ---------------------------------------------------------------------------------------------
// Canonical form of a sequence: its items; an argument is its single item or a (row ...)

struct Item {
    // Not explicit, so that a plain string can become an item. Such an item has no delimiter marks
    // and takes no part in pairing.
    Item(std::string t = {}) : text(std::move(t)) {}

    // The finished S-expression of this item; in the end only this text is compared, and the other
    // fields merely guide paired().
    std::string text;
    // a bare delimiter that pandoc would pair: the opening or closing character
    char32_t open = 0;
    // A bare bar sets both marks, since it can open or close; other items have at most one of
    // them, or zeros.
    char32_t close = 0;
    // the scripts a closing delimiter carries, around the group it closes
    std::string scripts_head;
    // For )^2 the head is (sup and the tail is the quoted 2 with the closing parenthesis, so the
    // group's text can be put between them later.
    std::string scripts_tail;
};

using Seq = std::vector<Item>;

// Puts a space before each item, so callers write their opening word without one and an empty
// sequence adds nothing.
std::string joined(const Seq& seq) {
    std::string out;
    for (const Item& i : seq)
        out += " " + i.text;
    return out;
}

// Dropping the row around a single item is what makes braces transparent: x and {x} both give "x".
// An empty sequence still gives (row), so an empty argument keeps its place.
std::string argument(const Seq& seq) { return seq.size() == 1 ? seq.front().text : "(row" + joined(seq) + ")"; }

// A missing delimiter is written as an empty pair of quotes, so left and right cannot be mixed up.
std::string fence(std::string_view left, std::string_view right, const Seq& body) {
    return "(fence " + quote(left) + " " + quote(right) + joined(body) + ")";
}

// Also used for fractions and roots, which have the same shape of a word and two arguments. An
// empty second one is left out.
std::string scripts(std::string_view kind, const std::string& base, const std::string& first,
                    const std::string& second = {}) {
    return "(" + std::string(kind) + " " + base + " " + first + (second.empty() ? "" : " " + second) + ")";
}

// ---------------------------------------------------------------------------------------------
// Our tree

const char* variant_of(MathAlphabet a) {
    // The names are the values of MathML's mathvariant, as theirs() copies that attribute
    // unchanged behind the leaf. Alphabets that MathML does not tell apart here, such as Bold and
    // BoldSymbol, share a name.
    switch (a) {
    case MathAlphabet::BoldScript: return "bold-script";
    case MathAlphabet::BoldItalic: return "bold-italic";
    case MathAlphabet::Bold:
    case MathAlphabet::BoldSymbol: return "bold";
    case MathAlphabet::Fraktur: return "fraktur";
    case MathAlphabet::Script: return "script";
    case MathAlphabet::Monospace: return "monospace";
    case MathAlphabet::SansSerif: return "sans-serif";
    case MathAlphabet::DoubleStruck:
    case MathAlphabet::DoubleStruckItalic: return "double-struck";
    case MathAlphabet::Italic: return "italic";
    case MathAlphabet::BoldFraktur: return "bold-fraktur";
    case MathAlphabet::SansSerifBoldItalic: return "sans-serif-bold-italic";
    case MathAlphabet::SansSerifItalic: return "sans-serif-italic";
    case MathAlphabet::BoldSansSerif: return "bold-sans-serif";
    case MathAlphabet::Upright: return "normal";
    }
    return "?";
}

// Declared ahead because ours_seq and ours call each other.
void ours(const MathNode& node, Seq& out);

Seq ours_seq(const MathNode& node) {
    Seq seq;
    ours(node, seq);
    return seq;
}

std::string ours_arg(const MathNode& node) { return argument(ours_seq(node)); }

// Pairs bare delimiters the way pandoc does: innermost first, ( with ), [ with ], | with |.
Seq paired(const Seq& items) {
    // A stack of openings: out holds the items so far, and open the positions in out of the
    // delimiters still waiting. For ( a ) the closing item finds position 0 on top, takes a as the
    // body, and the three become one fence item.
    Seq out;
    std::vector<std::size_t> open;
    for (const Item& item : items) {
        // Closing is tried before opening, which settles the bars: the first | finds no partner
        // and is pushed as an opening, and the second one closes it.
        if (item.close && !open.empty()) {
            const char32_t want = item.close == U')' ? U'(' : item.close == U']' ? U'[' : U'|';
            const std::size_t at = open.back();
            // Only the innermost opening is looked at. In ( [ ) the closing parenthesis wants (
            // but finds [ on top, so all three stay plain leaves.
            if (out[at].open == want) {
                open.pop_back();
                // The body has to be copied before out is cut back to the opening delimiter, which
                // would drop it.
                const Seq body(out.begin() + static_cast<std::ptrdiff_t>(at) + 1, out.end());
                std::string text = fence(encoded(std::u32string(1, want)), encoded(std::u32string(1, item.close)), body);
                // For (a)^2 this gives (sup (fence "(" ")" "a") "2"): the script moves from the
                // parenthesis to the whole group.
                if (!item.scripts_head.empty())
                    text = item.scripts_head + " " + text + item.scripts_tail;
                out.resize(at);
                // The new item has no marks, so a finished group is never paired again but can be
                // part of the body of an outer one.
                out.push_back(Item{std::move(text)});
                continue;
            }
        }
        out.push_back(item);
        // Records the position in out, not in items, because groups already closed have made out
        // shorter.
        if (item.open)
            open.push_back(out.size() - 1);
    }
    return out;
}

// Appends the items of a node to out instead of returning one text, so that a row or style can add
// several items, or none, to the sequence around it.
void ours(const MathNode& node, Seq& out) {
    std::visit(
        [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, MathNode::Row>) {
                Seq inner;
                for (const MathNode& c : n.children)
                    ours(c, inner);
                // A row is paired by itself first and then spliced into its surroundings.
                // Delimiters left without a partner keep their marks and may still pair in the
                // enclosing sequence.
                for (Item& i : paired(inner))
                    out.push_back(std::move(i));
            } else if constexpr (std::is_same_v<T, MathNode::Atom>) {
                std::string text = n.text;
                if (n.negated)
                    text += "\u0338";
                Item item{quote(leaf_text(text, n.atom_class == AtomClass::Function))};
                // Text is upright by nature, so that font is not written. theirs() leaves out
                // "normal" on mtext in the same way; change both together.
                if (n.font && !(n.atom_class == AtomClass::Text && *n.font == MathAlphabet::Upright))
                    item.text += std::string("/") + variant_of(*n.font);
                // Delimiters of a fixed size, as \big makes them, stay single leaves and never
                // form a group.
                if (!n.delimiter_size) {
                    if ((n.atom_class == AtomClass::Open && (n.text == "(" || n.text == "[")))
                        item.open = n.text[0];
                    if ((n.atom_class == AtomClass::Close && (n.text == ")" || n.text == "]")))
                        item.close = n.text[0];
                    // A bar typed on its own is an ordinary atom, so its class does not tell
                    // whether it opens or closes; both marks are set and paired() decides.
                    if (n.atom_class == AtomClass::Ord && n.text == "|")
                        item.open = item.close = U'|';
                }
                out.push_back(std::move(item));
            } else if constexpr (std::is_same_v<T, MathNode::Space>) {
                // The width is dropped here as it is for mspace, so only the presence of a space
                // is compared.
                out.push_back(Item{"(space)"});
            } else if constexpr (std::is_same_v<T, MathNode::Fraction>) {
                // A fraction loses its bar only if a thickness was given and it is zero or less,
                // as in \binom. A default thickness counts as a bar.
                const bool bar = !(n.explicit_thickness && n.thickness <= 0);
                out.push_back(Item{scripts(bar ? "frac" : "frac0", ours_arg(*n.numerator), ours_arg(*n.denominator))});
            } else if constexpr (std::is_same_v<T, MathNode::Radical>) {
                // The radicand goes before the index, in the order of the children of mroot.
                if (n.index)
                    out.push_back(Item{scripts("root", ours_arg(*n.radicand), ours_arg(*n.index))});
                else
                    out.push_back(Item{"(sqrt " + ours_arg(*n.radicand) + ")"});
            } else if constexpr (std::is_same_v<T, MathNode::Scripts>) {
                // Any placement other than Right is taken as above and below, so that \sum_a^b
                // becomes underover.
                const bool limits = n.placement != ScriptPlacement::Right;  // display style
                const std::string sub = n.subscript ? ours_arg(*n.subscript) : "";
                std::string sup;
                if (n.superscript)
                    sup = limits && !n.subscript ? accent_text(ours_arg(*n.superscript)) : ours_arg(*n.superscript);
                const std::string under = n.subscript && limits && !n.superscript ? accent_text(sub) : sub;
                // f' as pandoc writes it: the prime after its base
                const bool prime = !limits && !n.subscript &&
                                   (sup == quote("′") || sup == quote("″") || sup == quote("‴"));
                // Kept as a sequence and not as one argument, since a prime is written beside the
                // base's items and a lone closing delimiter has to be recognised.
                Seq base = ours_seq(*n.base);
                if (prime) {
                    for (Item& i : base)
                        out.push_back(std::move(i));
                    out.push_back(Item{sup});
                    return;
                }
                const char* kind = n.subscript && n.superscript ? (limits ? "underover" : "subsup")
                                   : n.subscript               ? (limits ? "under" : "sub")
                                                               : (limits ? "over" : "sup");
                // Starts with a space, as it is appended directly to the base here and to the
                // group's text in paired().
                const std::string tail = n.subscript && n.superscript ? " " + sub + " " + sup
                                         : n.subscript               ? " " + under
                                                                     : " " + sup;
                // a script on a bare closing delimiter goes on the group pandoc pairs it into
                if (base.size() == 1 && base.front().close && !limits) {
                    // The copy keeps the delimiter marks, so paired() still sees a closing
                    // delimiter under the scripts.
                    Item item = base.front();
                    item.scripts_head = "(" + std::string(kind);
                    item.scripts_tail = tail + ")";
                    // The reading that stands if no partner turns up: the scripts then stay on the
                    // delimiter alone.
                    item.text = item.scripts_head + " " + item.text + item.scripts_tail;
                    out.push_back(std::move(item));
                    return;
                }
                out.push_back(Item{"(" + std::string(kind) + " " + argument(base) + tail + ")"});
            } else if constexpr (std::is_same_v<T, MathNode::Fenced>) {
                Seq body = ours_seq(*n.body);
                // Without delimiters on either side the body's items are spliced in, since no
                // group is to be seen in the result.
                if (!n.left && !n.right) {
                    for (Item& i : body)
                        out.push_back(std::move(i));
                    return;
                }
                // A side without a delimiter gives an empty text, so \left. a \right) becomes
                // (fence "" ")" "a").
                const auto text = [](std::optional<char32_t> d) {
                    return d ? delimiter_text(utf8::encode(*d)) : std::string();
                };
                out.push_back(Item{fence(text(n.left), text(n.right), body)});
            } else if constexpr (std::is_same_v<T, MathNode::Table>) {
                // Each cell is exactly one argument, and an empty cell is (row), so the number of
                // columns is compared too. Alignment and rules are not written.
                std::string table = "(table";
                for (const auto& row : n.rows) {
                    table += " (row";
                    for (const MathNode& cell : row)
                        table += " " + ours_arg(cell);
                    table += ")";
                }
                table += ")";
                // The brace belongs to the table's kind in our tree. It is written as a one-sided
                // group around the table, the form that theirs() gives an mrow with one stretchy
                // delimiter.
                if (n.kind == TableKind::CasesLeft)
                    table = fence("{", "", Seq{Item{table}});
                else if (n.kind == TableKind::CasesRight)
                    table = fence("", "}", Seq{Item{table}});
                out.push_back(Item{table});
            } else {
                // Whatever reaches this branch must have a body, so a new kind of node without one
                // fails to compile here until it gets its own branch.
                ours(*n.body, out);  // styles are not compared
            }
        },
        node.value);
}

// Pairs once more at the top, because a root that is not a row has not been paired, and rows may
// have passed up delimiters without a partner.
std::string canonical(const MathNode& node) { return argument(paired(ours_seq(node))); }

// ---------------------------------------------------------------------------------------------
// Pandoc's MathML

struct Element {
    std::string name;  // empty for text
    std::map<std::string, std::string> attributes;
    std::vector<Element> children;
    // Filled for text nodes only; the text of an element is in its nameless children, and text_of
    // collects it.
    std::string text;
};

std::string unescaped(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        // Takes the characters between & and ;, so for &#x2212; e is #x2212. The #x test has to
        // come before the # test, or std::stoul would get x2212 and throw.
        const std::size_t end = s.find(';', i);
        const std::string_view e = s.substr(i + 1, end - i - 1);
        if (e == "amp") out += '&';
        else if (e == "lt") out += '<';
        else if (e == "gt") out += '>';
        else if (e == "quot") out += '"';
        else if (e == "apos") out += '\'';
        else if (e.starts_with("#x")) utf8::append(out, static_cast<char32_t>(std::stoul(std::string(e.substr(2)), nullptr, 16)));
        else if (e.starts_with("#")) utf8::append(out, static_cast<char32_t>(std::stoul(std::string(e.substr(1)))));
        // Stands on the semicolon, and the loop's own step moves past it.
        i = end;
    }
    return out;
}

// Enough XML for pandoc's MathML: elements, attributes in double quotes, text, entities.
Element parse_xml(std::string_view s, std::size_t& i) {
    // On entry i is at the < of a start tag and on return just behind the element, which lets the
    // parser call itself for children and carry on from there.
    Element e;
    const std::size_t name_end = s.find_first_of(" />", i + 1);
    e.name = std::string(s.substr(i + 1, name_end - i - 1));
    i = name_end;
    while (s[i] == ' ') {
        ++i;
        // The value starts two characters behind the equals sign, after the opening quote, and i
        // ends behind the closing one, on a space if another attribute follows.
        const std::size_t eq = s.find('=', i);
        const std::string key(s.substr(i, eq - i));
        const std::size_t close = s.find('"', eq + 2);
        e.attributes[key] = unescaped(s.substr(eq + 2, close - eq - 2));
        i = close + 1;
    }
    if (s.substr(i, 2) == "/>") {
        i += 2;
        return e;
    }
    ++i;  // '>'
    while (i < s.size()) {
        // The first closing tag met here belongs to this element, as children have consumed their
        // own. Its name is not compared.
        if (s.substr(i, 2) == "</") {
            i = s.find('>', i) + 1;
            return e;
        }
        if (s[i] == '<') {
            e.children.push_back(parse_xml(s, i));
        } else {
            // White space between tags becomes a text child as well, which is why the readers of
            // containers skip children without a name.
            const std::size_t lt = s.find('<', i);
            Element text;
            text.text = unescaped(s.substr(i, lt - i));
            e.children.push_back(std::move(text));
            i = lt;
        }
    }
    return e;
}

// Joins the text in document order, going down into nested elements.
std::string text_of(const Element& e) {
    std::string out;
    for (const Element& c : e.children)
        out += c.name.empty() ? c.text : text_of(c);
    return out;
}

void theirs(const Element& e, const std::string& variant, Seq& out);

// The half-open range from..to counts elements only, not text children, so that its numbers fit
// the indexes of elements(). The defaults take all of them.
Seq theirs_children(const Element& e, const std::string& variant, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    Seq seq;
    std::size_t k = 0;
    for (const Element& c : e.children) {
        if (c.name.empty())
            continue;
        if (k >= from && k < to)
            theirs(c, variant, seq);
        ++k;
    }
    return seq;
}

// The pointers lead into e.children, so they hold only while e lives and its children are not
// changed.
std::vector<const Element*> elements(const Element& e) {
    std::vector<const Element*> out;
    for (const Element& c : e.children)
        if (!c.name.empty())
            out.push_back(&c);
    return out;
}

std::string theirs_arg(const Element& e, const std::string& variant) {
    Seq seq;
    theirs(e, variant, seq);
    return argument(seq);
}

// Both attributes are needed: a parenthesis without stretchy="true" is a plain leaf, and the form
// tells an opening delimiter from a closing one.
bool is_stretchy(const Element* e, const char* form) {
    if (e->name != "mo")
        return false;
    const auto s = e->attributes.find("stretchy");
    const auto f = e->attributes.find("form");
    return s != e->attributes.end() && s->second == "true" && f != e->attributes.end() && f->second == form;
}

// The counterpart of ours(), appending to out in the same way. The variant is passed down, and an
// element's own mathvariant replaces the inherited one for itself and its children.
void theirs(const Element& e, const std::string& inherited, Seq& out) {
    std::string variant = inherited;
    if (const auto v = e.attributes.find("mathvariant"); v != e.attributes.end())
        variant = v->second;
    const std::vector<const Element*> kids = elements(e);
    // at() throws if an element has fewer children than its kind needs, instead of reading past
    // the end.
    const auto arg = [&](std::size_t k) { return theirs_arg(*kids.at(k), variant); };
    const std::string& n = e.name;
    if (n == "math" || n == "mstyle") {
        for (Item& i : theirs_children(e, variant))
            out.push_back(std::move(i));
    } else if (n == "semantics") {
        // The first child is the formula itself; the annotations behind it are not part of the
        // structure.
        theirs(*kids.at(0), variant, out);
    } else if (n == "mrow") {
        // An mrow is a group only if a stretchy delimiter stands at its very start or end. A
        // single child cannot be both, as its form attribute has one value.
        const bool left = !kids.empty() && is_stretchy(kids.front(), "prefix");
        const bool right = !kids.empty() && is_stretchy(kids.back(), "postfix");
        if (!left && !right) {
            for (Item& i : theirs_children(e, variant))
                out.push_back(std::move(i));
            return;
        }
        // Cuts the delimiters off the body: with ( a ) there are three children, and the range 1
        // to 2 leaves a.
        const Seq body = theirs_children(e, variant, left ? 1 : 0, right ? kids.size() - 1 : kids.size());
        out.push_back(Item{fence(left ? delimiter_text(text_of(*kids.front())) : "",
                                 right ? delimiter_text(text_of(*kids.back())) : "", body)});
    } else if (n == "mi" || n == "mn" || n == "mo" || n == "mtext") {
        // Operator names come as mo, so spaces are dropped there, as ours() does for atoms of
        // class Function.
        std::string text = quote(leaf_text(text_of(e), n == "mo"));
        if (!variant.empty() && !(n == "mtext" && variant == "normal"))
            text += "/" + variant;
        out.push_back(Item{text});
    } else if (n == "mspace") {
        out.push_back(Item{"(space)"});
    } else if (n == "mfrac") {
        const auto t = e.attributes.find("linethickness");
        const bool bar = t == e.attributes.end() || t->second != "0";
        out.push_back(Item{scripts(bar ? "frac" : "frac0", arg(0), arg(1))});
    } else if (n == "msqrt") {
        // msqrt may have several children without an mrow around them; argument() makes one
        // radicand of them.
        out.push_back(Item{"(sqrt " + argument(theirs_children(e, variant)) + ")"});
    } else if (n == "mroot") {
        out.push_back(Item{scripts("root", arg(0), arg(1))});
    } else if (n == "msup" || n == "msub") {
        // The name without its m is the word that ours() uses: msup gives sup, and below mover
        // gives over.
        out.push_back(Item{scripts(n.substr(1), arg(0), arg(1))});
    } else if (n == "msubsup") {
        out.push_back(Item{scripts("subsup", arg(0), arg(1), arg(2))});
    } else if (n == "mover" || n == "munder") {
        out.push_back(Item{scripts(n.substr(1), arg(0), accent_text(arg(1)))});
    } else if (n == "munderover") {
        out.push_back(Item{scripts("underover", arg(0), arg(1), arg(2))});
    } else if (n == "mtable") {
        std::string table = "(table";
        for (const Element* row : kids) {
            table += " (row";
            for (const Element* cell : elements(*row))
                table += " " + argument(theirs_children(*cell, variant));
            table += ")";
        }
        out.push_back(Item{table + ")"});
    } else {
        // An element not handled above gets a visible item, so the comparison fails and names it
        // rather than losing it silently.
        out.push_back(Item{"(unknown " + n + ")"});
    }
}

// ---------------------------------------------------------------------------------------------
// Running pandoc

// Pandoc's MathML for each formula, in order; empty where pandoc could not read one.
std::vector<std::string> pandoc_mathml(const std::vector<std::string>& formulas, std::string& failure) {
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's input.
    const std::filesystem::path input =
        std::filesystem::temp_directory_path() / ("math-tex-corpus-" + std::to_string(getpid()) + ".tex");
    {
        // The block ends the stream's life, which writes out and closes the file before pandoc
        // opens it.
        std::ofstream file(input);
        for (const std::string& f : formulas)
            file << "\\[ " << f << " \\]\n\n";
    }
    // Pandoc's warnings are thrown away; a formula it could not read shows up as a paragraph
    // without math.
    const std::string command = "pandoc -f latex -t html --mathml --wrap=none '" + input.string() + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    std::string html;
    if (p) {
        char buf[4096];
        while (const std::size_t n = fread(buf, 1, sizeof buf, p))
            html.append(buf, n);
        // This is the wait status and not the exit code: a shell that does not find pandoc exits
        // with 127, which on Linux shows here as 32512.
        const int status = pclose(p);
        if (status != 0)
            failure = "pandoc failed (status " + std::to_string(status) + "); is it installed?";
    } else {
        failure = "could not run pandoc";
    }
    std::filesystem::remove(input);
    std::vector<std::string> out;
    // The blank lines in the input make each formula a paragraph, so the k-th <p> belongs to the
    // k-th formula. One without <math still adds an empty string, or all later ones would move up
    // by one.
    for (std::size_t at = html.find("<p>"); at != std::string::npos; at = html.find("<p>", at + 1)) {
        const std::size_t end = html.find("</p>", at);
        const std::string para = html.substr(at, end - at);
        const std::size_t math = para.find("<math");
        out.push_back(math == std::string::npos ? std::string() : para.substr(math));
    }
    return out;
}

// Unlike canonical(), this does no pairing, because pandoc has already made its groups.
std::string pandoc_canonical(const std::string& mathml) {
    std::size_t i = 0;
    const Element math = parse_xml(mathml, i);
    Seq seq;
    theirs(math, "", seq);
    return argument(seq);
}

TEST(ParseTexAgainstPandoc, SameStructureAsPandocsTexReader) {
    // Corpus first, differences behind it: the loop below tells them apart by index alone. One
    // pandoc run serves them all.
    std::vector<std::string> formulas(std::begin(TEX_CORPUS), std::end(TEX_CORPUS));
    for (const Difference& d : DIFFERENCES)
        formulas.push_back(d.source);
    std::string failure;
    const std::vector<std::string> mathml = pandoc_mathml(formulas, failure);
    // These two stop the test, since without a full list mathml[k] would belong to another formula
    // or lie past the end.
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_EQ(mathml.size(), formulas.size());
    for (std::size_t k = 0; k < formulas.size(); ++k) {
        const Result<MathNode> tree = parse_tex(formulas[k]);
        // A formula that we refuse is reported with our error text, and the others are still
        // compared.
        if (!tree) {
            ADD_FAILURE() << formulas[k] << ": " << tree.error().text;
            continue;
        }
        if (mathml[k].empty()) {
            ADD_FAILURE() << formulas[k] << ": pandoc could not read it";
            continue;
        }
        if (k < std::size(TEX_CORPUS)) {
            EXPECT_EQ(canonical(*tree), pandoc_canonical(mathml[k])) << formulas[k];
        } else {
            const Difference& d = DIFFERENCES[k - std::size(TEX_CORPUS)];
            // The two sides are checked separately against the recorded forms and not against each
            // other, so the message shows which of them moved.
            EXPECT_EQ(canonical(*tree), d.ours) << d.source << " (" << d.why << ")";
            EXPECT_EQ(pandoc_canonical(mathml[k]), d.pandoc) << d.source << " (" << d.why << ")";
        }
    }
}

}  // namespace
}  // namespace morv
