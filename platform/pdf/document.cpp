// The document being built: metadata, navigation, fonts and pages.
#include <fmt/format.h>

#include "base/check.hpp"
#include "platform/pdf/detail/document.hpp"
#include "platform/pdf/detail/subset.hpp"
#include "platform/pdf/detail/syntax.hpp"
#include "platform/pdf/pdf.hpp"

namespace morv::pdf {

namespace detail {

// Writes the byte-order mark, then each code unit high byte first, so "A" becomes FE FF 00 41.
// Ill-formed bytes turn into U+FFFD, so two different malformed names can end up with the same
// key.
std::string destination_key(std::string_view name) {
    std::string key = "\xFE\xFF";
    for (char16_t u : utf16(name)) {
        key += char(u >> 8);
        key += char(u & 0xFF);
    }
    return key;
}

}  // namespace detail

namespace {

// Shared by every refusal in embed_font, so a caller cannot tell the causes apart.
const char* const EMBED_FAILED = "Could not embed a positioned font instance";

}  // namespace

Document::Document(DocumentOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = options; }

// Defaulted here, where Impl is a complete type, which destroying it through a smart pointer
// requires.
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

void Document::set_metadata(std::string_view title, std::string_view creator) {
    impl_->title = std::string(title);
    impl_->creator = std::string(creator);
}

void Document::set_outline(std::vector<OutlineItem> items) { impl_->outline = std::move(items); }

// A repeated name is refused and the first target stays, because emplace does not overwrite.
Result<void> Document::add_destination(std::string_view name, Destination target) {
    if (name.empty())
        return fail("a destination needs a name");
    if (!impl_->destinations.emplace(detail::destination_key(name), target).second)
        return fail("a destination of that name exists already");
    return {};
}

// Two lookups avoid repeated work: faces by (data id, index), then instances by those plus the
// axis values. A face that fails to open is not stored, so a later call tries it again.
Result<FontId> Document::embed_font(const text::FontData& data, std::uint32_t index,
                                    std::span<const text::FontSetting> variations) {
    auto& impl = *impl_;
    check(!impl.finished, "a finished document takes nothing more");
    if (!data)
        return fail(EMBED_FAILED);
    auto face_key = std::make_pair(data.id(), index);
    auto face_it = impl.faces.find(face_key);
    if (face_it == impl.faces.end()) {
        auto face = detail::SourceFace::open(data, index);
        if (face == nullptr || !detail::subsets_at_default(*face))
            return fail(EMBED_FAILED);
        face_it = impl.faces.emplace(face_key, std::move(face)).first;
    }
    const auto& face = face_it->second;
    // Values are clamped before they form the key: on an axis from 100 to 900, requests for 950
    // and 1000 both become 900 and get the same FontId.
    std::vector<float> values = detail::instance_values(*face, variations);
    auto key = std::make_tuple(data.id(), index, values);
    if (auto it = impl.instances.find(key); it != impl.instances.end())
        return FontId{it->second};
    if (!values.empty()) {
        // The subsetter must be able to pin the axes there at all.
        std::vector<detail::AxisPin> pins;
        for (std::size_t i = 0; i < values.size(); ++i)
            pins.push_back({face->axes()[i].tag, values[i]});
        // A trial run with no glyphs beyond glyph 0, done now so that an unpinnable face fails
        // here and not while the file is written. Instancing::Outlines does not need the subsetter
        // to pin axes, so it skips the trial.
        if (impl.options.instancing != Instancing::Outlines &&
            !detail::subset_font(face->hb(), pins, std::span<const std::uint32_t>()))
            return fail(EMBED_FAILED);
    }
    // The id is the font's index in `fonts`, so it must be read before the push. `key` already
    // holds its own copy of `values`, which the push moves away.
    auto id = std::uint32_t(impl.fonts.size());
    impl.fonts.push_back(std::make_unique<detail::FontInstance>(face, std::move(values)));
    impl.instances.emplace(std::move(key), id);
    return FontId{id};
}

std::size_t Document::font_count() const { return impl_->fonts.size(); }

// The returned page lives in the document and is destroyed by finish_page, so the reference must
// not be used after that.
Page& Document::begin_page(PageSize size, float scale) {
    auto& impl = *impl_;
    check(!impl.finished, "a finished document takes nothing more");
    check(!impl.open, "one page at a time");
    check(std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0 &&
              std::isfinite(scale) && scale > 0,
          "a page has a positive size and scale");
    impl.open.emplace();
    impl.open->page.size = size;
    impl.open->page.scale = scale;
    // View coordinates: scaled, y flipped to grow downwards from the top.
    std::string& out = impl.open->page.content;
    // Writes the matrix "s 0 0 -s 0 h": with scale 0.75 and height 792, y = 0 lands at 792, the
    // top edge, and y = 1056 at 0, the bottom.
    detail::put_number(out, scale);
    out += " 0 0 ";
    detail::put_number(out, -scale);
    out += " 0 ";
    detail::put_number(out, size.height);
    out += " cm\n";
    impl.surface.emplace(Page(impl));
    return *impl.surface;
}

void Document::finish_page() {
    auto& impl = *impl_;
    check(impl.open.has_value(), "finish_page follows begin_page");
    auto& state = *impl.open;
    // Closes clips still open at the end of the page. A skipped clip is recorded as false and gets
    // no "Q", which would otherwise unbalance the stream.
    for (bool pushed : state.clips)
        if (pushed)
            state.page.content += "Q\n";
    // Compression comes after the last "Q", since nothing can be appended to the content once it
    // is deflated.
    state.page.content = detail::deflate(state.page.content);
    impl.pages.push_back(std::move(state.page));
    impl.open.reset();
    impl.surface.reset();
}

// Counts finished pages only; an open one is added by finish_page.
std::size_t Document::page_count() const { return impl_->pages.size(); }

}  // namespace morv::pdf
