// One spelling submission on the main thread, the path whose timings the spelling submission
// statistics record: the Enchant checker behind the service, timed in the same run as a bare
// hand-over of the same text to a waiting thread (a queue under a mutex and a condition
// variable), with the ratio of the two. Only the submission is timed; waiting for the answer
// and finishing it is not.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "app/spell/service.hpp"

namespace morv {
namespace {

constexpr std::string_view TEXT = "The reciept is on the desk, and we seperate the piles by hand.";

// The main loop's side of the service: answers posted from the checker's thread.
struct Loop {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<SpellResultsEvent> events;

    SpellProxy proxy() {
        return [this](SpellResultsEvent e) {
            {
                std::lock_guard g(lock);
                events.push_back(std::move(e));
            }
            arrived.notify_all();
            return true;
        };
    }
    SpellResultsEvent next() {
        std::unique_lock g(lock);
        arrived.wait(g, [&] { return !events.empty(); });
        SpellResultsEvent e = std::move(events.front());
        events.pop_front();
        return e;
    }
};

// The peer: a thread that takes strings from a queue and answers each.
struct Handoff {
    std::mutex lock;
    std::condition_variable work, done;
    std::deque<std::string> queue;
    std::size_t answered = 0;
    bool stop = false;
    std::thread worker{[this] {
        std::unique_lock g(lock);
        for (;;) {
            work.wait(g, [&] { return stop || !queue.empty(); });
            if (stop)
                return;
            std::string text = std::move(queue.front());
            queue.pop_front();
            benchmark::DoNotOptimize(text.data());
            ++answered;
            done.notify_all();
        }
    }};
    ~Handoff() {
        {
            std::lock_guard g(lock);
            stop = true;
        }
        work.notify_all();
        worker.join();
    }
    void send(std::string text) {
        {
            std::lock_guard g(lock);
            queue.push_back(std::move(text));
        }
        work.notify_one();
    }
    void wait_for(std::size_t count) {
        std::unique_lock g(lock);
        done.wait(g, [&] { return answered >= count; });
    }
};

struct Bench {
    Loop loop;
    SpellService service{loop.proxy(), std::make_unique<spell::EnchantChecker>()};
    TabSpellState state;
    SpellSnapshot snapshot;
    SpellRequest prototype;

    Bench() {
        prototype.chunk = *spell_mask_ranges(RichText::plain(std::string(TEXT)).runs, 0, TEXT.size());
        state.snapshot = snapshot;
        state.deadline = SpellClock::now();
    }
    // Times one submission; then waits for its answer and finishes it.
    std::chrono::duration<double> submit_once() {
        SpellRequest r = prototype;
        r.id = service.take_request_id();
        service.enqueue(std::move(r));
        const auto t0 = std::chrono::steady_clock::now();
        spell_submit(service, TabId{}, state, snapshot, true, SpellClock::now());
        const auto t1 = std::chrono::steady_clock::now();
        if (!service.in_flight() || !finish_spell_request(service, loop.next()))
            std::abort();
        return t1 - t0;
    }
};

void BM_SubmitOnTheMainThread(benchmark::State& state) {
    Bench b;
    b.submit_once();  // the first submission opens the dictionary
    for (auto _ : state)
        state.SetIterationTime(b.submit_once().count());
}
BENCHMARK(BM_SubmitOnTheMainThread)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The hand-over alone over the submission (>= 1 would mean the service adds nothing to it).
void BM_SubmitRatio(benchmark::State& state) {
    Bench b;
    b.submit_once();
    Handoff peer;
    double ours = 0, handoff = 0;
    std::size_t sent = 0;
    for (auto _ : state) {
        ours += b.submit_once().count();
        const auto t0 = std::chrono::steady_clock::now();
        peer.send(std::string(TEXT));
        const auto t1 = std::chrono::steady_clock::now();
        peer.wait_for(++sent);
        handoff += std::chrono::duration<double>(t1 - t0).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["submit_us"] = ours / n * 1e6;
    state.counters["handoff_us"] = handoff / n * 1e6;
    state.counters["ratio"] = handoff / ours;
}
BENCHMARK(BM_SubmitRatio)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morv
