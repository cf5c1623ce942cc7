// The Word export job: destination, package, file.
#include "app/docx_export/file/export.hpp"

#include <map>
#include <memory>
#include <system_error>

#include "app/assets/sources.hpp"
#include "app/docx_export/media.hpp"
#include "app/images.hpp"
#include "app/pdf_export/control.hpp"
#include "app/pdf_export/destination.hpp"
#include "app/remote_images/export_image.hpp"
#include "app/threads/work_ahead.hpp"
#include "platform/fs/fs.hpp"
#include "platform/zip/zip.hpp"

namespace morv::docx {
namespace {

namespace stdfs = std::filesystem;

// Turns an errno value into the system's text, for example EACCES into "Permission denied".
std::string os_text(int error) { return std::system_category().message(error); }

constexpr std::string_view NOT_REGULAR = "Choose a regular Word document";
constexpr std::string_view NOT_A_PACKAGE =
    "The destination already exists and is not a Word document; choose another filename";

// Decides whether what is already at the destination may be replaced. Nothing there is fine, and
// so is a regular file that is a Word package; anything else is refused. It only reads, so a
// refusal leaves the entry as it was.
Result<void> check_existing(const stdfs::path& destination) {
    auto existing = open_existing_destination(destination);
    if (!existing) {
        switch (existing.error().problem) {
        case ExistingEntryProblem::NotRegular: return fail(std::string(NOT_REGULAR));
        case ExistingEntryProblem::Unopenable:
            return fail("Could not read the existing Word destination: " + os_text(existing.error().error));
        case ExistingEntryProblem::Other: break;
        }
        return fail(os_text(existing.error().error));
    }
    // Success with an empty value means that the destination does not exist yet.
    if (!*existing)
        return {};
    const fs::File& file = **existing;
    // Both parts are required because other Office formats are ZIP packages with a content types
    // part too. A file that cannot be read as ZIP gets the same answer as one lacking a part.
    auto holds = zip::existing_package_has_parts(file.fd(), "[Content_Types].xml", "word/document.xml");
    if (!holds || !*holds)
        return fail(std::string(NOT_A_PACKAGE));
    return {};
}

}  // namespace

bool has_docx_extension(const stdfs::path& destination) { return has_export_extension(destination, "docx"); }

// The order decides which message the user sees. The source rule has to come before the look at
// the content: a source that is itself a Word document would pass check_existing and be
// overwritten.
Result<void> check_docx_destination(const stdfs::path& destination, const std::optional<stdfs::path>& source) {
    if (!has_docx_extension(destination))
        return fail("Choose a destination ending in .docx");
    if (source && is_source_document(destination, *source))
        return fail("Choose a destination other than the source document");
    return check_existing(destination);
}

// The returned loader keeps its own copies of the request's fields and does not refer to the
// request, so it can be copied into the helpers' work. Failures come back as errors, which the
// writer turns into placeholders and warnings.
DocxImageLoader export_image_loader(const DocxExportRequest& request) {
    return [document = request.source, staging = request.staging, custom = request.custom_folder,
            cache = request.remote_cache](std::string_view source, std::uint32_t largest) -> Result<DocxSourceImage> {
        auto resolved = resolve_export_image(source, document, staging, custom, cache);
        if (!resolved)
            return fail(resolved.error().text);
        DocxSourceImage out;
        out.format = std::string(resolved->format);
        auto decoded = decode_image_file(std::move(resolved->file), out.format, EXPORT_PIXEL_BUDGET, largest,
                                         [&out](std::uint32_t w, std::uint32_t h) {
                                             out.width = w;
                                             out.height = h;
                                         });
        if (!decoded)
            return std::unexpected(decoded.error());
        out.image = std::move(*decoded);
        // Used when the decoder reported no size through the callback; the bitmap's own size then
        // stands in, so the writer never lays out a loaded picture from a zero width or height.
        if (out.width == 0 || out.height == 0)
            out.width = out.image.width, out.height = out.image.height;
        return out;
    };
}

DocxImageLoader work_ahead_loader(const DocxExportRequest& request, std::vector<std::string> sources,
                                  std::uint32_t largest_side, const std::atomic<bool>& cancel, const InputClock* clock,
                                  const YieldHooks& hooks) {
    DocxImageLoader load = export_image_loader(request);
    std::map<std::string, std::size_t, std::less<>> items;
    for (std::size_t i = 0; i < sources.size(); ++i)
        items.emplace(sources[i], i);
    auto work = [load, sources = std::move(sources), largest_side](std::size_t item) -> Result<DocxSourceImage> {
        auto loaded = load(sources[item], largest_side);
        if (loaded) {
            // Encoding needs the pixels, so it must come before they are released on the next
            // line. Doing both here keeps finished pictures from holding full bitmaps until the
            // writer reaches them.
            loaded->encoded = encode_image_media(*loaded);
            loaded->image.pixels = {};  // the media is all the writer needs now
        }
        return loaded;
    };
    const std::size_t helpers = work_ahead_helpers(items.size());
    // Held by shared_ptr so that copies of the returned loader share one set of helpers and
    // results.
    auto ahead = std::make_shared<WorkAhead<Result<DocxSourceImage>>>("morv-docx-media", items.size(), helpers,
                                                                      std::move(work), cancel, clock, hooks);
    return [load = std::move(load), items = std::move(items), ahead = std::move(ahead),
            largest_side](std::string_view source, std::uint32_t side) -> Result<DocxSourceImage> {
        // A prepared picture is used only at the side it was made for, since another side could
        // give different media. An unknown source, another side or an item the helpers did not
        // deliver falls through to a plain load, so the helpers affect speed and not content. A
        // failed load is delivered as well, with its error.
        if (const auto item = items.find(source); item != items.end() && side == largest_side)
            if (auto done = ahead->take(item->second))
                return std::move(*done);
        return load(source, side);
    };
}

// Runs check, build and write in that order, and returns the build's report only after the file is
// written. The package is complete in memory before the destination is written, so a failed or
// cancelled build leaves an existing file alone.
Result<DocxExportReport> export_docx(DocxExportRequest request, const std::atomic<bool>& cancel, const InputClock* clock,
                                     const YieldHooks& hooks) {
    ExportControl control(cancel, clock, hooks);
    if (control.cancelled())
        return fail(std::string(DOCX_CANCELLED));
    // Checked before the helpers start, so a refused destination costs no decoding.
    if (auto allowed = check_docx_destination(request.destination, request.source); !allowed)
        return std::unexpected(allowed.error());
    // Must be the side the writer will ask for on this paper; with the other one every prepared
    // picture would be passed over and loaded again.
    const std::uint32_t side = request.paper == PaperSize::Letter ? DOCX_IMAGE_SIDE_LETTER : DOCX_IMAGE_SIDE_A4;
    const DocxImageLoader images =
        work_ahead_loader(request, document_image_order(request.document, true), side, cancel, clock, hooks);
    auto package = build_docx_parts(request, control.hook(), images);
    if (!package)
        return std::unexpected(package.error());
    if (auto written = write_export_file(request.destination, package->bytes, cancel); !written) {
        // A cancel during the write gives the same text as one during the build, so callers have
        // one message to recognise.
        if (written.error().kind == ExportWriteErrorKind::Interrupted)
            return fail(std::string(DOCX_CANCELLED));
        return fail(written.error().text);
    }
    // The move is spelled out because returning a member of a local object would otherwise copy
    // it.
    return std::move(package->report);
}

}  // namespace morv::docx
