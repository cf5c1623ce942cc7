// The pre-scan of parse_tex: one pass over the raw source that refuses what would make the
// reader expensive before the reader runs.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "view/math/ast.hpp"

namespace morv {

namespace {

// The count includes one-character commands such as `\,`; the 2048th passes and the next is
// refused.
constexpr int MAX_COMMANDS = 2048;
constexpr int MAX_NESTING = 32;
constexpr int MAX_COMMENTS_IN_A_ROW = 32;

constexpr std::string_view NESTED_TOO_DEEPLY = "Formula nested too deeply";

enum class LevelKind : unsigned char { Formula, Brace, LeftRight, Environment, Group };

struct Level {
    LevelKind kind = LevelKind::Formula;
    // Grows with each script and returns to 0 at the first token that is not a script's argument.
    int chain = 0;              // scripts in a row
    bool script_open = false;   // the next token is a script's argument
};

// How a command of the table takes its arguments.
struct Arguments {
    int count = 0;
    bool bracket = false;       // an optional [..] first
    int control_words = 0;      // the first this many may be control words
};

bool one_argument(std::string_view name) {
    constexpr std::string_view NAMES[] = {
        "not", "bar", "dot", "hat", "vec", "pmod", "ddot", "acute", "breve", "check", "grave", "tilde",
        "widehat", "widecheck", "widetilde", "wideparen", "overline", "underline", "underbar", "mathring",
        "cancel", "overparen", "underparen", "overgroup", "undergroup", "overbrace", "underbrace",
        "overbracket", "underbracket", "overleftarrow", "underleftarrow", "overrightarrow", "Overrightarrow",
        "underrightarrow", "overleftrightarrow", "underleftrightarrow", "overleftharpoon", "overrightharpoon",
        "boldsymbol", "mathop", "mathord", "mathbin", "mathrel", "mathopen", "mathclose", "mathpunct",
        "mathinner", "mathbf", "mathrm", "mathup", "mathit", "mathsf", "mathtt", "mathbb", "mathcal",
        "mathfrak", "mathnormal", "mathbfup", "mathsfup", "mathbbit", "mathsfit", "mathbfit", "mathbfcal",
        "mathbffrak", "mathbfsfup", "mathbfsfit", "symbf", "symrm", "symup", "symit", "symsf", "symtt",
        "symbb", "symcal", "symbfup", "symsfup", "symbbit", "symfrak", "symsfit", "symbfit", "symbfcal",
        "symbffrak", "symbfsfup", "symbfsfit", "symnormal",
    };
    for (std::string_view n : NAMES)
        if (n == name)
            return true;
    return false;
}

// nullopt means that the scan treats the name as a single token and reads on right behind it.
std::optional<Arguments> arguments_of(std::string_view name) {
    if (one_argument(name))
        return Arguments{1};
    if (name == "sqrt" || name == "xleftarrow" || name == "xrightarrow")
        return Arguments{1, true};
    constexpr std::string_view TWO[] = {"frac", "dfrac", "tfrac", "cfrac", "binom", "dbinom", "tbinom",
                                        "overset", "underset", "stackrel"};
    for (std::string_view n : TWO)
        if (n == name)
            return Arguments{2};
    if (name == "textcolor")
        return Arguments{2, false, 1};
    if (name == "sideset")
        return Arguments{3, false, 2};
    // The first four arguments may be control words, as in `\genfrac\lbrace\rbrace`; the last two
    // may not.
    if (name == "genfrac")
        return Arguments{6, false, 4};
    return std::nullopt;
}

bool is_macro_definition(std::string_view name) {
    return name == "def" || name == "let" || name == "futurelet" || name == "newcommand" ||
           name == "renewcommand" || name == "providecommand";
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Returns the index just past the line feed, or the size of the source when the last line has
// none.
std::size_t skip_line(std::string_view s, std::size_t i) {
    while (i < s.size() && s[i] != '\n')
        ++i;
    return i < s.size() ? i + 1 : i;
}

std::size_t skip_space_and_comments(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        if (is_space(s[i]))
            ++i;
        else if (s[i] == '%')
            i = skip_line(s, i);
        else
            break;
    }
    return i;
}

// The end of the control word whose name starts at `at` (just after its backslash): a run of
// ASCII letters, or else exactly one character.
std::size_t control_word(std::string_view s, std::size_t at) {
    // A backslash at the very end of the source gives an empty name.
    if (at >= s.size())
        return at;
    // The whole UTF-8 character is taken, so the scan does not resume in the middle of one.
    if (!is_letter(s[at]))
        return at + utf8::decode(s, at).size;
    while (at < s.size() && is_letter(s[at]))
        ++at;
    return at;
}

// Just past the close that matches the `open` at `at`, honouring backslash escapes and
// comments; npos when it does not close.
std::size_t skip_balanced(std::string_view s, std::size_t at, char open, char close) {
    int depth = 0;
    std::size_t i = at;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            // May step past the end after a final backslash; the loop then stops and the result is
            // npos.
            i += 2;
            continue;
        }
        if (c == '%') {
            i = skip_line(s, i);
            continue;
        }
        if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return i + 1;
        }
        ++i;
    }
    return std::string_view::npos;
}

// Skips the arguments of a command of the table from `at`; false when one of them is a control
// word where none may stand, or a group that does not close.
bool skip_arguments(std::string_view s, std::size_t& at, const Arguments& args) {
    // Works on a copy, so `at` stays unchanged when the skip fails.
    std::size_t i = at;
    if (args.bracket) {
        i = skip_space_and_comments(s, i);
        if (i < s.size() && s[i] == '[') {
            i = skip_balanced(s, i, '[', ']');
            if (i == std::string_view::npos)
                return false;
        }
    }
    for (int k = 0; k < args.count; ++k) {
        i = skip_space_and_comments(s, i);
        // Too few arguments still count as success, and a closing brace is left for the caller to
        // scan.
        if (i >= s.size() || s[i] == '}')
            break;  // missing: the reader reports it
        if (s[i] == '{') {
            i = skip_balanced(s, i, '{', '}');
            if (i == std::string_view::npos)
                return false;
        } else if (s[i] == '\\') {
            // `\frac\alpha b` fails here at once, while `\sideset` accepts control words for its
            // first two arguments.
            if (k >= args.control_words)
                return false;
            i = control_word(s, i + 1);
        } else {
            i += utf8::decode(s, i).size;
        }
    }
    at = i;
    return true;
}

// Holds a stack of open levels in a fixed array, with the formula itself at index 0. The state is
// never reset, so an object serves one run.
class Prescan {
public:
    explicit Prescan(std::string_view s) : s_(s) {}

    Result<void> run();

private:
    Level& level() { return levels_[static_cast<std::size_t>(top_)]; }

    // Any token but a script, a comment or white space: it is the argument of a script just
    // opened, or it ends the chain of scripts.
    void token() {
        // In `a_b^c d` the `_` makes the chain 1, b is its argument and keeps it, `^` makes it 2,
        // c keeps that, and d sets it back to 0.
        Level& l = level();
        if (l.script_open)
            l.script_open = false;
        else
            l.chain = 0;
    }

    // extra_ never falls, so it adds up over the whole source and is set against the deepest level
    // reached, not the current one.
    bool within_estimate() const { return deepest_ + extra_ <= MAX_NESTING; }

    bool open(LevelKind kind) {
        // Must run before the push: the group counts as a token of the enclosing level and may be
        // the argument of a script there. So in `x^{a}_{b}` the outer chain survives the braces
        // and reaches 2.
        token();
        // Keeps the index inside levels_, which has one slot more than MAX_NESTING.
        if (top_ + 1 > MAX_NESTING)
            return false;
        levels_[static_cast<std::size_t>(++top_)] = Level{kind};
        deepest_ = std::max(deepest_, top_);
        return within_estimate();
    }

    void close(LevelKind kind) {
        token();
        // A close that does not match the innermost level pops nothing and counts as an ordinary
        // token; the formula's own level is never popped.
        if (top_ > 0 && level().kind == kind)
            --top_;
    }

    std::string_view s_;
    std::array<Level, MAX_NESTING + 1> levels_{};
    int top_ = 0;
    int deepest_ = 0;
    int extra_ = 0;
};

Result<void> Prescan::run() {
    const auto nested = [] { return fail(std::string(NESTED_TOO_DEEPLY)); };
    int commands = 0;
    int comments = 0;
    std::size_t comment_end = std::string_view::npos;
    std::size_t i = 0;
    while (i < s_.size()) {
        const char c = s_[i];
        if (c == '%') {
            // Comments are in a row only if one starts exactly where the last ended; even a single
            // space between them restarts the count at 1.
            comments = i == comment_end ? comments + 1 : 1;
            if (comments > MAX_COMMENTS_IN_A_ROW)
                return nested();
            i = skip_line(s_, i);
            comment_end = i;
            continue;
        }
        if (is_space(c)) {
            ++i;
            continue;
        }
        if (c == '^' || c == '_') {
            Level& l = level();
            // Scripts in a row and open levels share one limit: outside any group 31 scripts pass
            // and the 32nd is refused.
            if (l.chain + 1 + top_ + 1 > MAX_NESTING)
                return nested();
            ++l.chain;
            l.script_open = true;
            ++i;
            continue;
        }
        if (c == '{') {
            if (!open(LevelKind::Brace))
                return nested();
            ++i;
            continue;
        }
        if (c == '}') {
            close(LevelKind::Brace);
            ++i;
            continue;
        }
        if (c != '\\') {
            token();
            i += utf8::decode(s_, i).size;
            continue;
        }
        const std::size_t end = control_word(s_, i + 1);
        const std::string_view name = s_.substr(i + 1, end - i - 1);
        if (++commands > MAX_COMMANDS)
            return fail("Formula too complex (command limit exceeded)");
        if (is_macro_definition(name))
            return fail("Formula contains unsupported macro definitions");
        // Set before the branches, so those that skip no arguments go on right after the name.
        i = end;
        // The delimiter or name that follows is scanned as ordinary source: `\begin{matrix}` opens
        // an Environment level and, for its name, a Brace level inside it, so it reaches depth 2.
        if (name == "left" || name == "begin" || name == "begingroup") {
            const LevelKind kind = name == "left"    ? LevelKind::LeftRight
                                   : name == "begin" ? LevelKind::Environment
                                                     : LevelKind::Group;
            if (!open(kind))
                return nested();
        } else if (name == "right") {
            close(LevelKind::LeftRight);
        } else if (name == "end") {
            close(LevelKind::Environment);
        } else if (name == "endgroup") {
            close(LevelKind::Group);
        } else if (name == "buildrel") {
            token();
            ++extra_;
            if (!within_estimate())
                return nested();
        } else if (const std::optional<Arguments> args = arguments_of(name)) {
            // The command and the arguments skipped with it count as one token of the current
            // level.
            token();
            std::size_t after = end;
            if (skip_arguments(s_, after, *args)) {
                i = after;
            } else {
                // In `\sqrt\sqrt\sqrt x` the first two fail to skip, as a control word stands
                // where the argument should, and add 2; the third skips x and adds nothing.
                ++extra_;  // scanning resumes right after the command's name
                if (!within_estimate())
                    return nested();
            }
        } else {
            token();
        }
    }
    // Levels still open at the end are not an error here.
    return {};
}

}  // namespace

Result<void> prescan_tex(std::string_view source) { return Prescan(source).run(); }

}  // namespace morv
