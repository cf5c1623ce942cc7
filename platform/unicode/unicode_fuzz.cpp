// libFuzzer target for the text services every field goes through, over any bytes:
// - search folding is idempotent on valid text, and its map leads back inside the source: one
//   entry per folded byte and the end, rising source offsets on character starts at the first
//   byte of each expansion;
// - a prepared query finds, in valid text, only ranges in order without overlap, on character
//   boundaries, whose text is the query (folded alike when case-insensitive), and occurs_in agrees;
// - grapheme boundaries walked forward and backward are the same, and do not depend on how the
//   text is cut into runs; floor and ceil land on them;
// - word segments cover the text in order, and the run forms agree with the text forms.
// The input up to its first NUL is the text, the rest the query and the run cuts.
//
// fuzz-options: -max_len=2048
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "platform/unicode/grapheme.hpp"
#include "platform/unicode/search_fold.hpp"
#include "platform/unicode/words.hpp"
#include "testing/fuzz/fuzz_input.hpp"

namespace {

using namespace morv;

bool char_start(std::string_view s, std::size_t at) {
    if (at == 0 || at == s.size())
        return true;
    // a character starts where decoding from the previous start ends
    return utf8::previous_start(s, at) + utf8::decode(s, utf8::previous_start(s, at)).size == at;
}

void check_fold(std::string_view input, std::string_view text) {
    unicode::FoldedText folded = unicode::search_fold_mapped(text);
    if (folded.text != unicode::search_fold(text))
        fuzz::broken("both folds agree", input);
    if (folded.source.size() != folded.text.size() + 1 || folded.source.back() != text.size())
        fuzz::broken("the fold map has one entry per byte and the end", input);
    std::size_t last = 0;
    bool first = true;
    for (std::size_t i = 0; i < folded.text.size(); ++i) {
        std::size_t s = folded.source[i];
        if (s == unicode::NO_SOURCE)
            continue;
        if (s >= text.size() || (!first && s <= last) || !char_start(text, s) || !utf8::is_boundary(folded.text, i))
            fuzz::broken("the fold map leads back to rising character starts", input,
                         "folded byte " + std::to_string(i) + " maps to " + std::to_string(s));
        first = false;
        last = s;
    }
    if (!folded.text.empty() && folded.source[0] != 0)
        fuzz::broken("the fold of the first character maps to 0", input);
    if (utf8::is_valid(text) && unicode::search_fold(folded.text) != folded.text)
        fuzz::broken("search folding is idempotent", input, "folded: " + fuzz::cpp_literal(folded.text));
}

void check_query(std::string_view input, std::string_view text, std::string_view query, bool case_sensitive) {
    unicode::SearchQuery q(query, case_sensitive);
    std::vector<unicode::ByteRange> hits = q.find_all(text);
    std::size_t end = 0;
    for (const unicode::ByteRange& r : hits) {
        if (r.start < end || r.start >= r.end || r.end > text.size() || !char_start(text, r.start) || !char_start(text, r.end))
            fuzz::broken("hits are in order, apart, on character boundaries", input,
                         std::to_string(r.start) + ".." + std::to_string(r.end));
        std::string_view found = text.substr(r.start, r.end - r.start);
        bool same = case_sensitive ? found == query : unicode::search_fold(found) == q.pattern();
        if (!same)
            fuzz::broken("a hit is the query", input, "found " + fuzz::cpp_literal(found));
        end = r.end;
    }
    if (!hits.empty() && !q.occurs_in(text))
        fuzz::broken("occurs_in agrees with find_all", input);
}

void check_graphemes(std::string_view input, std::string_view text, const std::vector<unicode::TextRun>& runs) {
    std::vector<std::size_t> forward{0}, backward{text.size()};
    for (std::size_t at = 0;;) {
        std::optional<std::size_t> next = unicode::next_grapheme(text, at);
        if (!next)
            break;
        if (*next <= at || *next > text.size())
            fuzz::broken("next_grapheme moves on inside the text", input);
        forward.push_back(at = *next);
    }
    for (std::size_t at = text.size();;) {
        std::optional<std::size_t> prev = unicode::prev_grapheme(text, at);
        if (!prev)
            break;
        if (*prev >= at)
            fuzz::broken("prev_grapheme moves back", input);
        backward.push_back(at = *prev);
    }
    std::ranges::reverse(backward);
    if (text.empty())
        backward = forward;
    if (forward != backward || forward.back() != text.size())
        fuzz::broken("grapheme boundaries forward and backward agree", input);
    for (std::size_t at = 0; at <= text.size() + 1; ++at) {
        bool boundary = std::ranges::binary_search(forward, at);
        if (unicode::is_grapheme_boundary(text, at) != boundary)
            fuzz::broken("is_grapheme_boundary agrees with the walk", input, "at " + std::to_string(at));
        if (unicode::is_grapheme_boundary(runs, at) != boundary)
            fuzz::broken("grapheme boundaries do not depend on the runs", input, "at " + std::to_string(at));
        std::size_t floor = unicode::floor_grapheme(text, at), ceil = unicode::ceil_grapheme(text, at);
        if (!std::ranges::binary_search(forward, floor) || floor > at || !std::ranges::binary_search(forward, ceil) ||
            (at <= text.size() && char_start(text, at) && ceil < at))
            fuzz::broken("floor and ceil land on boundaries", input, "at " + std::to_string(at));
    }
}

void check_words(std::string_view input, std::string_view text, const std::vector<unicode::TextRun>& runs) {
    std::size_t end = 0;
    for (const unicode::WordSegment& w : unicode::word_segments(text)) {
        if (w.start != end || w.end <= w.start)
            fuzz::broken("word segments cover the text in order", input);
        end = w.end;
    }
    if (end != text.size())
        fuzz::broken("word segments cover the whole text", input);
    for (std::size_t at = 0; at <= text.size() + 1; ++at) {
        auto next = unicode::next_word(text, at), prev = unicode::prev_word(text, at);
        if ((next && (*next <= at || *next > text.size())) || (prev && *prev >= at))
            fuzz::broken("next_word and prev_word move inside the text", input, "at " + std::to_string(at));
        if (next != unicode::next_word(runs, at) || prev != unicode::prev_word(runs, at))
            fuzz::broken("word steps do not depend on the runs", input, "at " + std::to_string(at));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t nul = input.find('\0');
    std::string_view text = input.substr(0, nul);
    std::string_view rest = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);
    morv::fuzz::Choices choices(rest);
    std::string query = choices.bytes(16);
    if (nul == std::string_view::npos)
        query = std::string(text.substr(0, 2));

    check_fold(input, text);
    // Fields and the find bar hold valid text.
    std::string valid = morv::utf8::repair(text);
    query = morv::utf8::repair(query);
    check_query(input, valid, query, true);
    check_query(input, valid, query, false);

    // The text cut into runs on character starts; no atoms, so the runs read as the joined text.
    std::vector<morv::unicode::TextRun> runs;
    for (std::size_t at = 0; at < valid.size();) {
        std::size_t len = 1 + choices.below(12);
        std::size_t cut = std::min(valid.size(), at + len);
        while (!morv::utf8::is_boundary(valid, cut))
            ++cut;
        runs.push_back({std::string_view(valid).substr(at, cut - at), false});
        at = cut;
    }
    check_graphemes(input, valid, runs);
    check_words(input, valid, runs);
    return 0;
}
