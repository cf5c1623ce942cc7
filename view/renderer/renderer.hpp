// One window's GPU renderer: the settled view of the active tab and the window's interface
// overlay become one frame of quad instances, drawn with the scene pipeline in one draw (plus
// one per figure).
//
// Image blocks whose picture is decoded are drawn as figures from the pictures' own textures
// (image_residency.hpp): appended after everything else and drawn first, each with its own
// binding, while the document's backdrop leaves their pixels open.
//
// A frame has two halves. `prepare` settles the view, builds the scene, appends the overlay's
// instances (converted again only when its revision, the atlas generation, the scale or the
// viewport origin changed), writes the globals (only when they changed), grows the instance
// buffer by powers of two and records every upload into the caller's encoder through the
// renderer's staging belt; it must run before the caller opens its pass. `render` records the
// draws into the pass the caller opened on the frame's target. After submitting, the caller
// calls `recall_staging`.
//
// A window's frames instead go through `draw`, which opens the pass itself on a target that
// keeps its pixels between frames: when the target still holds the frame `draw` drew into it
// last, only the rectangles where this frame differs from that one are drawn again (damage.hpp),
// each scissored, from a list of just the instances that touch them; otherwise, and whenever
// the damage would cover most of the viewport, the target is cleared and drawn whole.
//
// Failures of the GPU layer are acted on, never drawn over: out of memory while growing the
// instance buffer (or staging a frame's uploads) skips the frame and keeps what the renderer
// had; out of memory while growing a glyph atlas leaves that atlas full for the frame (the
// glyphs that do not fit are left out); out of memory while making a picture's texture leaves
// that picture without a figure for the frame (its placeholder shows); a lost device is
// returned as an error. Objects the
// renderer replaces are only dropped: the GPU layer keeps each until the frames that used it
// have finished.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "core/model/document.hpp"
#include "core/selection/selection.hpp"
#include "platform/gpu/gpu.hpp"
#include "platform/gpu/instance.hpp"
#include "view/atlas/atlas.hpp"
#include "view/editor/editor_view.hpp"
#include "view/overlay.hpp"
#include "view/renderer/damage.hpp"
#include "view/renderer/frame_values.hpp"
#include "view/renderer/image_residency.hpp"
#include "view/scene/reuse.hpp"

namespace morv {

// The first sides of the two glyph atlases (each at most the device's largest texture side).
inline constexpr std::uint32_t MASK_ATLAS_SIDE = 2048;
inline constexpr std::uint32_t COLOR_ATLAS_SIDE = 1024;

// What prepare did with the frame.
enum class FrameOutcome : std::uint8_t {
    Drawn,    // render draws the frame
    Empty,    // no viewport: nothing was uploaded and render draws nothing
    Skipped,  // out of memory: nothing is drawn, the previous buffers are kept
};

// What the renderer has done since it was made; the tests read these.
struct RendererCounters {
    std::uint64_t scene_builds = 0;         // build_scene calls, retries included
    std::uint64_t atlas_remedies = 0;       // resets, growths and atlases marked full
    std::uint64_t overlay_conversions = 0;  // overlays converted (not taken from the cache)
    std::uint64_t globals_writes = 0;
    std::uint64_t instance_writes = 0;      // frames whose instances were uploaded
    std::uint64_t instance_buffers = 0;     // instance buffers created, the first included
    std::uint64_t globals_bindings = 0;     // group 0 bindings created, the first included
    std::uint64_t skipped_frames = 0;
    std::uint64_t draw_calls = 0;
    std::uint64_t image_textures = 0;       // picture textures made
    std::uint64_t image_failures = 0;       // pictures without a texture, rows not grown or written
    std::uint64_t figure_rows_textures = 0; // figure-rows textures made, the first included
    std::uint64_t figure_rows_writes = 0;
    std::uint64_t whole_draws = 0;          // frames `draw` cleared and drew whole
    std::uint64_t damage_draws = 0;         // frames `draw` drew only where they changed
    std::uint64_t reused_instances = 0;     // of the last prepared frame, copied from the frame before
};

// The picture's pixels in the top-left corner of `width` × `height` (at least its own size), its
// last column and row repeated out to the sides: sampled with clamping at its edges, a padded
// picture gives the colours the picture itself gives.
std::vector<std::uint8_t> pad_picture(const DecodedImage& picture, std::uint32_t width, std::uint32_t height);

class GpuRenderer {
public:
    // The scene pipeline "morv editor quads" for targets of `format`, decoding sRGB when the
    // format is an sRGB one.
    static Result<gpu::GpuPipeline> create_pipeline(gpu::GpuDevice& device, gpu::GpuFormat format);
    // The renderer's objects, in the order: globals, mask atlas, colour atlas, sampler, default
    // image binding, figure rows, group 0 binding, instance buffer, staging belt.
    static Result<GpuRenderer> with_pipeline(gpu::GpuDevice& device, gpu::GpuPipeline pipeline);

    GpuRenderer(GpuRenderer&&) = default;
    GpuRenderer& operator=(GpuRenderer&&) = default;

    // Prepares one frame; `document_focused` decides whether the caret and the focus marks are
    // drawn, `overlay` is the window's interface (none for a bare document). An error is a lost
    // device (or another failure that is not a lack of memory).
    Result<FrameOutcome> prepare(gpu::GpuEncoder& encoder, EditorView& view, const Document& document,
                                 const Selection& selection, bool document_focused, const Overlay* overlay);
    // Records the prepared frame's draws; nothing unless the last prepare drew.
    void render(gpu::GpuPass& pass);
    // Draws the prepared frame into `target`, a render target whose pixels last from frame to
    // frame: only what changed when `retained` says it still holds the frame this renderer drew
    // into it last (and the clear colour is the one that frame had), else all of it after
    // clearing to `clear`. Answers what it changed, for presenting; a frame that prepare did not
    // draw clears the target and changes everything.
    Result<gpu::FrameDamage> draw(gpu::GpuEncoder& encoder, const gpu::GpuTexture& target, bool retained,
                                  gpu::GpuColor clear);
    // What the last prepared frame changed against the frame `draw` drew last (everything when
    // there was none); `draw` may still draw it whole.
    const gpu::FrameDamage& damage() const { return damage_; }
    // The instances drawn for that damage, in order (figures not included).
    const std::vector<gpu::Instance>& damaged_instances() const { return culled_; }
    // After the caller submitted the frame: the staging chunks may be reused once it finishes.
    void recall_staging() { belt_.recall(); }
    // Draws a few quads of each kind into `target` (a render target of the pipeline's format)
    // through this renderer's own pipeline and bindings, for a driver that compiles its shader
    // variants at the first draw (a software one does): they are then ready before the first
    // frame. Only the contents of the instance and globals buffers change, which the next frame
    // writes anew; what the renderer keeps between frames, its counters included, stays as it was.
    Result<void> warm_up(gpu::GpuEncoder& encoder, const gpu::GpuTexture& target);

    // The viewport of the last prepared frame in target pixels, when it has one.
    const std::optional<gpu::GpuRect>& viewport() const { return viewport_; }
    std::uint64_t instance_capacity() const { return capacity_; }
    std::uint64_t instance_buffer_bytes() const { return instances_buffer_.size(); }
    const std::vector<gpu::Instance>& instances() const { return instances_; }
    const gpu::GpuPipeline& pipeline() const { return pipeline_; }
    const GlyphAtlas& atlas() const { return atlas_; }
    std::uint32_t atlas_side(std::uint32_t atlas) const { return atlas == 1 ? color_.width() : mask_.width(); }
    const RendererCounters& counters() const { return counters_; }
    // Whether whole frames leave what later opaque rectangles hide unshaded (on unless turned
    // off; the pixels are the same either way, which the tests compare).
    void set_occlusion_culling(bool on) { occlusion_culling_ = on; }
    // From now on whole frames draw their large solid rectangles with the plain pipelines and
    // their large shadows with the shadow pipeline (plain_draws.hpp), made here for the scene
    // pipeline's target: the same pixels for less shading. Each compiles at its first draw, so a caller that turns them on draws a frame
    // with such rectangles before the frames it times. Frames drawn only where they changed
    // keep the scene pipeline.
    Result<void> use_plain_pipelines();
    bool plain_pipelines() const { return bool(plain_); }
    // From now on pictures get textures whose sides are powers of two (pad_picture), where the
    // device allows: the same pixels, and a CPU device then draws every figure with the shader
    // it compiled for the frame's other draws instead of compiling one per kind of picture side.
    // Costs up to four times a picture's texture memory.
    void pad_pictures_to_powers_of_two(bool on) { pad_pictures_ = on; }
    // Why the last skipped frame was skipped.
    const std::string& last_skip() const { return last_skip_; }
    // Why a picture last got no texture.
    const std::string& last_image_failure() const { return last_image_failure_; }
    // The figures of the last prepared frame, in the order drawn.
    const std::vector<DrawImage>& figures() const { return figures_; }
    const ImageResidency& residency() const { return residency_; }
    // The figure rows last written (one per viewport row, at most the texture's height).
    const std::vector<FigureRow>& figure_rows() const { return rows_; }
    std::uint32_t figure_rows_height() const { return figure_rows_.height(); }

private:
    GpuRenderer(gpu::GpuDevice device, gpu::GpuPipeline pipeline, std::uint32_t mask_side, std::uint32_t color_side,
                std::uint32_t max_side);

    struct OverlayKey {
        std::uint64_t revision = 0, generation = 0;
        float scale = 0;
        std::uint32_t x = 0, y = 0;
        friend bool operator==(const OverlayKey&, const OverlayKey&) = default;
    };

    AtlasPush build(gpu::GpuEncoder& encoder, EditorView& view, const Document& document, const Selection& selection,
                    bool document_focused, const Overlay* overlay, gpu::GpuRect viewport);
    AtlasPush append_overlay(AtlasUpload& upload, const Overlay& overlay, float scale, gpu::GpuRect viewport);
    // A failed GPU step: a lost device is the caller's error, anything else skips the frame.
    Result<FrameOutcome> skip(const Error& error);
    // Collects the frame's figures, makes their textures resident and writes the figure rows.
    Result<void> prepare_figures(EditorView& view, const Document& document, const Selection& selection,
                                 bool document_focused, gpu::GpuRect viewport);
    Result<ImageTexture> make_image_texture(const DecodedImage& picture);
    std::uint32_t padded_picture_side(std::uint32_t side) const;
    void image_failure(const Error& error);
    // The frame just built against the one drawn last, and the instances its damage needs.
    void find_damage(gpu::GpuRect viewport);
    Result<void> prepare_overlay_globals(gpu::GpuEncoder& encoder, const Palette& palette);
    void draw_damage(gpu::GpuPass& pass);
    // Instances [first, first + count) of the whole frame in one viewport, with what later
    // opaque rectangles hide left unshaded (occlusion.hpp).
    void draw_run(gpu::GpuPass& pass, std::uint32_t first, std::uint32_t count, gpu::GpuRect viewport);

    gpu::GpuDevice device_;
    gpu::GpuPipeline pipeline_;
    gpu::GpuPipeline plain_, plain_opaque_, shadow_;  // none until use_plain_pipelines
    gpu::GpuBuffer globals_;
    // A document viewport that does not start at the surface's corner (the changed-on-disk
    // banner pushes it down) leaves the interface above it: the overlay is then drawn with a
    // viewport and globals of the whole surface, from its own group 0.
    std::optional<gpu::GpuRect> overlay_surface_;
    gpu::GpuBuffer overlay_globals_;
    gpu::GpuBinding overlay_group0_;
    std::optional<GlobalsKey> overlay_globals_key_;
    std::uint32_t first_overlay_ = 0;
    gpu::GpuTexture mask_, color_, figure_rows_;
    gpu::GpuSampler sampler_;
    gpu::GpuBinding default_image_, group0_;
    gpu::GpuBuffer instances_buffer_;
    gpu::GpuStagingBelt belt_;
    std::uint64_t capacity_ = FIRST_INSTANCE_CAPACITY;

    GlyphAtlas atlas_;
    AtlasFonts fonts_;
    bool group0_stale_ = false;  // an atlas texture was replaced since group 0 was made

    std::vector<gpu::Instance> instances_;
    std::vector<gpu::Instance> overlay_cache_;
    std::optional<OverlayKey> overlay_key_;
    std::optional<GlobalsKey> globals_key_;
    std::optional<gpu::GpuRect> viewport_;
    bool drawable_ = false;
    bool occlusion_culling_ = true;
    bool pad_pictures_ = false;
    // Instances from this index on are the figures, drawn first with their own image bindings.
    std::uint32_t first_figure_ = 0;
    std::vector<DrawImage> figures_;
    ImageResidency residency_;
    std::vector<FigureRow> rows_;
    bool rows_match_texture_ = true;  // false after a failed write of the rows
    std::uint32_t device_side_ = 1;

    // The frame prepared last and the one `draw` drew last, into `kept_target_` after clearing it
    // to `kept_clear_`.
    // The scene's runs kept for the next frame, and the serials that tell which kept list they
    // index: each built frame gets the next serial.
    SceneReuse reuse_;
    std::uint64_t serial_ = 0, same_base_ = 0;
    FrameContent current_;
    bool fresh_ = false;  // current_ is the prepared frame and no draw has taken it yet
    std::optional<FrameContent> kept_;
    gpu::GpuTexture kept_target_;
    gpu::GpuColor kept_clear_;
    gpu::FrameDamage damage_;
    std::vector<gpu::Instance> culled_;
    std::uint32_t first_culled_ = 0;

    RendererCounters counters_;
    std::string last_skip_;
    std::string last_image_failure_;
};

}  // namespace morv
