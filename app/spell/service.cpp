/*
 * Takes queued spelling requests one by one through the system checker and turns each answer into
 * misspelled byte ranges of a field. spell_submit moves the front request into the in-flight slot
 * and gives the checker a completion that knows the request only by its id and length; the posted
 * event comes back through finish_spell_request, which frees the slot. A failure or a timeout
 * frees the slot too and clears the queue. The menu functions ask the checker directly and share
 * its lazy opening and the set of accepted words, which also filters the answers.
 */
#include "app/spell/service.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>


#include "base/utf8.hpp"
#include "core/spell_check/text_checks.hpp"
#include "platform/unicode/unicode.hpp"
#include "platform/unicode/words.hpp"

namespace morv {
namespace {

constexpr std::size_t MAX_RESULTS = 2048;
// Twice as many guesses are read as are kept, so that those the filter rejects can be replaced:
// with 4 of 10 rejected, 5 can still be shown.
constexpr std::size_t GUESSES_READ = 10;
constexpr std::size_t GUESSES_KEPT = 5;
constexpr std::size_t MAX_GUESS_CHARS = 128;
constexpr std::size_t MAX_TIMING_SAMPLES = 4096;

struct SubmitStatistics {
    std::mutex lock;
    SpellSubmitStats stats;
};

SubmitStatistics& submit_statistics() {
    static SubmitStatistics s;
    return s;
}

// The first timing is stored apart and does not count toward the cap. Once 4096 later ones are
// held, further timings are dropped, so the count stops at 4097.
void record_submission(SpellSubmitTiming timing) {
    SubmitStatistics& s = submit_statistics();
    std::lock_guard lock(s.lock);
    if (!s.stats.first)
        s.stats.first = timing;
    else if (s.stats.samples.size() < MAX_TIMING_SAMPLES)
        s.stats.samples.push_back(timing);
}

// The checker counts in UTF-16 units, where a character from U+10000 up takes two. An "a" followed
// by U+1F600 is 5 bytes and gives 3.
std::uint64_t utf16_length(std::string_view text) {
    std::uint64_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = utf8::decode(text, i);
        units += d.cp >= 0x10000 ? 2 : 1;
        i += d.size;
    }
    return units;
}

// Byte offset of every UTF-16 unit that starts a character, and of the end; none for the
// second unit of a surrogate pair.
std::vector<std::optional<std::size_t>> unit_offsets(std::string_view text) {
    // For "a" followed by U+1F600 the table is 0, 1, none, 5: a range ending at unit 2 would split
    // the pair and finds no offset there.
    std::vector<std::optional<std::size_t>> at;
    // UTF-8 never takes fewer bytes than UTF-16 takes units, so the byte count plus the end entry
    // is enough room.
    at.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = utf8::decode(text, i);
        at.emplace_back(i);
        if (d.cp >= 0x10000)
            at.emplace_back(std::nullopt);
        i += d.size;
    }
    at.emplace_back(text.size());
    return at;
}

bool holds_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = utf8::decode(text, i);
        if (d.cp < 0x20 || (d.cp >= 0x7F && d.cp <= 0x9F))
            return true;
        i += d.size;
    }
    return false;
}

// Counts code points, so the limit on a guess does not depend on how many bytes its letters take.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n)
        i += utf8::decode(text, i).size;
    return n;
}

// The request's misspellings as byte ranges of its text, checked against its words and masks.
std::vector<SpellRange> map_ranges(const SpellRequest& request, const SpellResultsEvent& event,
                                   const AcceptedWords& accepted) {
    const std::string_view text = request.chunk.text;
    // One flag per byte offset, with an extra slot because a range may end at the end of the text.
    std::vector<bool> boundary(text.size() + 1, false);
    boundary[0] = boundary[text.size()] = true;
    for (const unicode::WordSegment& s : unicode::word_segments(text))
        boundary[s.start] = boundary[s.end] = true;
    std::vector<std::optional<std::size_t>> units;
    if (event.utf16)
        units = unit_offsets(text);

    std::vector<SpellRange> out;
    for (const spell::Misspelling& m : event.ranges) {
        // The overflow test must come before the sum below, which could otherwise wrap round to a
        // small end and pass the range checks.
        if (m.length == 0 || m.location > std::numeric_limits<std::uint64_t>::max() - m.length)
            continue;
        const std::uint64_t end = m.location + m.length;
        std::uint64_t a = m.location, b = end;
        if (event.utf16) {
            // The table's last entry is the end of the text, so an end equal to the text's length
            // in units is still valid. The location needs no bounds test of its own: a nonzero
            // length puts it below the end.
            if (end >= units.size() || !units[m.location] || !units[end])
                continue;
            a = *units[m.location];
            b = *units[end];
        } else if (end > text.size() || !utf8::is_boundary(text, a) || !utf8::is_boundary(text, b)) {
            continue;
        }
        // The accepted words are those of the moment the answer arrives, so a word learned while
        // its request was in flight is not reported.
        if (accepted.contains(text.substr(a, b - a)) || !boundary[a] || !boundary[b])
            continue;
        // Ranges are half open: one that merely touches a masked stretch does not overlap it.
        const auto overlaps = [&](const SpellRange& r) { return r.start < b && a < r.end; };
        if (std::any_of(request.chunk.masked.begin(), request.chunk.masked.end(), overlaps))
            continue;
        // The range must fit inside a single word of the request; one that spans two neighbouring
        // words is dropped.
        const auto holds = [&](const SpellRange& w) { return w.start <= a && b <= w.end; };
        if (std::none_of(request.chunk.words.begin(), request.chunk.words.end(), holds))
            continue;
        out.push_back({a, b});
    }
    // Once sorted, a range need only be compared with the last one kept. From 0-5, 3-8 and 5-9 the
    // second is dropped and the third stays, as it starts where the first ends.
    std::sort(out.begin(), out.end());
    std::vector<SpellRange> kept;
    for (const SpellRange& r : out)
        if (kept.empty() || r.start >= kept.back().end)
            kept.push_back(r);
    // The words and masks are relative to the chunk, so the base is added only after every test.
    // With a base of 100, 3-8 becomes 103-108.
    for (SpellRange& r : kept) {
        r.start += request.chunk.base;
        r.end += request.chunk.base;
    }
    return kept;
}

}  // namespace

SpellService::SpellService(std::optional<SpellProxy> proxy, std::unique_ptr<spell::Checker> system)
    : proxy_(std::move(proxy)), system_(std::move(system)), main_thread_(std::this_thread::get_id()) {}

SpellService::~SpellService() = default;

bool SpellService::has_pending_request(TabId tab) const {
    return std::any_of(queue_.begin(), queue_.end(), [&](const SpellRequest& r) { return r.tab == tab; });
}

void SpellService::set_status(std::string text) {
    if (!status_)
        status_ = std::move(text);
}

// Both are reset together because the request deadline is worked out from the pair.
void SpellService::end_in_flight() {
    in_flight_.reset();
    started_.reset();
}

// A checker that is already open is reported before the thread is looked at, so callers must still
// test on_main_thread themselves. A failed opening leaves checker_ready_ false, and the next call
// tries again.
bool SpellService::acquire_checker() {
    if (checker_ready_)
        return true;
    if (!proxy_) {
        set_status("No event loop");
        return false;
    }
    if (!on_main_thread()) {
        set_status("spelling must start on the main thread");
        return false;
    }
    if (!system_) {
        set_status("No spell checker");
        return false;
    }
    if (Result<void> opened = system_->open(); !opened) {
        set_status(opened.error().text);
        return false;
    }
    // Held by shared pointer because each completion keeps its own reference and may run after the
    // service is destroyed.
    reply_ = std::make_shared<SpellReply>();
    reply_->proxy = *proxy_;
    checker_ready_ = true;
    return true;
}

void spell_submit(SpellService& service, TabId tab, TabSpellState& state, const SpellSnapshot& snapshot, bool allowed,
                  SpellInstant now) {
    if (service.in_flight_ || !allowed || snapshot.marked || snapshot.dragging || !state.snapshot ||
        *state.snapshot != snapshot)
        return;
    if (!state.deadline || now < *state.deadline)
        return;
    if (state.changed_at && now < *state.changed_at + SPELL_QUIET_PERIOD)
        return;
    // Erasing keeps the order of the rest, so the front is then the oldest request that still
    // matches this tab's document.
    std::erase_if(service.queue_, [&](const SpellRequest& r) {
        return r.tab != tab || r.generation != state.generation || r.revision != snapshot.revision;
    });
    if (service.queue_.empty())
        return;
    // The request leaves the queue before the checker is tried; on the failure paths below it is
    // dropped along with the rest of the queue.
    SpellRequest request = std::move(service.queue_.front());
    service.queue_.pop_front();
    const auto submission_start = SpellClock::now();

    if (!service.acquire_checker()) {
        service.queue_.clear();
        return;
    }
    const bool main = service.on_main_thread();
    // The tag is made once and reused, so that words ignored under it still count in the tab's
    // later submissions.
    if (!state.tag && main)
        state.tag = service.system_->unique_document_tag();
    if (!main || request.chunk.text.empty()) {
        service.set_status(!main ? "spelling must submit on the main thread" : "cannot submit an empty spelling request");
        service.queue_.clear();
        return;
    }

    const std::uint64_t length = utf16_length(request.chunk.text);
    const auto call_start = SpellClock::now();
    // The text and the id are read here, before the request is moved into the slot below. The
    // answer's event must not be handled before that slot is filled, since its id would match
    // nothing.
    service.system_->request_checking(request.chunk.text, state.tag.value_or(0),
                                      spell_completion_block(service.reply_, length, request.id));
    const auto call_end = SpellClock::now();

    state.armed = false;
    record_submission({call_end - call_start, call_end - submission_start});
    service.in_flight_ = std::move(request);
    // The start is the caller's `now`, the same time line that spell_check_timeout is asked with.
    service.started_ = now;
}

std::optional<SpellInstant> spell_request_deadline(const SpellService& service) {
    if (!service.in_flight_ || !service.started_)
        return std::nullopt;
    return *service.started_ + SPELL_REQUEST_TIMEOUT;
}

bool spell_check_timeout(SpellService& service, SpellInstant now) {
    const std::optional<SpellInstant> deadline = spell_request_deadline(service);
    if (!deadline || now < *deadline)
        return false;
    // With the slot empty, an answer that still arrives for this request is ignored by
    // finish_spell_request.
    service.end_in_flight();
    service.queue_.clear();
    service.set_status("Spelling service is not responding");
    // The checker runs in this process, so a silence this long means its thread is stuck.
    if (!service.timeout_reported_) {
        service.timeout_reported_ = true;
        std::fputs("morv: spelling: Spelling service is not responding\n", stderr);
    }
    return true;
}

std::optional<SpellOutcome> finish_spell_request(SpellService& service, const SpellResultsEvent& event) {
    // Late answers, of a request abandoned or replaced, change nothing.
    if (!service.in_flight_ || service.in_flight_->id != event.id)
        return std::nullopt;
    // The request is moved out first because end_in_flight destroys what the slot holds. The slot
    // is freed for a failure as well as for an answer.
    SpellRequest request = std::move(*service.in_flight_);
    service.end_in_flight();
    if (event.failure) {
        service.set_status(*event.failure);
        service.queue_.clear();
        return std::nullopt;
    }
    SpellOutcome outcome;
    outcome.ranges = map_ranges(request, event, service.accepted_words_);
    outcome.sub = request.sub;
    outcome.tab = request.tab;
    outcome.generation = request.generation;
    outcome.revision = request.revision;
    outcome.block = request.block;
    outcome.stamp = request.stamp;
    // The whole chunk is reported even when nothing in it is misspelled, so that it can be
    // recorded as checked. A base of 100 and 40 bytes of text give 100-140.
    outcome.field_range = {request.chunk.base, request.chunk.base + request.chunk.text.size()};
    return outcome;
}

// A request already in flight is left alone in both scopes; its answer still comes back as an
// outcome carrying its tab and generation.
void spell_queue_drop(SpellService& service, SpellQueueScope scope, TabId tab) {
    if (scope == SpellQueueScope::Tab)
        std::erase_if(service.queue_, [&](const SpellRequest& r) { return r.tab == tab; });
    else
        service.queue_.clear();
}

void close_spell_document(SpellService& service, std::optional<spell::DocumentTag> tag) {
    if (tag && service.checker_ready_ && service.on_main_thread())
        service.system_->close_document(*tag);
}

// Nothing means the checker could not be asked or failed; an empty list means it was asked and no
// guess was left, or the word was empty.
Guesses spell_guesses(SpellService& service, std::string_view word, std::optional<spell::DocumentTag> tag) {
    if (!service.acquire_checker() || !service.on_main_thread())
        return std::nullopt;
    if (word.empty())
        return std::vector<std::string>{};
    Result<std::vector<std::string>> answer = service.system_->guesses(word, tag.value_or(0));
    if (!answer)
        return std::nullopt;
    const std::size_t read = std::min(answer->size(), GUESSES_READ);
    return filter_guesses(std::span(answer->data(), read), word);
}

// The tests that need no checker come first, so a word they rule out never causes it to be opened.
// A checker that is unavailable or fails counts as finding no mistake.
bool check_word_spelling(SpellService& service, std::string_view word, std::optional<spell::DocumentTag> tag) {
    if (!word_char_info(word) || looks_like_code_word(word) || service.accepted_words_.contains(word))
        return false;
    if (!service.acquire_checker() || !service.on_main_thread())
        return false;
    Result<bool> misspelled = service.system_->is_misspelled(word, tag.value_or(0));
    return misspelled.value_or(false);
}

void spell_learn_word(SpellService& service, std::string_view word) {
    if (word.empty())
        return;
    service.accepted_words_.emplace(word);
    if (service.checker_ready_ && service.on_main_thread())
        (void)service.system_->learn_word(word);
}

// The checker ignores the word only under this tag, but the accepted set has no tag, so the word
// is accepted in every tab for the rest of the run.
void spell_ignore_word(SpellService& service, std::string_view word, std::optional<spell::DocumentTag> tag) {
    if (word.empty())
        return;
    service.accepted_words_.emplace(word);
    if (tag && service.checker_ready_ && service.on_main_thread())
        service.system_->ignore_word(word, *tag);
}

// The completion captures no pointer to the service, since it runs on the checker's thread. The
// results are filtered before the lock is taken, which then covers only the posting.
spell::Completion spell_completion_block(std::shared_ptr<SpellReply> reply, std::uint64_t length, std::uint64_t id) {
    return [reply = std::move(reply), length, id](Result<std::vector<spell::Misspelling>> answer) {
        SpellResultsEvent event;
        event.id = id;
        event.utf16 = true;
        if (answer)
            event.ranges = read_text_checking_results(*answer, length);
        else
            event.failure = answer.error().text;
        std::lock_guard lock(reply->lock);
        // A loop that is gone drops the answer.
        (void)reply->proxy(std::move(event));
    };
}

std::vector<spell::Misspelling> read_text_checking_results(std::span<const spell::Misspelling> results,
                                                           std::uint64_t limit) {
    std::vector<spell::Misspelling> kept;
    kept.reserve(std::min<std::size_t>(results.size(), 64));
    // The cap counts results read, not results kept: valid ones after the first 2048 are not
    // looked at, even if earlier ones were dropped.
    for (const spell::Misspelling& r : results.first(std::min(results.size(), MAX_RESULTS))) {
        // With a limit of 10, location 8 and length 2 pass, while location 9 and length 2 are
        // dropped.
        if (r.length == 0 || r.location > std::numeric_limits<std::uint64_t>::max() - r.length ||
            r.location + r.length > limit)
            continue;
        kept.push_back(r);
    }
    return kept;
}

std::vector<std::string> filter_guesses(std::span<const std::string> guesses, std::string_view word) {
    std::vector<std::string> kept;
    for (const std::string& guess : guesses) {
        if (kept.size() == GUESSES_KEPT)
            break;
        // Trimming comes before the comparisons, so guesses that differ only in outer white space
        // count as repeats. For "teh", the guesses " the ", "the", "teh" and "ten" leave "the" and
        // "ten", in the checker's order.
        const std::string_view g = unicode::trim_white_space(guess);
        if (g.empty() || g == word || char_count(g) > MAX_GUESS_CHARS || holds_control(g) ||
            std::find(kept.begin(), kept.end(), g) != kept.end())
            continue;
        kept.emplace_back(g);
    }
    return kept;
}

std::size_t spell_submit_count() {
    SubmitStatistics& s = submit_statistics();
    std::lock_guard lock(s.lock);
    return s.stats.samples.size() + (s.stats.first ? 1 : 0);
}

SpellSubmitStats spell_submit_stats() {
    SubmitStatistics& s = submit_statistics();
    std::lock_guard lock(s.lock);
    return s.stats;
}

}  // namespace morv
