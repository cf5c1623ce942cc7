// Test support: one device per test program with the Vulkan validation layer loaded. Every
// message the layer reports is kept; the program fails when there is any, including the
// messages of the device's own destruction.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/gpu.hpp"

namespace morv::gpu {

struct ValidationLog {
    std::mutex mutex;
    std::vector<std::string> messages;

    void add(std::string_view text) {
        std::lock_guard lock(mutex);
        messages.emplace_back(text);
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        return std::exchange(messages, {});
    }
};

inline ValidationLog& validation_log() {
    static ValidationLog log;
    return log;
}

inline GpuOptions validated_options(std::uint64_t memory_budget = 0) {
    GpuOptions options;
    options.validation = true;
    options.memory_budget = memory_budget;
    options.on_message = [](std::string_view text) { validation_log().add(text); };
    return options;
}

class ValidatedGpu : public ::testing::Environment {
public:
    static GpuDevice& device() {
        auto& d = slot();
        if (!d) {
            auto opened = GpuDevice::open(validated_options());
            if (!opened) {
                ADD_FAILURE() << opened.error().text;
                std::abort();
            }
            d.emplace(std::move(*opened));
        }
        return *d;
    }

    void TearDown() override {
        slot().reset();
        for (auto& m : validation_log().take())
            ADD_FAILURE() << "validation: " << m;
    }

private:
    static std::optional<GpuDevice>& slot() {
        static std::optional<GpuDevice> d;
        return d;
    }
};

// Fails the current test on any message reported while it ran.
inline void expect_no_validation_messages() {
    for (auto& m : validation_log().take())
        ADD_FAILURE() << "validation: " << m;
}

}  // namespace morv::gpu
