// Test support: one off-screen GPU per test program, opened with the validation layer, whose
// messages the tests check with gpu::expect_no_validation_messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app/diagnostics/capture/offscreen_gpu.hpp"
#include "platform/gpu/testing/validated_device.hpp"

namespace morv::testing {

inline OffscreenGpu& validated_offscreen_gpu() {
    static OffscreenGpu* gpu = [] {
        auto opened = open_offscreen_gpu(stdout, gpu::validated_options());
        if (!opened) {
            ADD_FAILURE() << opened.error().text;
            std::abort();
        }
        return new OffscreenGpu(std::move(*opened));  // left to the process: the driver outlives the tests
    }();
    return *gpu;
}

}  // namespace morv::testing
