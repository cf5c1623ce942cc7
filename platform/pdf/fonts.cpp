// Faces, instances and their embedding: Type0 fonts with Identity-H over a CIDFontType2
// (FontFile2) or CIDFontType0 (FontFile3, OpenType) descendant, /W widths of the instance, a
// FontDescriptor and a ToUnicode CMap.
#include "platform/pdf/detail/fonts.hpp"

#include <hb-ot.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/check.hpp"
#include "platform/pdf/detail/outlines.hpp"
#include "platform/pdf/detail/subset.hpp"
#include "platform/pdf/detail/syntax.hpp"

namespace morv::pdf::detail {

namespace {

// Longer ToUnicode texts are left to /ActualText.
constexpr std::size_t MAX_MAPPED_UNITS = 32;
// A CMap allows at most 100 entries between beginbfchar and endbfchar, so longer mappings are
// split into blocks of this size.
constexpr std::size_t CMAP_BATCH = 100;
constexpr std::size_t MAX_NAME = 63;

// HarfBuzz hands back an empty blob for a missing table, so a table that is there but has no bytes
// counts as absent too. The reference has to be given back in either case.
bool has_table(hb_face_t* face, hb_tag_t tag) {
    hb_blob_t* blob = hb_face_reference_table(face, tag);
    bool present = hb_blob_get_length(blob) > 0;
    hb_blob_destroy(blob);
    return present;
}

// Keeps ASCII letters, digits, '-', '_' and '.', and drops the rest, so "My Font(1)" becomes
// "MyFont1". A face without a name, or with no usable character in it, becomes "Font", so the
// result is not empty.
std::string read_postscript_name(hb_face_t* face) {
    char buf[256];
    unsigned size = sizeof buf;
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, buf);
    std::string name;
    for (unsigned i = 0; i < std::min<unsigned>(size, sizeof buf) && name.size() < MAX_NAME; ++i) {
        char c = buf[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.')
            name += c;
    }
    return name.empty() ? std::string("Font") : name;
}

// The flag is a 32-bit number at offset 12 of the post table. Any nonzero byte makes it true, so
// the bytes are combined without regard to their order. A table shorter than 16 bytes reads as
// proportional.
bool read_fixed_pitch(hb_face_t* face) {
    hb_blob_t* blob = hb_face_reference_table(face, HB_TAG('p', 'o', 's', 't'));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    bool fixed = false;
    if (data != nullptr && length >= 16)
        fixed = (data[12] | data[13] | data[14] | data[15]) != 0;
    hb_blob_destroy(blob);
    return fixed;
}

// Six capital letters that tell this subset from every other of the same font.
std::string subset_tag(const SourceFace& face, std::span<const float> values, std::span<const std::uint32_t> glyphs) {
    // This is 64-bit FNV-1a, with each value fed in as eight bytes, lowest first. It depends on
    // nothing but the name, the axis values and the glyph list, so the same subset gets the same
    // tag on each run.
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 0x100000001b3ull;
        }
    };
    for (char c : face.postscript_name())
        mix(std::uint8_t(c));
    // Axis values are hashed as 16.16 fixed point: 400.5 goes in as 26247168.
    for (float v : values)
        mix(std::uint64_t(std::lround(double(v) * 65536.0)));
    for (std::uint32_t g : glyphs)
        mix(g);
    std::string tag;
    // The letters are the hash's lowest base-26 digits, least significant first: a remainder of 0
    // gives 'A' and 25 gives 'Z'.
    for (int i = 0; i < 6; ++i) {
        tag += char('A' + h % 26);
        h /= 26;
    }
    return tag;
}

// Pads to the four digits that the two-byte codespace needs, so 0x41 becomes 0041. It does not
// truncate: a value above 0xFFFF would come out longer and break the code's width.
void put_hex16(std::string& out, std::uint32_t v) { fmt::format_to(std::back_inserter(out), "{:04X}", v); }

// The codes are glyph numbers, because the font is written with Identity-H. Glyph 5 standing for
// "A" gives the line <0005><0041>.
std::string to_unicode_cmap(const std::map<std::uint32_t, std::u16string>& mapping) {
    std::string s =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
        "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    auto it = mapping.begin();
    while (it != mapping.end()) {
        // The count in front of beginbfchar must equal the lines that follow. 250 mappings give
        // blocks of 100, 100 and 50; an empty map gives no block at all.
        std::size_t n = std::min<std::size_t>(CMAP_BATCH, std::size_t(std::distance(it, mapping.end())));
        fmt::format_to(std::back_inserter(s), "{} beginbfchar\n", n);
        for (std::size_t i = 0; i < n; ++i, ++it) {
            s += '<';
            put_hex16(s, it->first);
            s += "><";
            put_utf16_hex(s, it->second);
            s += ">\n";
        }
        s += "endbfchar\n";
    }
    s += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    return s;
}

}  // namespace

std::shared_ptr<SourceFace> SourceFace::open(const text::FontData& data, std::uint32_t index) {
    auto bytes = data.bytes();
    // The size is narrowed to unsigned for HarfBuzz below, and this bound keeps that conversion
    // exact.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF)
        return nullptr;
    // Read-only mode without a destroy callback makes HarfBuzz use these bytes in place, so they
    // must outlive the blob and the face made from it. The face therefore carries the font data in
    // data_ beside its handle.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    unsigned faces = hb_face_count(blob);
    // Data that is no font counts zero faces, so every index fails here. Testing first matters
    // because hb_face_create reports a bad index with an empty face and not with null.
    if (index >= faces) {
        hb_blob_destroy(blob);
        return nullptr;
    }
    std::shared_ptr<SourceFace> face(new SourceFace);
    face->data_ = data;
    face->index_ = index;
    face->hb_ = hb_face_create(blob, index);
    // The face holds its own reference to the blob, so the local one can go.
    hb_blob_destroy(blob);
    face->glyph_count_ = hb_face_get_glyph_count(face->hb_);
    face->upem_ = hb_face_get_upem(face->hb_);
    bool glyf = has_table(face->hb_, HB_TAG('g', 'l', 'y', 'f')) && has_table(face->hb_, HB_TAG('l', 'o', 'c', 'a'));
    bool cff = has_table(face->hb_, HB_TAG('C', 'F', 'F', ' '));
    // Glyph numbers serve as two-byte codes, hence the limit of 0x10000 glyphs. The em size must
    // lie in the range OpenType allows, which also rules out a division by zero in the width
    // computations. Returning here releases the HarfBuzz face through the destructor.
    if (face->glyph_count_ == 0 || face->glyph_count_ > 0x10000 || face->upem_ < 16 || face->upem_ > 16384 ||
        (!glyf && !cff))
        return nullptr;
    // A face with both kinds of outline is treated as TrueType.
    face->format_ = glyf ? OutlineFormat::TrueType : OutlineFormat::Cff;
    // Axes are recorded for TrueType outlines alone. A CFF face keeps an empty list, so
    // instance_values gives it no values and it is embedded at its defaults.
    if (face->format_ == OutlineFormat::TrueType) {
        unsigned count = hb_ot_var_get_axis_count(face->hb_);
        std::vector<hb_ot_var_axis_info_t> infos(count);
        hb_ot_var_get_axis_infos(face->hb_, 0, &count, infos.data());
        for (unsigned i = 0; i < count; ++i)
            face->axes_.push_back({infos[i].tag, infos[i].min_value, infos[i].default_value, infos[i].max_value});
    }
    face->postscript_name_ = read_postscript_name(face->hb_);
    face->fixed_pitch_ = read_fixed_pitch(face->hb_);
    return face;
}

SourceFace::~SourceFace() {
    if (hb_ != nullptr)
        hb_face_destroy(hb_);
}

// Gives one value per axis, in the order of face.axes(), which FontInstance relies on when it
// pairs values with tags by position. The last finite setting for a tag wins and is clamped: on an
// axis from 100 to 900, a setting of 1000 becomes 900. Settings for unknown tags have no effect.
std::vector<float> instance_values(const SourceFace& face, std::span<const text::FontSetting> settings) {
    std::vector<float> values;
    for (const AxisInfo& axis : face.axes()) {
        float v = axis.def;
        for (const text::FontSetting& s : settings)
            if (s.tag == axis.tag && std::isfinite(s.value))
                v = std::clamp(s.value, axis.min, axis.max);
        values.push_back(v);
    }
    return values;
}

// Runs the subsetter with no pinned axes and no requested glyphs, and keeps only whether it
// succeeded.
bool subsets_at_default(const SourceFace& face) {
    return subset_font(face.hb(), {}, std::span<const std::uint32_t>()).has_value();
}

// `axis_values` must not be longer than the face's axis list and must follow its order. A new
// HarfBuzz font is scaled to the face's em, so its advances, extents and metrics come in font
// units; width and write count on that.
FontInstance::FontInstance(std::shared_ptr<SourceFace> face, std::vector<float> axis_values)
    : face_(std::move(face)), values_(std::move(axis_values)) {
    font_ = hb_font_create(face_->hb());
    std::vector<hb_variation_t> variations;
    for (std::size_t i = 0; i < values_.size(); ++i)
        variations.push_back({face_->axes()[i].tag, values_[i]});
    if (!variations.empty())
        hb_font_set_variations(font_, variations.data(), unsigned(variations.size()));
}

FontInstance::~FontInstance() { hb_font_destroy(font_); }

// The advance in thousandths of an em, cached per glyph. An advance of 1229 at 2048 units per em
// is 600.0977 and is returned as 600.1.
double FontInstance::width(std::uint32_t glyph) {
    auto it = widths_.find(glyph);
    if (it != widths_.end())
        return it->second;
    double advance = hb_font_get_glyph_h_advance(font_, glyph);
    // Rounded as written, so that positions computed from it match what readers compute.
    double w = std::round(advance * 1000.0 / face_->upem() * 100.0) / 100.0;
    widths_.emplace(glyph, w);
    return w;
}

// Marks the glyph for embedding and returns the text that the ToUnicode map gives it, empty if
// none. The first text accepted for a glyph stays: if glyph 7 came first with "fi" and later with
// "f", the second call still returns "fi", and the caller can see the difference. The view points
// into to_unicode_.
std::u16string_view FontInstance::use(std::uint32_t glyph, std::optional<std::u16string_view> text) {
    used_.insert(glyph);
    auto it = to_unicode_.find(glyph);
    if (it == to_unicode_.end() && text && !text->empty() && text->size() <= MAX_MAPPED_UNITS)
        it = to_unicode_.emplace(glyph, std::u16string(*text)).first;
    return it == to_unicode_.end() ? std::u16string_view() : std::u16string_view(it->second);
}

std::optional<std::string> FontInstance::font_program(std::span<const std::uint32_t> glyphs,
                                                      Instancing instancing) const {
    const SourceFace& face = *face_;
    if (face.format() == OutlineFormat::Cff)
        return subset_font(face.hb(), {}, glyphs);
    auto bytes = face.data().bytes();
    if (instancing == Instancing::Outlines)
        return static_truetype_instance(bytes, face.index(), values_, glyphs);
    std::vector<AxisPin> pins;
    for (std::size_t i = 0; i < values_.size(); ++i)
        pins.push_back({face.axes()[i].tag, values_[i]});
    auto program = subset_font(face.hb(), pins, glyphs);
    // The subsetter's result is returned as it is, even when it failed, if the caller asked for
    // the subsetter or there are no axes to instance. Otherwise it has to pass outlines_match, and
    // a failure of either leads to the font built from FreeType's outlines.
    if (instancing == Instancing::Subsetter || values_.empty())
        return program;
    if (program && outlines_match(bytes, face.index(), values_, *program, glyphs))
        return program;
    return static_truetype_instance(bytes, face.index(), values_, glyphs);
}

// Call this after the last use(), since the glyph list is taken here. `type0` must be reserved in
// `out` and not yet written; the other four objects are reserved here.
Result<void> FontInstance::write(ObjectWriter& out, std::uint32_t type0, Instancing instancing) {
    const SourceFace& face = *face_;
    // Glyph 0 is what a reader shows for a missing glyph, so it belongs in every subset. It also
    // keeps the list from being empty.
    used_.insert(0);
    std::vector<std::uint32_t> glyphs(used_.begin(), used_.end());
    auto program = font_program(glyphs, instancing);
    if (!program)
        return fail(fmt::format("could not subset the font {}", face.postscript_name()));

    std::string name = subset_tag(face, values_, glyphs) + "+" + face.postscript_name();
    double em = 1000.0 / face.upem();
    bool cff = face.format() == OutlineFormat::Cff;
    // The bodies below refer to one another by number, so the numbers are needed before any of the
    // objects is written.
    std::uint32_t descendant = out.reserve(), descriptor = out.reserve(), file = out.reserve(),
                  cmap = out.reserve();

    std::string body = "<</Type/Font/Subtype/Type0/BaseFont";
    put_name(body, name);
    fmt::format_to(std::back_inserter(body), "/Encoding/Identity-H/DescendantFonts[{}]/ToUnicode {}>>", ref(descendant),
                   ref(cmap));
    out.object(type0, body);

    body = cff ? "<</Type/Font/Subtype/CIDFontType0/BaseFont" : "<</Type/Font/Subtype/CIDFontType2/BaseFont";
    put_name(body, name);
    body += "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
    body += ref(descriptor);
    body += "/W[";
    // Successive glyph numbers share one run, started by its first number: glyphs 3, 4, 5 and 9
    // give 3[w3 w4 w5]9[w9]. The inner loop runs at least once, so `i` moves on each time.
    for (std::size_t i = 0; i < glyphs.size();) {
        std::size_t j = i;
        fmt::format_to(std::back_inserter(body), "{}[", glyphs[i]);
        do {
            if (j > i)
                body += ' ';
            put_number(body, width(glyphs[j]), 2);
            ++j;
        } while (j < glyphs.size() && glyphs[j] == glyphs[j - 1] + 1);
        body += ']';
        i = j;
    }
    body += ']';
    // Codes, CIDs and glyph numbers are all the same here, so the embedded TrueType program has to
    // keep the source's glyph numbers.
    if (!cff)
        body += "/CIDToGIDMap/Identity";
    body += ">>";
    out.object(descendant, body);

    // Metrics of the instance itself.
    hb_position_t ascent = 0, descent = 0, cap = 0;
    hb_ot_metrics_get_position_with_fallback(font_, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascent);
    hb_ot_metrics_get_position_with_fallback(font_, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &descent);
    hb_ot_metrics_get_position_with_fallback(font_, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap);
    // The box starts with the origin, ascent and descent, and the glyphs can only widen it.
    double x0 = 0, y0 = descent, x1 = 0, y1 = ascent;
    for (std::uint32_t g : glyphs) {
        hb_glyph_extents_t e;
        // HarfBuzz measures height downwards from the top, so it is normally negative: a top of
        // 700 and a height of -900 put the bottom at -200. Glyphs of no width, such as spaces, are
        // left out.
        if (hb_font_get_glyph_extents(font_, g, &e) && e.width != 0) {
            x0 = std::min(x0, double(e.x_bearing));
            x1 = std::max(x1, double(e.x_bearing + e.width));
            y1 = std::max(y1, double(e.y_bearing));
            y0 = std::min(y0, double(e.y_bearing + e.height));
        }
    }
    double italic = hb_style_get_value(font_, HB_STYLE_TAG_SLANT_ANGLE);
    if (!std::isfinite(italic))
        italic = 0;
    // The PDF descriptor bits are 1 for fixed pitch, 4 for symbolic and 64 for italic, so a
    // slanted fixed-pitch face gets 69.
    int flags = 4 | (face.fixed_pitch() ? 1 : 0) | (italic != 0 ? 64 : 0);
    body = "<</Type/FontDescriptor/FontName";
    put_name(body, name);
    fmt::format_to(std::back_inserter(body), "/Flags {}/FontBBox[{} {} {} {}]/ItalicAngle {}/Ascent {}/Descent {}",
                   flags, number(x0 * em, 0), number(y0 * em, 0), number(x1 * em, 0), number(y1 * em, 0),
                   number(italic, 2), number(ascent * em, 0), number(descent * em, 0));
    fmt::format_to(std::back_inserter(body), "/CapHeight {}/StemV 80/{} {}>>", number(cap * em, 0),
                   cff ? "FontFile3" : "FontFile2", ref(file));
    out.object(descriptor, body);

    // FontFile3 carries a whole OpenType file here, which its subtype has to say. FontFile2 needs
    // the length before compression in Length1, hence the size of `program` itself.
    if (cff)
        out.flate_stream(file, "/Subtype/OpenType", *program);
    else
        out.flate_stream(file, fmt::format("/Length1 {}", program->size()), *program);
    out.flate_stream(cmap, "", to_unicode_cmap(to_unicode_));
    return {};
}

}  // namespace morv::pdf::detail
