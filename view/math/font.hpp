// The built-in math font, one per process: its bytes, and an identity by which the glyph atlas
// tells math faces from text faces.
#pragma once

#include <cstdint>
#include <span>

#include "platform/text/builtin_fonts.hpp"

namespace morv {

class MathFont {
public:
    // Created on first use (thread-safe) and kept for the life of the process.
    static const MathFont& shared();

    const text::FontData& data() const { return data_; }
    std::span<const std::byte> bytes() const { return data_.bytes(); }
    // The font data's process-unique id.
    std::uint64_t id() const { return data_.id(); }

private:
    MathFont();
    text::FontData data_;
};

}  // namespace morv
