/*
 * Turns TeX math source into a tree of nodes by recursive descent over one shared lexer. A list is
 * read item by item: an item is a base with its scripts, and braces, brackets and command
 * arguments lead back into lists or single-token arguments. A list stops before its closing token,
 * which the caller then consumes, so a method must know whether the token it works from is still
 * waiting or already taken. The first error travels up through Result and ends the parse. The
 * nesting depth, the count of open \left and the stack of environments decide what is legal and
 * how errors read.
 */
#include "view/math/tex/detail/parser.hpp"

#include <array>

#include "view/math/tex/detail/symbols.hpp"

namespace morv::tex::detail {

namespace {

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One to four primes are one character each; more are a row of single primes.
Node primes(int count) {
    // Indexed by count - 1, so count must be at least 1; the caller has seen a prime before it
    // counts. Three primes take MARKS[2], the triple mark, while five become a group of five
    // single marks.
    constexpr std::array<char32_t, 4> MARKS = {U'′', U'″', U'‴', U'⁗'};
    if (count <= 4)
        return leaf(Content{Ordinary{MARKS[static_cast<std::size_t>(count - 1)]}});
    std::vector<Node> row;
    for (int i = 0; i < count; ++i)
        row.push_back(leaf(Content{Ordinary{MARKS[0]}}));
    return group(std::move(row));
}

// Tells whether a token belongs to what surrounds an argument and so cannot start one.
// parse_argument asks before it consumes anything, so x^ followed by & or \right is reported as a
// missing argument.
bool ends_argument(const Token& t) {
    switch (t.kind) {
    case TokenKind::End:
    case TokenKind::CloseBrace:
    case TokenKind::Ampersand:
    case TokenKind::Superscript:
    case TokenKind::Subscript:
    case TokenKind::Prime:
        return true;
    case TokenKind::Command:
        return t.name == "\\" || t.name == "cr" || t.name == "right" || t.name == "end" || t.name == "middle" ||
               t.name == "limits" || t.name == "nolimits" || t.name == "displaylimits";
    default:
        return false;
    }
}

}  // namespace

// Takes the command name without its backslash and matches it whole and case-sensitively:
// newcommand is found, newcommands is not.
bool is_macro_definition(std::string_view name) {
    constexpr std::string_view NAMES[] = {
        "def", "edef", "gdef", "xdef", "let", "futurelet", "newcommand", "renewcommand", "providecommand",
        "newenvironment", "renewenvironment", "DeclareMathOperator", "DeclareRobustCommand",
    };
    for (std::string_view n : NAMES)
        if (n == name)
            return true;
    return false;
}

Result<std::vector<Node>> Parser::parse() {
    std::vector<Node> out;
    // A list read until End stops at no other token, so success means the whole source was read.
    if (auto r = parse_list(out, Until::End); !r)
        return std::unexpected(std::move(r.error()));
    return out;
}

std::string Parser::missing_close(Until until) const {
    switch (until) {
    case Until::End: break;
    case Until::Brace: return "Missing }";
    case Until::Right: return "Missing \\right";
    case Until::Bracket: return "Missing ]";
    // Reads the innermost environment's name, so that stack must not be empty while a cell is
    // being read.
    case Until::Cell: return "Missing \\end{" + environments_.back() + "}";
    }
    return "Unexpected }";
}

// Whether `t` ends a list that runs until `until` (then it is left for the caller), or is out
// of place in it.
Result<void> Parser::list_stop(const Token& t, Until until, bool& stop) {
    stop = false;
    const auto ends = [&](Until u) -> Result<void> {
        stop = until == u;
        return {};
    };
    // Something that closes an outer construct: the close of this list is missing.
    const auto unclosed = [&](std::string_view alone) -> Result<void> {
        // For a & inside {a & b} within an environment this gives "Missing }", the nearer mistake.
        // A list that runs to the end has nothing to close, so there the token itself is named.
        return fail(until == Until::End ? std::string(alone) : missing_close(until));
    };
    switch (t.kind) {
    case TokenKind::End:
        if (until == Until::End)
            return ends(Until::End);
        return fail(missing_close(until));
    case TokenKind::CloseBrace:
        if (until == Until::Brace)
            return ends(Until::Brace);
        return unclosed("Unexpected }");
    case TokenKind::Ampersand:
        if (until == Until::Cell)
            return ends(Until::Cell);
        // Asked before the missing close: with no environment open, & is wrong in whatever list it
        // stands, so {a & b} on its own complains about the & and not about a brace.
        if (environments_.empty())
            return fail("Unexpected & outside an environment");
        return unclosed("Unexpected &");
    case TokenKind::Char:
        // A ] is special only to a list that waits for it, so braces can hide one: in [{]}] the
        // inner ] is read by a brace list and the last one ends the argument.
        if (t.ch == ']' && until == Until::Bracket)
            return ends(Until::Bracket);
        return {};
    case TokenKind::Command:
        break;
    default:
        return {};
    }
    const std::string_view name = t.name;
    if (name == "\\" || name == "cr") {
        if (until == Until::Cell)
            return ends(Until::Cell);
        if (environments_.empty())
            return fail("Unexpected \\\\ outside an environment");
        return unclosed("Unexpected \\\\");
    }
    if (name == "right") {
        if (until == Until::Right)
            return ends(Until::Right);
        // With a \left open, {a \right) is reported as a missing }; with none open, the \right
        // itself is the error.
        if (lefts_ == 0)
            return fail("Unexpected \\right");
        return unclosed("Unexpected \\right");
    }
    // \middle does not end a list. In a \left list it passes with stop false, and parse_list turns
    // it into a delimiter.
    if (name == "middle" && until != Until::Right) {
        if (lefts_ == 0)
            return fail("Unexpected \\middle");
        return unclosed("Unexpected \\middle");
    }
    if (name == "end") {
        if (until == Until::Cell)
            return ends(Until::Cell);
        if (environments_.empty())
            return fail("Unexpected \\end");
        return unclosed("Unexpected \\end");
    }
    return {};
}

Result<void> Parser::parse_list(std::vector<Node>& out, Until until) {
    // Counts this list against the nesting limit for as long as the call runs, so deeply nested
    // braces give an error instead of exhausting the call stack.
    const Nest nest(depth_);
    if (nest.too_deep())
        return fail(std::string(NESTED_TOO_DEEPLY));
    while (true) {
        const Token t = lexer_.peek();
        bool stop = false;
        if (auto r = list_stop(t, until, stop); !r)
            return r;
        if (stop)
            return {};
        if (t.kind == TokenKind::Command && t.name == "middle") {
            lexer_.next();
            auto d = parse_delimiter("middle");
            if (!d)
                return std::unexpected(std::move(d.error()));
            // "\middle." names no character and adds no node.
            if (*d)
                out.push_back(leaf(Content{Delimiter{**d, std::nullopt, DelimiterType::Fence}}));
            continue;
        }
        auto item = parse_item();
        if (!item)
            return std::unexpected(std::move(item.error()));
        out.push_back(std::move(*item));
    }
}

Result<Node> Parser::parse_item() {
    const Token t = lexer_.peek();
    Base base;
    // The script token is not consumed here, so parse_scripts finds it: _1 becomes a subscript on
    // an empty group.
    if (t.kind == TokenKind::Superscript || t.kind == TokenKind::Subscript || t.kind == TokenKind::Prime) {
        base.node = group({});  // scripts without a base
    } else {
        lexer_.next();
        auto b = parse_base(t, true);
        if (!b)
            return std::unexpected(std::move(b.error()));
        base = std::move(*b);
    }
    // A base that takes no scripts leaves a following ^ or _ to the next item, where it gets an
    // empty base.
    if (!base.scripts)
        return std::move(base.node);
    const Token next = lexer_.peek();
    const bool scripts = next.kind == TokenKind::Superscript || next.kind == TokenKind::Subscript ||
                         next.kind == TokenKind::Prime || (next.kind == TokenKind::Command && base.op);
    // A command goes on to parse_scripts even when the base is no operator, so that x\limits is
    // reported there as misplaced. Other commands, as in x\alpha, end its loop at once and the
    // base comes back unchanged.
    if (!scripts && next.kind != TokenKind::Command)
        return std::move(base.node);
    return parse_scripts(std::move(base));
}

// The scripts after a base. A second superscript or subscript does not fail as in TeX: the
// scripts so far become the base of the next ones.
Result<Node> Parser::parse_scripts(Base b) {
    Node base = std::move(b.node);
    // Tells whether \limits and its kin can apply to the current base; chain clears it.
    std::optional<ScriptPosition> op = b.op;
    ScriptPosition position = op.value_or(ScriptPosition::Right);
    std::optional<Node> sub;
    std::optional<Node> sup;
    bool sup_is_prime = false;
    int chained = 0;
    // Wraps the base and the scripts held so far in one Script node, then empties both slots. The
    // children are base, subscript, superscript whatever the source order: x^2_1 gives x, 1, 2.
    // With no scripts held, the base stays as it is.
    const auto finish = [&] {
        if (!sub && !sup)
            return;
        const ScriptType type = sub && sup ? ScriptType::Both : sub ? ScriptType::Subscript : ScriptType::Superscript;
        std::vector<Node> children;
        children.push_back(std::move(base));
        if (sub)
            children.push_back(std::move(*sub));
        if (sup)
            children.push_back(std::move(*sup));
        base = Node{Script{type, position}, std::move(children), false};
        sub.reset();
        sup.reset();
        sup_is_prime = false;
    };
    // For x^1^2, x with its 1 becomes the new base and the slot is free for 2. The new base is no
    // longer an operator, so its scripts go to the right. Each link deepens the tree without a
    // nested call, so it is counted against the nesting limit here.
    const auto chain = [&]() -> Result<void> {
        finish();
        op.reset();
        position = ScriptPosition::Right;
        if (depth_ + ++chained > MAX_NESTING)
            return fail(std::string(NESTED_TOO_DEEPLY));
        return {};
    };
    while (true) {
        const Token t = lexer_.peek();
        if (t.kind == TokenKind::Command && (t.name == "limits" || t.name == "nolimits" || t.name == "displaylimits")) {
            // The switch must come before the scripts, so \sum_1\limits fails. Several in a row
            // are accepted and the last one wins.
            if (!op || sub || sup)
                return fail("Misplaced \\" + std::string(t.name));
            lexer_.next();
            position = t.name == "limits"     ? ScriptPosition::AboveBelow
                       : t.name == "nolimits" ? ScriptPosition::Right
                                              : ScriptPosition::Movable;
        } else if (t.kind == TokenKind::Prime) {
            int count = 0;
            // A run of primes is one superscript, up to 1024 at a time; a longer run comes round
            // again and chains the rest as a further script.
            while (lexer_.peek().kind == TokenKind::Prime && count < 1024) {
                lexer_.next();
                ++count;
            }
            // x^2' makes x^2 the base of the prime. In x_1' the superscript slot is still free, so
            // both scripts share one node.
            if (sup)
                if (auto r = chain(); !r)
                    return std::unexpected(std::move(r.error()));
            sup = primes(count);
            sup_is_prime = true;
        } else if (t.kind == TokenKind::Superscript) {
            lexer_.next();
            // A superscript after primes joins them: x'^2 yields one group holding the prime and
            // 2. A further one, as in x'^2^3, chains, because the merged group no longer counts as
            // primes.
            if (sup && !sup_is_prime)
                if (auto r = chain(); !r)
                    return std::unexpected(std::move(r.error()));
            auto arg = parse_argument("^");
            if (!arg)
                return std::unexpected(std::move(arg.error()));
            if (sup_is_prime) {
                std::vector<Node> both;
                both.push_back(std::move(*sup));
                both.push_back(std::move(*arg));
                sup = group(std::move(both));
                sup_is_prime = false;
            } else {
                sup = std::move(*arg);
            }
        } else if (t.kind == TokenKind::Subscript) {
            lexer_.next();
            if (sub)
                if (auto r = chain(); !r)
                    return std::unexpected(std::move(r.error()));
            auto arg = parse_argument("_");
            if (!arg)
                return std::unexpected(std::move(arg.error()));
            sub = std::move(*arg);
        } else {
            break;
        }
    }
    finish();
    return base;
}

// Expects the open brace to be consumed already. An empty pair gives a group without children, not
// an error.
Result<Node> Parser::parse_braced() {
    std::vector<Node> children;
    if (auto r = parse_list(children, Until::Brace); !r)
        return std::unexpected(std::move(r.error()));
    lexer_.next();  // the close brace
    return group(std::move(children));
}

// A required argument: a braced group, or one token (one character, one symbol, or a command
// with its own arguments). `command` names it in the error ("\frac", "^").
Result<Node> Parser::parse_argument(std::string_view command) {
    // Needed besides the guard in parse_list because a command can itself be an argument, and a
    // chain of those recurses without reading a list.
    const Nest nest(depth_);
    if (nest.too_deep())
        return fail(std::string(NESTED_TOO_DEEPLY));
    const auto missing = [&] { return fail("Missing argument for " + std::string(command)); };
    const Token t = lexer_.peek();
    if (ends_argument(t))
        return missing();
    lexer_.next();
    if (t.kind == TokenKind::OpenBrace)
        return parse_braced();
    // Digits do not run on here, so x^23 raises the 2 and leaves the 3 as the next item.
    auto b = parse_base(t, false);
    if (!b)
        return std::unexpected(std::move(b.error()));
    if (!b->scripts)
        return missing();
    return std::move(b->node);
}

// An optional argument in brackets, as a group; none when no bracket follows.
Result<std::optional<Node>> Parser::parse_bracket_argument() {
    // When no bracket follows, nothing is consumed and the caller can go straight on to a required
    // argument.
    const Token t = lexer_.peek();
    if (t.kind != TokenKind::Char || t.ch != '[')
        return std::optional<Node>();
    lexer_.next();
    std::vector<Node> children;
    if (auto r = parse_list(children, Until::Bracket); !r)
        return std::unexpected(std::move(r.error()));
    lexer_.next();  // the close bracket
    return std::optional<Node>(group(std::move(children)));
}

// valid is kept apart from the character because "." is a legal delimiter that has none. < and >
// become angle brackets before the general test, which does not know them.
DelimiterToken delimiter_of(const Token& t) {
    if (t.kind == TokenKind::Char) {
        if (t.ch == '.')
            return {true, std::nullopt};
        if (t.ch == '<')
            return {true, U'⟨'};
        if (t.ch == '>')
            return {true, U'⟩'};
        if (is_delimiter(t.ch))
            return {true, t.ch};
    } else if (t.kind == TokenKind::Command) {
        const Symbol* s = find_symbol(t.name);
        if (s && s->second == 0 && is_delimiter(s->ch))
            return {true, s->ch};
    }
    return {};
}

// The delimiter after \left, \middle, \right or \big; none for ".".
Result<std::optional<char32_t>> Parser::parse_delimiter(std::string_view command) {
    const Token t = lexer_.next();
    if (const DelimiterToken d = delimiter_of(t); d.valid)
        return d.ch;
    return fail("Missing delimiter after \\" + std::string(command));
}

// An argument takes one digit (\frac12); elsewhere digits run on, with decimal points between
// them.
Parser::Base Parser::parse_number(char32_t first, bool run) {
    // first must be an ASCII digit, so the cast to char loses nothing.
    std::string text(1, static_cast<char>(first));
    while (run) {
        // Works on the raw text after the first digit and moves the lexer past what it takes. For
        // 1.2.3 it adds ".2" and ".3"; in "3." the point stays unread because no digit follows it.
        const std::string_view rest = lexer_.rest();
        if (!rest.empty() && is_digit(rest[0])) {
            text += rest[0];
            lexer_.seek(lexer_.position() + 1);
        } else if (rest.size() >= 2 && rest[0] == '.' && is_digit(rest[1])) {
            text += rest.substr(0, 2);
            lexer_.seek(lexer_.position() + 2);
        } else {
            break;
        }
    }
    return Base{leaf(Content{Number{std::move(text)}})};
}

// t must already be consumed. End, closing and script tokens are turned away beforehand by
// parse_list, parse_item and parse_argument, so their cases here are a fallback.
Result<Parser::Base> Parser::parse_base(const Token& t, bool number_run) {
    switch (t.kind) {
    case TokenKind::OpenBrace: {
        auto g = parse_braced();
        if (!g)
            return std::unexpected(std::move(g.error()));
        return Base{std::move(*g)};
    }
    case TokenKind::Char:
        // Only ASCII digits start a number; another character takes its class from the symbol
        // tables.
        if (!is_digit(t.ch))
            return Base{symbol_node(classify_char(t.ch))};
        return parse_number(t.ch, number_run);
    case TokenKind::Tilde:
        return Base{leaf(Space{Dimension{6, Unit::Mu}})};
    case TokenKind::Hash:
        return fail("Unexpected #");
    case TokenKind::Dollar:
        return fail("Unexpected $");
    case TokenKind::ControlChar:
        return fail("Unexpected control character");
    case TokenKind::Command:
        return parse_command(t);
    case TokenKind::CloseBrace:
        return fail("Unexpected }");
    case TokenKind::Ampersand:
        return fail("Unexpected &");
    case TokenKind::End:
    case TokenKind::Superscript:
    case TokenKind::Subscript:
    case TokenKind::Prime:
        break;
    }
    return fail("Missing argument");
}

}  // namespace morv::tex::detail
