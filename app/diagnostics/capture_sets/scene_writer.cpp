// Encoding the capture commands' PNG files beside the next scene's work.
#include "app/diagnostics/capture_sets/scene_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "platform/fs/fs.hpp"
#include "platform/image/image.hpp"

namespace morv::capture_sets {

namespace {

// The encoded file written over `path`; errors name the path as save_png's do.
Result<void> write_png_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& png) {
    const std::string shown = path.string();
    // An existing file is emptied as soon as it is opened, so a write that fails later leaves a
    // partial file and not the old one. The mode is narrowed by the process's umask.
    fs::File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file)
        return fail(fmt::format("{}: {}", shown, std::strerror(errno)));
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    if (auto written = fs::write_all(file, bytes); !written)
        return fail(fmt::format("{}: {}", shown, written.error().text));
    // Release gives up ownership first, so the descriptor is not closed a second time by `file`.
    // The result is checked because some file systems report a failed write only on close.
    if (::close(file.release()) != 0)
        return fail(fmt::format("{}: {}", shown, std::strerror(errno)));
    return {};
}

}  // namespace

SceneWriter::~SceneWriter() { (void)finish(); }

Result<void> SceneWriter::write(std::filesystem::path path, std::uint32_t width, std::uint32_t height,
                                std::vector<std::uint8_t> pixels, std::string line) {
    // lines of files already written go out now, in order
    while (!jobs_.empty() && jobs_.front().done.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        settle_front();
    // Blocks on the oldest job until there is room. With a depth of 3, a fourth frame waits for
    // the first file to be settled. A failure ends the wait early, and the check below then
    // refuses the new frame.
    while (!failed_ && jobs_.size() >= depth_)
        settle_front();
    if (failed_)
        return std::unexpected(*failed_);
    // Shared because two readers need the result: the next job and settle_front. It stays invalid
    // when the queue is empty, which here means that every earlier file was settled without
    // failure.
    std::shared_future<Result<void>> before = jobs_.empty() ? std::shared_future<Result<void>>() : jobs_.back().done;
    auto job = [this, path = std::move(path), width, height, pixels = std::move(pixels), before]() mutable -> Result<void> {
        // Encoding comes before the wait on the earlier file, so several frames are encoded at
        // once while the writes stay in order.
        auto png = image::encode_png(image::PixelView(width, height, pixels), {.filter = image::PngFilter::Up});
        {
            // The buffer is handed back before that wait too, so a later frame can use it sooner.
            // At most `depth_` buffers are kept; a surplus one is freed with the job.
            const std::lock_guard lock(spare_mutex_);
            if (spare_.size() < depth_)
                spare_.push_back(std::move(pixels));
        }
        // written only after the file before it, and not at all when that one failed
        if (before.valid() && !before.get())
            return std::unexpected(before.get().error());
        if (!png)
            return fail(fmt::format("{}: {}", path.string(), png.error().text));
        return write_png_file(path, *png);
    };
    jobs_.push_back(Job{std::async(std::launch::async, std::move(job)).share(), std::move(line)});
    return {};
}

// The failure is never cleared, so calling this again returns the same error.
Result<void> SceneWriter::finish() {
    while (!jobs_.empty())
        settle_front();
    if (failed_)
        return std::unexpected(*failed_);
    return {};
}

std::vector<std::uint8_t> SceneWriter::spare_pixels() {
    const std::lock_guard lock(spare_mutex_);
    if (spare_.empty())
        return {};
    std::vector<std::uint8_t> pixels = std::move(spare_.back());
    spare_.pop_back();
    return pixels;
}

bool SceneWriter::has_spare_pixels() {
    const std::lock_guard lock(spare_mutex_);
    return !spare_.empty();
}

void SceneWriter::settle_front() {
    // Needs a non-empty queue, and blocks if the job is still running.
    const Result<void> done = jobs_.front().done.get();
    // Later jobs repeat the error of the file before them, so only the first is kept.
    if (!done && !failed_)
        failed_ = done.error();
    if (done && !failed_) {
        fmt::print(out_, "{}\n", jobs_.front().line);
        std::fflush(out_);
    }
    jobs_.pop_front();
}

}  // namespace morv::capture_sets
