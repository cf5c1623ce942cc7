// The m19 stage: theme files (derivation, change detection, the contrast fallback, the size cap),
// list markers that never change the saved Markdown, and the numbering of lists in Word.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "app/custom_themes/theme_folder.hpp"
#include "app/diagnostics/docx_tools.hpp"
#include "app/diagnostics/headless_stages.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/docx_export/package.hpp"
#include "app/docx_export/verify.hpp"
#include "base/utf8.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "platform/zip/zip.hpp"
#include "view/layout/fonts.hpp"

namespace morv::diagnostics {

namespace {

namespace stdfs = std::filesystem;

// Carries over the error's text and drops its kind, so code that needs the kind, as is_not_found
// does, has to read the ThemeError itself.
std::unexpected<Error> theme_failure(const ThemeError& error) { return fail(error.text); }

// Lower-cases a copy of each warning, so "Contrast" and "CONTRAST" both match and the list stays
// as it was. An empty list gives false.
bool mentions_contrast(const std::vector<std::string>& warnings) {
    return std::any_of(warnings.begin(), warnings.end(), [](std::string text) {
        // The unsigned char parameter matters: std::tolower is undefined for the negative values
        // that a plain char can take for a non-ASCII byte.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text.find("contrast") != std::string::npos;
    });
}

// A successful check that found no change holds an empty optional and gives false here, as does an
// error of another kind.
bool is_not_found(const ThemeResult<std::optional<ThemeFile>>& changed) {
    return !changed && changed.error().kind == ThemeErrorKind::NotFound;
}

// The outer Result fails when the file cannot be written, the inner one when the loader refuses
// the theme. Keeping them apart lets a caller expect a refusal, as the oversize case does, without
// taking a disk error for it.
Result<ThemeResult<LoadedTheme>> write_and_load(const stdfs::path& folder, std::string_view id, std::string_view text) {
    if (auto written = write_text(folder / fmt::format("{}.toml", id), text); !written)
        return std::unexpected(written.error());
    return load_theme(folder, id);
}

// Moves the file's modification time back by two seconds through an open descriptor, its
// access time left alone.
Result<void> age_modification_time(const stdfs::path& path) {
    // There is no O_TRUNC, so the edited text stays in the file while its time is changed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
    struct stat st {};
    // futimens reads entry 0 as the access time and entry 1 as the modification time.
    struct timespec times[2] = {};
    bool done = ::fstat(fd, &st) == 0;
    if (done) {
        // With UTIME_OMIT in the nanoseconds, the call ignores the seconds of this entry.
        times[0].tv_nsec = UTIME_OMIT;
        // The shift starts from the file's own time and keeps its nanoseconds, so 100.5 s becomes
        // 98.5 s.
        times[1] = st.st_mtim;
        times[1].tv_sec -= 2;
        done = ::futimens(fd, times) == 0;
    }
    // Taken before close, which may set errno itself and hide why fstat or futimens failed.
    const int saved = errno;
    ::close(fd);
    if (!done)
        return fail(fmt::format("cannot set the modification time of {}: {}", path.string(), std::strerror(saved)));
    return {};
}

// Runs the theme cases in one folder, in an order that matters for minimal.toml: load, ask for
// changes, edit, delete. The result is a copy of the Nord palette, which the list marker check
// then draws with.
Result<Palette> check_theme_files(const stdfs::path& folder) {
    auto minimal = write_and_load(folder, "minimal", fixture::M19_MINIMAL_THEME);
    if (!minimal)
        return std::unexpected(minimal.error());
    // The outer result held, so this asks the inner one whether the theme itself loaded.
    if (!*minimal)
        return theme_failure(minimal->error());
    // A reference into minimal, not a copy. The same loaded theme is handed to the three change
    // checks below.
    LoadedTheme& active = **minimal;
    // The theme has to load without warnings, and its surface must differ from its paper colour.
    if (!active.theme.warnings.empty() || active.theme.palette.surface == active.theme.palette.paper)
        return fail("M19 minimal theme derivation");
    // Asked before anything rewrites the file, so the answer must be a success holding an empty
    // optional. An error fails the stage as well.
    auto unchanged = theme_file_changed(active);
    if (!unchanged || *unchanged)
        return fail("M19 unchanged theme reloaded");

    if (auto written = write_text(folder / "minimal.toml", fixture::M19_MINIMAL_THEME_EDITED); !written)
        return std::unexpected(written.error());
    // Two writes in quick succession can get the same timestamp, and the edit has the same length.
    // Moving the time back makes it differ: written at 10 s and rewritten at 10 s, the file now
    // says 8 s.
    if (auto aged = age_modification_time(folder / "minimal.toml"); !aged)
        return std::unexpected(aged.error());
    auto edited = theme_file_changed(active);
    if (!edited || !*edited)
        return fail("M19 failed to detect a same-length theme edit");
    // Noticing a change is not enough: the returned theme must already carry the accent of the
    // edited text.
    if ((*edited)->palette.accent != Color{68, 85, 102, 255})
        return fail("M19 did not resolve reloaded accent");
    std::error_code error;
    // This overload reports through the error code instead of throwing, so a failed removal ends
    // the stage with a message.
    stdfs::remove(folder / "minimal.toml", error);
    if (error)
        return fail(fmt::format("cannot remove {}: {}", (folder / "minimal.toml").string(), error.message()));
    // Deletion must arrive as a NotFound error. An empty optional would mean that the theme is
    // unchanged.
    if (!is_not_found(theme_file_changed(active)))
        return fail("M19 theme deletion not detected");

    auto nord = write_and_load(folder, "nord", fixture::M19_NORD_THEME);
    if (!nord)
        return std::unexpected(nord.error());
    if (!*nord)
        return theme_failure(nord->error());
    // Refers into nord, which lives to the end of the function, so the palette can still be copied
    // out in the return.
    const ThemeFile& frost = (*nord)->theme;
    if (!frost.warnings.empty() || !frost.dark || frost.palette.ink != Color::rgb(0xECEFF4) ||
        frost.bullets != BulletStyle::preset(BulletStyle::Kind::DiscCircleSquare) ||
        frost.ordered != OrderedStyle::Academic)
        return fail("M19 Nord palette or presets");

    auto contrast = write_and_load(folder, "contrast", fixture::M19_CONTRAST_THEME);
    if (!contrast)
        return std::unexpected(contrast.error());
    if (!*contrast)
        return theme_failure(contrast->error());
    // The expected fallback. The theme loads despite its colours, but ink and accent must equal
    // those of the light base palette and a warning must mention contrast.
    const Palette light = base_palette(Theme::PaperLight);
    const ThemeFile& low = (*contrast)->theme;
    if (low.palette.ink != light.ink || low.palette.accent != light.accent || !mentions_contrast(low.warnings))
        return fail("M19 contrast fallback or malformed hex");

    // One byte over the cap, the smallest size that has to be refused.
    auto oversize = write_and_load(folder, "oversize", std::string(MAX_THEME_FILE_BYTES + 1, ' '));
    if (!oversize)
        return std::unexpected(oversize.error());
    // The test is reversed here: a theme that loads is the failure.
    if (*oversize)
        return fail("M19 accepted a theme over 64 KiB");
    return frost.palette;
}

// Tries six bullet styles with three ordered styles, 18 saves in all, through one view and one
// document. A choice that leaked into the document would therefore still be there in the saves
// that follow.
Result<void> check_list_marker_saves(const stdfs::path& folder, const Palette& palette) {
    const stdfs::path list = folder / "list.md";
    if (auto written = write_text(list, fixture::M19_LISTS); !written)
        return written;
    auto document = open_file(list);
    if (!document)
        return std::unexpected(document.error());
    EditorView view = EditorView::create(*document);
    view.set_custom_palette(palette);
    using K = BulletStyle::Kind;
    // Five presets and one custom set of three characters, so both ways of building a BulletStyle
    // are used.
    const BulletStyle bullets[] = {BulletStyle::preset(K::Classic),  BulletStyle::preset(K::DiscCircleSquare),
                                   BulletStyle::preset(K::DashDot),  BulletStyle::preset(K::Triangle),
                                   BulletStyle::preset(K::Diamond),  BulletStyle::custom(U'+', U'\u25CB', U'\u2022')};
    for (const BulletStyle& bullet : bullets)
        for (OrderedStyle ordered : {OrderedStyle::Decimal, OrderedStyle::Academic, OrderedStyle::Outline}) {
            view.set_list_markers(ListMarkers{bullet, ordered});
            // The view settles with the new markers before the save, so anything that drawing them
            // did to the document would reach the file.
            view.settle(*document);
            if (auto saved = save_file_atomic(list, *document); !saved)
                return std::unexpected(saved.error());
            auto bytes = read_text(list);
            if (!bytes)
                return std::unexpected(bytes.error());
            // Compares the bytes read back from disk with the original fixture, not with the
            // previous save, so small changes cannot add up unnoticed.
            if (*bytes != fixture::M19_LISTS)
                return fail("M19 renderer choices changed Markdown bytes");
        }
    return {};
}

}  // namespace

// Returns up to n list formats in the order of the XML, leaving out "bullet", which does not count
// towards n. With n = 3, the values bullet, decimal, bullet, lowerLetter, lowerRoman, decimal give
// decimal, lowerLetter, lowerRoman.
std::vector<std::string> numbering_formats(std::string_view xml, std::size_t n) {
    constexpr std::string_view KEY = "<w:numFmt w:val=\"";
    std::vector<std::string> formats;
    for (std::size_t at = xml.find(KEY); at != std::string_view::npos && formats.size() < n; at = xml.find(KEY, at)) {
        // Stepping past the key also moves the next search forward; without it the loop would find
        // the same match again.
        at += KEY.size();
        // If the closing quote is missing, find returns npos and min turns it into the end of the
        // text, so the value is the rest of the XML.
        const std::size_t end = std::min(xml.find('"', at), xml.size());
        std::string value(xml.substr(at, end - at));
        if (value != "bullet")
            formats.push_back(std::move(value));
    }
    return formats;
}

// Looks for the three characters anywhere in the XML, without checking their level or order. The
// closing quote in the pattern makes the bullet the whole value, not just its beginning.
bool has_level_bullets(std::string_view xml) {
    for (std::string_view bullet : {"\u2022", "\u25E6", "\u25AA"})
        if (xml.find(fmt::format("<w:lvlText w:val=\"{}\"", bullet)) == std::string_view::npos)
            return false;
    return true;
}

// Builds the package in memory and writes no file itself: destination is just passed on in the
// request. The bytes are returned after verify_docx_package has accepted them.
Result<std::string> m19_word_package(OrderedStyle ordered, const std::filesystem::path& destination,
                                     const std::shared_ptr<const SharedFonts>& fonts) {
    docx::DocxExportRequest request;
    request.document = parse_markdown(std::string(fixture::M19_LISTS) + std::string(fixture::M19_WORD_ADDITION));
    request.title = "Harbor survey";
    request.destination = destination;
    request.fonts = fonts;
    request.list_markers = ListMarkers{BulletStyle::preset(BulletStyle::Kind::DiscCircleSquare), ordered};
    request.scale = 1;
    auto package = docx::build_docx_parts(request, {});
    if (!package)
        return std::unexpected(package.error());
    if (auto verified = docx::verify_docx_package(package->bytes); !verified)
        return std::unexpected(verified.error());
    // The move is needed because a member of a local is not moved implicitly on return; without it
    // the whole package would be copied.
    return std::move(package->bytes);
}

namespace {

Result<void> check_word_numbering(const stdfs::path& folder) {
    // Created once and shared by both passes.
    const auto fonts = std::make_shared<const SharedFonts>();
    struct Pass {
        OrderedStyle style;
        std::vector<std::string> formats;
    };
    // The expected formats of the first three numbered levels for each style.
    const Pass passes[] = {{OrderedStyle::Academic, {"decimal", "lowerLetter", "lowerRoman"}},
                           {OrderedStyle::Outline, {"upperRoman", "upperLetter", "decimal"}}};
    const stdfs::path docx = folder / "list.docx";
    for (const Pass& pass : passes) {
        auto bytes = m19_word_package(pass.style, docx, fonts);
        if (!bytes)
            return std::unexpected(bytes.error());
        if (auto written = write_text(docx, *bytes); !written)
            return written;
        // The tools read the file just written, while the part checks below use the same bytes
        // from memory.
        auto text = validate_docx_with_tools(docx, tool_paths(), 1);  // a list package has few parts
        if (!text)
            return std::unexpected(text.error());
        if (text->find("Log the correction.") == std::string::npos)
            return fail("M19 native Word validation lost list text");
        auto parts = zip::read_zip_package(*bytes);
        if (!parts)
            return std::unexpected(parts.error());
        auto numbering = std::find_if(parts->begin(), parts->end(),
                                      [](const zip::PackagePart& part) { return part.name == "word/numbering.xml"; });
        if (numbering == parts->end())
            return fail("M19 missing numbering.xml");
        if (!utf8::is_valid(numbering->data))
            return fail("word/numbering.xml is not valid UTF-8");
        // Comparing whole vectors also catches a short result: two formats found never equal the
        // three expected.
        if (numbering_formats(numbering->data, 3) != pass.formats || !has_level_bullets(numbering->data))
            return fail("M19 Word numbering formats or bullets");
    }
    return {};
}

}  // namespace

// The folder is declared first and deletes itself on every return path. The theme check must run
// before the list check, which takes its palette; the success line is printed once all three have
// passed.
Result<void> check_m19_themes(std::FILE* out, const StageFixtures&) {
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    auto palette = check_theme_files(folder->path());
    if (!palette)
        return std::unexpected(palette.error());
    if (auto done = check_list_marker_saves(folder->path(), *palette); !done)
        return done;
    if (auto done = check_word_numbering(folder->path()); !done)
        return done;
    fmt::print(out, "M19 headless: theme derivation, contrast, bounded files, focus reload, 18 byte-identical saves "
                    "and Word ZIP/XML numbering passed\n");
    return {};
}

}  // namespace morv::diagnostics
