// The inner steps of the inline writer, for its own sources and its tests.
//
// write_inline prepares the runs, then looks for the plainest text that reads back: for each
// delimiter choice in OPTION_ROWS it renders the token list with minimal escaping (only forced
// positions), with every special character escaped except in bare addresses, and fully escaped;
// from a passing escaped form it searches, forcing one more escape at a time, for a minimal text
// that passes too. write_inline_fixed repeats that until the runs read back are the runs written.
//
// Character positions count the characters of text and code runs in run order (atoms and
// verbatim runs have none); forced positions and the search use them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/markdown/write.hpp"

namespace morv {

struct Token {
    enum class Kind : std::uint8_t { Text, Raw, Open, Close };
    Kind kind = Kind::Text;
    bool in_link = false;
    std::size_t chars = 0;  // characters of the field the token stands for (text and code)
    std::string text;
};

struct OptionSet {
    std::string_view emphasis;
    std::string_view strong;
    bool boundary_refs = false;
};

inline constexpr std::array<OptionSet, 7> OPTION_ROWS{{
    {"*", "**", false},
    {"_", "**", false},
    {"*", "__", false},
    {"*", "**", true},
    {"_", "**", true},
    {"*", "__", true},
    {"_", "__", true},
}};

enum class EscapeMode : std::uint8_t { Minimal = 0, FullExceptUrls = 1, Full = 2 };

struct InlineWrite {
    std::string text;
    std::vector<InlineRun> runs;  // what the text reads back to
};

// Texts read back within one call to the writer, with what each read as: the rewrites and
// fallbacks render many texts more than once, and a reading depends only on the text, the
// context, the labels and the reader.
class InlineReads {
public:
    const std::optional<std::vector<InlineRun>>* find(InlineContext context, std::string_view text) const;
    const std::optional<std::vector<InlineRun>>& add(InlineContext context, std::string_view text,
                                                     std::optional<std::vector<InlineRun>> read);

private:
    using Reads = std::map<std::string, std::optional<std::vector<InlineRun>>, std::less<>>;
    std::array<Reads, 3> by_context_;  // Body, Heading, TableCell
};

// The writer's view of one call: its context, labels and reader, and the texts already read
// back with those labels and reader (none: each is read).
struct InlineEnv {
    InlineContext context = InlineContext::Body;
    const LabelScope* labels = nullptr;
    const MarkdownReader* reader = nullptr;
    InlineReads* reads = nullptr;
};

std::vector<Token> build_tokens(const std::vector<InlineRun>& runs, const OptionSet& options, bool tagged_math);
std::string render_tokens(const std::vector<Token>& tokens, InlineContext context, const OptionSet& options,
                          EscapeMode mode, const std::set<std::size_t>& forced);

// Whether the character at byte `at` of a text token needs an escape in the full modes; `next` is
// the token after it (null for none).
bool needs_escape(const Token& token, std::size_t at, const Token* next, const OptionSet& options);
std::string escape_line_start(std::string_view line, bool several_lines);
void push_escaped(std::string& out, char c);

std::optional<std::vector<InlineRun>> reread_inline(std::string_view text, const InlineEnv& env);
bool styled_chars_equal(const std::vector<InlineRun>& a, const std::vector<InlineRun>& b);

// `first_text`, when given, is the text the first attempt renders (OPTION_ROWS[0], untagged,
// minimal escapes), already rendered by the caller.
std::optional<InlineWrite> write_inline_once(const std::vector<InlineRun>& runs, const InlineEnv& env, bool tagged,
                                             const std::string* first_text = nullptr);
std::optional<InlineWrite> write_inline_fixed(const std::vector<InlineRun>& runs, const InlineEnv& env,
                                              const std::string* first_text = nullptr);

// The text without the line feeds at its start and end.
std::string strip_line_feeds(std::string text);
// A code span whose fence is the shortest backtick run missing from the text.
std::string write_code_span(std::string_view text);
// Unicode Alphabetic or Numeric, or an ASCII letter or digit.
bool is_inline_alphanumeric(char32_t c);
bool is_inline_white(char32_t c);

}  // namespace morv
