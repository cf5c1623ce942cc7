// Frames: recording begins, submission with the frame's queue writes first, and waiting for
// frames in flight.
#include <algorithm>
#include <span>
#include <vector>

#include "platform/gpu/detail/vulkan_core.hpp"

namespace morv::gpu {

namespace {

// Moves sampled textures left in the transfer layout back to the shader-read layout, and makes
// transfer writes visible to the shaders.
void finish_transfers(VkCommandBuffer cmd, std::span<const VkImage> images, bool any) {
    // `any` stands for transfers that leave no image to move, such as buffer writes: they still
    // need the memory barrier below.
    if (!any && images.empty())
        return;
    std::vector<VkImageMemoryBarrier> barriers;
    for (auto image : images) {
        VkImageMemoryBarrier b{};
        b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        // The old layout has to be the one the image is really in, so callers may list only images
        // left in the transfer layout. The range covers mip level 0 of layer 0.
        b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        b.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = image;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        barriers.push_back(b);
    }
    // Covers what the image barriers don't: buffers read as vertices or uniforms, and later
    // transfers that read what earlier ones wrote.
    VkMemoryBarrier memory{};
    memory.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    memory.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    memory.dstAccessMask = VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_UNIFORM_READ_BIT |
                           VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
                             VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                         0, 1, &memory, 0, nullptr, static_cast<std::uint32_t>(barriers.size()), barriers.data());
}

}  // namespace

void flush_encoder_transfers(GpuEncoder::State& state) {
    std::vector<VkImage> images;
    for (auto& w : state.written)
        images.push_back(w.image);
    finish_transfers(state.cmd, images, state.transfers_pending);
    // The images are in the shader-read layout now. Were they kept in the list, the next flush
    // would move them again from a layout they have left; cleared, a flush with nothing new
    // records nothing.
    state.written.clear();
    state.written_buffers.clear();
    state.transfers_pending = false;
}

Result<GpuEncoder> GpuDevice::begin_frame() {
    auto& core = *core_;
    if (auto ok = core.check_alive(); !ok)
        return std::unexpected(ok.error());
    // The flag stays set until submit clears it, so two encoders never record into the slot's one
    // main command buffer.
    if (core.encoder_open)
        return fail("a frame is already being recorded");
    auto& slot = core.current();
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (auto r = vkBeginCommandBuffer(slot.main, &begin); r != VK_SUCCESS)
        return core.failed("begin a frame", r);
    // Commands of earlier frames on the queue may still be writing when this frame starts. The
    // barrier makes its transfers wait for them, so that a copy reads finished data and doesn't
    // race an older write.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT;
    vkCmdPipelineBarrier(slot.main, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier,
                         0, nullptr, 0, nullptr);
    // Set only once the command buffer has begun: a failure above leaves no frame marked as open.
    core.encoder_open = true;
    GpuEncoder encoder;
    encoder.core_ = core_;
    encoder.state_ = std::make_unique<GpuEncoder::State>();
    encoder.state_->cmd = slot.main;
    encoder.serial_ = core.recording;
    return encoder;
}

Result<GpuSubmission> GpuDevice::submit(GpuEncoder&& encoder) {
    auto& core = *core_;
    if (encoder.core_ != core_ || !encoder.state_ || encoder.state_->submitted)
        return fail("this frame does not belong to this device");
    if (auto ok = core.check_alive(); !ok)
        return std::unexpected(ok.error());
    auto& state = *encoder.state_;
    // The pass has to end first, as the barriers that follow belong outside a render pass.
    end_open_pass(state);
    flush_encoder_transfers(state);
    // Results copied for the CPU are visible to it once the fence has signalled.
    VkMemoryBarrier host{};
    host.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(state.cmd, VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                         VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &host, 0, nullptr, 0, nullptr);
    // Marked before the steps below can fail: an encoder whose submission failed is refused if
    // handed in again, and begin_frame isn't blocked by it.
    state.submitted = true;
    core.encoder_open = false;
    if (auto r = vkEndCommandBuffer(state.cmd); r != VK_SUCCESS)
        return core.failed("record a frame", r);
    auto& slot = core.current();
    VkCommandBuffer buffers[2];
    std::uint32_t n = 0;
    // Queue writes have their own command buffer, placed ahead of the frame's. With uploads the
    // order is upload, main and n is 2; without them main stands alone and n is 1.
    if (core.upload_open) {
        finish_transfers(slot.upload, core.upload_images, true);
        core.upload_images.clear();
        core.upload_open = false;
        if (auto r = vkEndCommandBuffer(slot.upload); r != VK_SUCCESS)
            return core.failed("record the frame's uploads", r);
        buffers[n++] = slot.upload;
    }
    buffers[n++] = state.cmd;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = n;
    submit.pCommandBuffers = buffers;
    // One count serves two arrays: wait_stages must hold an entry for each wait semaphore.
    submit.waitSemaphoreCount = static_cast<std::uint32_t>(state.wait_semaphores.size());
    submit.pWaitSemaphores = state.wait_semaphores.data();
    submit.pWaitDstStageMask = state.wait_stages.data();
    submit.signalSemaphoreCount = static_cast<std::uint32_t>(state.signal_semaphores.size());
    submit.pSignalSemaphores = state.signal_semaphores.data();
    if (core.hold_submissions) {
        // held back: the fence stays unsignalled
    } else if (auto r = vkQueueSubmit(core.queue, 1, &submit, slot.fence); r != VK_SUCCESS) {
        // The slot's state is unknown after a failed submission; nothing more is drawn.
        core.lost = true;
        return core.failed("submit a frame", r);
    }
    // Serial and flag together let wait and wait_for find the slot of a frame. For frame 5 the
    // slot and the returned handle carry 5, and recording moves on to 6.
    slot.serial = core.recording;
    slot.submitted = true;
    GpuSubmission done{core.recording};
    ++core.recording;
    auto& next = core.current();
    // The wait for a free slot happens here, at the end of submit, so begin_frame can record into
    // the current slot without waiting.
    if (auto ok = core.wait_slot(next); !ok)
        return std::unexpected(ok.error());
    // A fence may be reset only when no pending submission uses it, hence after the wait.
    if (next.submitted) {
        vkResetFences(core.device, 1, &next.fence);
        next.submitted = false;
    }
    core.collect();
    return done;
}

Result<void> GpuDevice::wait(GpuSubmission submission) {
    auto& core = *core_;
    // Checked first because a finished frame's slot may already serve a later one: with completed
    // at 7, a wait for 5 returns at once, even on a lost device. So does serial 0.
    if (submission.serial <= core.completed)
        return {};
    if (auto ok = core.check_alive(); !ok)
        return ok;
    for (auto& slot : core.slots)
        if (slot.submitted && slot.serial == submission.serial) {
            if (auto ok = core.wait_slot(slot); !ok)
                return ok;
            core.collect();
            return {};
        }
    // Reached for a serial above the last completed one that no submitted slot carries, such as
    // that of the frame still being recorded.
    return fail("no such frame in flight");
}

Result<bool> GpuDevice::wait_for(GpuSubmission submission, std::chrono::nanoseconds limit) {
    auto& core = *core_;
    if (submission.serial <= core.completed)
        return true;
    if (auto ok = core.check_alive(); !ok)
        return std::unexpected(ok.error());
    for (auto& slot : core.slots)
        if (slot.submitted && slot.serial == submission.serial) {
            // A negative limit becomes 0, which only polls the fence. Cast as it is, -1 would turn
            // into the largest 64-bit value, a wait practically without end.
            const auto ns = static_cast<std::uint64_t>(std::max<std::chrono::nanoseconds::rep>(limit.count(), 0));
            auto r = vkWaitForFences(core.device, 1, &slot.fence, VK_TRUE, ns);
            if (r == VK_TIMEOUT) {
                // A timeout is answered with false, not an error, but ends the use of the device:
                // `lost` makes later calls fail.
                core.lost = true;
                core.hung = true;
                return false;
            }
            if (r != VK_SUCCESS) {
                if (r != VK_ERROR_DEVICE_LOST)
                    core.lost = true;
                return core.failed("wait for a frame", r);
            }
            // A fence also covers all work submitted to the queue before it, so frame 6 finishing
            // means 5 has too. The maximum keeps the serial from going back.
            core.completed = std::max(core.completed, slot.serial);
            core.collect();
            return true;
        }
    return fail("no such frame in flight");
}

void GpuDevice::hold_submissions(bool held) { core_->hold_submissions = held; }

Result<void> GpuDevice::wait_idle() {
    auto& core = *core_;
    // Goes through the slots one by one; the first failure returns before anything is collected.
    for (auto& slot : core.slots)
        if (auto ok = core.wait_slot(slot); !ok)
            return ok;
    core.collect();
    return {};
}


}  // namespace morv::gpu
