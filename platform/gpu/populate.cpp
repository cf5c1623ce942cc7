// Fresh memory of a software GPU populated from one thread.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/gpu/detail/populate.hpp"
#include "platform/gpu/detail/vulkan_core.hpp"
#include "platform/gpu/gpu.hpp"

namespace morv::gpu {

// The pages of [start, start + size) made present and writable, in one call where the kernel
// can (Linux 5.14 on), else by writing to each page what it holds. Memory the GPU has not
// written yet is zero, and no frame uses it meanwhile, so the contents stay as they were.
void populate_pages(std::byte* start, std::uint64_t size) {
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(start) / page * page;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(start) + size;
#ifdef MADV_POPULATE_WRITE
    if (::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0)
        return;
#endif
    for (std::uintptr_t at = reinterpret_cast<std::uintptr_t>(start); at < end; at = (at / page + 1) * page) {
        volatile std::byte* byte = reinterpret_cast<std::byte*>(at);
        *byte = *byte;
    }
}

void GpuDevice::populate(const GpuTexture& texture) {
    auto& core = *core_;
    if (!core.info.cpu || !texture || !texture.impl_->host_coherent || !core.check_alive())
        return;
    auto& t = *texture.impl_;
    void* map = nullptr;
    if (vkMapMemory(core.device, t.memory, 0, VK_WHOLE_SIZE, 0, &map) != VK_SUCCESS)
        return;
    populate_pages(static_cast<std::byte*>(map), t.memory_size);
    vkUnmapMemory(core.device, t.memory);
}

void GpuDevice::populate(const GpuBuffer& buffer) {
    auto& core = *core_;
    if (!core.info.cpu || !buffer || !buffer.impl_->map || !buffer.impl_->coherent || !core.check_alive())
        return;
    populate_pages(buffer.impl_->map, buffer.impl_->memory_size);
}

}  // namespace morv::gpu
