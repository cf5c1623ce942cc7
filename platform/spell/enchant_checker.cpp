/*
 * Answers spelling questions from one Enchant dictionary that is loaded on demand. Synchronous
 * calls take the `enchant` mutex, load if needed and ask directly. Asynchronous requests are
 * queued under `jobs_mutex`; the worker takes them one by one, cuts the text into words and locks
 * `enchant` anew for each word. The two mutexes are never held together, and a completion runs
 * with neither held, so it may call the checker again.
 */
#include <pthread.h>

#include <enchant.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "platform/spell/detail/checkable_words.hpp"
#include "platform/spell/spell.hpp"

namespace morv::spell {
namespace {

// Reaches Enchant as a C string through data(), so it must stay a view of a whole literal with its
// terminating zero.
constexpr std::string_view PROVIDER = "hunspell";

// Enchant asserts on empty words and rejects ill-formed ones; control characters are never
// part of a word it should judge.
bool acceptable_word(std::string_view word) {
    if (word.empty() || !utf8::is_valid(word))
        return false;
    for (std::size_t i = 0; i < word.size();) {
        // Tested by code point, not by byte: "É" is C3 89, and its second byte alone would look
        // like a control character.
        const utf8::Decoded d = utf8::decode(word, i);
        if (d.cp < 0x20 || (d.cp >= 0x7F && d.cp <= 0x9F))
            return false;
        i += d.size;
    }
    return true;
}

// Runs inside enchant_dict_describe with `user` pointing at State::provider. A missing name
// becomes empty, which load() then refuses.
void describe_provider(const char*, const char* provider_name, const char*, const char*, void* user) {
    *static_cast<std::string*>(user) = provider_name ? provider_name : "";
}

}  // namespace

struct EnchantChecker::State {
    EnchantOptions options;
    // Atomic, so tags are handed out without a lock. It starts at 1 because 0 stands for no
    // document.
    std::atomic<DocumentTag> next_tag{1};

    // Everything below `enchant` is touched only while it is held.
    std::mutex enchant;
    EnchantBroker* broker = nullptr;
    EnchantDict* dict = nullptr;
    std::string provider;
    // The transparent comparison lets a string_view be looked up without building a string for
    // each checked word.
    std::unordered_map<DocumentTag, std::set<std::string, std::less<>>> ignored;

    struct Job {
        std::string text;
        DocumentTag tag = 0;
        Completion done;
    };
    // Guards `jobs`, `stopping` and the start of `worker`.
    std::mutex jobs_mutex;
    std::condition_variable jobs_ready;
    std::deque<Job> jobs;
    bool stopping = false;
    std::thread worker;

    // The worker is joined before the dictionary is freed, because it may be in the middle of a
    // check. That job still finishes and calls its completion, while queued jobs are destroyed
    // uncalled. The checker must not be destroyed from a completion, as the worker would then join
    // itself.
    ~State() {
        {
            // Set under the mutex, or the worker could test the flag, miss the wake-up and sleep
            // for good.
            std::lock_guard lock(jobs_mutex);
            stopping = true;
        }
        jobs_ready.notify_all();
        if (worker.joinable())
            worker.join();
        unload();
    }

    // The dictionary belongs to the broker and goes first. The nulled pointers let load() start
    // afresh after a failure.
    void unload() {
        if (dict)
            enchant_broker_free_dict(broker, dict);
        if (broker)
            enchant_broker_free(broker);
        dict = nullptr;
        broker = nullptr;
    }

    // With `enchant` held.
    Result<void> load() {
        if (dict)
            return {};
        const std::string missing = fmt::format("No spelling dictionary for {}", options.language);
        broker = enchant_broker_init();
        if (!broker)
            return fail(missing);
        // Debian's ordering file puts aspell first for en_US, and a "*" rule alone does not
        // override a language's own rule.
        enchant_broker_set_ordering(broker, options.language.c_str(), PROVIDER.data());
        enchant_broker_set_ordering(broker, "*", PROVIDER.data());
        dict = enchant_broker_request_dict(broker, options.language.c_str());
        if (dict) {
            // A dictionary alone is not enough: one served by another provider is unloaded and
            // reported as missing.
            enchant_dict_describe(dict, describe_provider, &provider);
            if (provider == PROVIDER)
                return {};
        }
        unload();
        return fail(missing);
    }

    // With `enchant` held and the dictionary loaded.
    bool misspelled(std::string_view word, DocumentTag tag) {
        if (!acceptable_word(word))
            return false;
        if (auto set = ignored.find(tag); set != ignored.end() && set->second.contains(word))
            return false;
        // Enchant returns 0 for a correct word, a positive number for a wrong one and a negative
        // number for an error, so an error does not count as a misspelling.
        return enchant_dict_check(dict, word.data(), static_cast<ssize_t>(word.size())) > 0;
    }

    Result<std::vector<Misspelling>> check_text(std::string_view text, DocumentTag tag) {
        // Cutting the text needs no Enchant call and runs without the lock.
        const std::vector<detail::CheckableWord> words = detail::checkable_words(text);
        std::vector<Misspelling> found;
        for (const detail::CheckableWord& w : words) {
            // One word at a time, so that synchronous questions wait for one word at most.
            std::lock_guard lock(enchant);
            // Loading happens per word, so a text with no checkable word gives an empty list even
            // when the dictionary is missing.
            if (Result<void> ready = load(); !ready)
                return std::unexpected(ready.error());
            // Enchant gets the word by its byte offsets; the answer is counted in UTF-16 units.
            if (misspelled(text.substr(w.byte_start, w.byte_end - w.byte_start), tag))
                found.push_back({w.unit_start, w.unit_end - w.unit_start});
        }
        return found;
    }

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(jobs_mutex);
                jobs_ready.wait(lock, [&] { return stopping || !jobs.empty(); });
                // Tested before the queue is read, so jobs still waiting at shutdown are dropped.
                if (stopping)
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job.done(check_text(job.text, job.tag));
        }
    }
};

EnchantChecker::EnchantChecker(EnchantOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
}

// Defined here because unique_ptr can delete State only where the type is complete.
EnchantChecker::~EnchantChecker() = default;

Result<void> EnchantChecker::open() {
    std::lock_guard lock(state_->enchant);
    return state_->load();
}

DocumentTag EnchantChecker::unique_document_tag() { return state_->next_tag++; }

void EnchantChecker::request_checking(std::string text, DocumentTag tag, Completion done) {
    {
        std::lock_guard lock(state_->jobs_mutex);
        state_->jobs.push_back({std::move(text), tag, std::move(done)});
        // Tested under the lock, so two first requests cannot both start a thread. The raw pointer
        // stays valid because ~State joins the worker.
        if (!state_->worker.joinable()) {
            state_->worker = std::thread([s = state_.get()] { s->run(); });
            // Linux allows 15 characters for a thread name; a longer one would be refused.
            pthread_setname_np(state_->worker.native_handle(), "morv-spell");
        }
    }
    state_->jobs_ready.notify_one();
}

Result<bool> EnchantChecker::is_misspelled(std::string_view word, DocumentTag tag) {
    std::lock_guard lock(state_->enchant);
    if (Result<void> ready = state_->load(); !ready)
        return std::unexpected(ready.error());
    return state_->misspelled(word, tag);
}

// The tag plays no part: an ignored word still gets guesses.
Result<std::vector<std::string>> EnchantChecker::guesses(std::string_view word, DocumentTag) {
    std::lock_guard lock(state_->enchant);
    if (Result<void> ready = state_->load(); !ready)
        return std::unexpected(ready.error());
    std::vector<std::string> out;
    if (!acceptable_word(word))
        return out;
    std::size_t count = 0;
    char** list = enchant_dict_suggest(state_->dict, word.data(), static_cast<ssize_t>(word.size()), &count);
    if (!list)
        return out;
    // The strings belong to Enchant, so they are copied before the list is freed.
    for (std::size_t i = 0; i < count; ++i)
        if (list[i])
            out.emplace_back(list[i]);
    enchant_dict_free_string_list(state_->dict, list);
    return out;
}

Result<void> EnchantChecker::learn_word(std::string_view word) {
    std::lock_guard lock(state_->enchant);
    if (Result<void> ready = state_->load(); !ready)
        return ready;
    if (!acceptable_word(word))
        return fail("not a word that can be learned");
    enchant_dict_add(state_->dict, word.data(), static_cast<ssize_t>(word.size()));
    return {};
}

// Needs no dictionary and stores the word as given. Matching is by exact bytes: after "teh" is
// ignored, "Teh" is still judged.
void EnchantChecker::ignore_word(std::string_view word, DocumentTag tag) {
    std::lock_guard lock(state_->enchant);
    state_->ignored[tag].emplace(word);
}

void EnchantChecker::close_document(DocumentTag tag) {
    std::lock_guard lock(state_->enchant);
    state_->ignored.erase(tag);
}

Result<std::string> EnchantChecker::provider() {
    std::lock_guard lock(state_->enchant);
    if (Result<void> ready = state_->load(); !ready)
        return std::unexpected(ready.error());
    return state_->provider;
}

}  // namespace morv::spell
