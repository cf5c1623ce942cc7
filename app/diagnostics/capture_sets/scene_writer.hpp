// The PNG files of a capture command, encoded off the calling thread: a scene's frame is
// handed over as soon as it is read back, and the caller goes on to set up and render the next
// scene while up to `depth` frames are encoded at once. Files are still written one after the
// other in the order given, each line printed on the caller's thread once its file is written,
// and after a failure nothing more is written: the routine ends with the first error, and the
// files before it stay. The pixels of an encoded frame are kept for a later frame to be read
// into (`spare_pixels`): a frame of many megabytes then costs no fresh pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace morv::capture_sets {

class SceneWriter {
public:
    explicit SceneWriter(std::FILE* out, std::size_t depth = 3) : out_(out), depth_(depth ? depth : 1) {}
    SceneWriter(const SceneWriter&) = delete;
    SceneWriter& operator=(const SceneWriter&) = delete;
    // Waits for the frames in flight (their files are written unless one before failed).
    ~SceneWriter();

    // Queues `pixels` (width × height RGBA) as the PNG file `path`, `line` to be printed once it
    // is written. The first failure of this or an earlier file, once known, is returned here or
    // by a later call; from then on nothing is queued.
    Result<void> write(std::filesystem::path path, std::uint32_t width, std::uint32_t height,
                       std::vector<std::uint8_t> pixels, std::string line);
    // Waits for every queued file: the first failure, if any.
    Result<void> finish();
    // The pixels of a frame already encoded, for the next frame to be read into; empty when
    // none is done yet.
    std::vector<std::uint8_t> spare_pixels();
    // Whether spare_pixels has one to give now.
    bool has_spare_pixels();

private:
    struct Job {
        std::shared_future<Result<void>> done;
        std::string line;
    };
    // Takes the oldest job: prints its line, or keeps its failure.
    void settle_front();

    std::FILE* out_;
    std::size_t depth_;
    std::deque<Job> jobs_;
    std::optional<Error> failed_;
    std::mutex spare_mutex_;  // the encoding threads hand their frames back
    std::vector<std::vector<std::uint8_t>> spare_;
};

}  // namespace morv::capture_sets
