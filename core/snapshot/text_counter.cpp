#include "core/snapshot/text_counter.hpp"

#include <cstdint>
#include <cstring>

#include "base/utf8.hpp"
#include "platform/unicode/unicode.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Thirty-two bytes at a time where the machine has AVX2, chosen when the program runs.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORV_WIDE_VECTORS 1
#include <immintrin.h>
#else
#define MORV_WIDE_VECTORS 0
#endif

namespace morv::snapshot {

TextCounter::TextCounter(Vectors vectors) {
#if MORV_WIDE_VECTORS
    static const bool machine_has_them = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    }();
    wide_ = vectors == Vectors::Widest && machine_has_them;
#else
    (void)vectors;
#endif
}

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
// wait for the stores. Always inlined, so that in the AVX2 path it is AVX2 code too: legacy SSE
// instructions between AVX2 ones stall.
[[gnu::always_inline]] inline __m128i load_short(const char* data, std::size_t size) {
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

#endif

#if MORV_WIDE_VECTORS

namespace {

// Bit k of each mask tells of byte k: a White_Space separator of ASCII, a line feed, a byte
// beyond ASCII. Every byte counted being below 0x80, the signed comparisons order them as
// ASCII does.
struct ByteMasks {
    std::uint32_t separators, feeds, other;
};

[[gnu::target("avx2")]] inline ByteMasks masks_of(__m256i x) {
    const __m256i controls = _mm256_and_si256(_mm256_cmpgt_epi8(x, _mm256_set1_epi8('\t' - 1)),
                                              _mm256_cmpgt_epi8(_mm256_set1_epi8('\r' + 1), x));
    const __m256i separators = _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(' ')), controls);
    return {static_cast<std::uint32_t>(_mm256_movemask_epi8(separators)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('\n')))),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(x))};
}

[[gnu::target("avx2")]] inline ByteMasks shifted(ByteMasks m, unsigned by) {
    return {m.separators >> by, m.feeds >> by, m.other >> by};
}

// The masks of the `left` bytes at `data` (fewer than thirty-two, all the text has from
// there on), their bits from 0 and zeros above; copied to `out` when it is given, with scratch
// in up to PADDING bytes after them.
[[gnu::target("avx2")]] inline ByteMasks masks_of_short(const char* data, std::size_t left, char* out) {
    if (left > 16) {
        // Two sixteen-byte reads that overlap; the second one's lanes past the first's moved
        // down onto the bits of their bytes.
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + left - 16));
        if (out) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + left - 16), high);
        }
        const ByteMasks m = masks_of(_mm256_set_m128i(high, low));
        const auto join = [left](std::uint32_t bits) { return (bits & 0xFFFF) | ((bits >> (48 - left)) << 16); };
        return {join(m.separators), join(m.feeds), join(m.other)};
    }
    const __m128i bytes = left == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(data)) : load_short(data, left);
    if (out)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    // The zeros above are neither separators, line feeds nor beyond ASCII.
    return masks_of(_mm256_zextsi128_si256(bytes));
}

}  // namespace

// Word starts are the bits of bytes that are no separator where the bit below, or the state
// carried from the byte before, is one: counted from the masks, so that what one step hands
// the next is a single bit.
template <bool Copy>
[[gnu::target("avx2,popcnt")]] void TextCounter::add_wide(std::string_view text, [[maybe_unused]] char* out) {
    const std::size_t size = text.size();
    const char* data = text.data();
    std::uint32_t separator_before = in_word_ ? 0 : 1;
    std::size_t words = 0, ascii = 0, feeds = 0;
    std::size_t i = 0;
    while (i < size) {
        const std::size_t left = size - i;
        std::size_t step;
        ByteMasks m;
        if (left >= 32) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
            if constexpr (Copy)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), x);
            m = masks_of(x);
            step = 32;
        } else if (size >= 32) {
            // The text's last thirty-two bytes, those before `i` counted already.
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + size - 32));
            if constexpr (Copy)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size - 32), x);
            m = shifted(masks_of(x), static_cast<unsigned>(32 - left));
            step = left;
        } else {
            m = masks_of_short(data + i, left, Copy ? out + i : nullptr);
            step = left;
        }
        // Up to the first byte beyond ASCII, which is counted alone.
        const std::size_t counted = m.other ? static_cast<std::size_t>(__builtin_ctz(m.other)) : step;
        if (counted > 0) {
            const std::uint32_t valid = counted == 32 ? ~0u : (1u << counted) - 1;
            const std::uint32_t separators = m.separators & valid;
            words += static_cast<std::size_t>(__builtin_popcount(~separators & ((separators << 1) | separator_before) & valid));
            feeds += static_cast<std::size_t>(__builtin_popcount(m.feeds & valid));
            ascii += counted;
            separator_before = (separators >> (counted - 1)) & 1;
            i += counted;
        }
        if (counted < step) {
            in_word_ = separator_before == 0;
            const std::size_t from = i;
            i = character(text, i);
            separator_before = in_word_ ? 0 : 1;
            // The character may end past the bytes copied with its step.
            if constexpr (Copy)
                std::memcpy(out + from, data + from, i - from);
        }
    }
    words_ += words;
    chars_ += ascii - feeds;
    in_word_ = separator_before == 0;
}

#endif

void TextCounter::add(std::string_view text) {
#if MORV_WIDE_VECTORS
    if (wide_)
        return add_wide<false>(text, nullptr);
#endif
#if defined(__SSE2__)
    add_vectors<false>(text, nullptr);
#else
    add_by_character(text);
#endif
}

void TextCounter::add_copying(std::string_view text, char* out) {
#if MORV_WIDE_VECTORS
    if (wide_)
        return add_wide<true>(text, out);
#endif
#if defined(__SSE2__)
    add_vectors<true>(text, out);
#else
    std::memcpy(out, text.data(), text.size());
    add_by_character(text);
#endif
}

}  // namespace morv::snapshot
