// The GPU layer: one device and queue, buffers, textures, a sampler, the scene pipeline, and
// frames of recorded commands, over Vulkan. No Vulkan type appears here.
//
// Objects are shared handles (copying one shares the object). When the last handle goes, the
// GPU object is kept until the frame being recorded at that moment has finished on the GPU, so
// nothing a submitted frame still reads is freed under it. At most two frames are in flight:
// starting a third waits for the first.
//
// Every operation that can fail returns a Result whose text names the operation and the
// driver's answer ("could not create texture \"morv glyph masks\": out of device memory").
// Once the device is lost every later operation fails with "GPU device lost".
//
// Queue writes (GpuDevice::write_buffer, write_texture) take effect before every command of the
// next submitted frame; encoder commands run in the order they were recorded.
//
// Beside this face the layer has three public headers: instance.hpp, the scene shader's inputs
// as plain data, offscreen.hpp, rendering without a window, and surface.hpp, presenting to a
// window. Everything under detail/ is the layer's own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace morv::gpu {

enum class GpuFormat : std::uint8_t {
    R8Unorm,         // one 8-bit normalised channel (glyph coverage)
    Rgba8Unorm,      // colour, not sRGB
    Rgba8UnormSrgb,  // colour, sRGB-encoded in memory
    Bgra8Unorm,
    Bgra8UnormSrgb,
    Rg32Uint,        // two 32-bit unsigned channels (figure rows)
};

bool is_srgb(GpuFormat format);
GpuFormat without_srgb(GpuFormat format);
std::uint32_t texel_bytes(GpuFormat format);

// What a buffer or texture is used for; combine with |.
enum GpuUsage : std::uint32_t {
    GpuCopySrc = 1u << 0,
    GpuCopyDst = 1u << 1,
    GpuVertex = 1u << 2,
    GpuUniform = 1u << 3,
    GpuSampled = 1u << 4,        // textures: read by the shader
    GpuRenderTarget = 1u << 5,   // textures: colour attachment of a pass
    GpuMapRead = 1u << 6,        // buffers: read back by the CPU after a frame
    GpuMapWrite = 1u << 7,       // buffers: written by the CPU (staging), always mapped
};

struct GpuAdapterInfo {
    std::string name;              // the device's own name, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"
    std::string backend;           // "Vulkan"
    bool cpu = false;              // a software device
    std::uint32_t max_texture_side = 0;
    bool robust_image_access = false;
};

// An X11 window as VK_KHR_xlib_surface takes it: the display (an Xlib Display*), the window and
// its visual.
struct XlibTarget {
    void* display = nullptr;
    unsigned long window = 0;
    unsigned long visual = 0;
};

struct GpuOptions {
    // Loads the validation layer (failing when it is not installed) and reports its messages.
    bool validation = false;
    // Receives every warning and error the validation layer reports; without it they go to
    // standard error.
    std::function<void(std::string_view)> on_message;
    // Device memory this device may allocate in total, 0 for no limit beyond the driver's. An
    // allocation beyond it fails as out of device memory; tests use it to reach that path.
    std::uint64_t memory_budget = 0;
    // A window the device must be able to present to. With one, the instance gets the surface
    // extensions, the device the swapchain extension, and only devices with a queue family that
    // both draws and presents to this window are candidates. Without one, the device renders off
    // screen only.
    std::optional<XlibTarget> present_to;
    // Without present_to: a device for X11 windows that come later, opened before there is one
    // (so that it can open while the window system starts). It gets the same extensions, and the
    // device is chosen without asking whether it can present; a window it cannot present to
    // fails at its surface's creation.
    bool present_later = false;
};

struct GpuColor {
    float r = 0, g = 0, b = 0, a = 0;
};

struct GpuRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const GpuRect&, const GpuRect&) = default;
};

// What a frame changed in its target against the frame before: everything, or only the pixels
// inside `rects` (which may overlap; none means nothing changed).
struct FrameDamage {
    bool full = true;
    std::vector<GpuRect> rects;
};

class GpuDevice;
class GpuEncoder;
class GpuSurface;
class GpuPass;
struct GpuCore;

class GpuBuffer {
public:
    GpuBuffer() = default;
    explicit operator bool() const { return impl_ != nullptr; }
    std::uint64_t size() const;
    // The CPU's view of a GpuMapWrite buffer; empty for other buffers.
    std::span<std::byte> mapped() const;
    struct Impl;

private:
    friend class GpuDevice;
    friend class GpuEncoder;
    friend class GpuPass;
    friend class GpuSurface;
    std::shared_ptr<Impl> impl_;
};

class GpuTexture {
public:
    GpuTexture() = default;
    explicit operator bool() const { return impl_ != nullptr; }
    std::uint32_t width() const;
    std::uint32_t height() const;
    GpuFormat format() const;
    // Whether both handles share one texture.
    bool same(const GpuTexture& other) const { return impl_ == other.impl_; }
    struct Impl;

private:
    friend class GpuDevice;
    friend class GpuEncoder;
    friend class GpuSurface;
    std::shared_ptr<Impl> impl_;
};

// Linear filtering, nearest mip, clamp to edge, level of detail 0 to 32.
class GpuSampler {
public:
    GpuSampler() = default;
    explicit operator bool() const { return impl_ != nullptr; }
    struct Impl;

private:
    friend class GpuDevice;
    std::shared_ptr<Impl> impl_;
};

// What a scene pipeline's fragment stage paints.
enum class GpuShading : std::uint8_t {
    Scene,        // every instance kind (instance.hpp)
    Plain,        // every instance as a Rect without radius, blended as Scene blends
    PlainOpaque,  // the same without blending: only for colours of full opacity, where
                  // blending gives the colour itself; a CPU device then skips what it covers
    Shadow,       // every instance as a SoftShadow, blended as Scene blends
};

// The scene shader's pipeline for one target format. Its bind groups: group 0 = globals,
// mask atlas (R8), colour atlas (RGBA8), figure rows (RG32Uint); group 1 = photo, sampler.
// Pipelines of one device share their layout: bindings stay bound when a pass switches between
// them.
class GpuPipeline {
public:
    GpuPipeline() = default;
    explicit operator bool() const { return impl_ != nullptr; }
    GpuFormat target_format() const;
    bool decode_srgb() const;
    GpuShading shading() const;
    struct Impl;

private:
    friend class GpuDevice;
    friend class GpuPass;
    friend class GpuEncoder;
    std::shared_ptr<Impl> impl_;
};

// One bind group of the scene pipeline. It keeps the objects it refers to alive.
class GpuBinding {
public:
    GpuBinding() = default;
    explicit operator bool() const { return impl_ != nullptr; }
    struct Impl;

private:
    friend class GpuDevice;
    friend class GpuPass;
    std::shared_ptr<Impl> impl_;
};

// A frame that has been handed to the GPU.
struct GpuSubmission {
    std::uint64_t serial = 0;
};

// A render pass on one target, opened by GpuEncoder::begin_pass. It ends when end() is called
// or the object goes.
class GpuPass {
public:
    GpuPass(GpuPass&&) noexcept;
    GpuPass& operator=(GpuPass&&) = delete;
    ~GpuPass();

    void set_pipeline(const GpuPipeline& pipeline);
    // group 0 or 1 of the pipeline set last.
    void set_binding(std::uint32_t group, const GpuBinding& binding);
    // The part of the group 1 texture a Figure shows, from its top-left corner, as fractions of
    // its width and height: a picture padded out to a larger texture. The whole (1, 1) at the
    // start of every pass.
    void set_picture_part(float width, float height);
    // The instance buffer: 28-byte Instance records, read per instance.
    void set_instances(const GpuBuffer& buffer);
    // Clamped to the target (the scissor also to the pass's area); an empty rectangle draws
    // nothing until it is set again.
    void set_viewport(GpuRect rect);
    void set_scissor(GpuRect rect);
    // The pixels the pass may draw: the whole target, or the area it was begun over.
    GpuRect area() const { return area_; }
    // Four triangle-strip vertices for each instance first .. first + count - 1. Instances
    // beyond the bound buffer are not drawn.
    void draw_quads(std::uint32_t first, std::uint32_t count);
    void end();

private:
    friend class GpuEncoder;
    explicit GpuPass(GpuEncoder* encoder, std::uint32_t width, std::uint32_t height);
    GpuEncoder* encoder_ = nullptr;
    std::uint32_t width_ = 0, height_ = 0;
    GpuRect area_;
    std::uint64_t instance_capacity_ = 0;
    bool pipeline_set_ = false;
    bool empty_view_ = false;
    bool empty_scissor_ = false;
};

// The commands of one frame. Made by GpuDevice::begin_frame, handed back by GpuDevice::submit.
class GpuEncoder {
public:
    GpuEncoder(GpuEncoder&&) noexcept;
    GpuEncoder& operator=(GpuEncoder&&) noexcept;
    ~GpuEncoder();

    Result<void> copy_buffer(const GpuBuffer& source, std::uint64_t source_offset, const GpuBuffer& target,
                             std::uint64_t target_offset, std::uint64_t size);
    // Rows of `bytes_per_row` bytes starting at `offset` into `region` of the texture.
    Result<void> copy_buffer_to_texture(const GpuBuffer& source, std::uint64_t offset,
                                        std::uint32_t bytes_per_row, const GpuTexture& target,
                                        GpuRect region);
    // The whole texture into the buffer at offset 0, rows `bytes_per_row` apart (a multiple of 256).
    Result<void> copy_texture_to_buffer(const GpuTexture& source, const GpuBuffer& target,
                                        std::uint32_t bytes_per_row);
    // Only `regions` of the texture, each into the place it has in the whole picture.
    Result<void> copy_texture_to_buffer(const GpuTexture& source, const GpuBuffer& target,
                                        std::uint32_t bytes_per_row, std::span<const GpuRect> regions);
    // `regions` of one render target into the same places of another of the same format: the
    // source made with GpuCopySrc, the target a window texture (which accepts copies).
    Result<void> copy_texture(const GpuTexture& source, const GpuTexture& target, std::span<const GpuRect> regions);
    // A pass that clears the whole target to `clear` first. Only one pass is open at a time.
    Result<GpuPass> begin_pass(const GpuTexture& target, GpuColor clear);
    // A pass that keeps what the target holds and draws only inside `area` (clamped to it).
    Result<GpuPass> begin_pass_over(const GpuTexture& target, GpuRect area);

    std::uint64_t serial() const { return serial_; }
    struct State;

private:
    friend class GpuDevice;
    friend class GpuPass;
    friend class GpuSurface;
    GpuEncoder() = default;
    Result<GpuPass> open_pass(const GpuTexture& target, std::optional<GpuColor> clear, std::optional<GpuRect> area);
    std::shared_ptr<GpuCore> core_;
    std::unique_ptr<State> state_;
    std::uint64_t serial_ = 0;
};

class GpuDevice {
public:
    // Picks a device: discrete, then integrated, virtual, CPU and any other; a software device
    // is never excluded. Fails when there is no Vulkan 1.1 device with a graphics queue.
    static Result<GpuDevice> open(const GpuOptions& options = {});

    // Copies share the device, which lives while any copy or object made by it does.
    GpuDevice(const GpuDevice&);
    GpuDevice& operator=(const GpuDevice&);
    GpuDevice(GpuDevice&&) noexcept;
    GpuDevice& operator=(GpuDevice&&) noexcept;
    ~GpuDevice();

    const GpuAdapterInfo& info() const;
    bool lost() const;

    Result<GpuBuffer> create_buffer(std::string_view label, std::uint64_t size, std::uint32_t usage);
    // Textures start cleared to zero.
    Result<GpuTexture> create_texture(std::string_view label, std::uint32_t width, std::uint32_t height,
                                      GpuFormat format, std::uint32_t usage);
    Result<GpuSampler> create_sampler(std::string_view label);
    // The scene pipeline drawing into targets of `target`, with the shader's constant 0
    // (`decode_srgb`) set as given, painting as `shading` says.
    Result<GpuPipeline> create_pipeline(std::string_view label, GpuFormat target, bool decode_srgb,
                                        GpuShading shading = GpuShading::Scene);
    Result<GpuBinding> create_globals_binding(std::string_view label, const GpuPipeline& pipeline,
                                              const GpuBuffer& globals, const GpuTexture& mask_atlas,
                                              const GpuTexture& color_atlas, const GpuTexture& figure_rows);
    Result<GpuBinding> create_image_binding(std::string_view label, const GpuPipeline& pipeline,
                                            const GpuTexture& photo, const GpuSampler& sampler);

    // Queue writes: copied now, applied at the start of the next submitted frame.
    Result<void> write_buffer(const GpuBuffer& target, std::uint64_t offset, std::span<const std::byte> bytes);
    Result<void> write_texture(const GpuTexture& target, GpuRect region, std::span<const std::byte> bytes,
                               std::uint32_t bytes_per_row);

    // Starts recording the next frame; waits while two frames are in flight.
    Result<GpuEncoder> begin_frame();
    Result<GpuSubmission> submit(GpuEncoder&& encoder);
    // Blocks until the frame has finished on the GPU.
    Result<void> wait(GpuSubmission submission);
    // As wait, but gives up after `limit`: false when the frame had not finished by then. Such a
    // frame is taken as never finishing: the device is lost from then on, and at its end its
    // objects are left to the process instead of waiting for the GPU once more.
    Result<bool> wait_for(GpuSubmission submission, std::chrono::nanoseconds limit);
    Result<void> wait_idle();
    // Where the memory of `texture` (or `buffer`) is the CPU's own, as on a GPU that runs on the
    // CPU, gives all its pages to the process now, from this thread: a software GPU's raster
    // threads otherwise take the first-touch faults of a fresh target together and queue on
    // the kernel's page-table locks. Contents are unchanged; elsewhere it does nothing.
    void populate(const GpuTexture& texture);
    void populate(const GpuBuffer& buffer);
    // The first `size` bytes of a GpuMapRead buffer, once the frames that wrote it have finished.
    Result<std::vector<std::byte>> read_buffer(const GpuBuffer& buffer, std::uint64_t size);
    // As read_buffer, but `read` is given the mapped bytes themselves (valid only during the
    // call): a large read-back is copied once, straight to where it goes.
    Result<void> read_buffer(const GpuBuffer& buffer, std::uint64_t size,
                             const std::function<void(std::span<const std::byte>)>& read);

    // The serial of the frame being recorded, and of the last frame known to have finished.
    std::uint64_t recording_serial() const;
    std::uint64_t completed_serial() const;
    // How many released objects still wait for their frame to finish.
    std::size_t pending_releases() const;
    // Test hook: expires once the device's core, and with it the Vulkan device, is gone.
    std::weak_ptr<const void> core_lifetime() const;

    // Test hook: while held, frames are recorded and taken as submitted but never reach the
    // queue, so their fences never signal, as with a driver that hangs.
    void hold_submissions(bool held);

private:
    friend class GpuSurface;
    GpuDevice() = default;
    std::shared_ptr<GpuCore> core_;
};

// A region of a staging chunk: write `bytes`, then copy from `buffer` at `offset`.
struct GpuStagingRegion {
    std::span<std::byte> bytes;
    GpuBuffer buffer;
    std::uint64_t offset = 0;
};

// Upload memory for a frame's buffer writes and texture copies, in chunks (512 KiB unless a
// write needs more). After submitting the frame, recall() lets the chunks be reused once that
// frame has finished on the GPU.
class GpuStagingBelt {
public:
    static constexpr std::uint64_t DEFAULT_CHUNK = 524288;
    explicit GpuStagingBelt(const GpuDevice& device, std::uint64_t chunk_size = DEFAULT_CHUNK);

    // `align` is a power of two, at most 256.
    Result<GpuStagingRegion> allocate(std::uint64_t size, std::uint64_t align);
    // Stages `bytes` and records their copy into `target` at `offset`.
    Result<void> write_buffer(GpuEncoder& encoder, const GpuBuffer& target, std::uint64_t offset,
                              std::span<const std::byte> bytes);
    void recall();
    std::size_t chunk_count() const { return active_.size() + closed_.size(); }

private:
    struct Chunk {
        GpuBuffer buffer;
        std::uint64_t used = 0;
        std::uint64_t serial = 0;  // the last frame that read it
    };
    GpuDevice device_;
    std::uint64_t chunk_size_;
    std::vector<Chunk> active_;
    std::vector<Chunk> closed_;
};

}  // namespace morv::gpu
