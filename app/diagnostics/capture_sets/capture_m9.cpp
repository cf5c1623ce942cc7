// --capture-m9: a field-notes document with PNG, JPEG and JPEG XL images decoded as the image
// loader decodes them, in two themes; Focus Mode's content width; the palette beside the drawer.
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "app/diagnostics/capture_sets/capture_sets.hpp"
#include "app/diagnostics/capture_sets/scene_ops.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/image_fixtures.hpp"
#include "app/images.hpp"
#include "app/ui/panels/palette/palette.hpp"
#include "app/ui/panels/panel_ops.hpp"
#include "base/utf8.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view HEAD =
    "# Field notes\n\nA contact sheet from the morning walk. See ![the trail marker](marker.png) before leaving "
    "the path.\n\n";
constexpr std::string_view TAIL =
    "![Satellite reference](https://example.com/images/trail-map.png)\n\n"
    "![Unfiled contact sheet](assets/contact-sheet.png)\n";
static_assert(TAIL.size() == 117);
constexpr std::string_view UNFILED = "assets/contact-sheet.png";

struct Row {
    std::vector<std::string_view> extensions;
    std::string_view caption;
};

// A placed image: its source in the document and the fixture file it shows.
struct Placed {
    std::string source;
    stdfs::path path;
};

// The text after the last dot of the file name, as written.
std::string extension_of(const stdfs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The three rows' fixtures, each the first path with one of the row's extensions.
Result<std::vector<Placed>> choose_fixtures(const std::vector<stdfs::path>& paths, const std::vector<Row>& rows,
                                            std::string& markdown) {
    std::vector<Placed> placed;
    for (const Row& row : rows) {
        const stdfs::path* chosen = nullptr;
        for (const stdfs::path& path : paths) {
            const std::string extension = extension_of(path);
            for (std::string_view wanted : row.extensions)
                if (extension == wanted)
                    chosen = &path;
            if (chosen)
                break;
        }
        if (!chosen)
            return fail("missing capture codec fixture");
        std::string name = chosen->filename().string();
        if (!utf8::is_valid(name))
            return fail("fixture filename");
        markdown += image_markdown(name, row.caption, "");
        markdown += "\n\n";
        placed.push_back(Placed{std::move(name), *chosen});
    }
    return placed;
}

// A picture decoded once for every window that shows it: its source in the document, the size
// the loader reported first (upright: EXIF orientations 5 to 8 swap the sides) and its pixels.
struct Loaded {
    std::string source;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> reported;
    std::shared_ptr<const DecodedImage> picture;
};

Result<Loaded> decode_placed(const Placed& image) {
    const auto extension = image_extension(image.path);
    if (!extension)
        return fail("Unsupported image format");
    auto file = open_image_file(image.path);
    if (!file)
        return std::unexpected(file.error());
    Loaded loaded{image.source, std::nullopt, nullptr};
    auto decoded = decode_image_file(std::move(*file), *extension, MAX_DECODE_PIXELS, DISPLAY_MAX_SIDE,
                                     [&](std::uint32_t width, std::uint32_t height) {
                                         loaded.reported = std::pair{width, height};
                                     });
    if (!decoded)
        return std::unexpected(decoded.error());
    loaded.picture = std::make_shared<const DecodedImage>(std::move(*decoded));
    return loaded;
}

// The placed fixtures decoded side by side; the first failure in the document's order is the
// one told.
Result<std::vector<Loaded>> decode_all(const std::vector<Placed>& placed) {
    std::vector<std::future<Result<Loaded>>> decoding;
    for (const Placed& image : placed)
        decoding.push_back(std::async(std::launch::async, decode_placed, std::cref(image)));
    std::vector<Loaded> pictures;
    std::optional<Error> failed;
    for (auto& picture : decoding) {
        auto loaded = picture.get();
        if (!loaded && !failed)
            failed = loaded.error();
        else if (loaded)
            pictures.push_back(std::move(*loaded));
    }
    if (failed)
        return std::unexpected(*failed);
    return pictures;
}

// The pictures given to the view as the loader gives them: the size first, then the picture.
void show_pictures(CaptureWindow& window, const std::vector<Loaded>& pictures) {
    const Document& document = window.engine.document();
    for (const Loaded& picture : pictures) {
        if (picture.reported)
            window.view.set_image_dimensions(document, picture.source, picture.reported->first,
                                             picture.reported->second);
        window.view.set_image_ready_shared(document, picture.source, picture.picture);
    }
    window.view.set_image_failed(document, UNFILED, "File not found");
}

// Focus Mode over the release plan: its content width is checked when its scene comes.
std::unique_ptr<CaptureWindow> focus_window() {
    auto window = std::make_unique<CaptureWindow>(parse_markdown(release_plan_fixture()), Theme::PaperLight, 1280, 820);
    run_view_command(*window, CommandKind::ToggleFocusMode);
    return window;
}

std::unique_ptr<CaptureWindow> palette_window() {
    auto window = std::make_unique<CaptureWindow>(parse_markdown(release_plan_fixture()), Theme::PaperLight, 1280, 820);
    capture_sets::show_drawer(*window, ui::DrawerTab::Format);
    const EditorSnapshot snapshot = snapshot::editor(window->engine);
    ui::toggle_command_palette(window->chrome, ui::palette_context(snapshot, {}));
    return window;
}

}  // namespace

Result<void> capture_m9_with(FixtureWriter write_fixtures, const stdfs::path& dir, std::FILE* out,
                             const gpu::GpuOptions& options) {
    if (auto made = capture_sets::create_folder(dir); !made)
        return made;
    auto gpu = capture_sets::open_gpu(out, options);
    if (!gpu)
        return std::unexpected(gpu.error());
    auto temp = diagnostics::TempFolder::create();
    if (!temp)
        return std::unexpected(temp.error());
    auto fixtures = write_fixtures(temp->path());
    if (!fixtures)
        return std::unexpected(fixtures.error());

    const std::vector<Row> rows = {{{"png"}, "01 — PNG · first light"},
                                   {{"jpg", "jpeg"}, "02 — JPEG · passing clouds"},
                                   {{"jxl"}, "03 — JPEG XL · the blue hour"}};
    std::string markdown(HEAD);
    auto placed = choose_fixtures(*fixtures, rows, markdown);
    if (!placed)
        return std::unexpected(placed.error());
    markdown += TAIL;

    // Every scene is set up before the first is drawn, while the pictures are decoded once for
    // both windows that show them. The pictures need no compile of their own: the GPU pads them
    // to sides the warm-up's shader already samples.
    auto decoding = std::async(std::launch::async, decode_all, std::cref(*placed));
    std::vector<std::pair<const char*, std::unique_ptr<CaptureWindow>>> images;
    for (auto [name, theme] :
         {std::pair{"images-light", Theme::PaperLight}, std::pair{"images-dark", Theme::QuietDark}}) {
        auto window = std::make_unique<CaptureWindow>(parse_markdown(markdown), theme, 1120, 1000);
        capture_sets::title_saved(*window, "Field notes.md");
        images.emplace_back(name, std::move(window));
    }
    const auto focus = focus_window();
    const auto palette = palette_window();
    auto pictures = decoding.get();
    if (!pictures)
        return std::unexpected(pictures.error());
    for (auto& [name, window] : images)
        show_pictures(*window, *pictures);

    capture_sets::SceneSet set{*gpu, dir, std::nullopt, capture_sets::LineForm::Capture,
                               capture_sets::SceneWriter(out)};
    for (auto& [name, window] : images)
        if (auto saved = capture_sets::capture(set, *window, name); !saved)
            return saved;
    if (focus->view.canvas_geometry().content_width != 840.0f)
        return capture_sets::after_queued(set, fail("responsive width is not 840 px"));
    if (auto saved = capture_sets::capture(set, *focus, "focus-icons-crisp-and-840px"); !saved)
        return saved;
    if (auto saved = capture_sets::capture(set, *palette, "palette-centered-with-sidebar"); !saved)
        return saved;
    return capture_sets::finish(set);
}

Result<void> capture_m9(const stdfs::path& dir, std::FILE* out, const gpu::GpuOptions& options) {
    return capture_m9_with(write_fixture_images, dir, out, options);
}

}  // namespace morv
