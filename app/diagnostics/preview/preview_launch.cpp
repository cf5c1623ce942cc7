// The preview launch: the first resumed event opens the stage's fixture in a new window and runs
// the scene's setup (m20 and m22 open their tab windows themselves).
#include <memory>

#include "app/custom_themes/theme_template.hpp"
#include "app/diagnostics/m17/m17_remote_images.hpp"
#include "app/diagnostics/native/m11/preview_m11.hpp"
#include "app/diagnostics/native/native_stages.hpp"
#include "app/diagnostics/preview/preview_fixtures.hpp"
#include "app/diagnostics/preview/preview_setups.hpp"
#include "app/diagnostics/preview/preview_steps.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/window/windows.hpp"
#include "bench/fixture/spelling_fixtures.hpp"
#include "bench/fixture/stage_fixtures.hpp"
#include "core/markdown/read.hpp"

namespace morv::diagnostics {

namespace {

constexpr std::uint8_t M15_SURVEY_SCENE = 4;

// The option's fixture text for the scene.
std::string_view fixture_text(PreviewStage stage, std::uint8_t scene) {
    switch (stage) {
    case PreviewStage::M10: return preview::M10_FIELD_NOTES;
    case PreviewStage::M11: return fixture::SPELLING_PREVIEW;
    case PreviewStage::M12: return preview::M12_ATTENTION;
    case PreviewStage::M13a: return preview::M13A_HARBOR_REPORT;
    case PreviewStage::M14: return preview::M14_WEEKLY_NOTES;
    case PreviewStage::M15: return scene == M15_SURVEY_SCENE ? preview::M15_SURVEY_SCHEDULE : fixture::M15_TABLES;
    case PreviewStage::M17: return M17_FIXTURE;
    case PreviewStage::M19: return fixture::M19_LISTS;
    case PreviewStage::M23: return preview::M23_EXPENSE_NOTES;
    default: return {};
    }
}

// The window's frame when the scene has a size of its own: the window is made at that size, so
// that the setup's frames (the hit regions it clicks, what floats over the selection) already
// have it; an X server would grant a later request only after the setup.
std::optional<WindowFrame> fixture_frame(PreviewStage stage, std::uint8_t scene) {
    auto sized = [](std::uint32_t width, std::uint32_t height) { return WindowFrame{0, 0, width, height}; };
    switch (stage) {
    case PreviewStage::M10: return sized(scene == 3 ? 720 : 1040, 700);
    case PreviewStage::M11: return sized(1040, 700);
    case PreviewStage::M12: return sized(1080, 700);
    case PreviewStage::M13a: return sized(1080, scene == 5 ? 760 : 900);
    case PreviewStage::M23: return sized(980, 640);
    default: return std::nullopt;
    }
}

class Preview final : public PreviewRun {
public:
    Preview(PreviewStage stage, std::uint8_t scene, std::span<const ThemeFile> starters)
        : stage_(stage), scene_(scene), starters_(starters) {}

    Result<void> open(EditorApp& app, window::EventLoop& loop) override {
        const Instant now = loop.now();
        if (stage_ == PreviewStage::M20)
            return open_preview_m20(app, loop, scene_, now);
        if (stage_ == PreviewStage::M22)
            return open_preview_m22(app, loop, scene_, now, starters_);
        if (stage_ == PreviewStage::M11 || stage_ == PreviewStage::M14 || stage_ == PreviewStage::M23)
            set_spellcheck_everywhere(app, true);
        Document fixture = parse_markdown(fixture_text(stage_, scene_));
        auto id = open_new_window(app, loop, std::move(fixture), fixture_frame(stage_, scene_));
        if (!id)
            return std::unexpected(id.error());
        switch (stage_) {
        case PreviewStage::M10: return setup_preview_m10(app, loop, scene_, *id, now);
        case PreviewStage::M11: return setup_preview_m11(app, *id, scene_);
        case PreviewStage::M12: return setup_preview_m12(app, loop, scene_, *id, now);
        case PreviewStage::M13a: return setup_preview_m13a(app, loop, scene_, *id, now);
        case PreviewStage::M14: return setup_preview_m14(app, loop, scene_, *id, now);
        case PreviewStage::M15: return setup_preview_m15(app, loop, scene_, *id, now);
        case PreviewStage::M17: return open_smoke_scene_harbor_window(app, preview_window(app, *id), scene_, now);
        case PreviewStage::M19: return setup_preview_m19(app, loop, scene_, *id, now);
        case PreviewStage::M23: return setup_preview_m23(app, loop, scene_, *id, now, starters_);
        default: return {};
        }
    }

private:
    PreviewStage stage_;
    std::uint8_t scene_;
    std::span<const ThemeFile> starters_;
};

}  // namespace

std::shared_ptr<PreviewRun> make_preview_run(PreviewStage stage, std::uint8_t scene,
                                             std::optional<std::span<const ThemeFile>> starters) {
    return std::make_shared<Preview>(stage, scene, starters.value_or(std::span<const ThemeFile>(starter_themes())));
}

}  // namespace morv::diagnostics
