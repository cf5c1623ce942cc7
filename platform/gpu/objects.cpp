// Buffers, textures, the sampler, the scene pipeline and its bind groups, and queue writes.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "platform/gpu/instance.hpp"
#include "platform/gpu/detail/vulkan_core.hpp"

namespace morv::gpu {

namespace {

// Creates the Vulkan objects behind the device's handles and records uploads into them. Each
// create method makes the raw object first and hands its impl the core only once there is
// something to release, so the destructors can tell a half-made object from an empty one and defer
// the destruction through the core. Writes copy the caller's bytes into staging memory and record
// a GPU copy in the upload commands. The list upload_images, shared by create_texture and
// write_texture, names the images those commands have put in the transfer-destination layout.
// Readback goes the other way: read_buffer waits for the frame that filled a buffer, then shows
// its mapped memory.
template <class T>
std::uint64_t handle_bits(T handle) {
    return reinterpret_cast<std::uint64_t>(handle);
}

// Covers the one mip level and one layer that create_texture gives an image, and never moves it
// between queue families. The access masks must fit the stages the caller passes to
// vkCmdPipelineBarrier.
VkImageMemoryBarrier image_barrier(VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags src,
                                   VkAccessFlags dst) {
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.srcAccessMask = src;
    b.dstAccessMask = dst;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return b;
}

}  // namespace

// ---- destruction, after the frames that may use the object ----

GpuBuffer::Impl::~Impl() {
    // The core is still null when vkCreateBuffer failed, so there is no handle to destroy.
    if (!core)
        return;
    // The handles are copied out because the release runs after this object is gone; capturing
    // this would leave it reading freed members.
    auto b = buffer;
    auto m = memory;
    auto size = memory_size;
    // The memory is null when creation stopped before or at the allocation. Mapped memory needs no
    // unmap of its own, since freeing it ends the mapping.
    core->release([b, m, size](GpuCore& c) {
        vkDestroyBuffer(c.device, b, nullptr);
        if (m)
            c.free_memory(m, size);
    });
}

GpuTexture::Impl::~Impl() {
    if (!core)
        return;
    auto i = image;
    auto m = memory;
    auto v = view;
    auto f = framebuffer;
    auto size = memory_size;
    // Destroys users before what they use: framebuffer, then view, then image, then memory. The
    // view is null when creation stopped early, and create_texture makes no framebuffer, so both
    // are tested. The image is not, because the core is set only after vkCreateImage succeeded.
    core->release([i, m, v, f, size](GpuCore& c) {
        if (f)
            vkDestroyFramebuffer(c.device, f, nullptr);
        if (v)
            vkDestroyImageView(c.device, v, nullptr);
        vkDestroyImage(c.device, i, nullptr);
        if (m)
            c.free_memory(m, size);
    });
}

GpuSampler::Impl::~Impl() {
    // A null core means the sampler was never created. The same holds for a pipeline, whose core
    // is set only after Vulkan has built it.
    if (!core)
        return;
    auto s = sampler;
    core->release([s](GpuCore& c) { vkDestroySampler(c.device, s, nullptr); });
}

GpuPipeline::Impl::~Impl() {
    if (!core)
        return;
    auto p = pipeline;
    core->release([p](GpuCore& c) { vkDestroyPipeline(c.device, p, nullptr); });
}

GpuBinding::Impl::~Impl() {
    if (!core)
        return;
    auto s = set;
    // A descriptor set can be freed only through the pool it came from, so allocate_set reports
    // that pool and the binding carries it along.
    auto p = pool;
    // The objects the set refers to need no keeping past this point: each defers its own
    // destruction after the same frames. Keeping them in the release would have the core hold
    // itself through them until a later frame finished, and with no later frame never free it.
    core->release([s, p](GpuCore& c) { vkFreeDescriptorSets(c.device, p, 1, &s); });
}

std::uint64_t GpuBuffer::size() const { return impl_ ? impl_->size : 0; }
// Gives the CPU's view of an upload buffer. A readback buffer is mapped too but yields an empty
// span here, because its contents may be looked at only after the wait and invalidation in
// read_buffer.
std::span<std::byte> GpuBuffer::mapped() const {
    if (!impl_ || !(impl_->usage & GpuMapWrite))
        return {};
    return {impl_->map, static_cast<std::size_t>(impl_->size)};
}
std::uint32_t GpuTexture::width() const { return impl_ ? impl_->width : 0; }
std::uint32_t GpuTexture::height() const { return impl_ ? impl_->height : 0; }
// An empty handle answers Rgba8Unorm, which is also a real format, so test the handle itself to
// tell the two apart.
GpuFormat GpuTexture::format() const { return impl_ ? impl_->format : GpuFormat::Rgba8Unorm; }
GpuFormat GpuPipeline::target_format() const { return impl_ ? impl_->format : GpuFormat::Rgba8Unorm; }
bool GpuPipeline::decode_srgb() const { return impl_ && impl_->decode_srgb; }
GpuShading GpuPipeline::shading() const { return impl_ ? impl_->shading : GpuShading::Scene; }

// ---- buffers ----

Result<GpuBuffer> GpuDevice::create_buffer(std::string_view label, std::uint64_t size, std::uint32_t usage) {
    auto& core = *core_;
    if (auto ok = core.check_alive(); !ok)
        return std::unexpected(ok.error());
    auto what = fmt::format("create buffer \"{}\"", label);
    if (size == 0)
        return fail(fmt::format("could not {}: a buffer has at least one byte", what));
    // The two flags ask for different kinds of memory below, and the later choice would override
    // the earlier one.
    if ((usage & GpuMapRead) && (usage & GpuMapWrite))
        return fail(fmt::format("could not {}: a buffer is read or written by the CPU, not both", what));
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    if (usage & GpuCopySrc)
        info.usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (usage & GpuCopyDst)
        info.usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (usage & GpuVertex)
        info.usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (usage & GpuUniform)
        info.usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    // CPU-written buffers are copy sources and CPU-read ones copy destinations even if the caller
    // did not ask, so GpuMapWrite or GpuMapRead alone is a complete usage.
    if (usage & GpuMapWrite)
        info.usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (usage & GpuMapRead)
        info.usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    // Vulkan does not accept an empty usage mask. This catches a usage of 0 as well as one made
    // only of bits not handled above, such as GpuSampled.
    if (!info.usage)
        return fail(fmt::format("could not {}: no usage", what));
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    auto impl = std::make_shared<GpuBuffer::Impl>();
    // On failure the core is still unset, so the destructor leaves the null handle alone.
    if (auto r = vkCreateBuffer(core.device, &info, nullptr, &impl->buffer); r != VK_SUCCESS)
        return core.failed(what, r);
    impl->core = core_;  // from here on the destructor releases what was made
    impl->size = size;
    impl->usage = usage;
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(core.device, impl->buffer, &req);
    // Buffers the CPU never touches prefer device-local memory; a fallback of 0 asks for no
    // particular property.
    VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, fallback = 0;
    // Coherence is demanded in the fallback as well, because writes through mapped() are not
    // followed by a flush.
    if (usage & GpuMapWrite)
        wanted = fallback = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // Cached memory makes CPU reads fast but need not be coherent. What was obtained is stored in
    // impl->coherent, and read_buffer invalidates the range when it is false.
    if (usage & GpuMapRead) {
        wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        fallback = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    }
    auto memory = core.allocate(req, wanted, fallback, what, &impl->coherent);
    if (!memory)
        return std::unexpected(memory.error());
    impl->memory = *memory;
    // The driver may require more than the requested size. free_memory gets this allocated size,
    // while size() keeps reporting the requested one.
    impl->memory_size = req.size;
    if (auto r = vkBindBufferMemory(core.device, impl->buffer, impl->memory, 0); r != VK_SUCCESS)
        return core.failed(what, r);
    // The mapping is made once and stays for the buffer's lifetime; mapped() and read_buffer both
    // rely on impl->map.
    if (usage & (GpuMapWrite | GpuMapRead)) {
        void* map = nullptr;
        if (auto r = vkMapMemory(core.device, impl->memory, 0, VK_WHOLE_SIZE, 0, &map); r != VK_SUCCESS)
            return core.failed(what, r);
        impl->map = static_cast<std::byte*>(map);
    }
    core.name(VK_OBJECT_TYPE_BUFFER, handle_bits(impl->buffer), label);
    GpuBuffer buffer;
    buffer.impl_ = std::move(impl);
    return buffer;
}

// ---- textures ----

Result<GpuTexture> GpuDevice::create_texture(std::string_view label, std::uint32_t width, std::uint32_t height,
                                             GpuFormat format, std::uint32_t usage) {
    auto& core = *core_;
    if (auto ok = core.check_alive(); !ok)
        return std::unexpected(ok.error());
    auto what = fmt::format("create texture \"{}\"", label);
    auto side = core.info.max_texture_side;
    if (width < 1 || height < 1 || width > side || height > side)
        return fail(fmt::format("could not {}: {}×{} is outside 1…{}", what, width, height, side));
    bool target = usage & GpuRenderTarget;
    // Exactly one of the two roles must be present, which is why the masked bits are reduced to a
    // bool before comparing. GpuRenderTarget | GpuCopySrc gives true against false and passes;
    // GpuRenderTarget | GpuSampled gives true against true and fails; GpuCopySrc alone gives false
    // against false and fails too.
    if (target == bool(usage & (GpuSampled | GpuCopyDst)))
        return fail(fmt::format("could not {}: a texture is either drawn into or sampled and written", what));
    VkFormat vk = vk_format(format);
    if (target) {
        VkFormatProperties props;
        vkGetPhysicalDeviceFormatProperties(core.physical, vk, &props);
        // Asks for blending and not just for drawing, because every shading except PlainOpaque
        // blends into its target.
        if (!(props.optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT))
            return fail(fmt::format("could not {}: the format cannot be drawn into", what));
    }
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = vk;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // A sampled texture is a transfer destination whether or not GpuCopyDst was given: the clear
    // below and write_texture both copy into it.
    if (target)
        info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    else
        info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (usage & GpuCopySrc)
        info.usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    auto impl = std::make_shared<GpuTexture::Impl>();
    if (auto r = vkCreateImage(core.device, &info, nullptr, &impl->image); r != VK_SUCCESS)
        return core.failed(what, r);
    // From here the destructor destroys the image and whatever else has been stored in the impl,
    // so each later step can simply return its error.
    impl->core = core_;
    impl->width = width;
    impl->height = height;
    impl->format = format;
    impl->usage = usage;
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(core.device, impl->image, &req);
    auto memory = core.allocate(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, what, &impl->host_coherent);
    if (!memory)
        return std::unexpected(memory.error());
    impl->memory = *memory;
    impl->memory_size = req.size;
    // An image must have memory bound before a view of it can be created.
    if (auto r = vkBindImageMemory(core.device, impl->image, impl->memory, 0); r != VK_SUCCESS)
        return core.failed(what, r);
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = impl->image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = vk;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (auto r = vkCreateImageView(core.device, &view, nullptr, &impl->view); r != VK_SUCCESS)
        return core.failed(what, r);
    core.name(VK_OBJECT_TYPE_IMAGE, handle_bits(impl->image), label);
    if (!target) {
        // Sampled textures start cleared and rest in the shader-read layout.
        auto cmd = core.upload_commands();
        if (!cmd)
            return std::unexpected(cmd.error());
        // Starting from the undefined layout discards the old contents, which is fine for a new
        // image that is cleared next. No earlier work touches it, hence the empty source access
        // and the top-of-pipe stage.
        auto to_dst = image_barrier(impl->image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                                    VK_ACCESS_TRANSFER_WRITE_BIT);
        vkCmdPipelineBarrier(*cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                             nullptr, 1, &to_dst);
        VkClearColorValue zero{};
        VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        // All-zero bits mean zero for the normalized and the integer formats alike, so one clear
        // value serves them all.
        vkCmdClearColorImage(*cmd, impl->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
        // Notes that the image is now in the transfer-destination layout. Without this entry a
        // write_texture in the same upload commands would start its transition from the
        // shader-read layout, which the image is not in yet.
        core.upload_images.push_back(impl->image);
    }
    GpuTexture texture;
    texture.impl_ = std::move(impl);
    return texture;
}

// One fixed kind of sampler: linear filtering, with coordinates outside the image held at the edge
// texel so that the opposite edge never bleeds in.
Result<GpuSampler> GpuDevice::create_sampler(std::string_view label) {
    auto& core = *core_;
    if (auto ok = core.check_alive(); !ok)
        return std::unexpected(ok.error());
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    // The textures made here have a single mip level, so there is nothing to blend between levels.
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.minLod = 0;
    info.maxLod = 32;
    info.maxAnisotropy = 1;
    auto impl = std::make_shared<GpuSampler::Impl>();
    if (auto r = vkCreateSampler(core.device, &info, nullptr, &impl->sampler); r != VK_SUCCESS)
        return core.failed(fmt::format("create sampler \"{}\"", label), r);
    impl->core = core_;
    core.name(VK_OBJECT_TYPE_SAMPLER, handle_bits(impl->sampler), label);
    GpuSampler sampler;
    sampler.impl_ = std::move(impl);
    return sampler;
}

// ---- the scene pipeline ----

Result<GpuPipeline> GpuDevice::create_pipeline(std::string_view label, GpuFormat target, bool decode_srgb,
                                               GpuShading shading) {
    auto& core = *core_;
    if (auto ok = core.check_alive(); !ok)
        return std::unexpected(ok.error());
    auto what = fmt::format("create pipeline \"{}\"", label);
    // R8Unorm holds a single channel, and Rg32Uint is an integer format, which cannot be blended.
    if (target == GpuFormat::R8Unorm || target == GpuFormat::Rg32Uint)
        return fail(fmt::format("could not {}: the target must be a colour format", what));
    // The layouts must exist before core.pipeline_layout is read further down.
    if (auto ok = core.ensure_layouts(); !ok)
        return std::unexpected(ok.error());
    // The render pass is obtained by format; a pipeline can be used only with render passes
    // compatible with the one it was built for.
    auto pass = core.render_pass(vk_format(target));
    if (!pass)
        return std::unexpected(pass.error());

    auto module = [&](std::span<const std::uint32_t> code, VkShaderModule* out) {
        VkShaderModuleCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        // Vulkan wants the code size in bytes, not in 32-bit words.
        info.codeSize = code.size_bytes();
        info.pCode = code.data();
        return vkCreateShaderModule(core.device, &info, nullptr, out);
    };
    VkShaderModule vs = VK_NULL_HANDLE, fs = VK_NULL_HANDLE;
    if (auto r = module(scene_vertex_spirv(), &vs); r != VK_SUCCESS)
        return core.failed(what, r);
    // Shadings other than Scene and Shadow share the plain fragment shader. PlainOpaque differs
    // from its siblings only in the blend switch below.
    const auto fragment = shading == GpuShading::Scene    ? scene_fragment_spirv()
                          : shading == GpuShading::Shadow ? shadow_fragment_spirv()
                                                          : plain_fragment_spirv();
    if (auto r = module(fragment, &fs); r != VK_SUCCESS) {
        // The shader modules have no owner that cleans up after them, so each way out from here
        // must destroy those already made.
        vkDestroyShaderModule(core.device, vs, nullptr);
        return core.failed(what, r);
    }
    core.name(VK_OBJECT_TYPE_SHADER_MODULE, handle_bits(vs), "morv scene shader");
    core.name(VK_OBJECT_TYPE_SHADER_MODULE, handle_bits(fs), "morv scene shader");

    // A boolean specialization constant has to be supplied as a 4-byte VkBool32; a C++ bool has
    // the wrong size.
    VkBool32 decode = decode_srgb ? VK_TRUE : VK_FALSE;
    // Constant 0 is read from byte 0 of the data. Both stages receive the same value.
    VkSpecializationMapEntry entry{0, 0, sizeof(VkBool32)};
    VkSpecializationInfo specialization{1, &entry, sizeof(decode), &decode};
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vs;
    stages[0].pName = "main";
    stages[0].pSpecializationInfo = &specialization;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fs;
    stages[1].pName = "main";
    stages[1].pSpecializationInfo = &specialization;

    // The binding advances once per instance, not per vertex, so all vertices of a quad see the
    // same 28 bytes and the shader has to derive the corners from the vertex index.
    VkVertexInputBindingDescription binding{0, sizeof(Instance), VK_VERTEX_INPUT_RATE_INSTANCE};
    // Location 3 reads kind and radius as one pair: two 16-bit values from offset 20 fill bytes 20
    // to 23, and the colour follows at 24. Reordering Instance's fields would break that pairing.
    // The UNORM colour format turns each byte from 0 to 255 into 0 to 1.
    VkVertexInputAttributeDescription attributes[] = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(Instance, pos)},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(Instance, size)},
        {2, 0, VK_FORMAT_R16G16_UINT, offsetof(Instance, uv)},
        {3, 0, VK_FORMAT_R16G16_UINT, offsetof(Instance, kind)},
        {4, 0, VK_FORMAT_R8G8B8A8_UNORM, offsetof(Instance, color)},
    };
    VkPipelineVertexInputStateCreateInfo input{};
    input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    input.vertexBindingDescriptionCount = 1;
    input.pVertexBindingDescriptions = &binding;
    // Must equal the number of entries in attributes.
    input.vertexAttributeDescriptionCount = 5;
    input.pVertexAttributeDescriptions = attributes;
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    // As a strip, four vertices give the two triangles of a quad without an index buffer.
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the counts are set; the rectangles themselves are dynamic state and must be recorded
    // before drawing.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Both windings are drawn, so the order of the corners does not matter.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState blend{};
    // The factors expect premultiplied colour: result = source + target × (1 − source alpha). A
    // half-opaque white fragment, 0.5 with alpha 0.5, over 0.2 gives 0.5 + 0.2 × 0.5 = 0.6. With
    // blending off the fragment's output replaces the target, alpha included.
    blend.blendEnable = shading == GpuShading::PlainOpaque ? VK_FALSE : VK_TRUE;
    blend.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.alphaBlendOp = VK_BLEND_OP_ADD;
    blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                           VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blending{};
    blending.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blending.attachmentCount = 1;
    blending.pAttachments = &blend;
    VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamic_states;

    VkGraphicsPipelineCreateInfo info{};

    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blending;
    info.pDynamicState = &dynamic;
    info.layout = core.pipeline_layout;
    info.renderPass = *pass;
    info.subpass = 0;
    auto impl = std::make_shared<GpuPipeline::Impl>();
    auto r = vkCreateGraphicsPipelines(core.device, VK_NULL_HANDLE, 1, &info, nullptr, &impl->pipeline);
    // Vulkan needs the modules only while the pipeline is being created, so they go before the
    // result is tested, on success and failure alike.
    vkDestroyShaderModule(core.device, vs, nullptr);
    vkDestroyShaderModule(core.device, fs, nullptr);
    if (r != VK_SUCCESS)
        return core.failed(what, r);
    // Set only after success; until then the destructor has no pipeline to release.
    impl->core = core_;
    impl->format = target;
    impl->decode_srgb = decode_srgb;
    impl->shading = shading;
    core.name(VK_OBJECT_TYPE_PIPELINE, handle_bits(impl->pipeline), label);
    GpuPipeline pipeline;
    pipeline.impl_ = std::move(impl);
    return pipeline;
}

// Fills bind group 0: the uniform at binding 0, then the mask atlas, the colour atlas and the
// figure rows at 1 to 3. The pipeline is only tested for presence and its settings play no part;
// create_pipeline has run ensure_layouts by the time it returns one.
Result<GpuBinding> GpuDevice::create_globals_binding(std::string_view label, const GpuPipeline& pipeline,
                                                     const GpuBuffer& globals, const GpuTexture& mask_atlas,
                                                     const GpuTexture& color_atlas, const GpuTexture& figure_rows) {
    auto& core = *core_;
    if (auto ok = core.check_alive(); !ok)
        return std::unexpected(ok.error());
    auto what = fmt::format("create bind group \"{}\"", label);
    if (!pipeline || !globals || !mask_atlas || !color_atlas || !figure_rows)
        return fail(fmt::format("could not {}: a resource is missing", what));
    // A larger buffer is accepted, but the descriptor below exposes just its first 80 bytes.
    if (!(globals.impl_->usage & GpuUniform) || globals.size() < sizeof(Globals))
        return fail(fmt::format("could not {}: the globals need a uniform buffer of 80 bytes", what));
    // Reads through impl_ without a test, so it may run only after the check for missing resources
    // above.
    auto sampled = [](const GpuTexture& t, GpuFormat format) {
        return (t.impl_->usage & GpuSampled) && t.impl_->format == format;
    };
    if (!sampled(mask_atlas, GpuFormat::R8Unorm) || !sampled(color_atlas, GpuFormat::Rgba8Unorm) ||
        !sampled(figure_rows, GpuFormat::Rg32Uint))
        return fail(fmt::format("could not {}: the atlases are R8 and RGBA8, the figure rows RG32Uint", what));
    auto impl = std::make_shared<GpuBinding::Impl>();
    auto set = core.allocate_set(0, &impl->pool);
    if (!set)
        return std::unexpected(set.error());
    // The set and its pool are both stored before the core is, so a destructor that sees a core
    // always has a valid pair to free.
    impl->set = *set;
    impl->core = core_;
    impl->group = 0;
    // Shares ownership of the resources, so they live at least as long as the binding even if the
    // caller drops its own handles.
    impl->keep = {globals.impl_, mask_atlas.impl_, color_atlas.impl_, figure_rows.impl_};
    VkDescriptorBufferInfo buffer{globals.impl_->buffer, 0, sizeof(Globals)};
    // The shader-read layout named here has to be the real one whenever a draw samples these
    // images.
    VkDescriptorImageInfo images[3] = {
        {VK_NULL_HANDLE, mask_atlas.impl_->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {VK_NULL_HANDLE, color_atlas.impl_->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {VK_NULL_HANDLE, figure_rows.impl_->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
    };
    VkWriteDescriptorSet writes[4]{};
    // Binding 0 is the buffer, so the images are shifted by one: binding 1 takes images[0] and
    // binding 3 takes images[2].
    for (std::uint32_t i = 0; i < 4; ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = impl->set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = i == 0 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        if (i == 0)
            writes[i].pBufferInfo = &buffer;
        else
            writes[i].pImageInfo = &images[i - 1];
    }
    vkUpdateDescriptorSets(core.device, 4, writes, 0, nullptr);
    core.name(VK_OBJECT_TYPE_DESCRIPTOR_SET, handle_bits(impl->set), label);
    GpuBinding binding;
    binding.impl_ = std::move(impl);
    return binding;
}

// Fills bind group 1 with an image at binding 0 and its sampler at binding 1. They are separate
// descriptors, so one sampler can serve many images.
Result<GpuBinding> GpuDevice::create_image_binding(std::string_view label, const GpuPipeline& pipeline,
                                                   const GpuTexture& photo, const GpuSampler& sampler) {
    auto& core = *core_;
    if (auto ok = core.check_alive(); !ok)
        return std::unexpected(ok.error());
    auto what = fmt::format("create bind group \"{}\"", label);
    if (!pipeline || !photo || !sampler)
        return fail(fmt::format("could not {}: a resource is missing", what));
    // An integer texture such as Rg32Uint cannot be filtered linearly, which is what
    // create_sampler sets up. The other formats pass, R8Unorm included.
    if (!(photo.impl_->usage & GpuSampled) || photo.impl_->format == GpuFormat::Rg32Uint)
        return fail(fmt::format("could not {}: the image must be a sampled colour texture", what));
    auto impl = std::make_shared<GpuBinding::Impl>();
    auto set = core.allocate_set(1, &impl->pool);
    if (!set)
        return std::unexpected(set.error());
    impl->set = *set;
    impl->core = core_;
    impl->group = 1;
    impl->keep = {photo.impl_, sampler.impl_};
    VkDescriptorImageInfo image{VK_NULL_HANDLE, photo.impl_->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    // For a pure sampler descriptor Vulkan ignores the view and the layout.
    VkDescriptorImageInfo sampling{sampler.impl_->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
    VkWriteDescriptorSet writes[2]{};
    for (std::uint32_t i = 0; i < 2; ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = impl->set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = i == 0 ? VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLER;
        writes[i].pImageInfo = i == 0 ? &image : &sampling;
    }
    vkUpdateDescriptorSets(core.device, 2, writes, 0, nullptr);
    core.name(VK_OBJECT_TYPE_DESCRIPTOR_SET, handle_bits(impl->set), label);
    GpuBinding binding;
    binding.impl_ = std::move(impl);
    return binding;
}

// ---- queue writes ----

Result<void> GpuDevice::write_buffer(const GpuBuffer& target, std::uint64_t offset, std::span<const std::byte> bytes) {
    auto& core = *core_;
    if (auto ok = core.check_alive(); !ok)
        return ok;
    if (!target || !(target.impl_->usage & GpuCopyDst))
        return fail("could not write a buffer: it is not a copy destination");
    // The offset is compared first so that the subtraction cannot wrap below zero. With 100 bytes
    // and offset 90, a write of 20 fails because only 10 remain.
    if (offset > target.size() || bytes.size() > target.size() - offset)
        return fail("could not write a buffer: the range lies outside it");
    // Comes after the range check, so a bad offset is reported even with no bytes. Vulkan does not
    // allow a copy of size 0.
    if (bytes.empty())
        return {};
    auto cmd = core.upload_commands();
    if (!cmd)
        return std::unexpected(cmd.error());
    auto stage = core.queue_stage(bytes.size());
    if (!stage)
        return std::unexpected(stage.error());
    auto& s = **stage;
    std::memcpy(s.map + s.used, bytes.data(), bytes.size());
    VkBufferCopy copy{s.used, offset, bytes.size()};
    // Earlier queue writes of this frame may overlap.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    // Makes copies to the same bytes land in call order, so the last write wins.
    vkCmdPipelineBarrier(*cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier, 0,
                         nullptr, 0, nullptr);
    vkCmdCopyBuffer(*cmd, s.buffer, target.impl_->buffer, 1, &copy);
    // Moves to the next multiple of 16, which keeps every staged block aligned: 20 bytes advance
    // it by 32. It must follow the copy command, which uses the old position.
    s.used += (bytes.size() + 15) & ~std::size_t{15};
    return {};
}

// Copies a rectangle whose rows lie bytes_per_row apart in the source. The rows are packed tightly
// in staging memory, and one copy into the image is recorded.
Result<void> GpuDevice::write_texture(const GpuTexture& target, GpuRect region, std::span<const std::byte> bytes,
                                      std::uint32_t bytes_per_row) {
    auto& core = *core_;
    if (auto ok = core.check_alive(); !ok)
        return ok;
    if (!target || !(target.impl_->usage & GpuSampled))
        return fail("could not write a texture: it is not a sampled texture");
    auto& t = *target.impl_;
    std::uint64_t texel = texel_bytes(t.format);
    // An empty region succeeds wherever it lies, since the bounds are tested afterwards. It also
    // keeps region.height - 1 below from wrapping.
    if (region.width == 0 || region.height == 0)
        return {};
    if (!t.holds(region))
        return fail("could not write a texture: the region lies outside it");
    std::uint64_t row = region.width * texel;
    // The last row needs no padding after it. For 3×2 RGBA8 texels with 16 bytes per row, row is
    // 12 and 16 × 1 + 12 = 28 bytes suffice, not 32.
    if (bytes_per_row < row || std::uint64_t{bytes_per_row} * (region.height - 1) + row > bytes.size())
        return fail("could not write a texture: too few bytes for the region");
    auto cmd = core.upload_commands();
    if (!cmd)
        return std::unexpected(cmd.error());
    auto stage = core.queue_stage(row * region.height);
    if (!stage)
        return std::unexpected(stage.error());
    auto& s = **stage;
    // Drops the source padding: with row 12 and 16 bytes per row, the second row is read at 16 and
    // stored at 12.
    for (std::uint32_t y = 0; y < region.height; ++y)
        std::memcpy(s.map + s.used + y * row, bytes.data() + std::uint64_t{y} * bytes_per_row, row);
    auto to_dst = image_barrier(t.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                                VK_ACCESS_TRANSFER_WRITE_BIT);
    // Images in the list are in the transfer-destination layout, and all other sampled images must
    // be in the shader-read layout. The two branches below depend on that.
    bool already = std::find(core.upload_images.begin(), core.upload_images.end(), t.image) != core.upload_images.end();
    if (already) {
        // Already in the transfer layout: only order the writes.
        VkMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        vkCmdPipelineBarrier(*cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier, 0,
                             nullptr, 0, nullptr);
    } else {
        // Waits for all earlier commands, because draws already submitted may still be sampling
        // the image whose layout is about to change.
        vkCmdPipelineBarrier(*cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &to_dst);
        // Entered once per image, so later writes in the same upload commands take the branch
        // above and skip the transition.
        core.upload_images.push_back(t.image);
    }
    VkBufferImageCopy copy{};
    // The offset must be a multiple of the texel size; the rounding to 16 ensures this for texels
    // of 1, 4 or 8 bytes. The row length stays 0, which tells Vulkan that the rows are tightly
    // packed.
    copy.bufferOffset = s.used;
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageOffset = {static_cast<std::int32_t>(region.x), static_cast<std::int32_t>(region.y), 0};
    copy.imageExtent = {region.width, region.height, 1};
    vkCmdCopyBufferToImage(*cmd, s.buffer, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    s.used += (row * region.height + 15) & ~std::uint64_t{15};
    return {};
}

// Returns a copy of its own, so the result stays valid when a later frame refills the buffer.
Result<std::vector<std::byte>> GpuDevice::read_buffer(const GpuBuffer& buffer, std::uint64_t size) {
    std::vector<std::byte> bytes;
    auto read = read_buffer(buffer, size, [&](std::span<const std::byte> mapped) { bytes.assign(mapped.begin(), mapped.end()); });
    if (!read)
        return std::unexpected(read.error());
    return bytes;
}

// Calls read once with the mapped bytes, and only if everything before it succeeded. The span
// shows the buffer's own memory, which a later copy into it changes, so a caller must copy what it
// wants to keep.
Result<void> GpuDevice::read_buffer(const GpuBuffer& buffer, std::uint64_t size,
                                    const std::function<void(std::span<const std::byte>)>& read) {
    auto& core = *core_;
    if (!buffer || !(buffer.impl_->usage & GpuMapRead))
        return fail("could not read a buffer: it is not a readback buffer");
    if (size > buffer.size())
        return fail("could not read a buffer: the range lies outside it");
    auto& b = *buffer.impl_;
    // Frames are numbered by serial. With completed 4 and recording 7, a buffer written by frame 4
    // is read at once, one written by frame 6 is waited for, and one written by frame 7 fails,
    // because waiting for a frame not yet submitted could not end.
    if (b.written_serial > core.completed) {
        if (b.written_serial >= core.recording)
            return fail("could not read a buffer: the frame that fills it has not been submitted");
        if (auto ok = wait(GpuSubmission{b.written_serial}); !ok)
            return std::unexpected(ok.error());
    }
    // Tested after the wait, so a device lost in the meantime is noticed before the bytes are
    // passed on.
    if (auto ok = core.check_alive(); !ok)
        return std::unexpected(ok.error());
    // Without the invalidation the CPU could see stale cache lines instead of what the GPU wrote.
    // It has to come after the wait, and the whole range is given so no alignment rule applies.
    if (!b.coherent) {
        VkMappedMemoryRange range{};
        range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        range.memory = b.memory;
        range.size = VK_WHOLE_SIZE;
        if (auto r = vkInvalidateMappedMemoryRanges(core.device, 1, &range); r != VK_SUCCESS)
            return core.failed("read a buffer", r);
    }
    read(std::span<const std::byte>(b.map, size));
    return {};
}

}  // namespace morv::gpu
