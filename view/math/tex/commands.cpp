// Control words that are not plain symbols: constructs, accents, fonts, spaces, delimiters.
#include <string>
#include <unordered_map>

#include "view/math/tex/detail/parser.hpp"
#include "view/math/tex/detail/symbols.hpp"

namespace morv::tex::detail {

namespace {

// Turns one control word into a node of the formula tree. parse_command looks the name up in the
// table from commands() and picks a function by the entry's Kind; functions that need the entry's
// code, character or flag look it up again by name. Names absent from the table go on to
// parse_symbol. Arguments are read from the shared lexer_ in source order, then stored as children
// in the order the node needs, which may differ. The result is a Base, a node that may also say
// where later scripts go, and errors from nested arguments are passed up unchanged.
enum class Kind : unsigned char {
    Frac,         // code: style or NO_CODE; flag: takes \cfrac's alignment option
    Binom,        // code: style or NO_CODE
    Genfrac,
    Sqrt,
    Negate,       // \not, \cancel
    Stack,        // code 0: over (\stackrel, \overset), 1: under
    Accent,       // ch; flag: stretchy; code bit 0: under, bit 1: later scripts become limits
    FontArg,      // code: alphabet or NO_CODE
    FontSwitch,   // code: alphabet or NO_CODE
    TextRun,      // code: alphabet or NO_CODE
    ClassChange,  // code: AtomClass
    Style,        // code: MathStyle
    Color,
    TextColor,
    FixedSpace,   // amount, unit
    Hspace,
    Kern,         // a dimension, braced or not
    Mspace,
    Left,
    Big,          // code: size; ch: 'l', 'r', 'm' or 0
    Begin,
    OperatorName,
    Xarrow,       // ch
    Pmod,
    Bmod,
    // Words known to the table but not valid where a command is expected, so that they are
    // reported as misplaced and not as unknown.
    Misplaced,
};

// Means that the entry sets no style or alphabet. It must stay clear of the values of MathStyle
// and MathAlphabet, which share the same byte.
constexpr std::uint8_t NO_CODE = 255;

// One table entry. The meaning of ch, code and flag depends on kind, as listed at Kind, so a
// function may read them only after it knows the kind.
struct Command {
    Kind kind;
    char32_t ch = 0;
    std::uint8_t code = NO_CODE;
    bool flag = false;
    float amount = 0;
    Unit unit = Unit::Mu;
};

constexpr std::uint8_t code(MathAlphabet a) { return static_cast<std::uint8_t>(a); }
constexpr std::uint8_t code(MathStyle s) { return static_cast<std::uint8_t>(s); }
constexpr std::uint8_t code(AtomClass c) { return static_cast<std::uint8_t>(c); }

// Passes flags even when they are 0: the default code, NO_CODE, has all bits set and would read as
// both UNDER and LIMITS.
constexpr Command accent(char32_t ch, bool stretchy, std::uint8_t flags = 0) {
    return {Kind::Accent, ch, flags, stretchy};
}
constexpr std::uint8_t UNDER = 1;
constexpr std::uint8_t LIMITS = 2;

constexpr Command font(Kind kind, MathAlphabet a) { return {kind, 0, code(a)}; }
constexpr Command space(float amount, Unit unit) { return {Kind::FixedSpace, 0, NO_CODE, false, amount, unit}; }
// size runs from 0 for \big to 3 for \Bigg. type is the letter that ends the name, or 0 when there
// is none and the delimiter itself decides.
constexpr Command big(std::uint8_t size, char32_t type) { return {Kind::Big, type, size}; }

using A = MathAlphabet;

// Built on the first call and constant afterwards, so references to entries stay valid. The
// handlers use at(), which throws on an unknown name; they must be called only with names that
// parse_command has found here.
const std::unordered_map<std::string_view, Command>& commands() {
    static const std::unordered_map<std::string_view, Command> table = {
        {"frac", {Kind::Frac}}, {"dfrac", {Kind::Frac, 0, code(MathStyle::Display)}},
        {"tfrac", {Kind::Frac, 0, code(MathStyle::Text)}}, {"cfrac", {Kind::Frac, 0, code(MathStyle::Display), true}},
        {"binom", {Kind::Binom}}, {"dbinom", {Kind::Binom, 0, code(MathStyle::Display)}},
        {"tbinom", {Kind::Binom, 0, code(MathStyle::Text)}}, {"genfrac", {Kind::Genfrac}},
        {"sqrt", {Kind::Sqrt}}, {"not", {Kind::Negate}}, {"cancel", {Kind::Negate}},
        {"stackrel", {Kind::Stack, 0, 0}}, {"overset", {Kind::Stack, 0, 0}}, {"underset", {Kind::Stack, 0, 1}},
        // accents; U+00AF, U+0305 and U+203E are kept for bars, so \bar takes U+02C9
        {"hat", accent(U'^', false)}, {"widehat", accent(U'\u0302', true)}, {"check", accent(U'ˇ', false)},
        {"widecheck", accent(U'\u030C', true)}, {"tilde", accent(U'~', false)},
        {"widetilde", accent(U'\u0303', true)}, {"acute", accent(U'´', false)}, {"grave", accent(U'`', false)},
        {"dot", accent(U'˙', false)}, {"ddot", accent(U'¨', false)}, {"dddot", accent(U'\u20DB', false)},
        {"breve", accent(U'˘', false)}, {"bar", accent(U'ˉ', false)}, {"vec", accent(U'→', false)},
        {"mathring", accent(U'˚', false)}, {"overline", accent(U'¯', true)},
        {"overrightarrow", accent(U'→', true)}, {"overleftarrow", accent(U'←', true)},
        {"overleftrightarrow", accent(U'↔', true)}, {"Overrightarrow", accent(U'⇒', true)},
        {"overleftharpoon", accent(U'↼', true)}, {"overrightharpoon", accent(U'⇀', true)},
        {"overbrace", accent(U'⏞', true, LIMITS)}, {"overbracket", accent(U'⎴', true, LIMITS)},
        {"overparen", accent(U'⏜', true)}, {"wideparen", accent(U'⏜', true)}, {"overgroup", accent(U'⏠', true)},
        {"underline", accent(U'_', true, UNDER)}, {"underbar", accent(U'_', true, UNDER)},
        {"underbrace", accent(U'⏟', true, UNDER | LIMITS)}, {"underbracket", accent(U'⎵', true, UNDER | LIMITS)},
        {"underparen", accent(U'⏝', true, UNDER)}, {"undergroup", accent(U'⏡', true, UNDER)},
        {"underleftarrow", accent(U'←', true, UNDER)}, {"underrightarrow", accent(U'→', true, UNDER)},
        {"underleftrightarrow", accent(U'↔', true, UNDER)},
        // fonts of one argument
        {"mathbf", font(Kind::FontArg, A::Bold)}, {"mathrm", font(Kind::FontArg, A::Upright)},
        {"mathup", font(Kind::FontArg, A::Upright)}, {"mathit", font(Kind::FontArg, A::Italic)},
        {"mathsf", font(Kind::FontArg, A::SansSerif)}, {"mathtt", font(Kind::FontArg, A::Monospace)},
        {"mathbb", font(Kind::FontArg, A::DoubleStruck)}, {"mathcal", font(Kind::FontArg, A::Script)},
        {"mathscr", font(Kind::FontArg, A::Script)}, {"mathfrak", font(Kind::FontArg, A::Fraktur)},
        {"mathnormal", {Kind::FontArg}}, {"mathbfup", font(Kind::FontArg, A::Bold)},
        {"mathsfup", font(Kind::FontArg, A::SansSerif)}, {"mathbbit", font(Kind::FontArg, A::DoubleStruckItalic)},
        {"mathsfit", font(Kind::FontArg, A::SansSerifItalic)}, {"mathbfit", font(Kind::FontArg, A::BoldItalic)},
        {"mathbfcal", font(Kind::FontArg, A::BoldScript)}, {"mathbffrak", font(Kind::FontArg, A::BoldFraktur)},
        {"mathbfsfup", font(Kind::FontArg, A::BoldSansSerif)},
        {"mathbfsfit", font(Kind::FontArg, A::SansSerifBoldItalic)},
        {"boldsymbol", font(Kind::FontArg, A::BoldSymbol)},
        {"symbf", font(Kind::FontArg, A::Bold)}, {"symrm", font(Kind::FontArg, A::Upright)},
        {"symup", font(Kind::FontArg, A::Upright)}, {"symit", font(Kind::FontArg, A::Italic)},
        {"symsf", font(Kind::FontArg, A::SansSerif)}, {"symtt", font(Kind::FontArg, A::Monospace)},
        {"symbb", font(Kind::FontArg, A::DoubleStruck)}, {"symcal", font(Kind::FontArg, A::Script)},
        {"symbfup", font(Kind::FontArg, A::Bold)}, {"symsfup", font(Kind::FontArg, A::SansSerif)},
        {"symbbit", font(Kind::FontArg, A::DoubleStruckItalic)}, {"symfrak", font(Kind::FontArg, A::Fraktur)},
        {"symsfit", font(Kind::FontArg, A::SansSerifItalic)}, {"symbfit", font(Kind::FontArg, A::BoldItalic)},
        {"symbfcal", font(Kind::FontArg, A::BoldScript)}, {"symbffrak", font(Kind::FontArg, A::BoldFraktur)},
        {"symbfsfup", font(Kind::FontArg, A::BoldSansSerif)},
        {"symbfsfit", font(Kind::FontArg, A::SansSerifBoldItalic)}, {"symnormal", {Kind::FontArg}},
        // font switches for the rest of the group
        {"rm", font(Kind::FontSwitch, A::Upright)}, {"bf", font(Kind::FontSwitch, A::Bold)},
        {"it", font(Kind::FontSwitch, A::Italic)}, {"sf", font(Kind::FontSwitch, A::SansSerif)},
        {"tt", font(Kind::FontSwitch, A::Monospace)}, {"cal", font(Kind::FontSwitch, A::Script)},
        // text
        {"text", {Kind::TextRun}}, {"textrm", {Kind::TextRun}}, {"textup", {Kind::TextRun}},
        {"textnormal", {Kind::TextRun}}, {"mbox", {Kind::TextRun}}, {"hbox", {Kind::TextRun}},
        {"textbf", font(Kind::TextRun, A::Bold)}, {"textit", font(Kind::TextRun, A::Italic)},
        {"emph", font(Kind::TextRun, A::Italic)}, {"textsf", font(Kind::TextRun, A::SansSerif)},
        {"texttt", font(Kind::TextRun, A::Monospace)},
        // classes
        {"mathord", {Kind::ClassChange, 0, code(AtomClass::Ord)}}, {"mathop", {Kind::ClassChange, 0, code(AtomClass::Op)}},
        {"mathbin", {Kind::ClassChange, 0, code(AtomClass::Bin)}}, {"mathrel", {Kind::ClassChange, 0, code(AtomClass::Rel)}},
        {"mathopen", {Kind::ClassChange, 0, code(AtomClass::Open)}},
        {"mathclose", {Kind::ClassChange, 0, code(AtomClass::Close)}},
        {"mathpunct", {Kind::ClassChange, 0, code(AtomClass::Punct)}},
        {"mathinner", {Kind::ClassChange, 0, code(AtomClass::Inner)}},
        // styles
        {"displaystyle", {Kind::Style, 0, code(MathStyle::Display)}}, {"textstyle", {Kind::Style, 0, code(MathStyle::Text)}},
        {"scriptstyle", {Kind::Style, 0, code(MathStyle::Script)}},
        {"scriptscriptstyle", {Kind::Style, 0, code(MathStyle::ScriptScript)}},
        {"color", {Kind::Color}}, {"textcolor", {Kind::TextColor}},
        // spaces
        {",", space(3, Unit::Mu)}, {":", space(4, Unit::Mu)}, {">", space(4, Unit::Mu)}, {";", space(5, Unit::Mu)},
        {"!", space(-3, Unit::Mu)}, {" ", space(6, Unit::Mu)}, {"\t", space(6, Unit::Mu)}, {"\n", space(6, Unit::Mu)},
        {"\r", space(6, Unit::Mu)}, {"thinspace", space(3, Unit::Mu)}, {"medspace", space(4, Unit::Mu)},
        {"thickspace", space(5, Unit::Mu)}, {"negthinspace", space(-3, Unit::Mu)},
        {"negmedspace", space(-4, Unit::Mu)}, {"negthickspace", space(-5, Unit::Mu)},
        {"enspace", space(0.5f, Unit::Em)}, {"enskip", space(0.5f, Unit::Em)}, {"quad", space(1, Unit::Em)},
        {"qquad", space(2, Unit::Em)}, {"hspace", {Kind::Hspace}}, {"kern", {Kind::Kern}}, {"hskip", {Kind::Kern}},
        {"mkern", {Kind::Kern}}, {"mskip", {Kind::Kern}}, {"mspace", {Kind::Mspace}},
        // delimiters
        {"left", {Kind::Left}},
        {"big", big(0, 0)}, {"Big", big(1, 0)}, {"bigg", big(2, 0)}, {"Bigg", big(3, 0)},
        {"bigl", big(0, 'l')}, {"Bigl", big(1, 'l')}, {"biggl", big(2, 'l')}, {"Biggl", big(3, 'l')},
        {"bigr", big(0, 'r')}, {"Bigr", big(1, 'r')}, {"biggr", big(2, 'r')}, {"Biggr", big(3, 'r')},
        {"bigm", big(0, 'm')}, {"Bigm", big(1, 'm')}, {"biggm", big(2, 'm')}, {"Biggm", big(3, 'm')},
        {"begin", {Kind::Begin}}, {"operatorname", {Kind::OperatorName}},
        {"xrightarrow", {Kind::Xarrow, U'→'}}, {"xleftarrow", {Kind::Xarrow, U'←'}},
        {"pmod", {Kind::Pmod}}, {"bmod", {Kind::Bmod}},
        {"hline", {Kind::Misplaced}}, {"hdashline", {Kind::Misplaced}}, {"limits", {Kind::Misplaced}},
        {"nolimits", {Kind::Misplaced}}, {"displaylimits", {Kind::Misplaced}},
    };
    return table;
}

// The setting comes before the node, and the group around both keeps the style from reaching what
// follows.
Node styled(MathStyle style, Node node) {
    std::vector<Node> children;
    Setting s;
    s.kind = SettingKind::Style;
    s.style = style;
    children.push_back(leaf(s));
    children.push_back(std::move(node));
    return group(std::move(children));
}

Node font_setting(std::uint8_t alphabet) {
    Setting s;
    s.kind = SettingKind::Font;
    // Without an alphabet the font member keeps its default, which is how \mathnormal and
    // \symnormal differ from the other font commands.
    if (alphabet != NO_CODE)
        s.font = static_cast<MathAlphabet>(alphabet);
    return leaf(s);
}

// The elements of an argument: a braced group's own, or the argument itself.
void append_argument(std::vector<Node>& out, Node arg) {
    const auto* start = std::get_if<GroupStart>(&arg.event);
    // Only a normal group is opened up. A \left...\right group keeps its delimiters in its start
    // event, so moving out just the children would lose them.
    if (arg.closes && start && start->kind == GroupKind::Normal) {
        for (Node& child : arg.children)
            out.push_back(std::move(child));
    } else {
        out.push_back(std::move(arg));
    }
}

// Returns a view into the same characters, so the string behind s must outlive the result. Input
// of only whitespace gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string backslashed(std::string_view name) { return "\\" + std::string(name); }

// The character of a content event of one character.
std::optional<char32_t> single_char(const Content& c) {
    // The alternatives tested here are those that parse_class_change can rebuild from one
    // character. Text and Function hold strings and end at nullopt.
    if (const auto* o = std::get_if<Ordinary>(&c))
        return o->ch;
    if (const auto* o = std::get_if<LargeOp>(&c))
        return o->ch;
    if (const auto* o = std::get_if<BinaryOp>(&c))
        return o->ch;
    // A relation with a second character is refused, since a new node made from the first alone
    // would lose the other half.
    if (const auto* o = std::get_if<Relation>(&c); o && o->second == 0)
        return o->first;
    if (const auto* o = std::get_if<Delimiter>(&c))
        return o->ch;
    if (const auto* o = std::get_if<Punctuation>(&c))
        return o->ch;
    return std::nullopt;
}

}  // namespace

// Serves the \frac, \binom and \genfrac families. They differ only in thickness, delimiters and
// style, which are settled first; the numerator and denominator are then read the same way for
// all. \dbinom{n}{k} ends as a group of a display style setting and a ( ) group that holds a
// fraction of thickness 0.
Result<Parser::Base> Parser::parse_fraction(std::string_view name) {
    const Command& c = commands().at(name);
    const std::string label = backslashed(name);
    if (c.flag && lexer_.at('[')) {  // \cfrac[l]: the alignment of the numerator, not kept
        // Skips to the first ] after the bracket, whatever stands between. Without one the command
        // fails before the lexer has moved.
        const std::size_t close = lexer_.rest().find(']');
        if (close == std::string_view::npos)
            return fail("Missing ]");
        lexer_.seek(lexer_.position() + close + 1);
    }
    std::optional<Dimension> thickness;
    std::optional<char32_t> left;
    std::optional<char32_t> right;
    // May still be replaced below by the style argument of \genfrac.
    std::uint8_t style = c.code;
    if (c.kind == Kind::Binom) {
        // A thickness of 0 is not the same as none: an empty optional, as \frac leaves it, states
        // no thickness at all.
        thickness = Dimension{0, Unit::Pt};
        left = U'(';
        right = U')';
    } else if (c.kind == Kind::Genfrac) {
        // \genfrac{left}{right}{thickness}{style}{numerator}{denominator}
        for (std::optional<char32_t>* d : {&left, &right}) {
            // raw lives for one pass of the loop, and text and sub only view its characters, so
            // nothing but the delimiter's character is kept.
            auto raw = raw_argument(label);
            if (!raw)
                return std::unexpected(std::move(raw.error()));
            const std::string_view text = trim(raw->text);
            // An empty argument is allowed and leaves that side without a delimiter.
            if (text.empty())
                continue;
            Lexer sub(text);
            const DelimiterToken delimiter = delimiter_of(sub.next());
            // The argument must be exactly one delimiter: in \genfrac{((}... the second
            // parenthesis is still waiting at peek(), so the command fails.
            if (!delimiter.valid || sub.peek().kind != TokenKind::End)
                return fail("Missing delimiter after " + label);
            *d = delimiter.ch;
        }
        auto raw = raw_argument(label);
        if (!raw)
            return std::unexpected(std::move(raw.error()));
        // An empty argument leaves thickness unset, as for \frac.
        if (const std::string_view text = trim(raw->text); !text.empty()) {
            std::size_t used = 0;
            thickness = parse_dimension(text, used);
            // The text is already trimmed, so a dimension that ends early has something foreign
            // behind it: "1pt x" gives used 3 against a size of 5 and is refused.
            if (!thickness || used != text.size())
                return fail("Bad dimension for " + label);
        }
        raw = raw_argument(label);
        if (!raw)
            return std::unexpected(std::move(raw.error()));
        if (const std::string_view text = trim(raw->text); !text.empty()) {
            // Exactly one digit from 0 to 3 is accepted. It is cast to MathStyle further down, so
            // this range relies on the numbering of that enum. An empty argument keeps NO_CODE.
            if (text.size() != 1 || text[0] < '0' || text[0] > '3')
                return fail("Bad style for " + label);
            style = static_cast<std::uint8_t>(text[0] - '0');
        }
    }
    auto numerator = parse_argument(label);
    if (!numerator)
        return std::unexpected(std::move(numerator.error()));
    auto denominator = parse_argument(label);
    if (!denominator)
        return std::unexpected(std::move(denominator.error()));
    // A fraction's children are the numerator and then the denominator.
    std::vector<Node> parts;
    parts.push_back(std::move(*numerator));
    parts.push_back(std::move(*denominator));
    Node node{Construct{ConstructKind::Fraction, thickness}, std::move(parts), false};
    // One delimiter is enough for the group; the other side then stays empty. Neither \frac nor a
    // \genfrac with two empty sides gets this extra level.
    if (left || right) {
        GroupStart start;
        start.kind = GroupKind::LeftRight;
        start.left = left;
        start.right = right;
        std::vector<Node> body;
        body.push_back(std::move(node));
        node = group(std::move(start), std::move(body));
    }
    // Applied last, so that the style setting stands before the delimiters as well as the
    // fraction.
    if (style != NO_CODE)
        node = styled(static_cast<MathStyle>(style), std::move(node));
    return Base{std::move(node)};
}

// Reads the delimiter, the list up to \right, then the second delimiter. The group can be built
// only at the end because its start event holds both sides.
Result<Parser::Base> Parser::parse_left() {
    auto left = parse_delimiter("left");
    if (!left)
        return std::unexpected(std::move(left.error()));
    GroupStart start;
    start.kind = GroupKind::LeftRight;
    start.left = *left;
    std::vector<Node> body;
    // Counts the \left groups now open. The count goes down before the result is checked, so it is
    // balanced even when the body fails.
    ++lefts_;
    auto r = parse_list(body, Until::Right);
    --lefts_;
    if (!r)
        return std::unexpected(std::move(r.error()));
    // parse_list stops in front of \right, which has to be consumed before its delimiter can be
    // read.
    lexer_.next();  // \right
    auto right = parse_delimiter("right");
    if (!right)
        return std::unexpected(std::move(right.error()));
    // As on the left, an empty optional is passed on as it is and marks a side with no delimiter.
    start.right = *right;
    return Base{group(std::move(start), std::move(body))};
}

// \mathrel{x} and the like: a single symbol takes the class; an operator made of letters
// becomes an operator name; anything else stays a plain group.
Result<Parser::Base> Parser::parse_class_change(std::string_view name) {
    const int atom_class = commands().at(name).code;
    auto arg = parse_argument(backslashed(name));
    if (!arg)
        return std::unexpected(std::move(arg.error()));
    const auto cls = static_cast<AtomClass>(atom_class);
    // Only \mathop sets a script position. It goes with every form of the result, be it a symbol,
    // a name or a whole group.
    const std::optional<ScriptPosition> op =
        cls == AtomClass::Op ? std::optional<ScriptPosition>(ScriptPosition::Movable) : std::nullopt;
    // Points into arg and does not own anything, so arg may be moved only once single is no longer
    // needed.
    const Node* single = &*arg;
    // {x} holds one element
    if (const auto* start = std::get_if<GroupStart>(&single->event);
        start && start->kind == GroupKind::Normal && single->children.size() == 1)
        single = &single->children.front();
    const auto* content = std::get_if<Content>(&single->event);
    // A node with children is more than a bare symbol, and rebuilding it as a leaf would drop
    // them.
    if (content && single->children.empty()) {
        if (const std::optional<char32_t> ch = single_char(*content)) {
            // The character is kept and its old class is replaced: \mathrel{+} gives a Relation of
            // + where the parser may have made a BinaryOp.
            switch (cls) {
            case AtomClass::Ord: return Base{leaf(Content{Ordinary{*ch}})};
            case AtomClass::Op: return Base{leaf(Content{LargeOp{*ch}}), op};
            case AtomClass::Bin: return Base{leaf(Content{BinaryOp{*ch}})};
            case AtomClass::Rel: return Base{leaf(Content{Relation{*ch}})};
            case AtomClass::Open: return Base{leaf(Content{Delimiter{*ch, std::nullopt, DelimiterType::Open}})};
            case AtomClass::Close: return Base{leaf(Content{Delimiter{*ch, std::nullopt, DelimiterType::Close}})};
            case AtomClass::Punct: return Base{leaf(Content{Punctuation{*ch}})};
            // \mathinner has no leaf of its own, so its argument falls through to the last return
            // unchanged.
            default: break;
            }
        }
    }
    if (cls == AtomClass::Op) {
        // \mathop{lim}: letters become one operator name
        std::string text;
        const std::vector<Node>* letters = nullptr;
        if (const auto* start = std::get_if<GroupStart>(&arg->event); start && start->kind == GroupKind::Normal)
            letters = &arg->children;
        // Only a normal group can hold the letters. The test for an empty one is needed because
        // the loop would not run and {} would become an operator with an empty name.
        bool all_letters = letters && !letters->empty();
        for (std::size_t i = 0; all_letters && i < letters->size(); ++i) {
            const Node& n = (*letters)[i];
            const auto* c = std::get_if<Content>(&n.event);
            const auto* o = c ? std::get_if<Ordinary>(c) : nullptr;
            // Limited to ASCII letters, which makes the cast to char below lossless. One other
            // element, such as a digit or a space node, stops the loop, and the group is kept as
            // it was. A single letter never gets this far: \mathop{x} has become a LargeOp above.
            all_letters = o && n.children.empty() && o->ch < 0x80 &&
                          ((o->ch >= 'a' && o->ch <= 'z') || (o->ch >= 'A' && o->ch <= 'Z'));
            if (all_letters)
                text += static_cast<char>(o->ch);
        }
        if (all_letters)
            return Base{leaf(Content{Function{std::move(text)}}), op};
    }
    return Base{std::move(*arg), op};
}

// The argument is read raw and not parsed as math, so its spaces survive. \text{a b} gives a lone
// Text node, while \textbf{a b} gives a group of a bold setting and that node.
Result<Parser::Base> Parser::parse_text(std::string_view name) {
    const int font = commands().at(name).code;
    auto raw = raw_argument(backslashed(name));
    if (!raw)
        return std::unexpected(std::move(raw.error()));
    auto text = text_of(raw->text, false);
    if (!text)
        return std::unexpected(std::move(text.error()));
    Node run = leaf(Content{Text{std::move(*text)}});
    // With no alphabet to set there is nothing to confine, so no group is needed.
    if (font == NO_CODE)
        return Base{std::move(run)};
    std::vector<Node> children;
    children.push_back(font_setting(static_cast<std::uint8_t>(font)));
    children.push_back(std::move(run));
    return Base{group(std::move(children))};
}

// Each construct has a function of its own, so that the recursion through arguments carries
// only the frame of the construct at hand.
Result<Parser::Base> Parser::parse_command(const Token& t) {
    const std::string_view name = t.name;
    // An empty name means that the backslash had nothing after it.
    if (name.empty())
        return fail("Missing command name after \\");
    // Tested before the lookups so that macro definitions get their own message and not the one
    // for unknown commands.
    if (is_macro_definition(name))
        return fail(std::string(MACRO_DEFINITIONS));
    const auto& table = commands();
    const auto it = table.find(name);
    // The table comes first, so an entry in it hides a symbol or operator of the same name.
    if (it == table.end())
        return parse_symbol(name);
    switch (it->second.kind) {
    case Kind::Frac:
    case Kind::Binom:
    case Kind::Genfrac: return parse_fraction(name);
    case Kind::Sqrt: return parse_sqrt();
    case Kind::Negate:
    case Kind::Stack:
    case Kind::Accent:
    case Kind::FontArg:
    case Kind::Xarrow:
    case Kind::Pmod: return parse_with_argument(name);
    case Kind::TextRun: return parse_text(name);
    case Kind::ClassChange: return parse_class_change(name);
    case Kind::Color:
    case Kind::TextColor: return parse_color(name);
    case Kind::Hspace:
    case Kind::Mspace:
    case Kind::Kern: return parse_space(name);
    case Kind::Left: return parse_left();
    case Kind::Big: return parse_big(name);
    case Kind::Begin: return parse_environment();
    case Kind::OperatorName: return parse_operator_name();
    // Takes font switches, styles, fixed spaces, \bmod and misplaced words. A new Kind that needs
    // arguments must have its own case above, or it ends here and is reported as misplaced.
    default: return parse_simple_command(name);
    }
}

// Symbols and operator names.
Result<Parser::Base> Parser::parse_symbol(std::string_view name) {
    if (const Symbol* s = find_symbol(name)) {
        Base b{symbol_node(*s)};
        // Only large operators get a script position. One with limits is Movable and one without
        // keeps its scripts at the right; for other symbols op stays unset.
        if (s->kind == SymbolKind::LargeOp)
            b.op = s->limits ? ScriptPosition::Movable : ScriptPosition::Right;
        return b;
    }
    // Tried after the symbols. The node prints o->text, which need not equal the name that was
    // typed.
    if (const OperatorName* o = find_operator_name(name))
        return Base{leaf(Content{Function{std::string(o->text)}}),
                    o->limits ? ScriptPosition::Movable : ScriptPosition::Right};
    return fail("Unknown command " + backslashed(name));
}

// Commands without arguments.
Result<Parser::Base> Parser::parse_simple_command(std::string_view name) {
    const Command& c = commands().at(name);
    switch (c.kind) {
    // The false marks a bare setting. \displaystyle and its kin below and \color in parse_color
    // pass it too, while the other results in this code leave that member at its default.
    case Kind::FontSwitch: return Base{font_setting(c.code), std::nullopt, false};
    case Kind::Style: {
        Setting s;
        s.kind = SettingKind::Style;
        s.style = static_cast<MathStyle>(c.code);
        return Base{leaf(s), std::nullopt, false};
    }
    case Kind::FixedSpace: return Base{leaf(Space{Dimension{c.amount, c.unit}})};
    // \bmod is just the name "mod" and takes no argument, unlike \pmod, which goes through
    // parse_with_argument.
    case Kind::Bmod: return Base{leaf(Content{Function{"mod"}})};
    default: return fail("Misplaced " + backslashed(name));
    }
}

// The optional index comes first in the source but second among the children: \sqrt[3]{x} becomes
// a Root of x and 3, and \sqrt{x} a SquareRoot of x alone.
Result<Parser::Base> Parser::parse_sqrt() {
    auto index = parse_bracket_argument();
    if (!index)
        return std::unexpected(std::move(index.error()));
    auto radicand = parse_argument("\\sqrt");
    if (!radicand)
        return std::unexpected(std::move(radicand.error()));
    std::vector<Node> parts;
    parts.push_back(std::move(*radicand));
    // Two levels are checked: index itself says whether reading failed, and *index whether there
    // was a bracket argument at all.
    if (!*index)
        return Base{Node{Construct{ConstructKind::SquareRoot, std::nullopt}, std::move(parts), false}};
    parts.push_back(std::move(**index));
    return Base{Node{Construct{ConstructKind::Root, std::nullopt}, std::move(parts), false}};
}

// Commands of one argument (two for \stackrel and the like) that wrap or mark it.
Result<Parser::Base> Parser::parse_with_argument(std::string_view name) {
    const Command& c = commands().at(name);
    const std::string label = backslashed(name);
    std::optional<Node> below;  // \xrightarrow[below]
    // Has to run before the main argument is read, as the bracket stands in front of it.
    if (c.kind == Kind::Xarrow) {
        auto b = parse_bracket_argument();
        if (!b)
            return std::unexpected(std::move(b.error()));
        below = std::move(*b);
    }
    auto arg = parse_argument(label);
    if (!arg)
        return std::unexpected(std::move(arg.error()));
    std::vector<Node> parts;
    switch (c.kind) {
    case Kind::Negate:
        parts.push_back(std::move(*arg));
        return Base{Node{Construct{ConstructKind::Negation, std::nullopt}, std::move(parts), false}};
    case Kind::Stack: {
        auto base = parse_argument(label);
        if (!base)
            return std::unexpected(std::move(base.error()));
        parts.push_back(std::move(*base));
        parts.push_back(std::move(*arg));
        const ScriptType type = c.code == 1 ? ScriptType::Subscript : ScriptType::Superscript;
        return Base{Node{Script{type, ScriptPosition::AboveBelow}, std::move(parts), false}};
    }
    // An accent is a script set above or below its base: the children are the base and then the
    // mark, as an Ordinary whose second value says whether it stretches.
    case Kind::Accent: {
        parts.push_back(std::move(*arg));
        parts.push_back(leaf(Content{Ordinary{c.ch, c.flag}}));
        const ScriptType type = (c.code & UNDER) ? ScriptType::Subscript : ScriptType::Superscript;
        Base b{Node{Script{type, ScriptPosition::AboveBelow}, std::move(parts), false}};
        if (c.code & LIMITS)
            b.op = ScriptPosition::AboveBelow;
        return b;
    }
    // The new group ends the font with the argument. Its elements are moved in next to the
    // setting, so \mathbf{ab} is one group of setting, a, b and not a group within a group.
    case Kind::FontArg:
        parts.push_back(font_setting(c.code));
        append_argument(parts, std::move(*arg));
        return Base{group(std::move(parts))};
    // The arrow is the base and the arguments are its scripts. With both present the lower one is
    // stored first, so \xrightarrow[a]{b} holds the arrow, a, b.
    case Kind::Xarrow: {
        parts.push_back(leaf(Content{Relation{c.ch}}));
        const ScriptType type = below ? ScriptType::Both : ScriptType::Superscript;
        if (below)
            parts.push_back(std::move(*below));
        parts.push_back(std::move(*arg));
        return Base{Node{Script{type, ScriptPosition::AboveBelow}, std::move(parts), false}};
    }
    // Of the kinds sent here by parse_command only Pmod is left. \pmod{n} becomes a space of 8mu,
    // an opening parenthesis, "mod", 6mu, n and a closing parenthesis.
    default:  // \pmod
        parts.push_back(leaf(Space{Dimension{8, Unit::Mu}}));
        parts.push_back(leaf(Content{Delimiter{U'(', std::nullopt, DelimiterType::Open}}));
        parts.push_back(leaf(Content{Function{"mod"}}));
        parts.push_back(leaf(Space{Dimension{6, Unit::Mu}}));
        append_argument(parts, std::move(*arg));
        parts.push_back(leaf(Content{Delimiter{U')', std::nullopt, DelimiterType::Close}}));
        return Base{group(std::move(parts))};
    }
}

Result<Parser::Base> Parser::parse_color(std::string_view name) {
    const std::string label = backslashed(name);
    if (lexer_.at('[')) {  // a colour model: \color[rgb]{1,0,0}
        const std::size_t close = lexer_.rest().find(']');
        if (close == std::string_view::npos)
            return fail("Missing ]");
        // The model's name is skipped and not stored, so the colour text keeps no trace of it.
        lexer_.seek(lexer_.position() + close + 1);
    }
    auto raw = raw_argument(label);
    if (!raw)
        return std::unexpected(std::move(raw.error()));
    Setting s;
    s.kind = SettingKind::Color;
    // The colour is kept as written apart from outer whitespace, and is not checked here: {1,0,0}
    // is stored as "1,0,0".
    s.color = std::string(trim(raw->text));
    // \color has no further argument and returns the bare setting. \textcolor goes on to read one
    // and wraps both in a group, which confines the colour.
    if (name == "color")
        return Base{leaf(std::move(s)), std::nullopt, false};
    auto arg = parse_argument(label);
    if (!arg)
        return std::unexpected(std::move(arg.error()));
    std::vector<Node> children;
    children.push_back(leaf(std::move(s)));
    append_argument(children, std::move(*arg));
    return Base{group(std::move(children))};
}

Result<Parser::Base> Parser::parse_space(std::string_view name) {
    const std::string label = backslashed(name);
    // The star is accepted and makes no difference. It must be skipped first, or the test for a
    // brace below would meet it.
    if (name == "hspace")
        skip_star();
    // read_dimension would also take a bare length. That is wanted for \kern3pt and the other Kern
    // words, but \hspace and \mspace insist on braces.
    if (commands().at(name).kind != Kind::Kern && !lexer_.at('{'))
        return fail("Missing argument for " + label);
    auto d = read_dimension(label);
    if (!d)
        return std::unexpected(std::move(d.error()));
    return Base{leaf(Space{*d})};
}

Result<Parser::Base> Parser::parse_big(std::string_view name) {
    const Command& c = commands().at(name);
    // name goes in without a backslash, as "left" and "right" do in parse_left, whereas the
    // argument readers get a label that has one.
    auto d = parse_delimiter(name);
    if (!d)
        return std::unexpected(std::move(d.error()));
    // With no delimiter, as opposed to a failed read, the command still has to yield a node, so it
    // gives an empty group.
    if (!*d)
        return Base{group({})};
    const char32_t ch = **d;
    // The letter at the end of the command wins over the character: \bigr( is a closing delimiter.
    // Plain \big asks is_opening and then is_closing, and falls back to Fence if neither holds.
    const DelimiterType type = c.ch == 'l'      ? DelimiterType::Open
                               : c.ch == 'r'    ? DelimiterType::Close
                               : c.ch == 'm'    ? DelimiterType::Fence
                               : is_opening(ch) ? DelimiterType::Open
                               : is_closing(ch) ? DelimiterType::Close
                                                : DelimiterType::Fence;
    // c.code is the size from 0 to 3. Delimiters made elsewhere in this code pass nullopt in its
    // place.
    return Base{leaf(Content{Delimiter{ch, c.code, type}})};
}

Result<Parser::Base> Parser::parse_operator_name() {
    // The star has to be consumed before the argument is read. It selects Movable scripts, and
    // without it they stay at the right.
    const bool limits = skip_star();
    auto raw = raw_argument("\\operatorname");
    if (!raw)
        return std::unexpected(std::move(raw.error()));
    // true selects the rules for operator names: \operatorname{arg max} gives "argmax", and a
    // space has to be written as in arg\,max.
    auto text = text_of(raw->text, true);
    if (!text)
        return std::unexpected(std::move(text.error()));
    return Base{leaf(Content{Function{std::move(*text)}}), limits ? ScriptPosition::Movable : ScriptPosition::Right};
}

}  // namespace morv::tex::detail
