/*
 * Translates between the command table's key values and X keysyms. The two directions are not
 * inverses: several keysyms fold into one key value, while each key value has a single keysym, so
 * "=" becomes PLUS and PLUS goes back to "+".
 */
#include "app/commands/keys.hpp"

#include <array>

namespace morv {
namespace {

// X keysyms (GDK keyvals) of the keys the table names.
namespace keysym {
constexpr std::uint32_t BACKSPACE = 0xff08, TAB = 0xff09, RETURN = 0xff0d, LEFT = 0xff51, UP = 0xff52,
                        RIGHT = 0xff53, DOWN = 0xff54, KP_ENTER = 0xff8d, KP_DELETE = 0xff9f, KP_ADD = 0xffab,
                        KP_SUBTRACT = 0xffad, DELETE = 0xffff, ISO_LEFT_TAB = 0xfe20;
// Keysyms 0x01000100 and up carry a Unicode scalar value in their low bits.
constexpr std::uint32_t UNICODE_BASE = 0x01000000;
}  // namespace keysym

// Indexed by key value minus NAMED_KEY_BASE, so the order must follow the named keys' numbering.
constexpr std::array<std::uint32_t, NAMED_KEY_COUNT> NAMED_KEYSYMS{
    keysym::UP, keysym::DOWN, keysym::LEFT, keysym::RIGHT, keysym::BACKSPACE, '\\', keysym::RETURN,
    '+', '-', ',', keysym::TAB, '[', ']',
};

}  // namespace

std::optional<std::uint32_t> keysym_of_key(std::uint32_t key) {
    if ((key >= U'a' && key <= U'z') || (key >= U'0' && key <= U'9'))
        return key;
    if (key >= NAMED_KEY_BASE && key < NAMED_KEY_BASE + NAMED_KEY_COUNT)
        return NAMED_KEYSYMS[key - NAMED_KEY_BASE];
    return std::nullopt;
}

// The folding cases come first; otherwise "=" or "[" would pass through below as plain characters
// and never match a named key.
std::optional<std::uint32_t> key_of_keysym(std::uint32_t sym) {
    using namespace named_key;
    switch (sym) {
    case keysym::UP: return UP;
    case keysym::DOWN: return DOWN;
    case keysym::LEFT: return LEFT;
    case keysym::RIGHT: return RIGHT;
    case keysym::BACKSPACE:
    case keysym::DELETE:
    case keysym::KP_DELETE: return DELETE;
    case '\\': return BACKSLASH;
    case keysym::RETURN:
    case keysym::KP_ENTER: return RETURN;
    case '=':
    case '+':
    case keysym::KP_ADD: return PLUS;
    case '-':
    case '_':
    case keysym::UNICODE_BASE + 0x2212:
    case keysym::KP_SUBTRACT: return MINUS;
    case ',': return COMMA;
    case keysym::TAB:
    case keysym::ISO_LEFT_TAB: return TAB;
    case '[':
    case '{': return BRACKET_LEFT;
    case ']':
    case '}': return BRACKET_RIGHT;
    default: break;
    }
    // Folds ASCII letters only: 'Q' gives 'q', while the Latin-1 capital 0xc9 is returned
    // unchanged.
    if (sym >= 'A' && sym <= 'Z')
        return sym - 'A' + 'a';
    // Latin-1 keysyms are their code points; a Unicode keysym carries one.
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
        return sym;
    // Starts at 0x100 because lower characters have the plain keysyms handled above: 0x010003b1
    // gives U+03B1.
    if (sym >= keysym::UNICODE_BASE + 0x100 && sym <= keysym::UNICODE_BASE + 0x10ffff) {
        const std::uint32_t cp = sym - keysym::UNICODE_BASE;
        // Surrogates are not Unicode scalar values.
        if (cp >= 0xd800 && cp <= 0xdfff)
            return std::nullopt;
        return cp;
    }
    return std::nullopt;
}

std::optional<LinuxChord> linux_chord(const CommandSpec& spec) {
    const auto sym = keysym_of_key(spec.key);
    if (!sym)
        return std::nullopt;
    // Ctrl is set for every shortcut, since each one includes Command; the row stores only the
    // other three modifiers.
    return LinuxChord{*sym, true, spec.option != 0, spec.shift != 0, spec.control != 0};
}

}  // namespace morv
