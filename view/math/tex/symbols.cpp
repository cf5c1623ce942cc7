/*
 * Maps command names and typed characters to math symbols and operator names, and symbols to tree
 * nodes. Two constant arrays hold the data; on first use they are indexed into three hash tables
 * that the lookups share and do not change. A command name goes through find_symbol or
 * find_operator_name, a typed character through classify_char, and symbol_node turns a symbol from
 * either route into a leaf. Array order carries meaning, since a character listed under several
 * names takes the class of its first entry. The delimiter tests stand apart and look only at the
 * character.
 */
#include "view/math/tex/detail/symbols.hpp"

#include <string_view>
#include <unordered_map>

namespace morv::tex::detail {

namespace {

// One row of the table. The name has no backslash, so \{ is listed as {. It views a string
// literal, which lets the hash tables keep the view as a key without copying the text.
struct NamedSymbol {
    std::string_view name;
    Symbol symbol;
};

// These builders keep the rows short and leave the fields they do not name at their defaults.
// Being constexpr, they let the whole array be a compile-time constant.
constexpr Symbol ord(char32_t ch) { return {SymbolKind::Ord, ch}; }
// limits has no default here, so a row must state it. It is the only difference between \int and
// \intop, which share a character.
constexpr Symbol op(char32_t ch, bool limits) { return {SymbolKind::LargeOp, ch, 0, false, limits}; }
// small marks a reduced form of the same character: \smallsetminus differs from \setminus in
// nothing else.
constexpr Symbol bin(char32_t ch, bool small = false) { return {SymbolKind::Bin, ch, 0, small}; }
// second is for relations made of two characters: \coloneq is : followed by -. Zero means there is
// no second character, and delimiter_of relies on that.
constexpr Symbol rel(char32_t ch, char32_t second = 0) { return {SymbolKind::Rel, ch, second}; }
// The side has to be stated where both ends share a character: \lvert and \rvert are both | and
// differ only in being open or close.
constexpr Symbol open(char32_t ch) { return {SymbolKind::Open, ch}; }
constexpr Symbol close(char32_t ch) { return {SymbolKind::Close, ch}; }
constexpr Symbol punct(char32_t ch) { return {SymbolKind::Punct, ch}; }

// Where a character has several names, the first entry of that character decides the class of
// the character typed directly, so ordinary forms come before delimiter forms.
constexpr NamedSymbol SYMBOLS[] = {
    // Greek
    {"alpha", ord(U'α')}, {"beta", ord(U'β')}, {"gamma", ord(U'γ')}, {"delta", ord(U'δ')},
    {"epsilon", ord(U'ϵ')}, {"varepsilon", ord(U'ε')}, {"zeta", ord(U'ζ')}, {"eta", ord(U'η')},
    {"theta", ord(U'θ')}, {"vartheta", ord(U'ϑ')}, {"iota", ord(U'ι')}, {"kappa", ord(U'κ')},
    {"varkappa", ord(U'ϰ')}, {"lambda", ord(U'λ')}, {"mu", ord(U'μ')}, {"nu", ord(U'ν')},
    {"xi", ord(U'ξ')}, {"omicron", ord(U'ο')}, {"pi", ord(U'π')}, {"varpi", ord(U'ϖ')},
    {"rho", ord(U'ρ')}, {"varrho", ord(U'ϱ')}, {"sigma", ord(U'σ')}, {"varsigma", ord(U'ς')},
    {"tau", ord(U'τ')}, {"upsilon", ord(U'υ')}, {"phi", ord(U'ϕ')}, {"varphi", ord(U'φ')},
    {"chi", ord(U'χ')}, {"psi", ord(U'ψ')}, {"omega", ord(U'ω')}, {"digamma", ord(U'ϝ')},
    {"Gamma", ord(U'Γ')}, {"Delta", ord(U'Δ')}, {"Theta", ord(U'Θ')}, {"Lambda", ord(U'Λ')},
    {"Xi", ord(U'Ξ')}, {"Pi", ord(U'Π')}, {"Sigma", ord(U'Σ')}, {"Upsilon", ord(U'Υ')},
    {"Phi", ord(U'Φ')}, {"Psi", ord(U'Ψ')}, {"Omega", ord(U'Ω')},
    // italic capitals
    {"varGamma", ord(U'𝛤')}, {"varDelta", ord(U'𝛥')}, {"varTheta", ord(U'𝛩')},
    {"varLambda", ord(U'𝛬')}, {"varXi", ord(U'𝛯')}, {"varPi", ord(U'𝛱')}, {"varSigma", ord(U'𝛴')},
    {"varUpsilon", ord(U'𝛶')}, {"varPhi", ord(U'𝛷')}, {"varPsi", ord(U'𝛹')}, {"varOmega", ord(U'𝛺')},
    // ordinary symbols
    {"infty", ord(U'∞')}, {"partial", ord(U'∂')}, {"nabla", ord(U'∇')}, {"forall", ord(U'∀')},
    {"exists", ord(U'∃')}, {"nexists", ord(U'∄')}, {"emptyset", ord(U'∅')}, {"varnothing", ord(U'∅')},
    {"aleph", ord(U'ℵ')}, {"beth", ord(U'ℶ')}, {"gimel", ord(U'ℷ')}, {"daleth", ord(U'ℸ')},
    {"hbar", ord(U'ℏ')}, {"hslash", ord(U'ℏ')}, {"ell", ord(U'ℓ')}, {"wp", ord(U'℘')},
    {"Re", ord(U'ℜ')}, {"Im", ord(U'ℑ')}, {"imath", ord(U'ı')}, {"jmath", ord(U'ȷ')},
    {"angle", ord(U'∠')}, {"measuredangle", ord(U'∡')}, {"sphericalangle", ord(U'∢')},
    {"triangle", ord(U'△')}, {"triangledown", ord(U'▽')}, {"blacktriangle", ord(U'▴')},
    {"blacktriangledown", ord(U'▾')}, {"neg", ord(U'¬')}, {"lnot", ord(U'¬')}, {"top", ord(U'⊤')},
    {"bot", ord(U'⊥')}, {"prime", ord(U'′')}, {"backprime", ord(U'‵')}, {"surd", ord(U'√')},
    {"clubsuit", ord(U'♣')}, {"diamondsuit", ord(U'♢')}, {"heartsuit", ord(U'♡')},
    {"spadesuit", ord(U'♠')}, {"flat", ord(U'♭')}, {"natural", ord(U'♮')}, {"sharp", ord(U'♯')},
    {"ldots", ord(U'…')}, {"dots", ord(U'…')}, {"dotsc", ord(U'…')}, {"dotso", ord(U'…')},
    {"cdots", ord(U'⋯')}, {"dotsb", ord(U'⋯')}, {"dotsm", ord(U'⋯')}, {"dotsi", ord(U'⋯')},
    {"vdots", ord(U'⋮')}, {"ddots", ord(U'⋱')}, {"iddots", ord(U'⋰')},
    {"#", ord(U'#')}, {"$", ord(U'$')}, {"%", ord(U'%')}, {"&", ord(U'&')}, {"_", ord(U'_')},
    {"degree", ord(U'°')}, {"checkmark", ord(U'✓')}, {"square", ord(U'□')}, {"Box", ord(U'□')},
    {"blacksquare", ord(U'■')}, {"lozenge", ord(U'◊')}, {"blacklozenge", ord(U'⧫')},
    {"bigstar", ord(U'★')}, {"complement", ord(U'∁')}, {"mho", ord(U'℧')}, {"eth", ord(U'ð')},
    {"Finv", ord(U'Ⅎ')}, {"Game", ord(U'⅁')}, {"Diamond", ord(U'◇')}, {"circledS", ord(U'Ⓢ')},
    {"vert", ord(U'|')}, {"Vert", ord(U'‖')}, {"|", ord(U'‖')}, {"backslash", ord(U'\\')},
    {"S", ord(U'§')}, {"P", ord(U'¶')}, {"dag", ord(U'†')}, {"ddag", ord(U'‡')},
    {"copyright", ord(U'©')}, {"pounds", ord(U'£')}, {"yen", ord(U'¥')}, {"diagup", ord(U'╱')},
    {"diagdown", ord(U'╲')},
    // large operators
    {"sum", op(U'∑', true)}, {"prod", op(U'∏', true)}, {"coprod", op(U'∐', true)},
    {"int", op(U'∫', false)}, {"iint", op(U'∬', false)}, {"iiint", op(U'∭', false)},
    {"iiiint", op(U'⨌', false)}, {"oint", op(U'∮', false)}, {"oiint", op(U'∯', false)},
    {"oiiint", op(U'∰', false)}, {"intop", op(U'∫', true)},
    {"smallint", {SymbolKind::LargeOp, U'∫', 0, true, false}},
    {"bigcup", op(U'⋃', true)}, {"bigcap", op(U'⋂', true)}, {"bigvee", op(U'⋁', true)},
    {"bigwedge", op(U'⋀', true)}, {"bigodot", op(U'⨀', true)}, {"bigoplus", op(U'⨁', true)},
    {"bigotimes", op(U'⨂', true)}, {"biguplus", op(U'⨄', true)}, {"bigsqcup", op(U'⨆', true)},
    // binary operators
    {"pm", bin(U'±')}, {"mp", bin(U'∓')}, {"times", bin(U'×')}, {"div", bin(U'÷')},
    {"cdot", bin(U'⋅')}, {"centerdot", bin(U'⋅')}, {"ast", bin(U'∗')}, {"star", bin(U'⋆')},
    {"circ", bin(U'∘')}, {"bullet", bin(U'∙')}, {"oplus", bin(U'⊕')}, {"ominus", bin(U'⊖')},
    {"otimes", bin(U'⊗')}, {"oslash", bin(U'⊘')}, {"odot", bin(U'⊙')}, {"cup", bin(U'∪')},
    {"cap", bin(U'∩')}, {"sqcup", bin(U'⊔')}, {"sqcap", bin(U'⊓')}, {"vee", bin(U'∨')},
    {"lor", bin(U'∨')}, {"wedge", bin(U'∧')}, {"land", bin(U'∧')}, {"setminus", bin(U'∖')},
    {"smallsetminus", bin(U'∖', true)}, {"wr", bin(U'≀')}, {"diamond", bin(U'⋄')},
    {"bigtriangleup", bin(U'△')}, {"bigtriangledown", bin(U'▽')}, {"triangleleft", bin(U'◃')},
    {"triangleright", bin(U'▹')}, {"uplus", bin(U'⊎')}, {"amalg", bin(U'⨿')}, {"dagger", bin(U'†')},
    {"ddagger", bin(U'‡')}, {"ltimes", bin(U'⋉')}, {"rtimes", bin(U'⋊')}, {"boxplus", bin(U'⊞')},
    {"boxminus", bin(U'⊟')}, {"boxtimes", bin(U'⊠')}, {"boxdot", bin(U'⊡')},
    {"divideontimes", bin(U'⋇')}, {"dotplus", bin(U'∔')}, {"intercal", bin(U'⊺')},
    {"barwedge", bin(U'⊼')}, {"veebar", bin(U'⊻')}, {"curlyvee", bin(U'⋎')}, {"curlywedge", bin(U'⋏')},
    {"circledast", bin(U'⊛')}, {"circledcirc", bin(U'⊚')}, {"circleddash", bin(U'⊝')},
    {"lhd", bin(U'⊲')}, {"rhd", bin(U'⊳')}, {"unlhd", bin(U'⊴')}, {"unrhd", bin(U'⊵')},
    // relations
    {"le", rel(U'≤')}, {"leq", rel(U'≤')}, {"ge", rel(U'≥')}, {"geq", rel(U'≥')}, {"ne", rel(U'≠')},
    {"neq", rel(U'≠')}, {"equiv", rel(U'≡')}, {"approx", rel(U'≈')}, {"approxeq", rel(U'≊')},
    {"sim", rel(U'∼')}, {"simeq", rel(U'≃')}, {"cong", rel(U'≅')}, {"propto", rel(U'∝')},
    {"in", rel(U'∈')}, {"notin", rel(U'∉')}, {"ni", rel(U'∋')}, {"owns", rel(U'∋')},
    {"subset", rel(U'⊂')}, {"supset", rel(U'⊃')}, {"subseteq", rel(U'⊆')}, {"supseteq", rel(U'⊇')},
    {"subsetneq", rel(U'⊊')}, {"supsetneq", rel(U'⊋')}, {"nsubseteq", rel(U'⊈')},
    {"nsupseteq", rel(U'⊉')}, {"sqsubset", rel(U'⊏')}, {"sqsupset", rel(U'⊐')},
    {"sqsubseteq", rel(U'⊑')}, {"sqsupseteq", rel(U'⊒')}, {"Subset", rel(U'⋐')}, {"Supset", rel(U'⋑')},
    {"subseteqq", rel(U'⫅')}, {"supseteqq", rel(U'⫆')}, {"to", rel(U'→')}, {"rightarrow", rel(U'→')},
    {"leftarrow", rel(U'←')}, {"gets", rel(U'←')}, {"leftrightarrow", rel(U'↔')},
    {"Rightarrow", rel(U'⇒')}, {"Leftarrow", rel(U'⇐')}, {"Leftrightarrow", rel(U'⇔')},
    {"longrightarrow", rel(U'⟶')}, {"longleftarrow", rel(U'⟵')}, {"longleftrightarrow", rel(U'⟷')},
    {"Longrightarrow", rel(U'⟹')}, {"Longleftarrow", rel(U'⟸')}, {"Longleftrightarrow", rel(U'⟺')},
    {"implies", rel(U'⟹')}, {"impliedby", rel(U'⟸')}, {"iff", rel(U'⟺')}, {"mapsto", rel(U'↦')},
    {"longmapsto", rel(U'⟼')}, {"hookrightarrow", rel(U'↪')}, {"hookleftarrow", rel(U'↩')},
    {"uparrow", rel(U'↑')}, {"downarrow", rel(U'↓')}, {"updownarrow", rel(U'↕')},
    {"Uparrow", rel(U'⇑')}, {"Downarrow", rel(U'⇓')}, {"Updownarrow", rel(U'⇕')},
    {"nearrow", rel(U'↗')}, {"searrow", rel(U'↘')}, {"swarrow", rel(U'↙')}, {"nwarrow", rel(U'↖')},
    {"rightharpoonup", rel(U'⇀')}, {"rightharpoondown", rel(U'⇁')}, {"leftharpoonup", rel(U'↼')},
    {"leftharpoondown", rel(U'↽')}, {"rightleftharpoons", rel(U'⇌')}, {"leftrightharpoons", rel(U'⇋')},
    {"rightrightarrows", rel(U'⇉')}, {"leftleftarrows", rel(U'⇇')}, {"leftrightarrows", rel(U'⇆')},
    {"rightleftarrows", rel(U'⇄')}, {"twoheadrightarrow", rel(U'↠')}, {"twoheadleftarrow", rel(U'↞')},
    {"leadsto", rel(U'⇝')}, {"rightsquigarrow", rel(U'⇝')}, {"ll", rel(U'≪')}, {"gg", rel(U'≫')},
    {"lll", rel(U'⋘')}, {"ggg", rel(U'⋙')}, {"prec", rel(U'≺')}, {"succ", rel(U'≻')},
    {"preceq", rel(U'⪯')}, {"succeq", rel(U'⪰')}, {"perp", rel(U'⊥')}, {"parallel", rel(U'∥')},
    {"nparallel", rel(U'∦')}, {"mid", rel(U'∣')}, {"nmid", rel(U'∤')}, {"vdash", rel(U'⊢')},
    {"dashv", rel(U'⊣')}, {"models", rel(U'⊨')}, {"vDash", rel(U'⊨')}, {"Vdash", rel(U'⊩')},
    {"asymp", rel(U'≍')}, {"doteq", rel(U'≐')}, {"bowtie", rel(U'⋈')}, {"Join", rel(U'⋈')},
    {"smile", rel(U'⌣')}, {"frown", rel(U'⌢')}, {"leqslant", rel(U'⩽')}, {"geqslant", rel(U'⩾')},
    {"lesssim", rel(U'≲')}, {"gtrsim", rel(U'≳')}, {"lessgtr", rel(U'≶')}, {"gtrless", rel(U'≷')},
    {"leqq", rel(U'≦')}, {"geqq", rel(U'≧')}, {"nleq", rel(U'≰')}, {"ngeq", rel(U'≱')},
    {"nless", rel(U'≮')}, {"ngtr", rel(U'≯')}, {"nsim", rel(U'≁')}, {"ncong", rel(U'≇')},
    {"coloneqq", rel(U'≔')}, {"eqqcolon", rel(U'≕')}, {"coloneq", rel(U':', U'-')},
    {"Coloneqq", rel(U'⩴')}, {"Coloneq", rel(U'∷', U'-')}, {"eqcirc", rel(U'≖')}, {"circeq", rel(U'≗')},
    {"triangleq", rel(U'≜')}, {"therefore", rel(U'∴')}, {"because", rel(U'∵')},
    {"vartriangleleft", rel(U'⊲')}, {"vartriangleright", rel(U'⊳')}, {"trianglelefteq", rel(U'⊴')},
    {"trianglerighteq", rel(U'⊵')}, {"between", rel(U'≬')}, {"pitchfork", rel(U'⋔')},
    {"backsim", rel(U'∽')}, {"thicksim", rel(U'∼')}, {"thickapprox", rel(U'≈')},
    {"risingdotseq", rel(U'≓')}, {"fallingdotseq", rel(U'≒')}, {"multimap", rel(U'⊸')},
    {"notni", rel(U'∌')}, {"lessdot", rel(U'⋖')}, {"gtrdot", rel(U'⋗')},
    // punctuation
    {"colon", punct(U':')}, {"ldotp", punct(U'.')}, {"cdotp", punct(U'⋅')},
    // delimiters
    {"{", open(U'{')}, {"}", close(U'}')}, {"lbrace", open(U'{')}, {"rbrace", close(U'}')},
    {"lbrack", open(U'[')}, {"rbrack", close(U']')}, {"langle", open(U'⟨')}, {"rangle", close(U'⟩')},
    {"lfloor", open(U'⌊')}, {"rfloor", close(U'⌋')}, {"lceil", open(U'⌈')}, {"rceil", close(U'⌉')},
    {"lgroup", open(U'⟮')}, {"rgroup", close(U'⟯')}, {"lmoustache", open(U'⎰')},
    {"rmoustache", close(U'⎱')}, {"ulcorner", open(U'⌜')}, {"urcorner", close(U'⌝')},
    {"llcorner", open(U'⌞')}, {"lrcorner", close(U'⌟')}, {"lvert", open(U'|')}, {"rvert", close(U'|')},
    {"lVert", open(U'‖')}, {"rVert", close(U'‖')},
};

// The flag sets limits for names such as \lim and \max; a row without it, such as \sin, takes the
// field's default. The text here is still the command name, which the Tables constructor uses as
// the key before it swaps in the text to show.
constexpr OperatorName OPERATOR_NAMES[] = {
    {"arccos"}, {"arcsin"}, {"arctan"}, {"arg"}, {"cos"}, {"cosh"}, {"cot"}, {"coth"}, {"csc"},
    {"deg"}, {"det", true}, {"dim"}, {"exp"}, {"gcd", true}, {"hom"}, {"inf", true}, {"ker"},
    {"lg"}, {"lim", true}, {"liminf", true}, {"limsup", true}, {"ln"}, {"log"}, {"max", true},
    {"min", true}, {"Pr", true}, {"sec"}, {"sin"}, {"sinh"}, {"sup", true}, {"tan"}, {"tanh"},
    {"injlim", true}, {"projlim", true},
};

// Some names are set with a space inside.
std::string_view operator_text(std::string_view name) {
    // The result is either a literal or the view passed in, so it lives at least as long as the
    // argument's text. The names passed by Tables are literals too, which is why the stored text
    // stays valid.
    if (name == "liminf")
        return "lim inf";
    if (name == "limsup")
        return "lim sup";
    if (name == "injlim")
        return "inj lim";
    if (name == "projlim")
        return "proj lim";
    return name;
}

// Lookup indexes over the two arrays, filled once by the constructor. The string keys and operator
// texts are views, so the text behind them must outlive the maps.
struct Tables {
    std::unordered_map<std::string_view, Symbol> symbols;
    // Holds characters outside ASCII that make up a whole symbol by themselves; classify_char
    // settles ASCII without it.
    std::unordered_map<char32_t, Symbol> by_char;
    std::unordered_map<std::string_view, OperatorName> operators;

    Tables() {
        for (const NamedSymbol& s : SYMBOLS) {
            // emplace leaves an existing entry alone, so the first row with a given key wins, here
            // and in by_char below. With plain assignment the last row would win and the order of
            // the array would mean the opposite.
            symbols.emplace(s.name, s.symbol);
            // Two-character relations are left out, since one typed character must not bring in a
            // second: ∷ is listed only for \Coloneq, so typed directly it is an ordinary symbol.
            // ASCII is left out because typed and named forms can differ: \colon is punctuation,
            // but a typed : is a relation.
            if (s.symbol.ch >= 0x80 && s.symbol.second == 0)
                by_char.emplace(s.symbol.ch, s.symbol);
        }
        // The key is the name as written after the backslash, and the value holds the text to
        // show: liminf leads to "lim inf" with limits true.
        for (const OperatorName& o : OPERATOR_NAMES)
            operators.emplace(o.text, OperatorName{operator_text(o.text), o.limits});
    }
};

const Tables& tables() {
    // Built on the first call, so it does not depend on the order in which other static objects
    // are set up. The language guarantees a single initialization even when several threads arrive
    // together.
    static const Tables t;
    return t;
}

}  // namespace

// Returns null for an unknown name. Otherwise the pointer leads into a table that is not modified
// once built, so callers may keep it while the program runs. Names are case-sensitive: delta and
// Delta are different symbols.
const Symbol* find_symbol(std::string_view name) {
    const auto& m = tables().symbols;
    const auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
}

// Operator names have a table of their own, so sin is found here and not by find_symbol. The text
// in the result can differ from the name asked for: limsup gives "lim sup". An unknown name gives
// null.
const OperatorName* find_operator_name(std::string_view name) {
    const auto& m = tables().operators;
    const auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
}

// Gives a class to whatever character it gets and has no failure result. One with neither a rule
// nor a table entry, such as é, is ordinary.
Symbol classify_char(char32_t ch) {
    switch (ch) {
    // The typed character is kept as it is: * stays *, while \ast gives ∗.
    case '+': case '-': case '*': return bin(ch);
    case '=': case '<': case '>': case ':': return rel(ch);
    case ',': case ';': return punct(ch);
    case '(': case '[': return open(ch);
    case ')': case ']': return close(ch);
    default: break;
    }
    // The rest of ASCII is ordinary without a lookup, which covers letters, / and |. by_char holds
    // no ASCII, so a search would find nothing.
    if (ch < 0x80)
        return ord(ch);
    const auto& m = tables().by_char;
    const auto it = m.find(ch);
    // A typed ⊥ follows \bot, the first row with that character, and comes out ordinary, while
    // \perp makes the same character a relation.
    return it == m.end() ? ord(ch) : it->second;
}

// The limits flag is not carried into the node, so a caller that needs it to place scripts must
// read it from the symbol.
Node symbol_node(const Symbol& s) {
    switch (s.kind) {
    case SymbolKind::Ord: return leaf(Content{Ordinary{s.ch}});
    case SymbolKind::LargeOp: return leaf(Content{LargeOp{s.ch, s.small}});
    case SymbolKind::Bin: return leaf(Content{BinaryOp{s.ch, s.small}});
    case SymbolKind::Rel: return leaf(Content{Relation{s.ch, s.second, s.small}});
    // A delimiter from the table is typed by its side, whereas parse_list gives the same kind of
    // node the Fence type for \middle.
    case SymbolKind::Open: return leaf(Content{Delimiter{s.ch, std::nullopt, DelimiterType::Open}});
    case SymbolKind::Close: return leaf(Content{Delimiter{s.ch, std::nullopt, DelimiterType::Close}});
    case SymbolKind::Punct: return leaf(Content{Punctuation{s.ch}});
    }
    // The listed kinds have all returned by now; this keeps the function returning a node for a
    // value outside the list.
    return leaf(Content{Ordinary{s.ch}});
}

// Judges by the character alone, so | does not count as opening even though \lvert is classed as
// open in the table.
bool is_opening(char32_t ch) {
    // A view made from a literal leaves out the terminating zero, so U+0000 is not found.
    constexpr std::u32string_view OPENING = U"([{⟨⌊⌈⟮⎰⌜⌞";
    return OPENING.find(ch) != std::u32string_view::npos;
}

// Lists the partners of the opening characters in the same order, so a new pair belongs in both
// strings.
bool is_closing(char32_t ch) {
    constexpr std::u32string_view CLOSING = U")]}⟩⌋⌉⟯⎱⌝⌟";
    return CLOSING.find(ch) != std::u32string_view::npos;
}

// Decides what delimiter_of accepts as a character. The period, < and > are not covered, because
// delimiter_of deals with them before it asks.
bool is_delimiter(char32_t ch) {
    constexpr std::u32string_view OTHERS = U"|‖/\\↑↓↕⇑⇓⇕";
    return is_opening(ch) || is_closing(ch) || OTHERS.find(ch) != std::u32string_view::npos;
}

}  // namespace morv::tex::detail
