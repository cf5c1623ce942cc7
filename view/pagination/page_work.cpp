#include "view/pagination/page_work.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/check.hpp"

namespace morv::pagination {
namespace {

constexpr std::string_view FINISHED_MESSAGE = "a completed page cannot be advanced";
// A keep-with-next scan looks at no more than this many units.
constexpr std::uint32_t SCAN_UNITS = 256;

// Hostile heights saturate round16 at the int64 limits; sums of them must not wrap.
std::int64_t add(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// The last breakpoint b (in sixteenths) with start < b ≤ start + room, preferred ones only when
// asked; nothing when there is none.
std::optional<std::int64_t> last_fitting(std::span<const Breakpoint> breakpoints, std::int64_t start, std::int64_t room,
                                         bool preferred_only) {
    const std::int64_t reach = add(start, room);
    // Offsets are sorted and round16 keeps their order, so the candidates end at a boundary.
    auto end = std::partition_point(breakpoints.begin(), breakpoints.end(),
                                    [&](const Breakpoint& b) { return round16(b.offset) <= reach; });
    while (end != breakpoints.begin()) {
        --end;
        const std::int64_t at = round16(end->offset);
        if (at <= start)
            break;
        if (end->preferred || !preferred_only)
            return at;
    }
    return std::nullopt;
}

// The first breakpoint past `start`, in sixteenths.
std::optional<std::int64_t> first_after(std::span<const Breakpoint> breakpoints, std::int64_t start) {
    auto it = std::partition_point(breakpoints.begin(), breakpoints.end(),
                                   [&](const Breakpoint& b) { return round16(b.offset) <= start; });
    if (it == breakpoints.end())
        return std::nullopt;
    return round16(it->offset);
}

float ratio(std::int64_t part, std::int64_t whole) {
    return static_cast<float>(static_cast<double>(part) / static_cast<double>(whole));
}

// The first piece of the unit after a heading chain, which must fit with the chain: two lines of
// running text, a table up to its first row break, anything else whole.
std::int64_t first_piece(const BreakUnit& unit) {
    const auto breakpoints = unit.breakpoints();
    switch (unit.kind()) {
    case UnitKind::Flow:
        if (breakpoints.size() >= 2)
            return round16(breakpoints[1].offset);
        break;
    case UnitKind::Table:
        for (const Breakpoint& b : breakpoints)
            if (b.preferred)
                return round16(b.offset);
        break;
    case UnitKind::Heading:
    case UnitKind::Atomic:
        break;
    }
    return unit.content_end();
}

}  // namespace

PageWork::PageWork(UnitPosition start, const PageSetup& setup)
    : start_(start), cursor_(start), limit_(content_limit(setup)) {
    // A page holds a handful of fragments: one allocation rather than a growing vector's four.
    fragments_.reserve(16);
}

std::optional<Page> PageWork::advance(UnitSource& source) {
    check(state_ != State::Finished, FINISHED_MESSAGE);
    for (;;) {
        bool go = false;
        switch (state_) {
        case State::Filling:
            go = fill(source);
            break;
        case State::HeadingRelease:
            go = release(source);
            break;
        case State::HeadingScan:
            go = scan(source);
            break;
        case State::Full:
            go = finish_full(source);
            break;
        case State::Finished:
            fatal(FINISHED_MESSAGE);
        }
        if (!go)
            return take_completed();
    }
}

std::optional<Page> PageWork::place_heading(HeadingSpan span, std::int64_t needed) {
    check(state_ == State::Filling || state_ == State::HeadingRelease || state_ == State::HeadingScan,
          "a heading is placed only while its page is filling");
    check(span.start >= 0 && span.start <= span.height, "a heading's slice starts inside the heading");
    decide_heading(span, needed);
    return take_completed();
}

bool PageWork::fill(UnitSource& source) {
    const UnitReply reply = source.unit(cursor_.unit);
    if (reply.status == UnitReply::Status::NotYet)
        return false;
    if (reply.status == UnitReply::Status::None) {
        complete(false, cursor_);
        return false;
    }
    const BreakUnit& unit = *reply.unit;
    const std::int64_t height = round16(unit.height());
    const std::int64_t end = unit.content_end();
    const std::int64_t header = unit.kind() == UnitKind::Table ? round16(unit.header()) : 0;
    // The lead is dropped at the top of a page.
    const std::int64_t start = cursor_.offset > 0 ? std::min(end, cursor_.offset) : at_top_ ? round16(unit.lead()) : 0;
    const std::int64_t first_slice_end = first_after(unit.breakpoints(), start).value_or(end);

    if (cursor_.offset >= 1 && header >= 1 && start >= header && at_top_ &&
        add(header, first_slice_end - start) <= limit_) {
        fragments_.push_back({cursor_.unit, 0, pixels(header), 0, 1, true});
        used_ = header;
    }

    const std::int64_t remaining = limit_ - used_;
    if (end - start <= remaining) {
        if (unit.kind() == UnitKind::Heading && cursor_.offset == 0) {
            heading_ = {height, start, round16(unit.lead())};
            if (keep_released_)
                state_ = State::HeadingRelease;
            else
                begin_scan();
            return true;
        }
        if (unit.kind() != UnitKind::Heading)
            keep_released_ = false;
        // The tail is kept when it fits and cut at the page bottom otherwise.
        place(start, std::min(add(start, remaining), height), 1);
        return true;
    }
    return split(unit, start, remaining);
}

// The rest of `unit` from `start` does not fit in `remaining`.
bool PageWork::split(const BreakUnit& unit, std::int64_t start, std::int64_t remaining) {
    const std::int64_t end = unit.content_end();
    const bool unbreakable = unit.kind() == UnitKind::Heading || unit.kind() == UnitKind::Atomic;
    if (unbreakable && !at_top_) {
        complete(true, cursor_);
        return false;
    }
    if (unit.kind() == UnitKind::Atomic) {
        const double room = static_cast<double>(std::max<std::int64_t>(remaining, 16));
        const double content = static_cast<double>(std::max<std::int64_t>(end - start, 1));
        const float scale = static_cast<float>(std::min(room / content, 1.0));
        fragments_.push_back({cursor_.unit, pixels(start), pixels(end), pixels(used_), scale, false});
        cursor_ = {cursor_.unit + 1, 0};
        state_ = State::Full;
        return true;
    }
    const auto breakpoints = unit.breakpoints();
    std::optional<std::int64_t> at = last_fitting(breakpoints, start, remaining, true);
    if (!at && !at_top_) {
        complete(true, cursor_);
        return false;
    }
    if (!at)
        at = last_fitting(breakpoints, start, remaining, false);
    float scale = 1;
    if (!at) {
        at = first_after(breakpoints, start);
        if (at && *at - start > remaining)
            scale = ratio(remaining, *at - start);
    }
    if (at) {
        fragments_.push_back({cursor_.unit, pixels(start), pixels(*at), pixels(used_), scale, false});
        complete(true, {cursor_.unit, *at});
        return false;
    }
    // No breakpoint after the start: the rest is squeezed onto this page. Whether another page
    // follows is the Full state's question, which may have to wait for the source.
    fragments_.push_back(
        {cursor_.unit, pixels(start), pixels(end), pixels(used_), ratio(remaining, end - start), false});
    cursor_ = {cursor_.unit + 1, 0};
    state_ = State::Full;
    return true;
}

bool PageWork::release(UnitSource& source) {
    const UnitReply after = source.unit(cursor_.unit + 1);
    if (after.status == UnitReply::Status::NotYet)
        return false;
    if (after.status == UnitReply::Status::Ready && after.unit->kind() == UnitKind::Heading)
        return decide_heading(heading_, add(limit_, 1));
    begin_scan();
    return true;
}

void PageWork::begin_scan() {
    state_ = State::HeadingScan;
    // Starting at minus the lead measures the chain as it would stand at the top of a fresh
    // page, where the lead is dropped.
    scan_sum_ = -heading_.lead;
    scan_unit_ = cursor_.unit;
    scanned_ = 0;
}

bool PageWork::scan(UnitSource& source) {
    std::int64_t needed = 0;
    for (;;) {
        if (scanned_ >= SCAN_UNITS) {
            needed = add(limit_, 1);
            break;
        }
        const UnitReply reply = source.unit(scan_unit_);
        if (reply.status == UnitReply::Status::NotYet)
            return false;
        if (reply.status == UnitReply::Status::None) {
            needed = scan_sum_;
            break;
        }
        const BreakUnit& unit = *reply.unit;
        if (unit.kind() != UnitKind::Heading) {
            needed = add(scan_sum_, first_piece(unit));
            break;
        }
        scan_sum_ = add(scan_sum_, round16(unit.height()));
        if (scan_sum_ > limit_) {
            needed = scan_sum_;
            break;
        }
        ++scan_unit_;
        ++scanned_;
    }
    return decide_heading(heading_, needed);
}

bool PageWork::decide_heading(HeadingSpan span, std::int64_t needed) {
    if (needed > limit_) {
        // A chain taller than a page cannot move as a whole: it stays where it stands.
        keep_released_ = true;
    } else if (!at_top_ && add(needed, span.lead) > limit_ - used_) {
        complete(true, cursor_);
        return false;
    }
    place(span.start, std::min(add(span.start, limit_ - used_), span.height), 1);
    return true;
}

bool PageWork::finish_full(UnitSource& source) {
    const UnitReply reply = source.unit(cursor_.unit);
    if (reply.status == UnitReply::Status::NotYet)
        return false;
    complete(reply.status == UnitReply::Status::Ready, cursor_);
    return false;
}

// Places the slice from … to of the unit at the cursor and moves on to the next unit.
void PageWork::place(std::int64_t from, std::int64_t to, float scale) {
    fragments_.push_back({cursor_.unit, pixels(from), pixels(to), pixels(used_), scale, false});
    used_ += to - from;
    at_top_ = false;
    cursor_ = {cursor_.unit + 1, 0};
    state_ = used_ < limit_ ? State::Filling : State::Full;
}

void PageWork::complete(bool more, UnitPosition next) {
    completed_ = Page{start_, std::move(fragments_), next, more};
    fragments_.clear();
    state_ = State::Finished;
}

std::optional<Page> PageWork::take_completed() { return std::exchange(completed_, std::nullopt); }

}  // namespace morv::pagination
