// The system spell checker: Enchant 2 forced to its Hunspell provider with the en_US
// dictionary. `Checker` is what the spelling service talks to; `enchant_checker` makes the real
// one, and tests put a scripted checker behind the same interface.
//
// Words the checker is asked about are UTF-8. Misspellings found by an asynchronous request are
// counted in UTF-16 code units of the request's text (ill-formed bytes count as one U+FFFD
// each). Ignored words belong to one document tag; learned words go into the personal word list
// under $XDG_CONFIG_HOME/enchant and hold for every tag and every later run.
//
// Also public: letter_case.hpp (the Lowercase and Uppercase properties).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace morv::spell {

// A document's identity for ignored words; 0 stands for "no document".
using DocumentTag = std::int64_t;

// One misspelled word of a checked text, in UTF-16 code units.
struct Misspelling {
    std::uint64_t location = 0;
    std::uint64_t length = 0;
    friend bool operator==(const Misspelling&, const Misspelling&) = default;
};

// Receives the answer of one asynchronous request, on the checker's own thread.
using Completion = std::function<void(Result<std::vector<Misspelling>>)>;

class Checker {
public:
    virtual ~Checker() = default;

    // Makes the checker ready. Nothing is loaded before the first call; a failure ("No
    // spelling dictionary for en_US") is tried again at the next call.
    virtual Result<void> open() = 0;
    // A new tag, never handed out before by this checker.
    virtual DocumentTag unique_document_tag() = 0;
    // Checks `text` in the background and calls `done` once with its misspellings in text
    // order. Only words of Latin letters are judged. Requests are answered one after the other
    // in the order they were made; those still waiting when the checker goes away are dropped.
    virtual void request_checking(std::string text, DocumentTag tag, Completion done) = 0;
    // True when `word` is misspelled; an empty word, or one with control characters or
    // ill-formed UTF-8, is not.
    virtual Result<bool> is_misspelled(std::string_view word, DocumentTag tag) = 0;
    // The dictionary's replacement guesses in its order; none for a word it cannot take.
    virtual Result<std::vector<std::string>> guesses(std::string_view word, DocumentTag tag) = 0;
    // Adds the word to the personal word list.
    virtual Result<void> learn_word(std::string_view word) = 0;
    // Accepts the word from now on for the tag's checks.
    virtual void ignore_word(std::string_view word, DocumentTag tag) = 0;
    // Forgets the tag's ignored words.
    virtual void close_document(DocumentTag tag) = 0;
};

struct EnchantOptions {
    std::string language = "en_US";
};

// The Enchant checker. Its broker and dictionary load at the first call that needs them, and
// its worker thread, "morv-spell", starts with the first request. Every Enchant call, on the
// worker or on the caller's thread, is made under one lock.
class EnchantChecker final : public Checker {
public:
    explicit EnchantChecker(EnchantOptions options = {});
    ~EnchantChecker() override;
    EnchantChecker(const EnchantChecker&) = delete;
    EnchantChecker& operator=(const EnchantChecker&) = delete;

    Result<void> open() override;
    DocumentTag unique_document_tag() override;
    void request_checking(std::string text, DocumentTag tag, Completion done) override;
    Result<bool> is_misspelled(std::string_view word, DocumentTag tag) override;
    Result<std::vector<std::string>> guesses(std::string_view word, DocumentTag tag) override;
    Result<void> learn_word(std::string_view word) override;
    void ignore_word(std::string_view word, DocumentTag tag) override;
    void close_document(DocumentTag tag) override;

    // The name of the Enchant provider that serves the dictionary ("hunspell").
    Result<std::string> provider();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace morv::spell
