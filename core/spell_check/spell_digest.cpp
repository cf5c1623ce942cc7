/*
 * Hashes the joined text of the runs first, then each special segment, so where plain text is cut
 * into runs leaves the digest alone. One segment at a time stays open and grows while neighbouring
 * runs agree with it; it is fed only when another kind of run, or the end, closes it.
 */
#include "core/spell_check/spell_digest.hpp"

#include <optional>

#include "base/siphash.hpp"

namespace morv {
namespace {

constexpr std::uint8_t CHECKED_MARKS = MarkSet::CODE | MarkSet::VERBATIM;

struct Segment {
    std::uint64_t start = 0, end = 0;
    std::uint8_t marks = 0;
    bool atom = false;
    const LinkSlot* link = nullptr;
};

// Reads `s.link` without a null test, so a segment must point at its run's link before it comes
// here.
void feed(SipHash13& h, const Segment& s) {
    h.update_u64(s.start);
    h.update_u64(s.end);
    h.update_byte(s.marks);
    h.update_byte(s.atom ? 1 : 0);
    const bool has_link = s.link->has_value();
    h.update_u64(has_link ? 1 : 0);
    if (has_link) {
        h.update(**s.link);
        h.update_byte(0xFF);
    }
}

}  // namespace

std::uint64_t field_spell_digest(std::span<const InlineRun> runs) {
    SipHash13 h(0, 0);
    for (const InlineRun& run : runs)
        h.update(run.text);
    h.update_byte(0xFF);

    std::optional<Segment> open;
    auto close = [&] {
        if (open)
            feed(h, *open);
        open.reset();
    };
    std::uint64_t offset = 0;
    for (const InlineRun& run : runs) {
        const std::uint64_t end = offset + run.text.size();
        const std::uint8_t marks = run.marks.bits & CHECKED_MARKS;
        if (run.atom) {
            close();
            feed(h, Segment{offset, end, marks, true, &run.link});
        } else if (marks == 0 && !run.link) {
            close();
        } else if (open && open->marks == marks && *open->link == run.link) {
            // Code runs of 3 and 4 bytes with equal links give one segment 0..7, so a code run
            // split by bold hashes as before.
            open->end = end;
        } else {
            close();
            open = Segment{offset, end, marks, false, &run.link};
        }
        offset = end;
    }
    close();
    return h.finish();
}

}  // namespace morv
