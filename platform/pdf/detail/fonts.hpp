// Embedded fonts: the faces a document draws with, one instance per (face, axis values), what
// each instance has drawn, and the objects that embed it.
#pragma once

#include <hb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "platform/pdf/detail/objects.hpp"
#include "platform/pdf/pdf.hpp"

namespace morv::pdf::detail {

struct AxisInfo {
    hb_tag_t tag;
    float min, def, max;
};

enum class OutlineFormat : std::uint8_t { TrueType, Cff };

// One face of a font file, read once per document.
class SourceFace {
public:
    // None for bytes the subsetter cannot read, an index beyond the file's faces, or a face
    // without TrueType or CFF outlines.
    static std::shared_ptr<SourceFace> open(const text::FontData& data, std::uint32_t index);
    ~SourceFace();
    SourceFace(const SourceFace&) = delete;
    SourceFace& operator=(const SourceFace&) = delete;

    const text::FontData& data() const { return data_; }
    std::uint32_t index() const { return index_; }
    hb_face_t* hb() const { return hb_; }
    std::span<const AxisInfo> axes() const { return axes_; }
    OutlineFormat format() const { return format_; }
    std::uint32_t glyph_count() const { return glyph_count_; }
    std::uint32_t upem() const { return upem_; }
    const std::string& postscript_name() const { return postscript_name_; }
    bool fixed_pitch() const { return fixed_pitch_; }

private:
    SourceFace() = default;
    text::FontData data_;
    std::uint32_t index_ = 0;
    hb_face_t* hb_ = nullptr;
    std::vector<AxisInfo> axes_;
    OutlineFormat format_ = OutlineFormat::TrueType;
    std::uint32_t glyph_count_ = 0;
    std::uint32_t upem_ = 1000;
    std::string postscript_name_;
    bool fixed_pitch_ = false;
};

// Axis values for every axis of `face`: the settings' values clamped to their axes, the other
// axes at their defaults. A tag given twice takes its last value.
std::vector<float> instance_values(const SourceFace& face, std::span<const text::FontSetting> settings);

// The face at one set of axis values, with what the document drew with it.
class FontInstance {
public:
    FontInstance(std::shared_ptr<SourceFace> face, std::vector<float> axis_values);
    ~FontInstance();
    FontInstance(const FontInstance&) = delete;
    FontInstance& operator=(const FontInstance&) = delete;

    const SourceFace& face() const { return *face_; }
    const std::vector<float>& axis_values() const { return values_; }

    // The glyph's advance in thousandths of an em, as /W writes it.
    double width(std::uint32_t glyph);
    // Marks a glyph drawn; the first text given for it becomes its ToUnicode mapping. Returns
    // the mapped text (possibly from an earlier call), empty when the glyph has none.
    std::u16string_view use(std::uint32_t glyph, std::optional<std::u16string_view> text);
    bool used() const { return !used_.empty(); }

    // The Type0 font object `type0` and the objects it refers to.
    Result<void> write(ObjectWriter& out, std::uint32_t type0, Instancing instancing);

private:
    std::shared_ptr<SourceFace> face_;
    std::vector<float> values_;
    hb_font_t* font_ = nullptr;  // at the instance, for advances and metrics
    std::unordered_map<std::uint32_t, double> widths_;
    std::map<std::uint32_t, std::u16string> to_unicode_;
    std::set<std::uint32_t> used_;

    std::optional<std::string> font_program(std::span<const std::uint32_t> glyphs, Instancing instancing) const;
};

// Whether the subsetter can embed the face at its default instance: one glyph, no axes pinned.
bool subsets_at_default(const SourceFace& face);

}  // namespace morv::pdf::detail
