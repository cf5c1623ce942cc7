// Test support: a scripted system spell checker. The test keeps the script and the log (the
// service owns the checker itself); requests are answered only when the test completes them.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/spell/spell.hpp"

namespace morv::testing {

struct FakeCheckerScript {
    std::optional<std::string> open_failure;       // open() fails with this text
    std::set<std::string, std::less<>> misspelled;  // is_misspelled answers true for these
    std::vector<std::string> guesses;               // every guesses() answer
    std::optional<std::string> guesses_failure;     // guesses() fails with this text

    struct Request {
        std::string text;
        spell::DocumentTag tag = 0;
        spell::Completion done;
    };
    int opens = 0;
    spell::DocumentTag next_tag = 7;
    std::vector<Request> requests;
    std::vector<std::string> learned;
    std::vector<std::pair<std::string, spell::DocumentTag>> ignored;
    std::vector<spell::DocumentTag> closed;
    std::vector<std::pair<std::string, spell::DocumentTag>> asked;  // is_misspelled calls
};

class FakeChecker final : public spell::Checker {
public:
    explicit FakeChecker(std::shared_ptr<FakeCheckerScript> script) : s_(std::move(script)) {}

    Result<void> open() override {
        ++s_->opens;
        if (s_->open_failure)
            return fail(*s_->open_failure);
        return {};
    }
    spell::DocumentTag unique_document_tag() override { return s_->next_tag++; }
    void request_checking(std::string text, spell::DocumentTag tag, spell::Completion done) override {
        s_->requests.push_back({std::move(text), tag, std::move(done)});
    }
    Result<bool> is_misspelled(std::string_view word, spell::DocumentTag tag) override {
        s_->asked.emplace_back(word, tag);
        return s_->misspelled.contains(word);
    }
    Result<std::vector<std::string>> guesses(std::string_view, spell::DocumentTag) override {
        if (s_->guesses_failure)
            return fail(*s_->guesses_failure);
        return s_->guesses;
    }
    Result<void> learn_word(std::string_view word) override {
        s_->learned.emplace_back(word);
        return {};
    }
    void ignore_word(std::string_view word, spell::DocumentTag tag) override { s_->ignored.emplace_back(word, tag); }
    void close_document(spell::DocumentTag tag) override { s_->closed.push_back(tag); }

private:
    std::shared_ptr<FakeCheckerScript> s_;
};

}  // namespace morv::testing
