#include "platform/unicode/search_fold.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv::unicode {
namespace {

std::string folded_query(std::string_view query, bool case_sensitive) {
    return case_sensitive ? std::string(query) : search_fold(query);
}

// Lowercases A to Z of `n` bytes eight at a time: a byte below 0x80 plus 0x3F sets its high
// bit from 'A' up, plus 0x25 from past 'Z' up, and neither sum carries into the next byte.
void lower_ascii(char* dst, const char* src, std::size_t n) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL, HIGH = 0x8080808080808080ULL;
    for (; n >= 8; src += 8, dst += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, src, 8);
        if ((w & HIGH) != 0) {
            for (int i = 0; i < 8; ++i)
                dst[i] = static_cast<char>(src[i] >= 'A' && src[i] <= 'Z' ? src[i] + 32 : src[i]);
            continue;
        }
        w |= ((w + ONES * 0x3F) & ~(w + ONES * 0x25) & HIGH) >> 2;
        std::memcpy(dst, &w, 8);
    }
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<char>(src[i] >= 'A' && src[i] <= 'Z' ? src[i] + 32 : src[i]);
}

void append_ascii_lower(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.resize(at + text.size());
    lower_ascii(out.data() + at, text.data(), text.size());
}

// How many bytes from the start of `text` are ASCII, eight at a time.
std::size_t ascii_prefix(std::string_view text) {
    constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, text.data() + i, 8);
            if ((w & HIGH) != 0)
                return i + static_cast<std::size_t>(std::countr_zero(w & HIGH) / 8);
        }
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80)
        ++i;
    return i;
}

// The next occurrence at or after `from`; one byte straight through memchr.
[[gnu::always_inline]] inline std::size_t find_from(const TwoWaySearcher& searcher, std::string_view hay, std::size_t from) {
    const std::string& needle = searcher.needle();
    if (needle.size() == 1) {
        if (from >= hay.size())
            return std::string_view::npos;
        const void* hit = std::memchr(hay.data() + from, needle[0], hay.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data()) : std::string_view::npos;
    }
    return searcher.find(hay, from);
}

// The characters of `text` that fold to the one ASCII byte `lower`: that byte in either case,
// found straight in the text with no folded copy, and the few others whose whole fold it is
// (K for the Kelvin sign, s for the long s). A longer fold that starts or ends with it gives no
// hit, since one end would fall inside its expansion.
void find_folded_byte(std::string_view text, char lower, std::vector<ByteRange>& out) {
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 32) : lower;
    const char* base = text.data();
    std::string one;
    for (std::size_t i = 0; i < text.size();) {
        // The ASCII stretch from i: both cases merged in order.
        const std::size_t stretch = ascii_prefix(text.substr(i));
        const char* end = base + i + stretch;
        auto next = [&](const char* from, char c) {
            const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
            return hit ? static_cast<const char*>(hit) : end;
        };
        const char* a = next(base + i, lower);
        const char* b = upper == lower ? end : next(base + i, upper);
        while (a != end || b != end) {
            const char* hit = a < b ? a : b;
            const auto at = static_cast<std::size_t>(hit - base);
            out.push_back({at, at + 1});
            if (hit == a)
                a = next(a + 1, lower);
            else
                b = next(b + 1, upper);
        }
        i += stretch;
        if (i == text.size())
            break;
        const utf8::Decoded d = utf8::decode(text, i);
        one.clear();
        append_search_fold(one, d.cp);
        if (one.size() == 1 && one[0] == lower)
            out.push_back({i, i + d.size});
        i += d.size;
    }
}

// Where the characters whose folds are not their own byte sit in a folded text: everything
// between two of them is ASCII, folded byte for byte.
struct Expansion {
    std::size_t folded_start = 0, folded_end = 0;
    std::size_t source_start = 0, source_end = 0;
};

// A folded text whose map back to the source is kept only at its expansions; scratch reused by
// every search on a thread.
class SparseFold {
public:
    std::vector<Expansion> expansions;

    void fold(std::string_view source) {
        expansions.clear();
        const std::size_t n = source.size();
        // ASCII folds byte for byte; room for more is made when an expansion grows.
        if (text.size() < n + 16)
            text.resize(n + 16);
        std::size_t len = 0;
        for (std::size_t i = 0; i < n;) {
            if (const std::size_t ascii = ascii_prefix(source.substr(i)); ascii > 0) {
                lower_ascii(text.data() + len, source.data() + i, ascii);
                len += ascii;
                i += ascii;
                continue;
            }
            const utf8::Decoded d = utf8::decode(source, i);
            one.clear();
            append_search_fold(one, d.cp);
            const std::size_t need = len + one.size() + (n - i - d.size);
            if (need > text.size())
                text.resize(need + need / 4 + 16);
            std::memcpy(text.data() + len, one.data(), one.size());
            expansions.push_back({len, len + one.size(), i, i + d.size});
            len += one.size();
            i += d.size;
        }
        size = len;
    }

    std::string_view folded() const { return std::string_view(text).substr(0, size); }

private:
    std::string text;  // the folded text, then room
    std::string one;   // one character's fold
    std::size_t size = 0;
};

// Maps folded offsets, given in increasing order, back to the source.
struct SparseMap {
    const std::vector<Expansion>& expansions;
    std::size_t next = 0;  // the first expansion starting past the offsets seen so far

    std::size_t source(std::size_t folded) {
        while (next < expansions.size() && expansions[next].folded_start <= folded)
            ++next;
        if (next == 0)
            return folded;
        const Expansion& e = expansions[next - 1];
        if (folded >= e.folded_end)  // also past a character that folds to nothing
            return e.source_end + (folded - e.folded_end);
        return folded == e.folded_start ? e.source_start : NO_SOURCE;
    }
    // Offsets may step back to just after a dropped hit's start.
    void rewind(std::size_t folded) {
        while (next > 0 && expansions[next - 1].folded_start > folded)
            --next;
    }
};

}  // namespace

void append_search_fold(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
        return;
    }
    // Text repeats its few non-ASCII letters: their folds are kept in a small table per thread.
    struct Entry {
        char32_t cp = 0;
        std::uint8_t size = 0;
        char bytes[30];
    };
    thread_local Entry table[256];
    Entry& e = table[cp & 0xFF];
    if (e.cp == cp && e.size > 0) {
        out.append(e.bytes, e.size);
        return;
    }
    std::string upper, folded;
    append_full_upper(upper, cp);
    for (std::size_t i = 0; i < upper.size();) {
        const utf8::Decoded d = utf8::decode(upper, i);
        append_full_lower(folded, d.cp);
        i += d.size;
    }
    if (!folded.empty() && folded.size() <= sizeof e.bytes) {
        e.cp = cp;
        e.size = static_cast<std::uint8_t>(folded.size());
        std::memcpy(e.bytes, folded.data(), folded.size());
    }
    out += folded;
}

std::string search_fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = utf8::decode(text, i);
        append_search_fold(out, d.cp);
        i += d.size;
    }
    return out;
}

FoldedText search_fold_mapped(std::string_view text) {
    FoldedText f;
    f.text.reserve(text.size() + 8);
    f.source.reserve(text.size() + 9);
    for (std::size_t i = 0; i < text.size();) {
        // A stretch of ASCII folds byte for byte.
        std::size_t j = i;
        while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80)
            ++j;
        if (j > i) {
            append_ascii_lower(f.text, text.substr(i, j - i));
            for (std::size_t k = i; k < j; ++k)
                f.source.push_back(k);
            i = j;
            continue;
        }
        const utf8::Decoded d = utf8::decode(text, i);
        append_search_fold(f.text, d.cp);
        f.source.push_back(i);
        f.source.resize(f.text.size(), NO_SOURCE);
        i += d.size;
    }
    f.source.push_back(text.size());
    return f;
}

bool is_ascii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    // Eight bytes at a time; the compiler widens this further where it can.
    std::uint64_t any = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        any |= w;
    }
    for (; n > 0; ++p, --n)
        any |= static_cast<unsigned char>(*p);
    return (any & 0x8080808080808080ULL) == 0;
}

SearchQuery::SearchQuery(std::string_view query, bool case_sensitive)
    : searcher_(folded_query(query, case_sensitive)),
      case_sensitive_(case_sensitive),
      ascii_needle_(is_ascii(searcher_.needle())) {}

void SearchQuery::find_all(std::string_view text, std::vector<ByteRange>& out) const {
    find_all(text, out, !case_sensitive_ && is_ascii(text));
}

void SearchQuery::find_all(std::string_view text, std::vector<ByteRange>& out, bool text_is_ascii) const {
    const std::string& needle = searcher_.needle();
    const std::size_t n = needle.size();
    if (n == 0)
        return;
    if (case_sensitive_) {
        for (std::size_t at = find_from(searcher_, text, 0); at != std::string_view::npos;
             at = find_from(searcher_, text, at + n))
            out.push_back({at, at + n});
        return;
    }
    if (text_is_ascii) {
        // A lowercased ASCII text holds nothing but ASCII.
        if (!ascii_needle_)
            return;
        if (n == 1) {
            find_folded_byte(text, needle[0], out);
            return;
        }
        thread_local std::string lowered;
        lowered.clear();
        append_ascii_lower(lowered, text);
        const std::string_view hay = lowered;
        for (std::size_t at = searcher_.find(hay); at != std::string_view::npos; at = searcher_.find(hay, at + n))
            out.push_back({at, at + n});
        return;
    }
    if (n == 1) {
        find_folded_byte(text, needle[0], out);
        return;
    }
    thread_local SparseFold f;
    f.fold(text);
    const std::string_view hay = f.folded();
    SparseMap map{f.expansions};
    for (std::size_t at = find_from(searcher_, hay, 0); at != std::string_view::npos;) {
        const std::size_t start = map.source(at);
        const std::size_t end = start == NO_SOURCE ? NO_SOURCE : map.source(at + n);
        if (start != NO_SOURCE && end != NO_SOURCE) {
            out.push_back({start, end});
            at = find_from(searcher_, hay, at + n);
        } else {
            // Starts or ends inside an expansion: go on one character after its start.
            at = find_from(searcher_, hay, at + utf8::decode(hay, at).size);
            map.rewind(at);
        }
    }
}

bool SearchQuery::occurs_in(std::string_view text) const {
    if (empty())
        return false;
    if (case_sensitive_)
        return searcher_.find(text) != std::string_view::npos;
    std::string folded;
    if (is_ascii(text))
        append_ascii_lower(folded, text);
    else
        folded = search_fold(text);
    return searcher_.find(folded) != std::string_view::npos;
}

std::vector<ByteRange> SearchQuery::find_all(std::string_view text) const {
    std::vector<ByteRange> out;
    find_all(text, out);
    return out;
}

}  // namespace morv::unicode
