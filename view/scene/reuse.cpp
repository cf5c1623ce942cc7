// Finding a run of the previous frame that this frame would draw again, and noting it.
#include "view/scene/reuse.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace morv {
namespace {

// Floats compared by their bits: a NaN clip equals itself, and -0 is not taken for 0.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::uint64_t slot(const SceneRunKey& key) { return key.stamp * 8 + key.layer; }

}  // namespace

bool SceneRunKey::same_as(const SceneRunKey& o) const {
    return stamp == o.stamp && layer == o.layer && clipped == o.clipped && dim == o.dim &&
           (!dim || paper == o.paper) && same_bits(origin_x, o.origin_x) && same_bits(origin_y, o.origin_y) &&
           same_bits(clip_top, o.clip_top) && same_bits(clip_bottom, o.clip_bottom) &&
           same_bits(glyph_top, o.glyph_top) && same_bits(glyph_bottom, o.glyph_bottom);
}

std::uint64_t next_bake_stamp() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

void SceneReuse::start(std::span<const gpu::Instance> previous) {
    previous_ = previous;
    building_.clear();
    same_.clear();
    cursor_ = 0;
}

const SceneReuse::Run* SceneReuse::find(const SceneRunKey& key) {
    // Stamps only grow: one newer than every kept run's is a block baked since.
    if (key.stamp == 0 || key.stamp > newest_ || previous_.empty())
        return nullptr;
    // The run expected next, or the one after it when the block before was baked again.
    for (std::size_t at = cursor_; at < std::min(cursor_ + 2, kept_.size()); ++at)
        if (kept_[at].key.same_as(key)) {
            cursor_ = at + 1;
            return &kept_[at];
        }
    if (!indexed_) {
        by_stamp_.clear();
        for (std::uint32_t i = 0; i < kept_.size(); ++i)
            by_stamp_.emplace_back(slot(kept_[i].key), i);
        std::sort(by_stamp_.begin(), by_stamp_.end());
        indexed_ = true;
    }
    const std::uint64_t wanted = slot(key);
    for (auto it = std::lower_bound(by_stamp_.begin(), by_stamp_.end(), std::pair<std::uint64_t, std::uint32_t>{wanted, 0});
         it != by_stamp_.end() && it->first == wanted; ++it)
        if (kept_[it->second].key.same_as(key)) {
            cursor_ = it->second + 1;
            return &kept_[it->second];
        }
    return nullptr;
}

bool SceneReuse::copy(const SceneRunKey& key, std::vector<gpu::Instance>& out) {
    const Run* run = find(key);
    if (!run || run->end > previous_.size() || run->end < run->begin)
        return false;
    const auto at = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), previous_.begin() + run->begin, previous_.begin() + run->end);
    if (run->end > run->begin)
        same_.push_back(SameRun{run->begin, at, run->end - run->begin});
    return true;
}

void SceneReuse::record(const SceneRunKey& key, std::uint32_t begin, std::uint32_t end) {
    if (key.stamp != 0)
        building_.push_back(Run{key, begin, end});
}

void SceneReuse::finish(std::uint64_t serial) {
    std::swap(kept_, building_);
    building_.clear();
    newest_ = 0;
    for (const Run& run : kept_)
        newest_ = std::max(newest_, run.key.stamp);
    serial_ = serial;
    indexed_ = false;
    previous_ = {};
}

}  // namespace morv
