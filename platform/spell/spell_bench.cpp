// A check and a suggest through the Enchant checker, timed in the same run as the same calls
// made straight on an Enchant dictionary (the peer), with the ratio of the two: what the lock,
// the ignored-word lookup and the copying of guesses cost.
#include <benchmark/benchmark.h>

#include <enchant.h>

#include <chrono>
#include <cstdlib>

#include "platform/spell/spell.hpp"

namespace morv::spell {
namespace {

// Mixes right and wrong spellings; the benchmarks cycle through them, so a call's cost is an
// average over both.
const char* const WORDS[] = {"reciept", "writing", "seperate", "desk", "NASA's", "wrods", "sentance", "hand"};

// Sets the same provider ordering as the checker, so that both sides of a ratio ask Hunspell.
// `broker` is initialised before the constructor body uses it.
struct Peer {
    EnchantBroker* broker = enchant_broker_init();
    EnchantDict* dict = nullptr;
    Peer() {
        enchant_broker_set_ordering(broker, "en_US", "hunspell");
        enchant_broker_set_ordering(broker, "*", "hunspell");
        dict = enchant_broker_request_dict(broker, "en_US");
        // The constructor has no benchmark state through which to report a skip.
        if (!dict)
            std::abort();
    }
    ~Peer() {
        enchant_broker_free_dict(broker, dict);
        enchant_broker_free(broker);
    }
};

void BM_Check(benchmark::State& state) {
    EnchantChecker checker;
    // Opening first keeps the dictionary load out of the timed loop. After SkipWithError the loop
    // body does not run.
    if (!checker.open())
        state.SkipWithError("no en_US dictionary");
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(checker.is_misspelled(WORDS[i++ % std::size(WORDS)], 1));
}
BENCHMARK(BM_Check)->Unit(benchmark::kMicrosecond);

void BM_Suggest(benchmark::State& state) {
    EnchantChecker checker;
    if (!checker.open())
        state.SkipWithError("no en_US dictionary");
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(checker.guesses(WORDS[i++ % std::size(WORDS)], 1));
}
BENCHMARK(BM_Suggest)->Unit(benchmark::kMillisecond);

// Times both calls on the same word within one iteration, so that changes in machine load fall on
// both sides about equally. The middle time stamp ends the first span and starts the second.
template <class Ours, class Theirs>
void ratio(benchmark::State& state, Ours ours, Theirs theirs) {
    double t_ours = 0, t_peer = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const char* word = WORDS[i++ % std::size(WORDS)];
        const auto t0 = std::chrono::steady_clock::now();
        ours(word);
        const auto t1 = std::chrono::steady_clock::now();
        theirs(word);
        const auto t2 = std::chrono::steady_clock::now();
        t_ours += std::chrono::duration<double>(t1 - t0).count();
        t_peer += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    // Summed seconds over iterations, times 1e6, give microseconds per call.
    state.counters["ours_us"] = t_ours / n * 1e6;
    state.counters["enchant_us"] = t_peer / n * 1e6;
    // Peer time over checker time, so below 1 means that the checker is slower: 1.8 us against 2
    // us gives 0.9.
    state.counters["ratio"] = t_peer / t_ours;
}

void BM_CheckRatio(benchmark::State& state) {
    EnchantChecker checker;
    Peer peer;
    // Tag 1 has no ignored words, so the lookup runs and finds nothing. The length -1 makes
    // Enchant measure the string itself.
    ratio(
        state, [&](const char* w) { benchmark::DoNotOptimize(checker.is_misspelled(w, 1)); },
        [&](const char* w) { benchmark::DoNotOptimize(enchant_dict_check(peer.dict, w, -1)); });
}
BENCHMARK(BM_CheckRatio)->Unit(benchmark::kMicrosecond);

void BM_SuggestRatio(benchmark::State& state) {
    EnchantChecker checker;
    Peer peer;
    ratio(
        state, [&](const char* w) { benchmark::DoNotOptimize(checker.guesses(w, 1)); },
        [&](const char* w) {
            std::size_t n = 0;
            // Freeing the list is part of the timed call here because guesses() frees its list
            // too.
            char** list = enchant_dict_suggest(peer.dict, w, -1, &n);
            benchmark::DoNotOptimize(list);
            if (list)
                enchant_dict_free_string_list(peer.dict, list);
        });
}
BENCHMARK(BM_SuggestRatio)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv::spell
