// Fonts: shared font bytes, faces read from them, and the collection that resolves family stacks.
//
// FontData is a file's bytes, shared and immutable, with a process-unique id. A FontFace is one
// face of such a file with what the collection read from it: family, italic, weight and the
// variation axes. A FontCollection holds the registered faces (the built-in ones, usually) and,
// when asked to, the installed system fonts through fontconfig. Copies of a FontCollection share
// one collection and one cache of loaded system fonts; every member function may be called from
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace morv::text {

// Four-byte OpenType tags ('wght', 'opsz', 'liga').
constexpr std::uint32_t tag(const char (&t)[5]) {
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
           (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

// A font file's bytes: shared, never copied, never changed.
class FontData {
public:
    FontData() = default;
    // Bytes that live as long as the program (embedded data); nothing is copied.
    static FontData from_static(std::span<const std::byte> bytes);
    static FontData from_bytes(std::vector<std::byte> bytes);
    static Result<FontData> from_file(const std::string& path);

    std::span<const std::byte> bytes() const;
    std::uint64_t id() const;  // process-unique, from an atomic counter; 0 for empty data
    explicit operator bool() const { return blob_ != nullptr; }
    friend bool operator==(const FontData& a, const FontData& b) { return a.blob_ == b.blob_; }

private:
    struct Blob;
    std::shared_ptr<const Blob> blob_;
};

struct AxisRange {
    std::uint32_t tag;
    float min, def, max;
};

namespace detail {
struct FaceImpl;
}

// One face of a font file.
class FontFace {
public:
    FontFace() = default;
    explicit FontFace(std::shared_ptr<const detail::FaceImpl> impl) : impl_(std::move(impl)) {}

    const FontData& data() const;
    std::uint32_t index() const;        // face index inside a collection file
    const std::string& family() const;  // the registered family, else the typographic family
    bool italic() const;
    float weight() const;  // the default instance's weight class
    std::span<const AxisRange> axes() const;
    std::optional<AxisRange> axis(std::uint32_t tag) const;
    bool covers(char32_t cp) const;
    std::uint16_t units_per_em() const;
    std::uint64_t key() const;  // unique per face object; equal faces share it

    explicit operator bool() const { return impl_ != nullptr; }
    const detail::FaceImpl* impl() const { return impl_.get(); }
    friend bool operator==(const FontFace& a, const FontFace& b) { return a.impl_ == b.impl_; }

private:
    std::shared_ptr<const detail::FaceImpl> impl_;
};

// A family in a stack: a font family name, or one of the generic families.
struct FamilyName {
    enum class Kind : std::uint8_t { Named, SansSerif, Serif, Monospace, Emoji, SystemUi };
    Kind kind = Kind::Named;
    std::string name;  // for Named

    static FamilyName named(std::string n) { return {Kind::Named, std::move(n)}; }
    static FamilyName generic(Kind k) { return {k, {}}; }
    friend bool operator==(const FamilyName&, const FamilyName&) = default;
};

// The style a face is matched against.
struct FontQuery {
    float weight = 400;
    bool italic = false;
};

struct RegisterOptions {
    std::string family;  // overrides the family read from the font; empty keeps it
    // A backstop face only fills characters the family's other faces lack, and only those in
    // `coverage` when that is not empty (inclusive code point ranges).
    bool backstop = false;
    std::vector<std::pair<char32_t, char32_t>> coverage;
};

class FontCollection {
public:
    // With `system_fonts`, named families missing from the registered faces are looked up among
    // the installed fonts, generic families resolve through fontconfig and characters no family
    // covers fall back per character; without it only registered faces are used.
    explicit FontCollection(bool system_fonts);

    // Registers every face of a font file; a face that cannot be read is skipped. Fails when
    // the file holds no usable face.
    Result<std::size_t> register_font(const FontData& data, const RegisterOptions& options = {});
    // Registers a face already read (faces are shared between collections).
    void register_face(const FontFace& face, bool backstop = false);

    bool has_system_fonts() const;
    std::vector<FontFace> registered_faces() const;

    // The faces a family contributes for a style, best first: the matched face of the family,
    // then its backstops. Generic families and system lookups only in a collection with system
    // fonts; `system-ui` resolves to nothing.
    std::vector<FontFace> resolve(const FamilyName& family, const FontQuery& query) const;
    // An installed face that covers `cp`, none without system fonts. fontconfig sorts the
    // installed fonts once per script and style (for the first character of that script asked
    // for); every later character of the script takes the first font of that order that covers
    // it. `script` is an ICU script code as itemisation assigns it (Common and Inherited
    // characters take their neighbours'), or -1 for the character's own script. Answers are
    // cached per code point and style.
    std::optional<FontFace> system_fallback(char32_t cp, const FontQuery& query, std::int32_t script = -1) const;

    struct Impl;
    const std::shared_ptr<Impl>& impl() const { return impl_; }

private:
    std::vector<FontFace> resolve_named(const FamilyName& family, const FontQuery& query) const;
    std::vector<FontFace> resolve_generic(const FamilyName& family, const FontQuery& query) const;

    std::shared_ptr<Impl> impl_;
};

// Reads one face of a font file; fails for bytes no scaler accepts.
Result<FontFace> load_face(const FontData& data, std::uint32_t index, const RegisterOptions& options = {});

}  // namespace morv::text
