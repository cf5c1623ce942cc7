// The OMML writer: one pass over the tree into one buffer; the first node without a faithful
// form stops the pass and the buffer is thrown away.
#include "view/math/omml.hpp"

#include <algorithm>
#include <initializer_list>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "base/xml_text.hpp"
#include "view/math/alphabets.hpp"
#include "view/math/ast.hpp"
#include "view/math/nodes.hpp"

namespace morv::omml {

namespace {

constexpr char32_t MINUS = 0x2212;
// A combining character: it strikes through the character before it, so atom appends it after the
// text.
constexpr char32_t NOT_SLASH = 0x0338;

bool is_nary(char32_t c) {
    return (c >= 0x220F && c <= 0x2211) || (c >= 0x222B && c <= 0x2233) || (c >= 0x22C0 && c <= 0x22C3);
}

bool one_of(char32_t c, std::initializer_list<char32_t> set) { return std::find(set.begin(), set.end(), c) != set.end(); }

// The combining character Word draws for an accent written as a superscript above its base.
std::optional<char32_t> combining_accent(char32_t c) {
    struct Accent {
        char32_t written;
        std::initializer_list<char32_t> from;
    };
    // Each row lists the characters taken as one accent; no character stands in two rows, so their
    // order is free. For example 0x005E and 0x02C6 both give 0x0302. A character in no row gives
    // nullopt, which makes limits write an ordinary upper limit.
    static const Accent ACCENTS[] = {
        {0x0302, {0x005E, 0x02C6, 0x0302}}, {0x0300, {0x0060, 0x0300}}, {0x0303, {0x007E, 0x02DC, 0x0303}},
        {0x0308, {0x00A8, 0x0308}},         {0x0301, {0x00B4, 0x0301}}, {0x030C, {0x02C7, 0x030C}},
        {0x0304, {0x02C9, 0x0304}},         {0x0306, {0x02D8, 0x0306}}, {0x0307, {0x02D9, 0x0307}},
        {0x20D7, {0x20D7, 0x2192}},
    };
    for (const Accent& a : ACCENTS)
        if (one_of(c, a.from))
            return a.written;
    return std::nullopt;
}

// XML 1.0 allows tab, line feed and carriage return of the C0 controls, and neither U+FFFE nor
// U+FFFF. (Ill-formed UTF-8 is no concern here: push_xml_text writes U+FFFD for it.)
bool allowed_in_xml(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the cast, bytes of 0x80 and up are negative where char is signed and would count
        // as control characters.
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            return false;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF
        if (b == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
            return false;
    }
    return true;
}

// Only a display fraction sets its parts in Text; in any other context they get Script. As node
// refuses a Styled node in Script, a change to text style passes in the numerator of a display
// fraction but not in that of an inline one.
MathStyle fraction_style(MathStyle context) { return context == MathStyle::Display ? MathStyle::Text : MathStyle::Script; }

// A false from a method can leave out_ in the middle of an element, so callers pass it up at once
// and try no other form. The style in force travels down as the context argument and is not
// stored; it picks the placement of movable limits and decides which Styled nodes can be written.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    bool node(const MathNode& node, MathStyle context);

private:
    bool run(std::string_view text, bool plain);
    bool text(std::string_view text);
    // `<m:NAME m:val="VALUE"/>`
    bool value_element(std::string_view name, std::string_view value);
    bool child(std::string_view open, const MathNode* node, MathStyle context, std::string_view close);

    bool row(const MathNode::Row& row, MathStyle context);
    bool atom(const MathNode::Atom& atom);
    bool space(float width);
    bool fraction(const MathNode::Fraction& f, MathStyle context);
    bool radical(const MathNode::Radical& r, MathStyle context);
    bool scripts(const MathNode::Scripts& s, MathStyle context);
    // `operand` is the element after the operator in its row, or null for none.
    bool nary(const MathNode::Scripts& s, char32_t op, MathStyle context, const MathNode* operand);
    bool limits(const MathNode::Scripts& s, MathStyle context);
    bool fenced(std::optional<char32_t> left, std::optional<char32_t> right);
    bool table(const MathNode::Table& t);

    // Borrowed from the caller, so the string must outlive the writer.
    std::string& out_;
    // Holds the text of a negated atom; run has copied it into out_ by the time it returns, so the
    // next atom may overwrite it.
    std::string scratch_;
};

bool Writer::text(std::string_view text) {
    if (!allowed_in_xml(text))
        return false;
    push_xml_text(out_, text);
    return true;
}

bool Writer::run(std::string_view t, bool plain) {
    if (t.empty())
        return true;
    out_ += "<m:r>";
    if (plain)
        out_ += "<m:rPr><m:sty m:val=\"p\"/></m:rPr>";
    // xml:space keeps blanks at the ends of the text, which a reader of the markup could otherwise
    // drop.
    out_ += "<m:t xml:space=\"preserve\">";
    if (!text(t))
        return false;
    out_ += "</m:t></m:r>";
    return true;
}

bool Writer::value_element(std::string_view name, std::string_view value) {
    out_ += "<m:";
    out_ += name;
    out_ += " m:val=\"";
    if (!text(value))
        return false;
    out_ += "\"/>";
    return true;
}

// Both open and close are raw markup, copied unchecked, and may hold several tags. Calls can
// therefore be chained: the close of one opens the slot that the next fills with an empty open. A
// null node leaves the slot empty and still succeeds.
bool Writer::child(std::string_view open, const MathNode* n, MathStyle context, std::string_view close) {
    out_ += open;
    if (n != nullptr && !node(*n, context))
        return false;
    out_ += close;
    return true;
}

bool Writer::node(const MathNode& n, MathStyle context) {
    return std::visit(
        [&](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, MathNode::Row>) {
                return row(v, context);
            } else if constexpr (std::is_same_v<T, MathNode::Atom>) {
                return atom(v);
            } else if constexpr (std::is_same_v<T, MathNode::Space>) {
                return space(v.width);
            } else if constexpr (std::is_same_v<T, MathNode::Fraction>) {
                return fraction(v, context);
            } else if constexpr (std::is_same_v<T, MathNode::Radical>) {
                return radical(v, context);
            } else if constexpr (std::is_same_v<T, MathNode::Scripts>) {
                return scripts(v, context);
            } else if constexpr (std::is_same_v<T, MathNode::Fenced>) {
                // fenced leaves its m:e open, so the body needs no opening tag and the close here
                // ends both elements.
                return fenced(v.left, v.right) && child("", v.body.get(), context, "</m:e></m:d>");
            } else if constexpr (std::is_same_v<T, MathNode::Table>) {
                return table(v);
            } else {
                // The last branch takes whatever is left, so a new alternative of the variant
                // fails to compile here until it gets a branch of its own.
                static_assert(std::is_same_v<T, MathNode::Styled>);
                // OMML has no style changes: only the style already in force is written
                if (v.style != context || (context != MathStyle::Display && context != MathStyle::Text))
                    return false;
                // Reached only in Display or Text with the same style asked for; a Script style
                // inside a script is refused although it changes nothing.
                return v.body == nullptr || node(*v.body, context);
            }
        },
        n.value);
}

bool Writer::row(const MathNode::Row& r, MathStyle context) {
    const std::vector<MathNode>& children = r.children;
    for (std::size_t i = 0; i < children.size(); ++i) {
        // Only an operator that carries a Scripts node is looked for; a bare operator atom goes
        // through node and becomes a plain run.
        const auto* s = std::get_if<MathNode::Scripts>(&children[i].value);
        std::optional<char32_t> op;
        if (s != nullptr && s->base)
            op = single_char(*s->base);
        if (!op || !is_nary(*op)) {
            if (!node(children[i], context))
                return false;
            continue;
        }
        // an n-ary operator takes the next element as its operand, unless that is a relation
        const MathNode* operand = nullptr;
        // The increment inside the index consumes the operand, so the loop does not write it a
        // second time. For a scripted sum followed by x, + and y, only x goes into the operator's
        // m:e. If = follows instead, the operand stays null and the next turn writes the = after
        // the operator.
        if (i + 1 < children.size()) {
            const auto* next = std::get_if<MathNode::Atom>(&children[i + 1].value);
            if (next == nullptr || next->atom_class != AtomClass::Rel)
                operand = &children[++i];
        }
        if (!nary(*s, *op, context, operand))
            return false;
    }
    return true;
}

bool Writer::atom(const MathNode::Atom& a) {
    // A negated atom skips the mapping below: its text stays as it is, whatever its font, and
    // shares one upright run with the slash.
    if (a.negated) {
        scratch_.assign(a.text);
        utf8::append(scratch_, NOT_SLASH);
        return run(scratch_, true);
    }
    // A hyphen becomes a minus sign only in these two classes; in an atom of another class it
    // stays a hyphen.
    const bool minus_sign = a.atom_class == AtomClass::Ord || a.atom_class == AtomClass::Bin;
    // Upright is left out because it is expressed by the run's style, not by other characters.
    const bool alphabet = a.font && *a.font != MathAlphabet::Upright;
    std::string mapped;
    bool letters = false;
    for (std::size_t at = 0; at < a.text.size();) {
        const utf8::Decoded d = utf8::decode(a.text, at);
        char32_t c = d.cp;
        const bool letter = is_italic_letter(c);
        letters |= letter;
        if (c == U'-' && minus_sign)
            c = MINUS;
        if (alphabet)
            c = styled_char(c, a.font, letter && a.atom_class == AtomClass::Ord);
        // An unchanged character is copied as its source bytes rather than encoded again, so
        // ill-formed bytes reach push_xml_text as they were.
        if (c == d.cp)
            mapped.append(a.text, at, d.size);
        else
            utf8::append(mapped, c);
        at += d.size;
    }
    // One italic letter decides for the whole atom, as it is written as a single run. An Ord atom
    // without a font that has such a letter gets no style mark; without one, or in any other
    // class, it is marked upright.
    const bool plain = a.atom_class != AtomClass::Ord || a.font == MathAlphabet::Upright || !letters;
    // text in another alphabet carries its style in its characters
    return run(mapped, plain && !alphabet);
}

bool Writer::space(float w) {
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(w >= -0.2f && w <= 2.2f))
        return false;
    // Slight negative and tiny spaces write nothing, yet count as success.
    if (w <= 0.05f)
        return true;
    // The bounds must ascend, since the first one above the width wins: 0.3 is not below 0.2 or
    // 0.24 but is below 0.39, so it gives U+2005.
    constexpr struct {
        float below;
        const char* text;
    } SPACES[] = {
        {0.2f, "\u2009"}, {0.24f, "\u205F"}, {0.39f, "\u2005"}, {0.75f, "\u2002"}, {1.5f, "\u2003"},
    };
    for (const auto& s : SPACES)
        if (w < s.below)
            return run(s.text, true);
    // Widths from 1.5 up to the limit of 2.2 end here, so 2 em becomes two em spaces.
    return run("\u2003\u2003", true);
}

bool Writer::fraction(const MathNode::Fraction& f, MathStyle context) {
    out_ += "<m:f>";
    // Only an explicit thickness of zero or less removes the bar; a positive one is written as an
    // ordinary fraction, without its value.
    if (f.explicit_thickness && f.thickness <= 0)
        out_ += "<m:fPr><m:type m:val=\"noBar\"/></m:fPr>";
    const MathStyle inner = fraction_style(context);
    return child("<m:num>", f.numerator.get(), inner, "</m:num>") &&
           child("<m:den>", f.denominator.get(), inner, "</m:den></m:f>");
}

bool Writer::radical(const MathNode::Radical& r, MathStyle context) {
    out_ += "<m:rad>";
    if (r.index) {
        // The index is always set in ScriptScript, whatever the context, so a Styled node inside
        // it ends the pass.
        if (!child("<m:deg>", r.index.get(), MathStyle::ScriptScript, "</m:deg>"))
            return false;
    } else {
        // The degree element is written even without an index; degHide keeps it from showing as an
        // empty box.
        out_ += "<m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/>";
    }
    return child("<m:e>", r.radicand.get(), context, "</m:e></m:rad>");
}

bool Writer::nary(const MathNode::Scripts& s, char32_t op, MathStyle context, const MathNode* operand) {
    // Movable limits go above and below only in display style: the same sum gets undOvr in a
    // display formula and subSup in an inline one.
    const bool under_over = s.placement == ScriptPlacement::AboveBelow ||
                            (s.placement == ScriptPlacement::Movable && context == MathStyle::Display);
    // The schema fixes the order of the properties: chr, limLoc, subHide, supHide.
    out_ += "<m:nary><m:naryPr>";
    if (!value_element("chr", utf8::encode(op)))
        return false;
    out_ += under_over ? "<m:limLoc m:val=\"undOvr\"/>" : "<m:limLoc m:val=\"subSup\"/>";
    // m:sub and m:sup are written below even when there is no script, so a missing one has to be
    // hidden here.
    if (!s.subscript)
        out_ += "<m:subHide m:val=\"1\"/>";
    if (!s.superscript)
        out_ += "<m:supHide m:val=\"1\"/>";
    out_ += "</m:naryPr>";
    if (!child("<m:sub>", s.subscript.get(), MathStyle::Script, "</m:sub>") ||
        !child("<m:sup>", s.superscript.get(), MathStyle::Script, "</m:sup>"))
        return false;
    if (operand == nullptr) {
        out_ += "<m:e/></m:nary>";
        return true;
    }
    return child("<m:e>", operand, context, "</m:e></m:nary>");
}

bool Writer::limits(const MathNode::Scripts& s, MathStyle context) {
    const MathNode* base = s.base.get();
    const MathNode* sub = s.subscript.get();
    const MathNode* sup = s.superscript.get();
    // The lower limit is nested inside the base of the upper one: the first call opens both
    // elements, the second closes m:limLow and the third m:limUpp.
    if (sub && sup)
        return child("<m:limUpp><m:e><m:limLow><m:e>", base, context, "</m:e><m:lim>") &&
               child("", sub, MathStyle::Script, "</m:lim></m:limLow></m:e><m:lim>") &&
               child("", sup, MathStyle::Script, "</m:lim></m:limUpp>");
    if (sub) {
        const MathNode::Atom* bar = single_atom(sub);
        // single_atom returns non-null only where single_char has a value, so the dereference
        // holds. A mark that is not stretchy stays an ordinary lower limit.
        if (bar && bar->stretchy && one_of(*single_char(*sub), {0x005F, 0x0332, 0x2017}))
            return child("<m:bar><m:barPr><m:pos m:val=\"bot\"/></m:barPr><m:e>", base, context, "</m:e></m:bar>");
        return child("<m:limLow><m:e>", base, context, "</m:e><m:lim>") &&
               child("", sub, MathStyle::Script, "</m:lim></m:limLow>");
    }
    if (sup) {
        const MathNode::Atom* mark = single_atom(sup);
        if (mark && mark->stretchy && one_of(*single_char(*sup), {0x00AF, 0x0305, 0x203E}))
            return child("<m:bar><m:barPr><m:pos m:val=\"top\"/></m:barPr><m:e>", base, context, "</m:e></m:bar>");
        // Unlike the bar, an accent need not be stretchy: U+2192 over a base becomes the accent
        // U+20D7 either way. The bar test comes first, but the two sets share no character.
        if (const std::optional<char32_t> accent = mark ? combining_accent(*single_char(*sup)) : std::nullopt) {
            out_ += "<m:acc><m:accPr>";
            if (!value_element("chr", utf8::encode(*accent)))
                return false;
            // The opening markup first closes the m:accPr begun above.
            return child("</m:accPr><m:e>", base, context, "</m:e></m:acc>");
        }
        return child("<m:limUpp><m:e>", base, context, "</m:e><m:lim>") &&
               child("", sup, MathStyle::Script, "</m:lim></m:limUpp>");
    }
    return base == nullptr || node(*base, context);
}

bool Writer::scripts(const MathNode::Scripts& s, MathStyle context) {
    // This test must come before the placement test, or limits would write the operator as a plain
    // base with m:limLow or m:limUpp. The operand is null because only row can see the next
    // element; an operator that is itself the operand of another one arrives here.
    if (s.base)
        if (const std::optional<char32_t> op = single_char(*s.base); op && is_nary(*op))
            return nary(s, *op, context, nullptr);
    if (s.placement == ScriptPlacement::AboveBelow ||
        (s.placement == ScriptPlacement::Movable && context == MathStyle::Display))
        return limits(s, context);
    const MathNode* base = s.base.get();
    // A missing base still gets an empty m:e, since the script elements require one.
    if (s.subscript && s.superscript)
        return child("<m:sSubSup><m:e>", base, context, "</m:e><m:sub>") &&
               child("", s.subscript.get(), MathStyle::Script, "</m:sub><m:sup>") &&
               child("", s.superscript.get(), MathStyle::Script, "</m:sup></m:sSubSup>");
    if (s.subscript)
        return child("<m:sSub><m:e>", base, context, "</m:e><m:sub>") &&
               child("", s.subscript.get(), MathStyle::Script, "</m:sub></m:sSub>");
    if (s.superscript)
        return child("<m:sSup><m:e>", base, context, "</m:e><m:sup>") &&
               child("", s.superscript.get(), MathStyle::Script, "</m:sup></m:sSup>");
    return base == nullptr || node(*base, context);
}

// Leaves m:d and its m:e open; the caller writes the content and both closing tags. A missing
// delimiter is written as an empty value, because leaving the property out would make Word draw
// its default parenthesis.
bool Writer::fenced(std::optional<char32_t> left, std::optional<char32_t> right) {
    out_ += "<m:d><m:dPr>";
    if (!value_element("begChr", left ? utf8::encode(*left) : std::string()) ||
        !value_element("endChr", right ? utf8::encode(*right) : std::string()))
        return false;
    out_ += "</m:dPr><m:e>";
    return true;
}

bool Writer::table(const MathNode::Table& t) {
    const bool cases = t.kind == TableKind::CasesLeft || t.kind == TableKind::CasesRight;
    if (cases && !fenced(t.kind == TableKind::CasesLeft ? std::optional<char32_t>(U'{') : std::nullopt,
                         t.kind == TableKind::CasesRight ? std::optional<char32_t>(U'}') : std::nullopt))
        return false;
    // Starting at 1 gives even a row without cells one empty m:e.
    std::size_t columns = 1;
    for (const std::vector<MathNode>& r : t.rows)
        columns = std::max(columns, r.size());
    out_ += "<m:m>";
    for (const std::vector<MathNode>& r : t.rows) {
        out_ += "<m:mr>";
        // Short rows are padded to the widest: with rows of 3 and 1 cells, the second gets two
        // empty ones. Cells are set in Text even in a display formula, so a display style change
        // inside a cell is refused.
        for (std::size_t c = 0; c < columns; ++c)
            if (!child("<m:e>", c < r.size() ? &r[c] : nullptr, MathStyle::Text, "</m:e>"))
                return false;
        out_ += "</m:mr>";
    }
    out_ += "</m:m>";
    // Ends the two elements that fenced left open around the matrix.
    if (cases)
        out_ += "</m:e></m:d>";
    return true;
}

}  // namespace

std::optional<std::string> to_omml(std::string_view source, bool display) {
    if (trim_ascii_space(source).empty())
        return std::nullopt;
    const Result<MathNode> tree = parse_tex(source);
    if (!tree)
        return std::nullopt;
    std::string out;
    // Only a first guess at the size; the string grows if the markup needs more.
    out.reserve(4 * source.size() + 64);
    out += display ? "<m:oMathPara><m:oMath>" : "<m:oMath>";
    Writer writer(out);
    // The starting context has to agree with the wrapper chosen above, as it settles where movable
    // limits go and which style changes pass.
    if (!writer.node(*tree, display ? MathStyle::Display : MathStyle::Text))
        return std::nullopt;
    out += display ? "</m:oMath></m:oMathPara>" : "</m:oMath>";
    return out;
}

}  // namespace morv::omml
