// \begin{...} ... \end{...}: matrices, arrays, cases and the alignment environments.
#include <string>

#include "view/math/tex/detail/parser.hpp"

namespace morv::tex::detail {

namespace {

// What is read after \begin{name}: nothing, an optional bracketed alignment letter, a column list,
// a list that must hold exactly one column, or a count.
enum class Option : unsigned char { None, Alignment, Columns, OneColumn, Count };

}  // namespace

// One supported environment. `option` picks the branch of parse_environment_options; `kind` and
// `cases_left` are copied into the group start, while the delimiters go into a second group
// wrapped around it.
struct Environment {
    std::string_view name;
    GroupKind kind;
    Option option = Option::None;
    char32_t left = 0;  // a delimited matrix
    char32_t right = 0;
    bool cases_left = true;
};

namespace {

// Fields left out take the defaults above, so a row without delimiters keeps `left` at 0 and its
// table is not wrapped. Names must stay unique, because the lookup runs through the whole table
// and keeps the last match.
constexpr Environment ENVIRONMENTS[] = {
    {"matrix", GroupKind::Matrix}, {"matrix*", GroupKind::Matrix, Option::Alignment},
    {"smallmatrix", GroupKind::Matrix},
    {"pmatrix", GroupKind::Matrix, Option::None, U'(', U')'},
    {"pmatrix*", GroupKind::Matrix, Option::Alignment, U'(', U')'},
    {"bmatrix", GroupKind::Matrix, Option::None, U'[', U']'},
    {"bmatrix*", GroupKind::Matrix, Option::Alignment, U'[', U']'},
    {"Bmatrix", GroupKind::Matrix, Option::None, U'{', U'}'},
    {"Bmatrix*", GroupKind::Matrix, Option::Alignment, U'{', U'}'},
    {"vmatrix", GroupKind::Matrix, Option::None, U'|', U'|'},
    {"vmatrix*", GroupKind::Matrix, Option::Alignment, U'|', U'|'},
    {"Vmatrix", GroupKind::Matrix, Option::None, U'‖', U'‖'},
    {"Vmatrix*", GroupKind::Matrix, Option::Alignment, U'‖', U'‖'},
    {"array", GroupKind::Array, Option::Columns},
    {"subarray", GroupKind::SubArray, Option::OneColumn},
    {"cases", GroupKind::Cases}, {"dcases", GroupKind::Cases},
    {"rcases", GroupKind::Cases, Option::None, 0, 0, false},
    {"drcases", GroupKind::Cases, Option::None, 0, 0, false},
    {"equation", GroupKind::Equation}, {"equation*", GroupKind::Equation},
    {"align", GroupKind::Align}, {"align*", GroupKind::Align},
    {"aligned", GroupKind::Aligned},
    {"alignat", GroupKind::Alignat, Option::Count}, {"alignat*", GroupKind::Alignat, Option::Count},
    {"alignedat", GroupKind::Alignedat, Option::Count},
    {"gather", GroupKind::Gather}, {"gather*", GroupKind::Gather}, {"gathered", GroupKind::Gathered},
    {"multline", GroupKind::Multline}, {"multline*", GroupKind::Multline},
    {"split", GroupKind::Split},
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<ColumnAlignment> alignment_of(char c) {
    switch (c) {
    case 'l': return ColumnAlignment::Left;
    case 'c': return ColumnAlignment::Centre;
    case 'r': return ColumnAlignment::Right;
    default: return std::nullopt;
    }
}

// l, c, r and | with white space between.
std::optional<std::vector<ArrayColumn>> columns_of(std::string_view spec) {
    std::vector<ArrayColumn> columns;
    for (const char c : spec) {
        if (is_space(c))
            continue;
        if (c == '|') {
            // A separator has no alignment of its own; Centre only fills the field. The spec "|l
            // r" gives three entries: separator, Left, Right.
            columns.push_back(ArrayColumn{true, ColumnAlignment::Centre});
        } else if (const auto a = alignment_of(c)) {
            columns.push_back(ArrayColumn{false, *a});
        } else {
            // One unknown character refuses the whole list, as the @ in "l@{}r" does. An empty
            // spec is not refused here: it gives an empty list.
            return std::nullopt;
        }
    }
    return columns;
}

// Makes the table the only child of a left-right group, so pmatrix becomes a LeftRight group with
// ( and ) around a Matrix group.
Node delimited(char32_t left, char32_t right, Node body) {
    GroupStart fence;
    fence.kind = GroupKind::LeftRight;
    fence.left = left;
    fence.right = right;
    std::vector<Node> children;
    // Pushed rather than given in an initializer list, whose const elements would force a copy of
    // the whole subtree.
    children.push_back(std::move(body));
    return group(std::move(fence), std::move(children));
}

bool is_rule(const Token& t) {
    return t.kind == TokenKind::Command && (t.name == "hline" || t.name == "hdashline");
}

}  // namespace

// The arguments and options that follow \begin{name}.
Result<void> Parser::parse_environment_options(const Environment& env, GroupStart& start) {
    const auto bad_columns = [] { return fail("Bad column specification"); };
    const std::string label = "\\begin{" + std::string(env.name) + "}";
    switch (env.option) {
    case Option::None:
        return {};
    case Option::Alignment: {
        // The bracket is optional, and without it the default Centre stays. at() also moves the
        // lexer onto the bracket, so rest() starts with it and `close` is at least 1.
        if (!lexer_.at('['))
            return {};
        const std::string_view rest = lexer_.rest();
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return fail("Missing ]");
        const std::string_view spec = trim(rest.substr(1, close - 1));
        // Exactly one letter is accepted, so "[]" and "[lr]" fail. For "[ r ]" the trimmed spec is
        // "r".
        const auto a = spec.size() == 1 ? alignment_of(spec[0]) : std::nullopt;
        if (!a)
            return bad_columns();
        start.alignment = *a;
        // `close` counts from the opening bracket: in "[r]x" it is 2, and the lexer moves on by 3,
        // to the x.
        lexer_.seek(lexer_.position() + close + 1);
        return {};
    }
    case Option::Columns:
    case Option::OneColumn: {
        if (env.option == Option::Columns && lexer_.at('[')) {  // the vertical position, not kept
            const std::size_t close = lexer_.rest().find(']');
            if (close == std::string_view::npos)
                return fail("Missing ]");
            lexer_.seek(lexer_.position() + close + 1);
        }
        auto spec = raw_argument(label);
        if (!spec)
            return std::unexpected(std::move(spec.error()));
        auto columns = columns_of(spec->text);
        if (!columns)
            return bad_columns();
        if (env.option == Option::Columns) {
            start.columns = std::move(*columns);
            return {};
        }
        // The size test comes first because front() needs a non-empty list. "c" passes; "cc", an
        // empty spec and a lone "|" are refused.
        if (columns->size() != 1 || columns->front().separator)
            return bad_columns();
        start.alignment = columns->front().alignment;
        return {};
    }
    // The count is consumed so that it does not become part of the first cell. GroupStart has no
    // field for it, so its text is not passed on.
    case Option::Count: {
        auto count = raw_argument(label);
        if (!count)
            return std::unexpected(std::move(count.error()));
        return {};
    }
    }
    return {};
}

Result<Parser::Base> Parser::parse_environment() {
    auto raw = raw_argument("\\begin");
    if (!raw)
        return std::unexpected(std::move(raw.error()));
    const std::string_view name = trim(raw->text);
    const Environment* env = nullptr;
    for (const Environment& e : ENVIRONMENTS)
        if (e.name == name)
            env = &e;
    // The name must stand in braces. Spaces inside them were trimmed, so "{ matrix }" is found
    // too.
    if (!env || !raw->braced)
        return fail("Unknown environment " + std::string(name));
    GroupStart start;
    start.kind = env->kind;
    start.cases_left = env->cases_left;
    // Options have to be read before the rows, or a column list would be taken for the content of
    // the first cell.
    if (auto r = parse_environment_options(*env, start); !r)
        return std::unexpected(std::move(r.error()));
    Node node = group(std::move(start), {});
    // parse_rows checks \end against the last name on this stack. The pop comes before the result
    // is tested, so a failed table leaves the stack balanced as well.
    environments_.emplace_back(name);
    auto r = parse_rows(node.children);
    environments_.pop_back();
    if (!r)
        return std::unexpected(std::move(r.error()));
    // The fence goes around the finished table, and the Base returned below holds the outer group,
    // so scripts after \end apply to table and delimiters together.
    if (env->left)
        node = delimited(env->left, env->right, std::move(node));
    return Base{std::move(node)};
}

// Cells and row controls up to \end of the innermost environment, which must match. A table
// counts two levels of nesting, as it does in the tree built from it.
Result<void> Parser::parse_rows(std::vector<Node>& out) {
    const Nest nest(depth_);
    if (nest.too_deep())
        return fail(std::string(NESTED_TOO_DEEPLY));
    // Consumes a run of \hline and \hdashline and returns its length. The count stops at 65535
    // instead of wrapping to 0, but further rules are still consumed.
    const auto rules = [&] {
        std::uint16_t n = 0;
        while (is_rule(lexer_.peek())) {
            lexer_.next();
            if (n < UINT16_MAX)
                ++n;
        }
        return n;
    };
    // Rules above the first row have no row break to carry them, so they get a leaf of their own.
    // It records only that there are some: two \hline still give one leaf with `rules` at 0.
    if (rules() > 0)
        out.push_back(leaf(RowControl{RowControlKind::RulesBefore, std::nullopt, 0}));
    while (true) {
        // Cells are not grouped: their elements go straight into `out`, and the row controls
        // between them mark the borders. The token that stops the list is left for next() below.
        if (auto r = parse_list(out, Until::Cell); !r)
            return r;
        const Token t = lexer_.next();
        if (t.kind == TokenKind::Ampersand) {
            out.push_back(leaf(RowControl{RowControlKind::NextCell, std::nullopt, 0}));
            continue;
        }
        // What is neither & nor \end is handled as a row break further down, so a new stop token
        // for Until::Cell needs its own branch here.
        if (t.name == "end") {
            auto raw = raw_argument("\\end");
            if (!raw)
                return std::unexpected(std::move(raw.error()));
            // With matrix open, \end{cases} fails with "Missing \end{matrix}", naming the
            // environment that was expected.
            if (!raw->braced || trim(raw->text) != environments_.back())
                return fail("Missing \\end{" + environments_.back() + "}");
            return {};
        }
        // \\ or \cr, with an optional spacing that is taken only when it reads as one
        RowControl row{RowControlKind::NewRow, std::nullopt, 0};
        skip_star();
        if (lexer_.at('[')) {
            const std::string_view rest = lexer_.rest();
            const std::size_t close = rest.find(']');
            std::size_t used = 0;
            const std::string_view inside =
                close == std::string_view::npos ? std::string_view() : trim(rest.substr(1, close - 1));
            const std::optional<Dimension> d = parse_dimension(inside, used);
            // The dimension must fill the bracket. Otherwise, or when ] is missing, the lexer
            // stays on the bracket, which is then read as content of the next cell. For "[1em]"
            // `close` is 4 and the lexer moves on by 5.
            if (d && used == inside.size()) {
                row.spacing = d;
                lexer_.seek(lexer_.position() + close + 1);
            }
        }
        // Read after the spacing, following the source order: \\[1em]\hline\hline gives one NewRow
        // with `rules` at 2.
        row.rules = rules();
        out.push_back(leaf(row));
    }
}

}  // namespace morv::tex::detail
