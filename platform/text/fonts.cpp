// Font data, faces and the font collection.
#include "platform/text/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/uscript.h>

#include "platform/text/detail/text_internal.hpp"

namespace morv::text {

namespace {
// Starts at 1 because FontData::id() answers 0 for a FontData without a blob. Relaxed increments
// are enough for both counters: a value only has to be unique in the process and orders no other
// memory.
std::atomic<std::uint64_t> next_blob_id{1};
std::atomic<std::uint64_t> next_face_key{1};
}  // namespace

// The one store behind a FontData: `bytes` is the view handed out, while its memory belongs to
// `owned`, to the mapping, or to the caller when both are unused. Copying is deleted because a
// copied `bytes` would still point into the first blob's memory, and a copied `mapped` would be
// unmapped twice.
struct FontData::Blob {
    std::vector<std::byte> owned;
    std::span<const std::byte> bytes;
    std::uint64_t id;
    void* mapped = nullptr;  // a read-only mapping of a font file, unmapped with the blob
    std::size_t mapped_size = 0;

    Blob() = default;
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;
    ~Blob() {
        if (mapped)
            munmap(mapped, mapped_size);
    }
};

// Nothing is copied, so the caller's bytes must outlive every FontData and face made from them.
FontData FontData::from_static(std::span<const std::byte> bytes) {
    FontData d;
    auto b = std::make_shared<Blob>();
    b->bytes = bytes;
    b->id = next_blob_id.fetch_add(1, std::memory_order_relaxed);
    d.blob_ = std::move(b);
    return d;
}

FontData FontData::from_bytes(std::vector<std::byte> bytes) {
    FontData d;
    auto b = std::make_shared<Blob>();
    b->owned = std::move(bytes);
    // The view is taken after the move, from the vector's final place; the blob is never copied or
    // moved afterwards, so it stays valid.
    b->bytes = b->owned;
    b->id = next_blob_id.fetch_add(1, std::memory_order_relaxed);
    d.blob_ = std::move(b);
    return d;
}

Result<FontData> FontData::from_file(const std::string& path) {
    // Installed fonts are mapped, not read: a large CJK collection costs no copy, and only the
    // pages shaping touches are read. Package upgrades replace font files by renaming, which
    // leaves a mapping of the old file intact.
    if (const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        struct stat st {};
        void* mapped = MAP_FAILED;
        // An empty file cannot be mapped, and a pipe or device has no usable size here. Both leave
        // `mapped` at MAP_FAILED and go on to the stream read below, as does a failed mmap.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            mapped = mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        // A mapping outlives its descriptor, so the descriptor is closed at once on both outcomes.
        close(fd);
        if (mapped != MAP_FAILED) {
            FontData d;
            auto b = std::make_shared<Blob>();
            b->mapped = mapped;
            b->mapped_size = std::size_t(st.st_size);
            b->bytes = std::span<const std::byte>(static_cast<const std::byte*>(mapped), b->mapped_size);
            b->id = next_blob_id.fetch_add(1, std::memory_order_relaxed);
            d.blob_ = std::move(b);
            return d;
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot open font file " + path);
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    // tellg() gives -1 when the stream cannot seek; cast to size_t below, that would ask for an
    // enormous vector.
    if (size < 0)
        return fail("cannot read font file " + path);
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A read that comes up short sets the fail bit, so a partly filled buffer is never returned as
    // a font.
    if (!in)
        return fail("cannot read font file " + path);
    return from_bytes(std::move(bytes));
}

std::span<const std::byte> FontData::bytes() const { return blob_ ? blob_->bytes : std::span<const std::byte>{}; }
std::uint64_t FontData::id() const { return blob_ ? blob_->id : 0; }

namespace detail {

// Also runs when load_face gives up halfway, which is why either pointer may still be null.
// Dropping the HarfBuzz face lets go of its blob, and with it the FontData copy that blob holds.
FaceImpl::~FaceImpl() {
    if (coverage)
        hb_set_destroy(coverage);
    if (hb)
        hb_face_destroy(hb);
}

// The pointer returned points into `axes` and is good only while the face lives.
const AxisRange* FaceImpl::axis(std::uint32_t t) const {
    for (auto& a : axes)
        if (a.tag == t)
            return &a;
    return nullptr;
}

// Folds ASCII letters only. Bytes of multi-byte UTF-8 characters pass unchanged, so "ARIAL"
// matches "arial" but "É" does not match "é". Family names on both sides of a comparison must go
// through here.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

namespace {

// FreeType is the scaler the renderer uses, so a face it rejects is no face at all.
bool freetype_accepts(std::span<const std::byte> bytes, std::uint32_t index, long* face_count) {
    // An FT_Library must not open or close faces from two threads at once, so each thread keeps
    // its own, made on first use and freed when the thread ends. This lets faces load without a
    // lock.
    thread_local struct Lib {
        FT_Library lib = nullptr;
        Lib() { FT_Init_FreeType(&lib); }
        ~Lib() {
            if (lib)
                FT_Done_FreeType(lib);
        }
    } ft;
    if (!ft.lib)
        return false;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(ft.lib, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()),
                           FT_Long(index), &face) != 0)
        return false;
    bool ok = face->num_glyphs > 0;
    if (ok && face->num_glyphs > 1)  // a glyph must load: truncated glyph tables fail here
        ok = FT_Load_Glyph(face, 1, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0;
    // The count is of the whole font file, not of `index`; register_font asks for it with index 0
    // to know how many faces to try.
    if (face_count)
        *face_count = face->num_faces;
    FT_Done_Face(face);
    return ok;
}

std::string name_of(hb_face_t* face, hb_ot_name_id_t id) {
    // Called without a buffer, HarfBuzz only returns the length, not counting the terminating NUL.
    // The second call needs room for that NUL and sets `size` to the bytes written without it, so
    // the resize trims it off.
    unsigned len = hb_ot_name_get_utf8(face, id, hb_language_from_string("en", -1), nullptr, nullptr);
    if (len == 0)
        return {};
    std::string s(len + 1, '\0');
    unsigned size = len + 1;
    hb_ot_name_get_utf8(face, id, hb_language_from_string("en", -1), &size, s.data());
    s.resize(size);
    return s;
}

}  // namespace
}  // namespace detail

// Builds the shared FaceImpl step by step and returns a failure as soon as the data proves
// unusable; what was made so far is released by the FaceImpl destructor. No collection is touched
// and no lock is needed.
Result<FontFace> load_face(const FontData& data, std::uint32_t index, const RegisterOptions& options) {
    using namespace detail;
    auto bytes = data.bytes();
    if (bytes.size() < 12)
        return fail("font data too short");
    if (!freetype_accepts(bytes, index, nullptr))
        return fail("font data not readable");
    auto impl = std::make_shared<FaceImpl>();
    impl->data = data;
    impl->index = index;
    // The blob keeps the font data alive for as long as HarfBuzz holds it.
    auto* keep = new FontData(data);
    // HarfBuzz runs the deleter when the last reference to the blob goes, and also if creating the
    // blob fails, so `keep` is freed on each path.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, keep, [](void* p) { delete static_cast<FontData*>(p); });
    impl->hb = hb_face_create(blob, index);
    // The face took its own reference to the blob; this drops ours, leaving the face as the owner.
    hb_blob_destroy(blob);
    // An immutable face can be shared by fonts on several threads, which FontFace copies rely on.
    hb_face_make_immutable(impl->hb);
    if (hb_face_get_glyph_count(impl->hb) == 0)
        return fail("font has no glyphs");
    impl->coverage = hb_set_create();
    hb_face_collect_unicodes(impl->hb, impl->coverage);
    // Narrows what covers() answers: for a font with letters and digits and a range of U+0041 to
    // U+005A, only the capitals A to Z remain. The ranges include both ends. If nothing remains,
    // the load fails just below.
    if (!options.coverage.empty()) {
        hb_set_t* limit = hb_set_create();
        for (auto [a, b] : options.coverage)
            hb_set_add_range(limit, a, b);
        hb_set_intersect(impl->coverage, limit);
        hb_set_destroy(limit);
    }
    if (hb_set_is_empty(impl->coverage))
        return fail("font has no character map");
    // The clamp keeps the value within 16 bits and above zero, so it can be divided by.
    impl->upem = std::uint16_t(std::clamp(hb_face_get_upem(impl->hb), 16u, 16384u));
    impl->family = options.family;
    if (impl->family.empty())
        impl->family = name_of(impl->hb, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
    if (impl->family.empty())
        impl->family = name_of(impl->hb, HB_OT_NAME_ID_FONT_FAMILY);
    if (impl->family.empty())
        impl->family = "Unknown font";
    // A temporary font at the default variations, needed only because HarfBuzz reads style values
    // through a font.
    hb_font_t* font = hb_font_create(impl->hb);
    impl->italic = hb_style_get_value(font, HB_STYLE_TAG_ITALIC) > 0.5f ||
                   hb_style_get_value(font, HB_STYLE_TAG_SLANT_ANGLE) != 0.0f;
    impl->weight = hb_style_get_value(font, HB_STYLE_TAG_WEIGHT);
    impl->width = hb_style_get_value(font, HB_STYLE_TAG_WIDTH);
    hb_font_destroy(font);
    // Written as a negated range so that NaN, which fails every comparison, also falls back to
    // 400; the width test below works the same way.
    if (!(impl->weight >= 1 && impl->weight <= 1000))
        impl->weight = 400;
    if (!(impl->width > 0))
        impl->width = 100;
    unsigned n = hb_ot_var_get_axis_count(impl->hb);
    std::vector<hb_ot_var_axis_info_t> infos(n);
    hb_ot_var_get_axis_infos(impl->hb, 0, &n, infos.data());
    for (unsigned i = 0; i < n; ++i)
        impl->axes.push_back({infos[i].tag, infos[i].min_value, infos[i].default_value, infos[i].max_value});
    impl->color = hb_ot_color_has_png(impl->hb) || hb_ot_color_has_layers(impl->hb) || hb_ot_color_has_svg(impl->hb);
    // Each load takes a new key, so loading the same data twice gives two faces with different
    // keys.
    impl->key = next_face_key.fetch_add(1, std::memory_order_relaxed);
    return FontFace(std::move(impl));
}

const FontData& FontFace::data() const { return impl_->data; }
std::uint32_t FontFace::index() const { return impl_->index; }
const std::string& FontFace::family() const { return impl_->family; }
bool FontFace::italic() const { return impl_->italic; }
float FontFace::weight() const { return impl_->weight; }
std::span<const AxisRange> FontFace::axes() const { return impl_->axes; }
std::optional<AxisRange> FontFace::axis(std::uint32_t t) const {
    if (auto* a = impl_->axis(t))
        return *a;
    return std::nullopt;
}
bool FontFace::covers(char32_t cp) const { return hb_set_has(impl_->coverage, cp); }
std::uint16_t FontFace::units_per_em() const { return impl_->upem; }
std::uint64_t FontFace::key() const { return impl_->key; }

// CSS font matching: width nearest to normal, then style, then weight.
std::size_t detail::best_style_match(std::span<const StyleCandidate> cs, const FontQuery& q) {
    // Distance from the wanted weight, with 1000 or 2000 added for the less preferred directions.
    // Wanting 450, a 500 face ranks 50, a 400 face 1050 and a 700 face 2250. Below 400 lighter
    // faces come first, above 500 heavier ones. A variable face whose range holds the weight ranks
    // 0.
    auto weight_rank = [&](const StyleCandidate& c) -> double {
        double w = q.weight;
        if (!(w == w))
            w = 400;
        if (w >= c.weight_min && w <= c.weight_max)
            return 0;
        bool above = c.weight_min > w;
        double d = above ? c.weight_min - w : w - c.weight_max;
        if (w >= 400 && w <= 500) {
            if (above && c.weight_min <= 500)
                return d;
            if (!above)
                return 1000 + d;
            return 2000 + d;
        }
        if (w < 400)
            return above ? 1000 + d : d;
        return above ? d : 1000 + d;
    };
    std::size_t best = 0;
    double best_key = 1e18;
    for (std::size_t i = 0; i < cs.size(); ++i) {
        auto& c = cs[i];
        // The factors keep the criteria apart: one point of width costs 1e7, a wrong slant 1e6,
        // and the weight rank stays in the low thousands, so weight only decides between faces
        // equal in the other two. On a tie the earlier candidate stays. An empty list gives 0, so
        // callers check for emptiness before indexing.
        double key = std::abs(c.width - 100) * 1e7 + (c.italic == q.italic ? 0 : 1e6) + weight_rank(c);
        if (key < best_key) {
            best_key = key;
            best = i;
        }
    }
    return best;
}

FontCollection::FontCollection(bool system_fonts) : impl_(std::make_shared<Impl>()) { impl_->system = system_fonts; }

// Registers each face of a collection file that loads and skips those that do not; it fails only
// if none is left. Loading happens before register_face takes the mutex, so other threads can
// resolve meanwhile.
Result<std::size_t> FontCollection::register_font(const FontData& data, const RegisterOptions& options) {
    long count = 1;
    if (data.bytes().size() < 12 || !detail::freetype_accepts(data.bytes(), 0, &count))
        return fail("font data not readable");
    std::size_t added = 0;
    for (long i = 0; i < std::max(count, 1L); ++i) {
        auto face = load_face(data, std::uint32_t(i), options);
        if (!face)
            continue;
        register_face(*face, options.backstop);
        ++added;
    }
    if (added == 0)
        return fail("font data holds no usable face");
    return added;
}

void FontCollection::register_face(const FontFace& face, bool backstop) {
    if (!face)
        return;
    std::lock_guard lock(impl_->mutex);
    impl_->members.push_back({face, backstop});
    // A new face can change what a name resolves to, including names cached as having no face. The
    // other caches hold only system fonts, which registering does not affect.
    impl_->named.clear();
}

// Read without the mutex, since `system` is set in the constructor and not written again.
bool FontCollection::has_system_fonts() const { return impl_->system; }

std::vector<FontFace> FontCollection::registered_faces() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<FontFace> out;
    for (auto& m : impl_->members)
        out.push_back(m.face);
    return out;
}

FontFace FontCollection::Impl::system_face(const detail::SystemFont& f) {
    auto key = std::make_pair(f.file, f.index);
    if (auto it = system_faces.find(key); it != system_faces.end())
        return it->second;
    FontFace face;
    if (auto data = FontData::from_file(f.file))
        if (auto loaded = load_face(*data, f.index))
            face = *loaded;
    // A face that failed to load is kept too, as an empty FontFace, so its file is not opened
    // again at each lookup.
    system_faces.emplace(key, face);
    return face;
}

namespace {
// Entries stand in the order of `faces`, so the index best_style_match returns picks the face
// directly. A face with a weight axis is entered with its whole range instead of its single
// weight.
std::vector<detail::StyleCandidate> candidates_of(std::span<const FontFace> faces) {
    std::vector<detail::StyleCandidate> cs;
    for (auto& f : faces) {
        float lo = f.weight(), hi = f.weight();
        if (auto a = f.axis(tag("wght"))) {
            lo = a->min;
            hi = a->max;
        }
        cs.push_back({f.italic(), lo, hi, f.impl()->width});
    }
    return cs;
}
}  // namespace

std::vector<FontFace> FontCollection::resolve(const FamilyName& family, const FontQuery& query) const {
    using K = FamilyName::Kind;
    std::vector<FontFace> out;
    if (family.kind == K::SystemUi)
        return out;
    // Held through the fontconfig calls below, which take their own mutex inside this one. That
    // order must stay: nothing holding the fontconfig mutex may call back into a collection.
    std::lock_guard lock(impl_->mutex);
    if (family.kind == K::Named) {
        std::string key = family.name;
        // The NUL separates the name from the raw bytes of the weight that follow. The name goes
        // in as spelled, so "Arial" and "arial" get an entry each with the same faces.
        key += '\0';
        key.append(reinterpret_cast<const char*>(&query.weight), sizeof query.weight);
        key += query.italic ? '1' : '0';
        if (auto hit = impl_->named.find(key); hit != impl_->named.end())
            return hit->second;
        out = resolve_named(family, query);
        impl_->named.emplace(std::move(key), out);
        return out;
    }
    return resolve_generic(family, query);
}

// The faces of a named family: the registered ones of that name (with their backstop), else
// the system's. The mutex is held.
std::vector<FontFace> FontCollection::resolve_named(const FamilyName& family, const FontQuery& query) const {
    std::vector<FontFace> out;
    {
        auto want = detail::lower(family.name);
        std::vector<FontFace> primary, backstop;
        for (auto& m : impl_->members)
            if (detail::lower(m.face.family()) == want)
                (m.backstop ? backstop : primary).push_back(m.face);
        // A registered family hides an installed one of the same name. Backstop faces are used
        // only alongside a primary one; with none, the lookup goes on to the system.
        if (!primary.empty()) {
            out.push_back(primary[detail::best_style_match(candidates_of(primary), query)]);
            if (!backstop.empty())
                out.push_back(backstop[detail::best_style_match(candidates_of(backstop), query)]);
            return out;
        }
        if (!impl_->system || want.empty())
            return out;
        auto it = impl_->system_families.find(want);
        // An empty list is stored as well, so a family that is not installed asks fontconfig once
        // per collection.
        if (it == impl_->system_families.end())
            it = impl_->system_families.emplace(want, detail::fc_list_family(family.name)).first;
        auto& list = it->second;
        if (list.empty())
            return out;
        std::vector<detail::StyleCandidate> cs;
        for (auto& f : list)
            cs.push_back({f.italic, f.weight, f.weight, f.width});
        // Only the best match is loaded; the rest were compared by fontconfig's description,
        // without opening their files.
        if (auto face = impl_->system_face(list[detail::best_style_match(cs, query)]))
            out.push_back(face);
        return out;
    }
}

// A generic family through fontconfig, cached by kind and style. The mutex is held.
std::vector<FontFace> FontCollection::resolve_generic(const FamilyName& family, const FontQuery& query) const {
    using K = FamilyName::Kind;
    std::vector<FontFace> out;
    if (!impl_->system)
        return out;
    const char* name = family.kind == K::SansSerif ? "sans-serif"
                       : family.kind == K::Serif   ? "serif"
                       : family.kind == K::Monospace ? "monospace"
                                                     : "emoji";
    // Weight doubled plus the slant bit: 700 upright gives 1400, 700 italic 1401. NaN counts as
    // 400, as it does in the fontconfig query.
    auto key = std::make_pair(int(family.kind), std::uint32_t(query.weight == query.weight ? query.weight : 400) * 2 +
                                                    std::uint32_t(query.italic));
    auto it = impl_->generics.find(key);
    if (it == impl_->generics.end()) {
        std::optional<FontFace> face;
        if (auto f = detail::fc_match_generic(name, query))
            if (auto loaded = impl_->system_face(*f))
                face = loaded;
        it = impl_->generics.emplace(key, face).first;
    }
    if (it->second)
        out.push_back(*it->second);
    return out;
}

std::optional<FontFace> FontCollection::system_fallback(char32_t cp, const FontQuery& query, std::int32_t script) const {
    if (!impl_->system)
        return std::nullopt;
    // Packed the same way, with the weight clamped so that the style is at most 2001 and fits the
    // 16 bits the key below leaves under the character. U+4E00 at 400 upright gives 0x4E000320.
    const std::uint32_t style =
        (std::uint32_t(query.weight == query.weight ? std::clamp(query.weight, 0.f, 1000.f) : 400) << 1) |
        std::uint32_t(query.italic);
    if (script < 0) {
        UErrorCode error = U_ZERO_ERROR;
        script = uscript_getScript(UChar32(cp), &error);
        if (U_FAILURE(error))
            script = USCRIPT_COMMON;
    }
    std::lock_guard lock(impl_->mutex);
    const std::uint64_t key = (std::uint64_t(cp) << 16) | style;
    auto it = impl_->fallbacks.find(key);
    if (it == impl_->fallbacks.end()) {
        // The sorted order is made once per script and style, for the first character that needs
        // it. Later characters of that script only walk it, which spares them a full fontconfig
        // sort.
        auto& order = impl_->fallback_orders[{script, style}];
        if (!order)
            order = detail::fc_sort_for(cp, query);
        std::optional<FontFace> face;
        if (auto f = detail::fc_first_covering(*order, cp))
            if (auto loaded = impl_->system_face(*f); loaded && loaded.covers(cp))
                face = loaded;
        // No match is remembered too, so a character that no installed font covers is searched for
        // once per style.
        it = impl_->fallbacks.emplace(key, face).first;
    }
    return it->second;
}

}  // namespace morv::text
