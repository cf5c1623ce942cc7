// Helpers for libFuzzer targets: reading an input as a stream of choices, and reporting a broken
// property with the input as a C++ string literal that can be pasted into a test case as it is.
// Header-only and standard library only, so that targets in every layer can include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace morv::fuzz {

// The bytes as a C++ string literal: printable ASCII as it is, everything else as hexadecimal
// escapes, split where a following hex digit would run into the escape ("\xC3" "a").
inline std::string cpp_literal(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out = "\"";
    bool after_hex = false;
    for (unsigned char c : bytes) {
        bool hex_digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (after_hex && hex_digit)
            out += "\" \"";
        after_hex = false;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    out += static_cast<char>(c);
                } else {
                    out += "\\x";
                    out += HEX[c >> 4];
                    out += HEX[c & 15];
                    after_hex = true;
                }
        }
    }
    return out + "\"";
}

// Stops the run on a broken property: what broke, the input as a literal and the details (the
// commands that led there, the texts compared ...) on standard error, then abort() so that
// libFuzzer keeps the input as a reproducer.
[[noreturn]] inline void broken(std::string_view property, std::string_view input, std::string_view details = {}) {
    std::string text = "property broken: " + std::string(property) + "\ninput: " + cpp_literal(input) + "\n";
    if (!details.empty())
        text += std::string(details) + (details.back() == '\n' ? "" : "\n");
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    std::abort();
}

// An input read front to back as small choices; past its end every read gives zeros, so any
// input decodes to something.
class Choices {
public:
    explicit Choices(std::string_view bytes) : bytes_(bytes) {}

    bool done() const { return at_ >= bytes_.size(); }
    std::size_t left() const { return done() ? 0 : bytes_.size() - at_; }

    std::uint8_t byte() { return done() ? 0 : static_cast<std::uint8_t>(bytes_[at_++]); }
    bool flag() { return (byte() & 1) != 0; }
    // A number in [0, n); 0 when n is 0. Two bytes, so that large n are reachable.
    std::size_t below(std::size_t n) {
        if (n <= 1)
            return 0;
        std::size_t v = byte();
        if (n > 256)
            v = v << 8 | byte();
        return v % n;
    }
    // Up to `max` raw bytes, their count read first.
    std::string bytes(std::size_t max) {
        std::size_t n = below(max + 1);
        n = n < left() ? n : left();
        std::string out(bytes_.substr(at_, n));
        at_ += n;
        return out;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace morv::fuzz
