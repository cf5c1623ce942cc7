// libFuzzer target: any field (runs cut from the input, repaired to UTF-8) and any range go
// through the exclusion filter, its chunks and budgets, and a checker answer made of input
// bytes is mapped back onto the filtered text; every promise of the results is checked.
//
// Input: 8 bytes of start, end, budget and flags, then the field's text. "\x1F" separates runs;
// a run that begins with "\x1D" is an inline object, one that begins with "\x1C" is code.
// The last 32 bytes also serve as the checker's (location, length) answers.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/spell/filter.hpp"
#include "app/spell/service.hpp"
#include "app/spell/testing/fake_checker.hpp"
#include "app/spell/testing/filter_invariants.hpp"
#include "base/utf8.hpp"

namespace {

using namespace morv;

// Turns arbitrary bytes into a field, a range, a budget and a chunk size, runs the filter
// functions on them and aborts on the first broken promise, which libFuzzer reports as a crash
// with its input. The header is read first, the rest is repaired to UTF-8 and cut into runs, and a
// successful filter result then goes through chunking and a full service round trip with a fake
// checker. Cutting to a budget is tried whether or not the filter found anything to check.
[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "spelling filter promise broken: %s\n", what.c_str());
    std::abort();
}

// Cuts at the separator and drops empty parts, so "ab\x1F\x1Cx=y" gives plain "ab" and code "x=y".
// A marker alone still makes a run: an object with empty source, or a code run with empty text.
std::vector<InlineRun> runs_of(std::string_view text) {
    std::vector<InlineRun> runs;
    std::size_t from = 0;
    // Uses <= so that the part after a final separator is visited too; it is empty and adds
    // nothing.
    while (from <= text.size()) {
        std::size_t to = text.find('\x1F', from);
        if (to == std::string_view::npos)
            to = text.size();
        std::string_view part = text.substr(from, to - from);
        if (part.starts_with('\x1D')) {
            runs.push_back(InlineRun::of_atom(InlineMath{std::string(part.substr(1)), false}));
        } else if (!part.empty()) {
            const bool code = part.starts_with('\x1C');
            runs.push_back(InlineRun{std::string(part.substr(code ? 1 : 0)), MarkSet(code ? MarkSet::CODE : 0), {}, {}});
        }
        from = to + 1;
    }
    return runs;
}

// Plays the checker by hand: submits the chunk, feeds invented answers to the stored completion,
// and verifies what the mapping lets through.
void check_answers(const FilteredText& chunk, std::span<const std::uint8_t> answer_bytes) {
    // Shared with the fake checker, which records requests in it; the completion is called from
    // there below.
    auto script = std::make_shared<testing::FakeCheckerScript>();
    auto posted = std::make_shared<std::optional<SpellResultsEvent>>();
    SpellService service(
        [posted](SpellResultsEvent e) {
            *posted = std::move(e);
            return true;
        },
        std::make_unique<testing::FakeChecker>(script));
    SpellRequest request;
    request.chunk = chunk;
    request.id = service.take_request_id();
    service.enqueue(request);
    TabSpellState state;
    state.snapshot = SpellSnapshot{};
    state.deadline = SpellInstant{};
    spell_submit(service, TabId{}, state, SpellSnapshot{}, true, SpellInstant{});
    // Also guards the requests[0] access below.
    if (!service.in_flight() || script->requests.size() != 1)
        broken("a filtered chunk was not submitted");
    std::vector<spell::Misspelling> found;
    // Four bytes make one answer, low byte first: 04 00 07 00 is location 4, length 7. A remainder
    // under four bytes is ignored.
    for (std::size_t i = 0; i + 4 <= answer_bytes.size(); i += 4) {
        const std::uint64_t location = answer_bytes[i] | (answer_bytes[i + 1] << 8);
        const std::uint64_t length = answer_bytes[i + 2] | (answer_bytes[i + 3] << 8);
        // A high length byte of 0xFF becomes a length near 2^64, so the end lies far past the
        // text, and location + length wraps around when the location is larger than the raw
        // length.
        found.push_back({location, answer_bytes[i + 3] == 0xFF ? ~std::uint64_t{0} - length : length});
    }
    script->requests[0].done(std::move(found));
    if (!*posted)
        broken("the completion posted nothing");
    SpellResultsEvent event = std::move(**posted);
    // Answers counted in bytes take the other path through the mapping.
    event.utf16 = answer_bytes.empty() || answer_bytes[0] % 2 == 0;
    const std::optional<SpellOutcome> outcome = finish_spell_request(service, event);
    if (!outcome)
        broken("a matching answer gave no outcome");
    // Outcome ranges count from the field, so the first may not start before the chunk's base; the
    // base is subtracted before looking into the chunk's text.
    std::uint64_t previous_end = chunk.base;
    for (const SpellRange& r : outcome->ranges) {
        if (r.start >= r.end || r.start < previous_end || r.end > chunk.base + chunk.text.size())
            broken("an answer range is empty, out of order or outside the chunk");
        const std::uint64_t a = r.start - chunk.base, b = r.end - chunk.base;
        if (!utf8::is_boundary(chunk.text, a) || !utf8::is_boundary(chunk.text, b))
            broken("an answer range splits a character");
        bool inside = false;
        for (const SpellRange& w : chunk.words)
            inside = inside || (w.start <= a && b <= w.end);
        if (!inside)
            broken("an answer range is not inside a word");
        previous_end = r.end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8)
        return 0;
    // Both are free 16-bit values, so the range may be reversed, past the end or inside a
    // character.
    const std::size_t start = data[0] | (data[1] << 8), end = data[2] | (data[3] << 8);
    const std::size_t budget = data[4] | (data[5] << 8);
    const bool force = data[6] & 1;
    // Ranges from 1 to 256, so the maximum is never zero.
    const std::size_t chunk_units = 1 + data[7];
    // Repaired before it is cut: the separators and markers are ASCII, so cutting there cannot
    // split a character.
    const std::string text = utf8::repair(std::string_view(reinterpret_cast<const char*>(data + 8), size - 8));
    const std::vector<InlineRun> runs = runs_of(text);
    const std::string field = testing::joined_text(runs);

    const std::optional<FilteredText> f = spell_mask_ranges(runs, start, end);
    if (f) {
        if (auto breach = testing::filter_breach(runs, start, end, *f))
            broken(*breach);
        std::uint64_t previous_end = 0;
        for (const SpellRange& c : spell_chunk_ranges(f->text, chunk_units)) {
            if (c.start >= c.end || c.start < previous_end || c.end > f->text.size() ||
                !utf8::is_boundary(f->text, c.start) || !utf8::is_boundary(f->text, c.end))
                broken("a chunk is empty, out of order or splits a character");
            // Counts the chunk again in UTF-16 units, where a code point from 0x10000 up takes
            // two.
            std::uint64_t units = 0;
            for (std::size_t i = c.start; i < c.end;) {
                const utf8::Decoded d = utf8::decode(f->text, i);
                units += d.cp >= 0x10000 ? 2 : 1;
                i += d.size;
            }
            if (units > chunk_units)
                broken("a chunk is longer than its maximum");
            previous_end = c.end;
        }
        // At least 8 bytes are there, so at least two answers; on short input they overlap the
        // header.
        check_answers(*f, std::span(data, size).last(std::min<std::size_t>(size, 32)));
    }
    const SpellRange cut = spell_word_ranges(runs, start, end, budget, force);
    if (cut.start != start)
        broken("a cut range moved its start");
    // A reversed range, or one already within the budget, is held only to the unchanged start.
    if (end > start && end - start > budget) {
        if (cut.end < cut.start || cut.end - cut.start > budget)
            broken("a cut range is over its budget");
        // An empty cut is exempt, since it stays at a start that may itself lie inside a
        // character.
        if (cut.end <= field.size() && !utf8::is_boundary(field, cut.end) && cut.end != cut.start)
            broken("a cut range splits a character");
    }
    (void)spell_range_checkable(runs, {start, end});
    return 0;
}
