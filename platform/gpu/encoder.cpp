// Recording a frame: copies, the render pass and its draws.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "platform/gpu/instance.hpp"
#include "platform/gpu/detail/vulkan_core.hpp"

namespace morv::gpu {

// Closes the render pass if one is open; calling it again does nothing. GpuPass::end comes through
// here, so an explicit end and the destructor share one path.
void end_open_pass(GpuEncoder::State& state) {
    if (!state.pass_open)
        return;
    vkCmdEndRenderPass(state.cmd);
    state.pass_open = false;
    // No barrier is recorded: this only notes the layout the image is in once the pass is over, so
    // that the next copy or loading pass starts its transition from the right one. The notes
    // follow recording order, not execution.
    if (state.target)
        state.target->layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    state.target.reset();
}

GpuEncoder::GpuEncoder(GpuEncoder&&) noexcept = default;
GpuEncoder& GpuEncoder::operator=(GpuEncoder&&) noexcept = default;

// Only a frame that was begun and not submitted is cleaned up; for a submitted one both the
// command buffer and the core's flag are left as they are.
GpuEncoder::~GpuEncoder() {
    // A frame dropped unsubmitted is abandoned; its command buffer is reset (a recording one
    // cannot be begun again) and begun anew next time.
    if (state_ && !state_->submitted && core_) {
        vkResetCommandBuffer(state_->cmd, 0);
        core_->encoder_open = false;
    }
}

namespace {

// Edges are half open, so rectangles that merely touch do not overlap: for {0,0,8,8} and {8,0,8,8}
// the test 8 < 0 + 8 fails. Neighbouring atlas uploads therefore need no barrier between them.
bool overlaps(const GpuRect& a, const GpuRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Makes earlier transfer writes finish and become visible to later transfers. It is a global
// memory barrier, not one tied to a buffer or image, which is why callers may forget all the
// writes they were tracking after one call.
void transfer_barrier(VkCommandBuffer cmd) {
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier, 0,
                         nullptr, 0, nullptr);
}

}  // namespace

// Records a copy between two buffers; the bytes move when the frame executes, not on return. It
// must come outside a render pass, where Vulkan forbids copy commands. Every check runs before the
// first command, so a refused copy leaves the frame as it was.
Result<void> GpuEncoder::copy_buffer(const GpuBuffer& source, std::uint64_t source_offset, const GpuBuffer& target,
                                     std::uint64_t target_offset, std::uint64_t size) {
    if (!state_ || state_->submitted)
        return fail("could not copy a buffer: the frame has been submitted");
    if (auto ok = core_->check_alive(); !ok)
        return ok;
    if (state_->pass_open)
        return fail("could not copy a buffer: a render pass is open");
    if (!source || !target || !(target.impl_->usage & (GpuCopyDst | GpuMapRead)) ||
        !(source.impl_->usage & (GpuCopySrc | GpuMapWrite)))
        return fail("could not copy a buffer: not a copy source and destination");
    // Each offset is checked before it is subtracted, so the subtraction cannot wrap, and no
    // offset is added to a size, which could. With a 256 byte buffer and offset 200, a size of 56
    // passes and 57 fails.
    if (source_offset > source.size() || size > source.size() - source_offset || target_offset > target.size() ||
        size > target.size() - target_offset)
        return fail("could not copy a buffer: the range lies outside a buffer");
    // Vulkan does not accept a copy region of size zero, so an empty copy succeeds here without
    // recording anything.
    if (size == 0)
        return {};
    auto& st = *state_;
    auto dst = target.impl_->buffer;
    // Two copies into one buffer have no order of their own within the transfer stage. Writes are
    // tracked per buffer, not per range, so copies to bytes 0 to 64 and then 64 to 128 of the same
    // buffer also get a barrier between them.
    if (std::find(st.written_buffers.begin(), st.written_buffers.end(), dst) != st.written_buffers.end()) {
        transfer_barrier(st.cmd);
        st.written_buffers.clear();
        // The barrier covers image uploads too, so their regions no longer matter. The entries
        // themselves must stay: they say which images are already in the transfer layout.
        for (auto& w : st.written)
            w.regions.clear();
    }
    VkBufferCopy copy{source_offset, target_offset, size};
    vkCmdCopyBuffer(st.cmd, source.impl_->buffer, dst, 1, &copy);
    st.written_buffers.push_back(dst);
    st.transfers_pending = true;
    target.impl_->written_serial = serial_;
    return {};
}

// Uploads rows of texels from a buffer into one rectangle of a sampled texture. The first upload
// to an image moves it into the transfer layout, where it stays for the uploads that follow; after
// that a barrier is needed only where regions overlap.
Result<void> GpuEncoder::copy_buffer_to_texture(const GpuBuffer& source, std::uint64_t offset,
                                                std::uint32_t bytes_per_row, const GpuTexture& target,
                                                GpuRect region) {
    if (!state_ || state_->submitted)
        return fail("could not copy into a texture: the frame has been submitted");
    if (auto ok = core_->check_alive(); !ok)
        return ok;
    if (state_->pass_open)
        return fail("could not copy into a texture: a render pass is open");
    if (!source || !target || !(source.impl_->usage & (GpuCopySrc | GpuMapWrite)) ||
        !(target.impl_->usage & GpuSampled))
        return fail("could not copy into a texture: not a copy source and a sampled texture");
    auto& t = *target.impl_;
    std::uint64_t texel = texel_bytes(t.format);
    // An empty region succeeds before its position is looked at. This also keeps `region.height -
    // 1` below from wrapping.
    if (region.width == 0 || region.height == 0)
        return {};
    if (!t.holds(region))
        return fail("could not copy into a texture: the region lies outside it");
    std::uint64_t row = region.width * texel;
    // The last row needs only its own texels, not a full stride. With 4 byte texels, a 10 by 3
    // region and 64 bytes per row, a row is 40 bytes and the buffer must hold 64 * 2 + 40 = 168
    // bytes after the offset.
    if (bytes_per_row % texel != 0 || bytes_per_row < row || offset % texel != 0 ||
        offset > source.size() || std::uint64_t{bytes_per_row} * (region.height - 1) + row > source.size() - offset)
        return fail("could not copy into a texture: the rows do not fit the buffer");
    auto& st = *state_;
    auto it = std::find_if(st.written.begin(), st.written.end(),
                           [&](const GpuEncoder::State::Written& w) { return w.image == t.image; });
    // An image not in the list is still in the layout shaders read from. The barrier waits for
    // earlier commands that may be sampling it; no source access is named because reads leave
    // nothing to flush. Giving the real old layout, not an undefined one, keeps the texels outside
    // the region.
    if (it == st.written.end()) {
        VkImageMemoryBarrier b{};
        b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        b.srcAccessMask = 0;
        b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        b.oldLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = t.image;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(st.cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &b);
        st.written.push_back({t.image, {}});
        // The push may have moved the list's storage, so the iterator is taken afresh before the
        // region is added through it below.
        it = st.written.end() - 1;
    } else if (std::any_of(it->regions.begin(), it->regions.end(),
                           [&](const GpuRect& r) { return overlaps(r, region); })) {
        // A later upload to the same texels (after an atlas reset) must land last.
        transfer_barrier(st.cmd);
        st.written_buffers.clear();
        // Only the regions are dropped. An image removed from the list would get the first-upload
        // barrier again, with an old layout it is no longer in.
        for (auto& w : st.written)
            w.regions.clear();
    }
    VkBufferImageCopy copy{};
    copy.bufferOffset = offset;
    // Vulkan counts the row length in texels, not bytes: 64 bytes per row at 4 bytes a texel gives
    // 16. The check above that the stride divides evenly makes this exact.
    copy.bufferRowLength = static_cast<std::uint32_t>(bytes_per_row / texel);
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageOffset = {static_cast<std::int32_t>(region.x), static_cast<std::int32_t>(region.y), 0};
    copy.imageExtent = {region.width, region.height, 1};
    vkCmdCopyBufferToImage(st.cmd, source.impl_->buffer, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    it->regions.push_back(region);
    st.transfers_pending = true;
    return {};
}

namespace {

// Moves a render target into `to` for a transfer, keeping what it holds.
void target_to_transfer(VkCommandBuffer cmd, GpuTexture::Impl& t, VkImageLayout to, VkAccessFlags access) {
    // Equal layouts need no transition, but the order between the two copies still has to be
    // stated.
    if (t.layout == to) {
        // A copy after a copy of the same kind: the earlier one must be done first.
        transfer_barrier(cmd);
        return;
    }
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    // The target may last have been drawn to or copied into, so both kinds of write are waited
    // for, matching the two source stages below.
    b.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = access;
    b.oldLayout = t.layout;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = t.image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &b);
    // Later commands take their old layout from this field, so it has to change together with each
    // recorded transition.
    t.layout = to;
}

}  // namespace

Result<void> GpuEncoder::copy_texture_to_buffer(const GpuTexture& source, const GpuBuffer& target,
                                                std::uint32_t bytes_per_row) {
    // The null check comes first because the texture's size is read on the next line, before the
    // other overload gets to make its own checks.
    if (!source)
        return fail("could not copy a texture: not a copy source and destination");
    const GpuRect whole{0, 0, source.width(), source.height()};
    return copy_texture_to_buffer(source, target, bytes_per_row, std::span(&whole, 1));
}

// Reads parts of a texture back into a buffer laid out as the whole picture. Texels outside the
// regions leave their bytes in the buffer untouched, so a caller can refresh only what changed.
Result<void> GpuEncoder::copy_texture_to_buffer(const GpuTexture& source, const GpuBuffer& target,
                                                std::uint32_t bytes_per_row, std::span<const GpuRect> regions) {
    if (!state_ || state_->submitted)
        return fail("could not copy a texture: the frame has been submitted");
    if (auto ok = core_->check_alive(); !ok)
        return ok;
    if (state_->pass_open)
        return fail("could not copy a texture: a render pass is open");
    if (!source || !target || !(source.impl_->usage & GpuCopySrc) ||
        !(target.impl_->usage & (GpuCopyDst | GpuMapRead)))
        return fail("could not copy a texture: not a copy source and destination");
    auto& t = *source.impl_;
    std::uint64_t texel = texel_bytes(t.format);
    // The buffer must hold the whole picture at a full stride for each row, however small the
    // regions are. A 100 by 50 texture with 4 byte texels has 400 byte rows, so the least stride
    // allowed is 512 and the buffer needs 512 * 50 = 25600 bytes.
    if (bytes_per_row % 256 != 0 || bytes_per_row < t.width * texel ||
        std::uint64_t{bytes_per_row} * t.height > target.size())
        return fail("could not copy a texture: the rows do not fit the buffer");
    // All regions are checked before anything is recorded, so one bad region refuses the whole
    // copy.
    for (const GpuRect& r : regions)
        if (!t.holds(r))
            return fail("could not copy a texture: a region lies outside it");
    std::vector<VkBufferImageCopy> copies;
    for (const GpuRect& r : regions) {
        if (r.width == 0 || r.height == 0)
            continue;
        // Each region lands where it lies in the whole picture, rows `bytes_per_row` apart.
        VkBufferImageCopy copy{};
        // With a stride of 512 and 4 byte texels, a region at x 10, y 2 starts at 2 * 512 + 10 * 4
        // = byte 1064.
        copy.bufferOffset = std::uint64_t{r.y} * bytes_per_row + std::uint64_t{r.x} * texel;
        copy.bufferRowLength = static_cast<std::uint32_t>(bytes_per_row / texel);
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageOffset = {static_cast<std::int32_t>(r.x), static_cast<std::int32_t>(r.y), 0};
        copy.imageExtent = {r.width, r.height, 1};
        copies.push_back(copy);
    }
    // Vulkan wants at least one region in a copy. Returning here also spares the flush and the
    // layout changes when all regions were empty.
    if (copies.empty())
        return {};
    auto& st = *state_;
    // Uploads into a sampled source must land first.
    flush_encoder_transfers(st);
    // Render targets carry their current layout in `layout` and may rest in any of several. Other
    // textures are taken to be in the shader reading layout between commands, so the barrier
    // filled in below serves only them.
    bool target_texture = t.usage & GpuRenderTarget;
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    b.oldLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = t.image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (target_texture)
        target_to_transfer(st.cmd, t, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT);
    else
        vkCmdPipelineBarrier(st.cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &b);
    vkCmdCopyImageToBuffer(st.cmd, t.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target.impl_->buffer,
                           static_cast<std::uint32_t>(copies.size()), copies.data());
    // A sampled texture must go back to the layout that draws and later uploads expect. A render
    // target stays as a copy source, since its tracked layout tells the next user. The copy only
    // read the image, so there are no writes to make available.
    if (!target_texture) {
        std::swap(b.oldLayout, b.newLayout);
        b.srcAccessMask = 0;
        b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        vkCmdPipelineBarrier(st.cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &b);
    }
    st.transfers_pending = true;
    target.impl_->written_serial = serial_;
    return {};
}

// Copies rectangles between two render targets, each to the same position it had in the source.
// Both textures keep their transfer layouts afterwards; a pass that loads one of them moves it
// back in open_pass.
Result<void> GpuEncoder::copy_texture(const GpuTexture& source, const GpuTexture& target,
                                      std::span<const GpuRect> regions) {
    if (!state_ || state_->submitted)
        return fail("could not copy between textures: the frame has been submitted");
    if (auto ok = core_->check_alive(); !ok)
        return ok;
    if (state_->pass_open)
        return fail("could not copy between textures: a render pass is open");
    if (!source || !target || !(source.impl_->usage & GpuRenderTarget) || !(source.impl_->usage & GpuCopySrc) ||
        !(target.impl_->usage & GpuRenderTarget) || !(target.impl_->usage & GpuCopyDst))
        return fail("could not copy between textures: not a render target copy source and destination");
    auto& from = *source.impl_;
    auto& to = *target.impl_;
    // An image copy moves raw texel bits without converting them, so differing formats could give
    // wrong colours instead of an error.
    if (from.format != to.format)
        return fail("could not copy between textures: their formats differ");
    std::vector<VkImageCopy> copies;
    for (const GpuRect& r : regions) {
        if (!from.holds(r) || !to.holds(r))
            return fail("could not copy between textures: a region lies outside one of them");
        if (r.width == 0 || r.height == 0)
            continue;
        VkImageCopy copy{};
        copy.srcSubresource = copy.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.srcOffset = copy.dstOffset = {static_cast<std::int32_t>(r.x), static_cast<std::int32_t>(r.y), 0};
        copy.extent = {r.width, r.height, 1};
        copies.push_back(copy);
    }
    if (copies.empty())
        return {};
    auto& st = *state_;
    flush_encoder_transfers(st);
    target_to_transfer(st.cmd, from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT);
    target_to_transfer(st.cmd, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT);
    vkCmdCopyImage(st.cmd, from.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to.image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<std::uint32_t>(copies.size()), copies.data());
    st.transfers_pending = true;
    return {};
}

// Clears and draws the whole target; what it held before is lost.
Result<GpuPass> GpuEncoder::begin_pass(const GpuTexture& target, GpuColor clear) {
    return open_pass(target, clear, std::nullopt);
}

// Keeps what the target holds and confines drawing to `area`, for redrawing only a part of a
// picture.
Result<GpuPass> GpuEncoder::begin_pass_over(const GpuTexture& target, GpuRect area) {
    return open_pass(target, std::nullopt, area);
}

// Shared by both kinds of pass: the callers give either a clear colour or an area, and a missing
// colour means the old contents are loaded. The returned pass keeps a plain pointer to this
// encoder, so the encoder must stay in place and alive until the pass has ended.
Result<GpuPass> GpuEncoder::open_pass(const GpuTexture& target, std::optional<GpuColor> clear,
                                      std::optional<GpuRect> area) {
    if (!state_ || state_->submitted)
        return fail("could not begin a render pass: the frame has been submitted");
    if (auto ok = core_->check_alive(); !ok)
        return std::unexpected(ok.error());
    if (state_->pass_open)
        return fail("could not begin a render pass: another one is open");
    if (!target || !(target.impl_->usage & GpuRenderTarget))
        return fail("could not begin a render pass: the texture is not a render target");
    auto& core = *core_;
    auto& t = *target.impl_;
    const bool load = !clear.has_value();
    auto pass = core.render_pass(vk_format(t.format), load);
    if (!pass)
        return std::unexpected(pass.error());
    // Made on the first pass over this texture and kept with it for later ones.
    if (!t.framebuffer) {
        // Framebuffers serve both kinds of pass: they differ only in load operation and layout.
        VkFramebufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = *pass;
        info.attachmentCount = 1;
        info.pAttachments = &t.view;
        info.width = t.width;
        info.height = t.height;
        info.layers = 1;
        if (auto r = vkCreateFramebuffer(core.device, &info, nullptr, &t.framebuffer); r != VK_SUCCESS)
            return core.failed("create a framebuffer", r);
    }
    auto& st = *state_;
    // Must come before the render pass begins, so that uploads recorded so far are ready for the
    // draws that sample them.
    flush_encoder_transfers(st);
    GpuRect drawn{0, 0, t.width, t.height};
    if (area) {
        drawn = *area;
        if (drawn.x >= t.width || drawn.y >= t.height) {
            drawn = {0, 0, 0, 0};
        } else {
            // The origin is known to lie inside by now, so the subtraction cannot wrap. On a
            // target 800 wide, an area at x 700 with width 200 is cut to 100.
            drawn.width = std::min(drawn.width, t.width - drawn.x);
            drawn.height = std::min(drawn.height, t.height - drawn.y);
        }
    }
    // Loading needs the old texels, so the image has to be moved with its contents from whatever
    // layout the last copy left it in. A clearing pass does not need them and skips this.
    if (load && t.layout != VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL) {
        VkImageMemoryBarrier b{};
        b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        b.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        b.oldLayout = t.layout;
        b.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = t.image;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(st.cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                             VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0, nullptr, 1, &b);
        t.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    }
    VkClearValue value{};
    if (clear)
        value.color = {{clear->r, clear->g, clear->b, clear->a}};
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = *pass;
    begin.framebuffer = t.framebuffer;
    begin.renderArea = {{static_cast<std::int32_t>(drawn.x), static_cast<std::int32_t>(drawn.y)},
                        {drawn.width, drawn.height}};
    begin.clearValueCount = load ? 0 : 1;
    begin.pClearValues = load ? nullptr : &value;
    vkCmdBeginRenderPass(st.cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    // The viewport spans the whole target even when only an area is redrawn, so positions come out
    // the same as in a full redraw; the scissor alone does the cutting. Both are set here so that
    // a pass can draw without setting either.
    VkViewport viewport{0, 0, float(t.width), float(t.height), 0, 1};
    VkRect2D scissor{{static_cast<std::int32_t>(drawn.x), static_cast<std::int32_t>(drawn.y)},
                     {drawn.width, drawn.height}};
    vkCmdSetViewport(st.cmd, 0, 1, &viewport);
    vkCmdSetScissor(st.cmd, 0, 1, &scissor);
    if (core.pipeline_layout) {
        // pictures are sampled whole until a draw says otherwise
        const float whole[2] = {1.0f, 1.0f};
        vkCmdPushConstants(st.cmd, core.pipeline_layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(whole), whole);
    }
    st.pass_open = true;
    // Both groups must be bound again in every pass; draw_quads records nothing until they are.
    st.set_bound[0] = st.set_bound[1] = false;
    st.target = target.impl_;
    GpuPass result(this, t.width, t.height);
    result.area_ = drawn;
    // An area entirely off the target leaves nothing to draw on, and this flag makes draw_quads
    // skip its draws.
    result.empty_scissor_ = drawn.width == 0 || drawn.height == 0;
    return result;
}

// ---- the pass ----

GpuPass::GpuPass(GpuEncoder* encoder, std::uint32_t width, std::uint32_t height)
    : encoder_(encoder), width_(width), height_(height), area_{0, 0, width, height} {}

// The source gives up its encoder, otherwise its destructor would end the render pass while the
// new object is still drawing.
GpuPass::GpuPass(GpuPass&& other) noexcept
    : encoder_(other.encoder_), width_(other.width_), height_(other.height_), area_(other.area_),
      instance_capacity_(other.instance_capacity_), pipeline_set_(other.pipeline_set_),
      empty_view_(other.empty_view_), empty_scissor_(other.empty_scissor_) {
    other.encoder_ = nullptr;
}

GpuPass::~GpuPass() { end(); }

// Clearing the pointer turns every later call on this pass into a no-op, including the second end
// from the destructor.
void GpuPass::end() {
    if (!encoder_ || !encoder_->state_)
        return;
    end_open_pass(*encoder_->state_);
    encoder_ = nullptr;
}

namespace {

bool pass_usable(GpuEncoder* encoder) { return encoder != nullptr; }

}  // namespace

// A pipeline must match the colour format of the target. A null or mismatched one also clears the
// flag, so draws stop rather than carry on with the pipeline bound earlier.
void GpuPass::set_pipeline(const GpuPipeline& pipeline) {
    if (!pass_usable(encoder_))
        return;
    auto& st = *encoder_->state_;
    pipeline_set_ = pipeline && st.target && pipeline.impl_->format == st.target->format;
    if (pipeline_set_)
        vkCmdBindPipeline(st.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.impl_->pipeline);
}

// A binding made for the other group is ignored, and whatever was bound to this group stays.
// Binding goes through the core's shared layout, so it may come before or after set_pipeline.
void GpuPass::set_binding(std::uint32_t group, const GpuBinding& binding) {
    if (!pass_usable(encoder_) || group > 1 || !binding || binding.impl_->group != group)
        return;
    auto& st = *encoder_->state_;
    vkCmdBindDescriptorSets(st.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, encoder_->core_->pipeline_layout, group, 1,
                            &binding.impl_->set, 0, nullptr);
    st.set_bound[group] = true;
}

// Overwrites the two floats that open_pass set to 1, 1. The new values hold for all following
// draws in the pass until the next call.
void GpuPass::set_picture_part(float width, float height) {
    if (!pass_usable(encoder_) || !encoder_->core_->pipeline_layout)
        return;
    const float part[2] = {width, height};
    vkCmdPushConstants(encoder_->state_->cmd, encoder_->core_->pipeline_layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                       sizeof(part), part);
}

// Only whole instances count towards the capacity that draw_quads clips against. An unsuitable
// buffer sets it to zero, so no draw can read on from the buffer bound before.
void GpuPass::set_instances(const GpuBuffer& buffer) {
    if (!pass_usable(encoder_))
        return;
    if (!buffer || !(buffer.impl_->usage & GpuVertex)) {
        instance_capacity_ = 0;
        return;
    }
    VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(encoder_->state_->cmd, 0, 1, &buffer.impl_->buffer, &offset);
    instance_capacity_ = buffer.size() / sizeof(Instance);
}

namespace {

// Cuts a rectangle to the target's size. One that starts on or past the right or bottom edge
// becomes empty; testing that first keeps the subtractions from wrapping.
GpuRect clamp_rect(GpuRect r, std::uint32_t width, std::uint32_t height) {
    if (r.x >= width || r.y >= height)
        return {0, 0, 0, 0};
    r.width = std::min(r.width, width - r.x);
    r.height = std::min(r.height, height - r.y);
    return r;
}

}  // namespace

void GpuPass::set_viewport(GpuRect rect) {
    if (!pass_usable(encoder_))
        return;
    rect = clamp_rect(rect, width_, height_);
    // Vulkan requires a viewport wider than zero, so an empty one is only remembered. The old
    // viewport stays set in the command buffer, but draws are skipped until a usable one arrives.
    empty_view_ = rect.width == 0 || rect.height == 0;
    if (empty_view_)
        return;
    VkViewport viewport{float(rect.x), float(rect.y), float(rect.width), float(rect.height), 0, 1};
    vkCmdSetViewport(encoder_->state_->cmd, 0, 1, &viewport);
}

// The result is the rectangle cut to the target and then to the pass's area. With an area of
// {100,100,200,200}, a request for {50,50,100,100} gives {100,100,50,50}.
void GpuPass::set_scissor(GpuRect rect) {
    if (!pass_usable(encoder_))
        return;
    rect = clamp_rect(rect, width_, height_);
    // Nothing may be drawn outside the pass's area.
    const std::uint32_t left = std::max(rect.x, area_.x), top = std::max(rect.y, area_.y);
    const std::uint32_t right = std::min(rect.x + rect.width, area_.x + area_.width);
    const std::uint32_t bottom = std::min(rect.y + rect.height, area_.y + area_.height);
    // Comparing before subtracting matters because the values are unsigned: rectangles that miss
    // each other would otherwise give a huge width.
    rect = right > left && bottom > top ? GpuRect{left, top, right - left, bottom - top} : GpuRect{};
    empty_scissor_ = rect.width == 0 || rect.height == 0;
    if (empty_scissor_)
        return;
    VkRect2D scissor{{static_cast<std::int32_t>(rect.x), static_cast<std::int32_t>(rect.y)},
                     {rect.width, rect.height}};
    vkCmdSetScissor(encoder_->state_->cmd, 0, 1, &scissor);
}

// Draws one quad for each instance, as four vertices without an index buffer. It reports no error:
// with no pipeline, a missing binding or an empty viewport or scissor, nothing is recorded.
void GpuPass::draw_quads(std::uint32_t first, std::uint32_t count) {
    if (!pass_usable(encoder_) || !pipeline_set_ || empty_view_ || empty_scissor_)
        return;
    auto& st = *encoder_->state_;
    if (!st.set_bound[0] || !st.set_bound[1] || first >= instance_capacity_)
        return;
    // Clips the range to the bound buffer: with a capacity of 100, first 90 and count 20, ten
    // quads are drawn. The check above guarantees that first is below the capacity.
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, instance_capacity_ - first));
    if (count > 0)
        vkCmdDraw(st.cmd, 4, count, 0, first);
}

// ---- the staging belt ----

GpuStagingBelt::GpuStagingBelt(const GpuDevice& device, std::uint64_t chunk_size)
    : device_(device), chunk_size_(std::max<std::uint64_t>(chunk_size, 256)) {}

// Hands out mapped memory to fill for an upload. It tries the chunks in use first, then a recalled
// chunk the GPU is done with, and creates a new buffer only when neither has room.
Result<GpuStagingRegion> GpuStagingBelt::allocate(std::uint64_t size, std::uint64_t align) {
    if (align == 0 || align > 256 || (align & (align - 1)) != 0)
        return fail("could not stage an upload: the alignment is not a power of two up to 256");
    if (size == 0)
        return fail("could not stage an upload: nothing to stage");
    auto serial = device_.recording_serial();
    auto place = [&](Chunk& c) -> std::optional<GpuStagingRegion> {
        // Rounds the used size up to the next multiple of `align`, which works only for powers of
        // two: with 10 bytes used and an alignment of 4, (10 + 3) & ~3 gives 12.
        std::uint64_t at = (c.used + align - 1) & ~(align - 1);
        if (at > c.buffer.size() || size > c.buffer.size() - at)
            return std::nullopt;
        c.used = at + size;
        // Each allocation stamps the chunk anew, so it carries the serial of the last frame that
        // used it and is not reused before that frame completes.
        c.serial = serial;
        return GpuStagingRegion{c.buffer.mapped().subspan(at, size), c.buffer, at};
    };
    for (auto& c : active_)
        if (auto region = place(c))
            return *region;
    auto done = device_.completed_serial();
    // A later serial means the GPU may still read the chunk, and overwriting it would corrupt that
    // frame's uploads. The size test ensures that placing at offset 0 succeeds, so the result is
    // used below without a check.
    for (auto it = closed_.begin(); it != closed_.end(); ++it)
        if (it->serial <= done && it->buffer.size() >= size) {
            Chunk c = std::move(*it);
            closed_.erase(it);
            c.used = 0;
            active_.push_back(std::move(c));
            return *place(active_.back());
        }
    // A request larger than the usual chunk gets a buffer of its own size, which joins the belt
    // like any other chunk.
    auto buffer = device_.create_buffer("morv staging belt", std::max(size, chunk_size_), GpuMapWrite);
    if (!buffer)
        return std::unexpected(buffer.error());
    active_.push_back({std::move(*buffer), 0, serial});
    return *place(active_.back());
}

// Stages the bytes and records a copy of them into the target. The caller's bytes are copied at
// once and need not outlive the call. It must be called outside a render pass, since copy_buffer
// refuses an open one.
Result<void> GpuStagingBelt::write_buffer(GpuEncoder& encoder, const GpuBuffer& target, std::uint64_t offset,
                                          std::span<const std::byte> bytes) {
    if (bytes.empty())
        return {};
    // Checked before allocating, so a write that cannot fit takes no space on the belt.
    if (!target || offset > target.size() || bytes.size() > target.size() - offset)
        return fail("could not write a buffer: the range lies outside it");
    auto region = allocate(bytes.size(), 4);
    if (!region)
        return std::unexpected(region.error());
    std::copy(bytes.begin(), bytes.end(), region->bytes.begin());
    return encoder.copy_buffer(region->buffer, region->offset, target, offset, bytes.size());
}

// Retires the chunks filled so far, keeping their serials so that allocate can tell when each is
// free again. Without this call chunks are never rewound, and the belt keeps adding buffers as
// they fill up.
void GpuStagingBelt::recall() {
    for (auto& c : active_)
        closed_.push_back(std::move(c));
    active_.clear();
}

}  // namespace morv::gpu
