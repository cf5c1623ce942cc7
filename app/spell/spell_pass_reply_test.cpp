// The checker's replies as the passes take them, against the reply filter stated for the shell:
// on every reply of the real checker over the spelling fixtures, converting the UTF-16 ranges once
// and keeping whole words of the request gives exactly the ranges that filter keeps (ends on
// grapheme boundaries, overlapping no masked range, inside one checkable word, sorted, no overlap).
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "app/spell/passes.hpp"
#include "platform/spell/testing/config_home.hpp"
#include "platform/unicode/grapheme.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using Ranges = std::vector<SpellRange>;

const auto* const CONFIG_HOME = ::testing::AddGlobalTestEnvironment(new spell::testing::ConfigHome);

struct Loop {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<SpellResultsEvent> events;

    SpellProxy proxy() {
        return [this](SpellResultsEvent e) {
            {
                std::lock_guard guard(lock);
                events.push_back(std::move(e));
            }
            arrived.notify_all();
            return true;
        };
    }
    std::optional<SpellResultsEvent> next() {
        std::unique_lock guard(lock);
        if (!arrived.wait_for(guard, 30s, [&] { return !events.empty(); }))
            return std::nullopt;
        SpellResultsEvent e = std::move(events.front());
        events.erase(events.begin());
        return e;
    }
};

// The byte offset of each UTF-16 unit of `text`; a second surrogate unit has none; then the end.
std::vector<std::optional<std::uint64_t>> utf16_offsets(std::string_view text) {
    std::vector<std::optional<std::uint64_t>> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out.push_back(i);
        if (n == 4)
            out.push_back(std::nullopt);
        i += n;
    }
    out.push_back(text.size());
    return out;
}

// The reply filter as the shell states it, over the request's filtered text.
Ranges reply_filter(const FilteredText& chunk, const std::vector<spell::Misspelling>& reply) {
    const auto table = utf16_offsets(chunk.text);
    Ranges ranges;
    for (const spell::Misspelling& m : reply) {
        if (m.length == 0 || m.location + m.length >= table.size() || !table[m.location] ||
            !table[m.location + m.length])
            continue;
        ranges.push_back({*table[m.location], *table[m.location + m.length]});
    }
    Ranges kept;
    for (const SpellRange& r : ranges) {
        if (!(r.start < r.end) || r.end > chunk.text.size() || !unicode::is_grapheme_boundary(chunk.text, r.start) ||
            !unicode::is_grapheme_boundary(chunk.text, r.end))
            continue;
        const bool masked = std::any_of(chunk.masked.begin(), chunk.masked.end(),
                                        [&](const SpellRange& m) { return m.start < r.end && r.start < m.end; });
        const bool in_word = std::any_of(chunk.words.begin(), chunk.words.end(),
                                         [&](const SpellRange& w) { return w.start <= r.start && r.end <= w.end; });
        if (!masked && in_word)
            kept.push_back(r);
    }
    std::sort(kept.begin(), kept.end());
    Ranges out;
    for (const SpellRange& r : kept)
        if (out.empty() || r.start + chunk.base >= out.back().end)
            out.push_back({r.start + chunk.base, r.end + chunk.base});
    return out;
}

TEST(SpellPassReply, ConvertedRepliesAgreeWithTheReplyFilterOnTheFixtures) {
    const std::vector<std::string> fixtures{
        "The reciept is on the desk, and we seperate the piles by hand.",
        "Call focusedMinutes() at https://example.com/docs/attenton today.",
        "Rename snake_case_id to ALLCAPS before v0.3.0 ships.",
        "\xF0\x9F\x98\x80 Teh cafe\xCC\x81 wrods and recieved don\xE2\x80\x99t sentance.",
        "Teh notes at https://exampel.com/recieved and ~/wrods/teh.txt are writting_code sentance",
    };
    Loop loop;
    SpellService service{loop.proxy(), std::make_unique<spell::EnchantChecker>()};
    std::size_t answered = 0;
    for (const std::string& text : fixtures) {
        const std::optional<FilteredText> f = spell_mask_ranges(RichText::plain(text).runs, 0, text.size());
        ASSERT_TRUE(f) << text;
        SpellRequest r;
        r.chunk = *f;
        r.chunk.base = 10;  // as if the chunk began 10 bytes into its field
        r.id = service.take_request_id();
        service.enqueue(r);
        TabSpellState state;
        SpellSnapshot snapshot;
        state.snapshot = snapshot;
        state.deadline = SpellClock::now();
        spell_submit(service, TabId{}, state, snapshot, true, SpellClock::now());
        ASSERT_TRUE(service.in_flight()) << service.status().value_or("");
        const std::optional<SpellResultsEvent> event = loop.next();
        ASSERT_TRUE(event) << "no answer within 30 s";
        const std::optional<SpellOutcome> outcome = finish_spell_request(service, *event);
        ASSERT_TRUE(outcome) << text;
        std::string detail;
        for (const SpellRange& w : r.chunk.words)
            detail += " w" + std::to_string(w.start) + "-" + std::to_string(w.end);
        for (const SpellRange& m : r.chunk.masked)
            detail += " m" + std::to_string(m.start) + "-" + std::to_string(m.end);
        for (const spell::Misspelling& m : event->ranges)
            detail += " r" + std::to_string(m.location) + "+" + std::to_string(m.length);
        EXPECT_EQ(outcome->ranges, reply_filter(r.chunk, event->ranges)) << text << detail;
        answered += !event->ranges.empty();
    }
    EXPECT_GE(answered, 3u) << "the fixtures hold misspellings";
}

}  // namespace
}  // namespace morv
