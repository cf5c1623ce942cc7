#include "core/snapshot/text_counter.hpp"

#include <cstdint>
#include <cstring>

#include "base/utf8.hpp"
#include "platform/unicode/unicode.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morv::snapshot {

std::size_t TextCounter::character(std::string_view text, std::size_t i) {
    bool separator;
    if (auto byte = static_cast<unsigned char>(text[i]); byte < 0x80) {
        // ASCII: its White_Space is tab to carriage return and space.
        ++i;
        if (byte != '\n')
            ++chars_;
        separator = byte == ' ' || (byte >= '\t' && byte <= '\r');
    } else {
        utf8::Decoded d = utf8::decode(text, i);
        i += d.size;
        ++chars_;
        separator = d.cp == 0xFEFF || unicode::is_white_space(d.cp);
    }
    if (!separator && !in_word_)
        ++words_;
    in_word_ = !separator;
    return i;
}

void TextCounter::add_by_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        i = character(text, i);
}

#if defined(__SSE2__)

namespace {

// The `size` (below sixteen) bytes at `data` in the low lanes and zeros above, read without
// going past them, and as whole words: a vector read over bytes just stored in pieces would
// wait for the stores.
__m128i load_short(const char* data, std::size_t size) {
    std::uint64_t low = 0, high = 0;
    if (size >= 8) {
        std::memcpy(&low, data, 8);
        if (size > 8) {
            std::memcpy(&high, data + size - 8, 8);
            high >>= (16 - size) * 8;
        }
    } else if (size >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, data, 4);
        std::memcpy(&last, data + size - 4, 4);
        low = first | (std::uint64_t{last} << ((size - 4) * 8));
    } else if (size > 0) {
        const auto byte = [&](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(data[at])} << (at * 8); };
        low = byte(0) | byte(size / 2) | byte(size - 1);
    }
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

}  // namespace

void TextCounter::add(std::string_view text) { add_vectors<false>(text, nullptr); }

void TextCounter::add_copying(std::string_view text, char* out) { add_vectors<true>(text, out); }

template <bool Copy>
void TextCounter::add_vectors(std::string_view text, [[maybe_unused]] char* out) {
    const std::size_t size = text.size();
    const char* data = text.data();
    const __m128i zero = _mm_setzero_si128();
    const __m128i all = _mm_set1_epi8(-1);
    // Per byte lane, minus the word starts and line feeds counted since the last flush, which
    // comes before a lane can pass 255. The sums stay in locals while the loop runs: stores to
    // members would chain each vector to the one before through memory.
    __m128i word_lanes = zero, feed_lanes = zero;
    std::size_t vectors = 0, ascii = 0;
    // Lane 0 all ones when the byte before the next vector is a separator, the other lanes
    // zero: the state carried from vector to vector without leaving the vector registers.
    const __m128i separator_before = _mm_cvtsi32_si128(0xFF);
    __m128i carry = in_word_ ? zero : separator_before;
    auto flush = [&] {
        auto sum = [&](__m128i lanes) {
            const __m128i halves = _mm_sad_epu8(_mm_sub_epi8(zero, lanes), zero);
            return static_cast<std::size_t>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
        };
        words_ += sum(word_lanes);
        const std::size_t feeds = sum(feed_lanes);
        chars_ += ascii - feeds;
        word_lanes = feed_lanes = zero;
        vectors = ascii = 0;
    };
    // Sixteen ASCII bytes, of which the lanes of `fresh` are counted now and `bytes` in all;
    // gives their separators. Every byte being below 0x80, the signed comparisons order them
    // as ASCII does.
    auto vector = [&](__m128i x, __m128i fresh, std::size_t bytes) {
        const __m128i controls =
            _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('\t' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('\r' + 1)));
        const __m128i separators = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), controls);
        // Each lane's byte before: the lane below, and for lane 0 the carried state.
        const __m128i before = _mm_or_si128(_mm_slli_si128(separators, 1), carry);
        word_lanes = _mm_add_epi8(word_lanes, _mm_and_si128(_mm_andnot_si128(separators, before), fresh));
        feed_lanes = _mm_add_epi8(feed_lanes, _mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')), fresh));
        carry = _mm_srli_si128(separators, 15);
        ascii += bytes;
        if (++vectors == 255)
            flush();
        return separators;
    };
    // Anything but ASCII: the vectors so far are summed and the character is counted alone.
    auto by_character = [&](std::size_t at) {
        flush();
        in_word_ = _mm_cvtsi128_si32(carry) == 0;
        at = character(text, at);
        carry = in_word_ ? zero : separator_before;
        return at;
    };
    // The copy is made of the vectors read, each stored whole before it is looked at.
    auto copy = [&](std::size_t at, __m128i x) {
        if constexpr (Copy)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), x);
    };

    std::size_t i = 0;
    while (i + 16 <= size) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        copy(i, x);
        if (_mm_movemask_epi8(x) != 0) {
            i = by_character(i);
            continue;
        }
        vector(x, all, 16);
        i += 16;
    }
    if (const std::size_t rest = size - i; rest > 0) {
        if (size >= 16) {
            // The last sixteen bytes, the lanes below `rest` counted already; the byte before
            // the first new lane is the text's own, so its word goes on as it should.
            alignas(16) static constexpr unsigned char FRESH_FROM[32] = {
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size - 16));
            copy(size - 16, x);
            if (_mm_movemask_epi8(x) == 0) {
                vector(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(FRESH_FROM + rest)), rest);
                i = size;
            }
        } else {
            // A short text, with spaces in the lanes above it, which start no word and hold no
            // line feed; its copy has zeros there, in the room after it.
            const __m128i bytes = load_short(data, size);
            copy(0, bytes);
            const __m128i above = _mm_cmpeq_epi8(
                _mm_max_epu8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                             _mm_set1_epi8(static_cast<char>(size))),
                _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
            const __m128i x = _mm_or_si128(bytes, _mm_and_si128(above, _mm_set1_epi8(' ')));
            if (_mm_movemask_epi8(x) == 0) {
                // The state goes on from the text's last byte, not from the padding.
                const int separators = _mm_movemask_epi8(vector(x, all, size));
                carry = ((separators >> (size - 1)) & 1) ? separator_before : zero;
                i = size;
            }
        }
    }
    flush();
    in_word_ = _mm_cvtsi128_si32(carry) == 0;
    while (i < size)
        i = character(text, i);
}

#else

void TextCounter::add(std::string_view text) { add_by_character(text); }

void TextCounter::add_copying(std::string_view text, char* out) {
    std::memcpy(out, text.data(), text.size());
    add_by_character(text);
}

#endif

}  // namespace morv::snapshot
