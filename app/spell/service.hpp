// The spelling service: the one bridge between the editor and the system spell checker, one per
// process, owned by the application. It keeps a first-in first-out queue of prepared requests,
// hands at most one at a time to the checker, whose answer comes back as an event posted to the
// main loop, answers the spelling menu's synchronous questions, remembers the words learned or
// ignored during the run, and abandons a request the checker has not answered within 10 s.
//
// Everything here runs on the main thread (the thread that built the service); operations that
// reach the checker refuse other threads. The checker's completion runs on the checker's thread
// and touches only the shared reply, under its lock. A failure sets a status text that stays for
// the rest of the run; while it is set the passes schedule nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/tab_id.hpp"
#include "app/spell/filter.hpp"
#include "core/model/block_id.hpp"
#include "core/model/sub_target.hpp"
#include "core/spell_check/spell_cache.hpp"
#include "core/spell_check/spell_service.hpp"
#include "platform/spell/spell.hpp"
#include "view/editor/view_state.hpp"

namespace morv {


using SpellClock = std::chrono::steady_clock;
using SpellInstant = SpellClock::time_point;

// A request without an answer for this long is abandoned.
inline constexpr std::chrono::seconds SPELL_REQUEST_TIMEOUT{10};
// A pass runs only once the tab has been quiet for this long.
inline constexpr std::chrono::milliseconds SPELL_QUIET_PERIOD{700};

// What a spelling pass depends on, taken from the active tab and its window at each scheduling
// step. Affinities of the selection points take no part.
struct SpellSnapshot {
    SubTarget anchor_sub;
    SubTarget focus_sub;
    BlockId anchor_block;
    std::size_t anchor_offset = 0;
    BlockId focus_block;
    std::size_t focus_offset = 0;
    std::uint64_t revision = 0;
    double scroll = 0;
    float width = 0, height = 0;
    bool marked = false;    // the tab has marked input-method text
    bool dragging = false;  // a pointer drag is in progress
    friend bool operator==(const SpellSnapshot&, const SpellSnapshot&) = default;
};

// The spelling state of one tab: what submitting reads and writes, and the pass's own records.
struct TabSpellState {
    std::optional<spell::DocumentTag> tag;   // made at the tab's first submission
    std::optional<SpellSnapshot> snapshot;   // the one the current pass was armed for
    std::optional<SpellInstant> deadline;    // when the pass may run
    std::optional<SpellInstant> changed_at;  // the last change of the snapshot
    std::uint64_t generation = 0;            // moves on when the tab's document is replaced
    bool armed = false;                      // a change armed a pass; cleared by a submission
    // The fields of the current pass, the one being worked on and where in it work goes on.
    std::optional<std::vector<SpellField>> fields;
    std::size_t next = 0;
    std::size_t resume = 0;
    SpellCache cache;  // what was checked and found, per block, bounded
    std::uint64_t build_steps = 0;
    bool redraw_wanted = false;  // an answer changed the view while a pass was armed
};

// One chunk of one field to check.
struct SpellRequest {
    FilteredText chunk;  // offsets relative to the chunk; `base` is its field offset
    SubTarget sub;
    std::uint64_t id = 0;
    TabId tab;
    std::uint64_t generation = 0;
    std::uint64_t revision = 0;
    BlockId block;
    std::uint64_t stamp = 0;
};

// The spelling-results event: the checker's misspellings of one request, or its failure.
struct SpellResultsEvent {
    std::vector<spell::Misspelling> ranges;  // (location, length) pairs
    bool utf16 = true;                       // counted in UTF-16 code units, else in bytes
    std::uint64_t id = 0;
    std::optional<std::string> failure;
};

// Posts an event to the main loop from any thread; false when the loop is gone.
using SpellProxy = std::function<bool(SpellResultsEvent)>;

// The proxy the completions share, under its own lock.
struct SpellReply {
    std::mutex lock;
    SpellProxy proxy;
};

// A finished answer, for the passes to install.
struct SpellOutcome {
    SubTarget sub;
    TabId tab;
    std::uint64_t generation = 0;
    std::uint64_t revision = 0;
    BlockId block;
    std::uint64_t stamp = 0;
    std::vector<SpellRange> ranges;  // misspelled, as field byte offsets, sorted, not overlapping
    SpellRange field_range;          // the chunk's bytes in the field
};

// Replacement guesses, or nothing when they are unavailable (no checker, not the main thread).
using Guesses = std::optional<std::vector<std::string>>;

// How long one submission took: the call that hands the text to the checker, and the whole
// submission from its start.
struct SpellSubmitTiming {
    std::chrono::nanoseconds call{};
    std::chrono::nanoseconds total{};
};
// The process's submission statistics: the first submission and up to 4096 later ones.
struct SpellSubmitStats {
    std::optional<SpellSubmitTiming> first;
    std::vector<SpellSubmitTiming> samples;
};

enum class SpellQueueScope { Tab, All };

class SpellService {
public:
    // `system` is opened at first use; without a proxy every use fails with "No event loop".
    SpellService(std::optional<SpellProxy> proxy, std::unique_ptr<spell::Checker> system);
    SpellService(const SpellService&) = delete;
    SpellService& operator=(const SpellService&) = delete;
    ~SpellService();

    // Whether a queued request carries that tab (the one in flight does not count).
    bool has_pending_request(TabId tab) const;
    const std::optional<std::string>& status() const { return status_; }
    const std::optional<SpellRequest>& in_flight() const { return in_flight_; }
    std::size_t queued() const { return queue_.size(); }
    // Learned and ignored words; never reported as misspelled, whatever the checker says.
    const AcceptedWords& accepted_words() const { return accepted_words_; }

    // For the passes: the next request id, and a request at the back of the queue.
    std::uint64_t take_request_id() { return next_request_id_++; }
    void enqueue(SpellRequest request) { queue_.push_back(std::move(request)); }

    friend void spell_submit(SpellService& service, TabId tab, TabSpellState& state, const SpellSnapshot& snapshot,
                             bool allowed, SpellInstant now);
    friend std::optional<SpellInstant> spell_request_deadline(const SpellService& service);
    friend bool spell_check_timeout(SpellService& service, SpellInstant now);
    friend std::optional<SpellOutcome> finish_spell_request(SpellService& service, const SpellResultsEvent& event);
    friend void spell_queue_drop(SpellService& service, SpellQueueScope scope, TabId tab);
    friend void close_spell_document(SpellService& service, std::optional<spell::DocumentTag> tag);
    friend Guesses spell_guesses(SpellService& service, std::string_view word, std::optional<spell::DocumentTag> tag);
    friend bool check_word_spelling(SpellService& service, std::string_view word,
                                    std::optional<spell::DocumentTag> tag);
    friend void spell_learn_word(SpellService& service, std::string_view word);
    friend void spell_ignore_word(SpellService& service, std::string_view word, std::optional<spell::DocumentTag> tag);

private:
    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
    // The checker, opened on the first use that succeeds; false (with the status set) when it
    // cannot be had.
    bool acquire_checker();
    // Keeps the first failure's text.
    void set_status(std::string text);
    void end_in_flight();

    std::optional<SpellProxy> proxy_;
    std::optional<SpellRequest> in_flight_;
    std::optional<SpellInstant> started_;
    std::deque<SpellRequest> queue_;
    std::optional<std::string> status_;
    AcceptedWords accepted_words_;
    std::unique_ptr<spell::Checker> system_;
    bool checker_ready_ = false;
    std::shared_ptr<SpellReply> reply_;
    std::uint64_t next_request_id_ = 1;
    std::thread::id main_thread_;
    bool timeout_reported_ = false;
};

// Hands the tab's next queued request to the checker once its pass is due: nothing while a
// request is in flight, when not allowed, while the user composes or drags, when the view
// changed since the pass was armed, or before the deadline and 700 ms of quiet. Stale requests
// (another tab, generation or revision) are dropped first.
void spell_submit(SpellService& service, TabId tab, TabSpellState& state, const SpellSnapshot& snapshot, bool allowed,
                  SpellInstant now);
// The in-flight request's start plus 10 s; none when nothing is in flight.
std::optional<SpellInstant> spell_request_deadline(const SpellService& service);
// True when the in-flight request has just been abandoned: it is dropped, the queue cleared and
// the status set to "Spelling service is not responding" (also printed once on standard error).
bool spell_check_timeout(SpellService& service, SpellInstant now);
// Matches an answer to the request in flight and maps its ranges onto the field: UTF-16 units
// to bytes, dropping empty, overflowing, out-of-range and mid-character ranges, accepted words,
// and ranges that are not whole words of the request left unmasked. An answer for another
// request changes nothing; a failure of the request in flight sets the status and clears the
// queue.
std::optional<SpellOutcome> finish_spell_request(SpellService& service, const SpellResultsEvent& event);
// Tab: drops the queued requests of that tab, keeping the order of the rest; All: clears the queue.
void spell_queue_drop(SpellService& service, SpellQueueScope scope, TabId tab);
// Forgets a tab's ignored words (only with a tag, a checker already opened, on the main thread).
void close_spell_document(SpellService& service, std::optional<spell::DocumentTag> tag);
// At most 5 distinct guesses out of the checker's first 10 (filter_guesses).
Guesses spell_guesses(SpellService& service, std::string_view word, std::optional<spell::DocumentTag> tag);
// True when the word is misspelled: a plain word, not code-like, not accepted, and so judged by
// the checker.
bool check_word_spelling(SpellService& service, std::string_view word, std::optional<spell::DocumentTag> tag);
// Accept the word at once; the checker learns it (personal list) or ignores it (for the tag)
// when it is open and this is the main thread.
void spell_learn_word(SpellService& service, std::string_view word);
void spell_ignore_word(SpellService& service, std::string_view word, std::optional<spell::DocumentTag> tag);

// The completion of one request: posts its results (read_text_checking_results) or its failure
// through the shared reply.
spell::Completion spell_completion_block(std::shared_ptr<SpellReply> reply, std::uint64_t length, std::uint64_t id);
// The first 2048 results, without empty or overflowing ones or ones ending past `limit` units.
std::vector<spell::Misspelling> read_text_checking_results(std::span<const spell::Misspelling> results,
                                                           std::uint64_t limit);
// Trimmed guesses without blanks, the word itself, ones longer than 128 characters or holding a
// control character, and repeats; at most 5.
std::vector<std::string> filter_guesses(std::span<const std::string> guesses, std::string_view word);

// The number of submissions recorded in this process, and a copy of their timings.
std::size_t spell_submit_count();
SpellSubmitStats spell_submit_stats();

}  // namespace morv
