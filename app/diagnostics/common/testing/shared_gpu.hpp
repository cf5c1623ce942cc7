// Test support: the suite's GPU, opened once per test program; a device that cannot be opened
// fails the test and stops the program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/diagnostics/common/suite_gpu.hpp"

namespace morv::diagnostics::testing {

inline SuiteGpu& shared_gpu() {
    static auto opened = SuiteGpu::open();
    if (!opened) {
        ADD_FAILURE() << opened.error().text;
        std::abort();
    }
    return *opened;
}

}  // namespace morv::diagnostics::testing
