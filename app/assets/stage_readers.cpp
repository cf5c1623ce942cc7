// The stage readers registry: which staging folders exports still read, and which of them wait
// to be removed by their last reader. One mutex guards it, held only for the map update; every
// folder removal runs after it is let go.
#include "app/assets/path_parts.hpp"
#include "app/assets/staged.hpp"
#include "app/assets/staged_paths.hpp"
#include "base/check.hpp"

#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace morv {
namespace {

struct StageRecord {
    std::uint64_t readers = 0;
    bool removal_pending = false;
};

struct Registry {
    std::mutex mutex;
    // Keyed by the path's components joined again, so equal paths meet whatever their spelling.
    std::map<std::string, StageRecord> stages;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::string stage_key(const std::filesystem::path& folder) {
    return assets_detail::join_components(assets_detail::path_components(folder.native()));
}

std::unique_lock<std::mutex> lock_registry() {
    try {
        return std::unique_lock(registry().mutex);
    } catch (const std::system_error&) {
        fatal("stage readers lock");
    }
}

// Removes a staging folder through the handle of its "staged-images" folder; a path that is no
// staging folder, or one whose folders cannot be opened, is left alone.
void remove_staging_folder(const std::filesystem::path& folder) {
    const auto staging = assets_detail::parse_staging_path(folder);
    if (!staging)
        return;
    auto root = assets_detail::open_staged_images_root(*staging, false);
    if (!root)
        return;
    // A failure leaves the folder for the Hot Exit saver's next try.
    (void)fs::remove_tree_beneath(*root, staging->id);
}

}  // namespace

StageHold& StageHold::operator=(StageHold&& other) noexcept {
    if (this != &other) {
        release();
        folder_ = std::move(other.folder_);
        other.folder_.reset();
    }
    return *this;
}

StageHold::~StageHold() { release(); }

void StageHold::release() noexcept {
    if (!folder_)
        return;
    const std::filesystem::path folder = std::move(*folder_);
    folder_.reset();
    bool remove = false;
    {
        auto lock = lock_registry();
        auto& stages = registry().stages;
        auto it = stages.find(stage_key(folder));
        if (it == stages.end() || it->second.readers == 0)
            fatal("retained stage");
        if (--it->second.readers == 0) {
            remove = it->second.removal_pending;
            stages.erase(it);
        }
    }
    if (remove)
        remove_staging_folder(folder);
}

StageHold retain_staged_images(const std::filesystem::path& staging_folder) {
    {
        auto lock = lock_registry();
        ++registry().stages[stage_key(staging_folder)].readers;
    }
    return StageHold(staging_folder);
}

void release_stage_reader(StageHold hold) { hold.release(); }

void discard_staged_images(const std::filesystem::path& staging_folder) {
    {
        auto lock = lock_registry();
        auto& stages = registry().stages;
        if (auto it = stages.find(stage_key(staging_folder)); it != stages.end()) {
            it->second.removal_pending = true;
            return;
        }
    }
    remove_staging_folder(staging_folder);
}

}  // namespace morv
