// The word and character counts of the document statistics, over the text of many fields.
#pragma once

#include <cstddef>
#include <string_view>

namespace morv::snapshot {

// Counts as DocumentStats does: a word is a stretch between White_Space characters and U+FEFF
// that never runs on from one field into the next; characters are scalar values, line feeds
// excluded. A field's text may come in pieces (the runs of a rich text), and a word runs on
// across them. `add` takes ASCII thirty-two or sixteen bytes at a time, as the machine's vector
// instructions allow; `add_by_character` applies the same rules one character at a time.
class TextCounter {
public:
    // Which vectors `add` may use: the widest the machine has, or sixteen bytes at most (so that
    // tests cover that path on every machine too).
    enum class Vectors { Widest, Narrow };
    explicit TextCounter(Vectors vectors = Vectors::Widest);

    // Starts a new field.
    void next_field() { in_word_ = false; }
    // Counts more text of the current field.
    void add(std::string_view text);
    // add, copying the text to `out` on the way, which must have room for PADDING bytes more
    // than the text: what lands there beyond the text is scratch. One pass for a caller that
    // copies text it counts.
    static constexpr std::size_t PADDING = 16;
    void add_copying(std::string_view text, char* out);
    // The same counts, one character at a time on every machine.
    void add_by_character(std::string_view text);

    std::size_t words() const { return words_; }
    std::size_t chars() const { return chars_; }

private:
    template <bool Copy>
    void add_vectors(std::string_view text, char* out);
    template <bool Copy>
    void add_wide(std::string_view text, char* out);
    // Counts the character at `i`; gives where the next one begins.
    std::size_t character(std::string_view text, std::size_t i);

    std::size_t words_ = 0;
    std::size_t chars_ = 0;
    bool in_word_ = false;
    bool wide_ = false;
};

}  // namespace morv::snapshot
