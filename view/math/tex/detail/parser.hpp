// The recursive-descent reader of TeX math: source to the tree of detail/node.hpp. It knows no
// macro definitions, and its recursion is bounded by MAX_NESTING whatever the input.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "view/math/tex/detail/lexer.hpp"
#include "view/math/tex/detail/node.hpp"

namespace morv::tex::detail {

inline constexpr int MAX_NESTING = 64;

inline constexpr std::string_view NESTED_TOO_DEEPLY = "Formula nested too deeply";
inline constexpr std::string_view MACRO_DEFINITIONS = "Formula contains unsupported macro definitions";

// \def, \newcommand and their kin.
bool is_macro_definition(std::string_view name);

// The delimiter a token stands for after \left and the like: none for ".".
struct DelimiterToken {
    bool valid = false;
    std::optional<char32_t> ch;
};
DelimiterToken delimiter_of(const Token& token);

// A dimension at the start of `text`; `used` tells how much it took.
std::optional<Dimension> parse_dimension(std::string_view text, std::size_t& used);

// The text of a text run (\text{...}) or of an operator name (\operatorname{...}).
Result<std::string> text_of(std::string_view raw, bool operator_name);

struct Environment;

class Parser {
public:
    explicit Parser(std::string_view source) : lexer_(source) {}

    Result<std::vector<Node>> parse();

private:
    // What ends a list of elements.
    enum class Until : unsigned char { End, Brace, Right, Bracket, Cell };

    // A parsed element before its scripts. `op` is set for operators that take \limits, with
    // the placement their scripts get by default; `scripts` is false for setting changes.
    struct Base {
        Base() = default;
        Base(Node n, std::optional<ScriptPosition> o = std::nullopt, bool s = true)
            : node(std::move(n)), op(o), scripts(s) {}

        Node node;
        std::optional<ScriptPosition> op;
        bool scripts = true;
    };

    // Counts one level of recursion for as long as it lives.
    class Nest {
    public:
        explicit Nest(int& depth) : depth_(depth) { ++depth_; }
        ~Nest() { --depth_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
        bool too_deep() const { return depth_ > MAX_NESTING; }

    private:
        int& depth_;
    };

    // parser.cpp: lists, elements, scripts, arguments
    Result<void> parse_list(std::vector<Node>& out, Until until);
    Result<void> list_stop(const Token& token, Until until, bool& stop);
    Result<Node> parse_item();
    Result<Node> parse_scripts(Base base);
    Result<Base> parse_base(const Token& token, bool number_run);
    Base parse_number(char32_t first, bool run);
    Result<Node> parse_braced();
    Result<Node> parse_argument(std::string_view command);
    Result<std::optional<Node>> parse_bracket_argument();
    Result<std::optional<char32_t>> parse_delimiter(std::string_view command);
    std::string missing_close(Until until) const;

    // commands.cpp
    Result<Base> parse_command(const Token& token);
    Result<Base> parse_fraction(std::string_view name);
    Result<Base> parse_left();
    Result<Base> parse_class_change(std::string_view name);
    Result<Base> parse_text(std::string_view name);
    Result<Base> parse_symbol(std::string_view name);
    Result<Base> parse_simple_command(std::string_view name);
    Result<Base> parse_sqrt();
    Result<Base> parse_with_argument(std::string_view name);
    Result<Base> parse_color(std::string_view name);
    Result<Base> parse_space(std::string_view name);
    Result<Base> parse_big(std::string_view name);
    Result<Base> parse_operator_name();

    // environments.cpp
    Result<Base> parse_environment();
    Result<void> parse_environment_options(const Environment& environment, GroupStart& start);
    Result<void> parse_rows(std::vector<Node>& out);

    // arguments.cpp: raw arguments
    Result<RawArgument> raw_argument(std::string_view command);
    Result<Dimension> read_dimension(std::string_view command);
    bool skip_star();

    Lexer lexer_;
    int depth_ = 0;
    int lefts_ = 0;  // open \left groups
    // Names of the open environments, innermost last.
    std::vector<std::string> environments_;
};

}  // namespace morv::tex::detail
