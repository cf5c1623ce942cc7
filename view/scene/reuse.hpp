// Scene runs kept from one frame to the next.
//
// A frame copies each visible block's four baked layers into its instance list, one run per
// fragment and layer. What a run holds is decided by the bake it comes from (named by the bake's
// stamp, which every rebuild changes), the layer, the fragment's pixel placement and clips, and
// the Focus Mode dimming; when all of them equal those of a run of the frame built before, the
// run is that run again, instance for instance. Such a run is copied from the previous frame's
// list as one block, and noted as the same, so that the damage search can take the two runs as
// matched without comparing them.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/gpu/instance.hpp"
#include "view/theme.hpp"

namespace morv {

// What decides the instances of one run.
struct SceneRunKey {
    std::uint64_t stamp = 0;  // of the bake; 0 is never reused
    std::uint32_t layer = 0;  // 0 backgrounds, 1 fills, 2 strokes, 3 glyphs, 4 backgrounds as backdrop
    bool clipped = false;
    bool dim = false;
    Color paper;
    float origin_x = 0, origin_y = 0;
    float clip_top = 0, clip_bottom = 0;
    float glyph_top = 0, glyph_bottom = 0;

    bool same_as(const SceneRunKey& other) const;
};

// Instances [after, after + count) of this frame's list equal [before, before + count) of the
// previous frame's.
struct SameRun {
    std::uint32_t before = 0, after = 0, count = 0;
};

class SceneReuse {
public:
    // A new frame, whose previous frame's instances are `previous` (empty when the caller no
    // longer holds them: then nothing is copied). Forgets what an unfinished build noted.
    void start(std::span<const gpu::Instance> previous);
    // Appends the previous frame's run of `key` to `out` and notes it as the same, when there is
    // one; false otherwise.
    bool copy(const SceneRunKey& key, std::vector<gpu::Instance>& out);
    // The run [begin, end) of this frame's list was drawn for `key`.
    void record(const SceneRunKey& key, std::uint32_t begin, std::uint32_t end);
    // The frame built: its runs are what the next frame may copy, from the list the caller then
    // holds as this frame's under `serial`.
    void finish(std::uint64_t serial);

    // The serial of the frame whose runs are kept (0 for none).
    std::uint64_t serial() const { return serial_; }
    // This frame's runs equal to the previous frame's, in this frame's order.
    const std::vector<SameRun>& same_runs() const { return same_; }

private:
    struct Run {
        SceneRunKey key;
        std::uint32_t begin = 0, end = 0;
    };
    const Run* find(const SceneRunKey& key);

    std::vector<Run> kept_, building_;
    std::vector<SameRun> same_;
    std::span<const gpu::Instance> previous_;
    std::uint64_t serial_ = 0;
    std::uint64_t newest_ = 0;  // the largest stamp of the kept runs
    // Where the next run of the previous frame probably is: frames mostly keep their order.
    std::size_t cursor_ = 0;
    // The previous frame's runs by stamp and layer (with their positions, sorted), made on the
    // first miss of a frame in room kept from frame to frame.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_stamp_;
    bool indexed_ = false;
};

// A new stamp for a bake, unique in the process.
std::uint64_t next_bake_stamp();

}  // namespace morv
