// Making fresh memory present before many threads fault it in together.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morv::gpu {

// The pages of [start, start + size) made present and writable from this thread, the bytes
// unchanged.
void populate_pages(std::byte* start, std::uint64_t size);

}  // namespace morv::gpu
