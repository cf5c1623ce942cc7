// Arguments that are not math: dimensions, text runs and operator names, raw groups.
#include <charconv>
#include <limits>
#include <string>

#include "base/utf8.hpp"
#include "view/math/tex/detail/parser.hpp"

namespace morv::tex::detail {

namespace {

// Turns the raw source of a command argument into a value that is not math: a length with a unit,
// or a plain string for text runs and operator names. Parser::raw_argument has the lexer cut the
// argument out, and parse_dimension and text_of work on such text without touching the lexer.
// read_dimension joins the two halves and also reads a length that stands unbraced in the input.
// Bad input comes back as an error value or an empty optional.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Names that text_of drops while their argument stays. As it skips braces too, a\textbf{b} gives
// "ab".
bool is_text_command(std::string_view name) {
    constexpr std::string_view NAMES[] = {"text", "textrm", "textup", "textnormal", "textbf", "textit",
                                          "textsf", "texttt", "emph", "mbox", "hbox", "mathrm", "rm"};
    for (std::string_view n : NAMES)
        if (n == name)
            return true;
    return false;
}

struct UnitName {
    std::string_view name;
    Unit unit;
};

// Each name is two characters long because parse_dimension compares a window of that width.
constexpr UnitName UNITS[] = {
    {"em", Unit::Em}, {"mu", Unit::Mu}, {"ex", Unit::Ex}, {"pt", Unit::Pt}, {"pc", Unit::Pc}, {"in", Unit::In},
    {"bp", Unit::Bp}, {"cm", Unit::Cm}, {"mm", Unit::Mm}, {"dd", Unit::Dd}, {"cc", Unit::Cc}, {"sp", Unit::Sp},
};

}  // namespace

// Sets used only on success, to the offset just past the unit, and ignores what follows. For
// "-1,5em x" it returns -1.5 em and used is 6.
std::optional<Dimension> parse_dimension(std::string_view text, std::size_t& used) {
    std::size_t i = 0;
    const auto skip_space = [&] {
        while (i < text.size() && is_space(text[i]))
            ++i;
    };
    skip_space();
    bool negative = false;
    // Signs may repeat with spaces between them, and an even number of minus signs cancels out:
    // "--2pt" is 2pt.
    while (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative ^= text[i] == '-';
        ++i;
        skip_space();
    }
    std::string number;
    bool digits = false;
    bool point = false;
    while (i < text.size()) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            number += c;
        } else if ((c == '.' || c == ',') && !point) {
            // from_chars knows only the point, so a comma is stored as one. A second separator
            // ends the number, and "1.2.3em" then fails for want of a unit.
            point = true;
            number += '.';
        } else {
            break;
        }
        ++i;
    }
    if (!digits)
        return std::nullopt;
    float value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range)
        value = std::numeric_limits<float>::max();
    else if (ec != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    skip_space();
    if (i + 2 > text.size())
        return std::nullopt;
    for (const UnitName& u : UNITS) {
        if (text.substr(i, 2) == u.name) {
            used = i + 2;
            return Dimension{negative ? -value : value, u.unit};
        }
    }
    return std::nullopt;
}

Result<std::string> text_of(std::string_view raw, bool operator_name) {
    std::string out;
    bool pending_space = false;
    const auto put = [&](char32_t ch) {
        // A run of whitespace shrinks to one space, written only when the next character arrives.
        // Operator names drop it.
        if (pending_space && !operator_name)
            out += ' ';
        pending_space = false;
        utf8::append(out, ch);
    };
    std::size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        // Unsigned, as a UTF-8 byte above 0x7F can be negative in a plain char and would then pass
        // for a control character in the test below.
        const auto u = static_cast<unsigned char>(c);
        if (is_space(c)) {
            pending_space = true;
            ++i;
        } else if (c == '{' || c == '}') {
            ++i;  // grouping only
        } else if (c == '%') {
            while (i < raw.size() && raw[i] != '\n')
                ++i;
        } else if (c == '~') {
            put(operator_name ? U' ' : U'\u00A0');
            ++i;
        } else if (c == '$') {
            return fail("Unexpected $");
        } else if (c == '#') {
            return fail("Unexpected #");
        } else if (u < 0x20 || u == 0x7F) {
            return fail("Unexpected control character");
        } else if (c == '\\') {
            std::size_t end = i + 1;
            if (end < raw.size() && is_letter(raw[end])) {
                while (end < raw.size() && is_letter(raw[end]))
                    ++end;
                const std::string_view name = raw.substr(i + 1, end - i - 1);
                if (is_macro_definition(name))
                    return fail(std::string(MACRO_DEFINITIONS));
                if (name == "textbackslash")
                    put(U'\\');
                else if (!is_text_command(name))
                    return fail("Unknown command \\" + std::string(name));
                // Whitespace after a control word only ends its name, so it adds no space to the
                // text.
                while (end < raw.size() && is_space(raw[end]))
                    ++end;
                i = end;
                continue;
            }
            if (end >= raw.size())
                return fail("Missing command name after \\");
            const char s = raw[end];
            switch (s) {
            case '{': case '}': case '$': case '&': case '%': case '#': case '_':
                put(static_cast<unsigned char>(s));
                break;
            case ' ': case ',': case ';': case ':': case '>':
                // Plain whitespace vanishes in operator names, so an explicit space is written at
                // once: arg\,max becomes "arg max".
                if (operator_name)
                    put(U' ');
                else
                    pending_space = true;
                break;
            case '!':
                break;
            default:
                return fail("Unknown command \\" + std::string(raw.substr(end, utf8::decode(raw, end).size)));
            }
            i = end + 1;
        } else {
            const utf8::Decoded d = utf8::decode(raw, i);
            put(d.cp);
            i += d.size;
        }
    }
    if (pending_space && !operator_name)
        out += ' ';
    return out;
}

Result<RawArgument> Parser::raw_argument(std::string_view command) {
    RawArgument raw;
    if (!lexer_.raw_argument(raw))
        return fail("Missing }");
    // An empty pair of braces is a valid argument; only an unbraced one with no text counts as
    // missing.
    if (!raw.braced && raw.text.empty())
        return fail("Missing argument for " + std::string(command));
    return raw;
}

// Braces must hold a dimension and nothing else but whitespace. Without braces, as in \kern3pt x,
// only the dimension is consumed and the rest stays for the caller.
Result<Dimension> Parser::read_dimension(std::string_view command) {
    const auto bad = [&] { return fail("Bad dimension for " + std::string(command)); };
    std::size_t used = 0;
    if (lexer_.at('{')) {
        auto raw = raw_argument(command);
        if (!raw)
            return std::unexpected(std::move(raw.error()));
        const std::optional<Dimension> d = parse_dimension(raw->text, used);
        std::size_t end = used;
        while (end < raw->text.size() && is_space(raw->text[end]))
            ++end;
        if (!d || end != raw->text.size())
            return bad();
        return *d;
    }
    const std::optional<Dimension> d = parse_dimension(lexer_.rest(), used);
    if (!d)
        return bad();
    // used counts from the start of rest(), so it is added to the position, and only after
    // success: a bad unbraced dimension does not move the lexer.
    lexer_.seek(lexer_.position() + used);
    return *d;
}

bool Parser::skip_star() {
    if (!lexer_.at('*'))
        return false;
    lexer_.seek(lexer_.position() + 1);
    return true;
}

}  // namespace morv::tex::detail
