// A heap that counts, for benchmarks that report peak heap and allocations: malloc, calloc,
// realloc and free are replaced for the whole program (the C++ allocation functions and shared
// libraries such as md4c go through them), and count only between begin() and end(). Include
// it in exactly one file of a benchmark program; glibc only.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
}

namespace morv::testing {

class CountingHeap {
public:
    struct Counts {
        std::int64_t peak_bytes = 0;  // the most held at once above what was held at begin()
        std::size_t allocations = 0;
    };

    static void begin() {
        live_.store(0);
        peak_.store(0);
        allocations_.store(0);
        on_.store(true);
    }
    static Counts end() {
        on_.store(false);
        return {peak_.load(), allocations_.load()};
    }

    // For the replaced functions below.
    static void on_alloc(void* p) {
        if (!p || !on_.load(std::memory_order_relaxed))
            return;
        auto size = static_cast<std::int64_t>(malloc_usable_size(p));
        std::int64_t now = live_.fetch_add(size) + size;
        std::int64_t peak = peak_.load();
        while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
        }
        allocations_.fetch_add(1);
    }
    static void on_free(void* p) {
        if (p && on_.load(std::memory_order_relaxed))
            live_.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
    }

private:
    static inline std::atomic<bool> on_{false};
    static inline std::atomic<std::int64_t> live_{0}, peak_{0};
    static inline std::atomic<std::size_t> allocations_{0};
};

}  // namespace morv::testing

extern "C" {
// A block freed while counting that was allocated before begin() makes `live` dip below zero;
// the peak is still the most held above the starting point.
void* malloc(std::size_t size) {
    void* p = __libc_malloc(size);
    morv::testing::CountingHeap::on_alloc(p);
    return p;
}
void* calloc(std::size_t count, std::size_t size) {
    void* p = __libc_calloc(count, size);
    morv::testing::CountingHeap::on_alloc(p);
    return p;
}
void* realloc(void* old, std::size_t size) {
    morv::testing::CountingHeap::on_free(old);
    void* p = __libc_realloc(old, size);
    morv::testing::CountingHeap::on_alloc(p ? p : (size == 0 ? nullptr : old));
    return p;
}
void free(void* p) {
    morv::testing::CountingHeap::on_free(p);
    __libc_free(p);
}
}
