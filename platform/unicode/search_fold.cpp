#include "platform/unicode/search_fold.hpp"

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

// Lowercases A to Z of ASCII text eight bytes at a time: a byte below 0x80 plus 0x3F sets its
// high bit from 'A' up, plus 0x25 from past 'Z' up, and neither sum carries into the next byte.
void append_ascii_lower(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.resize(at + text.size());
    char* dst = out.data() + at;
    const char* src = text.data();
    std::size_t n = text.size();
    constexpr std::uint64_t ONES = 0x0101010101010101ULL, HIGH = 0x8080808080808080ULL;
    for (; n >= 8; src += 8, dst += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, src, 8);
        if ((w & HIGH) == 0) {
            const std::uint64_t upper = (w + ONES * 0x3F) & ~(w + ONES * 0x25) & HIGH;
            w |= upper >> 2;
        } else {
            for (int i = 0; i < 8; ++i)
                dst[i] = static_cast<char>(src[i] >= 'A' && src[i] <= 'Z' ? src[i] + 32 : src[i]);
            continue;
        }
        std::memcpy(dst, &w, 8);
    }
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<char>(src[i] >= 'A' && src[i] <= 'Z' ? src[i] + 32 : src[i]);
}

// Where the characters whose folds are not their own byte sit in a folded text: everything
// between two of them is ASCII, folded byte for byte.
struct Expansion {
    std::size_t folded_start = 0, folded_end = 0;
    std::size_t source_start = 0, source_end = 0;
};

// A folded text whose map back to the source is kept only at its expansions; scratch reused by
// every search on a thread.
struct SparseFold {
    std::string text;
    std::vector<Expansion> expansions;

    void fold(std::string_view source) {
        text.clear();
        expansions.clear();
        for (std::size_t i = 0; i < source.size();) {
            std::size_t j = i;
            while (j < source.size() && static_cast<unsigned char>(source[j]) < 0x80)
                ++j;
            if (j > i) {
                append_ascii_lower(text, source.substr(i, j - i));
                i = j;
                continue;
            }
            const utf8::Decoded d = utf8::decode(source, i);
            const std::size_t start = text.size();
            append_search_fold(text, d.cp);
            expansions.push_back({start, text.size(), i, i + d.size});
            i += d.size;
        }
    }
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
    const std::string& needle = searcher_.needle();
    const std::size_t n = needle.size();
    if (n == 0)
        return;
    if (case_sensitive_) {
        for (std::size_t at = searcher_.find(text); at != std::string_view::npos; at = searcher_.find(text, at + n))
            out.push_back({at, at + n});
        return;
    }
    if (is_ascii(text)) {
        // A lowercased ASCII text holds nothing but ASCII.
        if (!ascii_needle_)
            return;
        if (n == 1) {
            // One byte: both its cases found straight in the text, with no lowered copy.
            const char lower = needle[0];
            const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 32) : lower;
            const char* base = text.data();
            const char* end = base + text.size();
            auto next = [&](const char* from, char c) {
                const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
                return hit ? static_cast<const char*>(hit) : end;
            };
            const char* a = next(base, lower);
            const char* b = upper == lower ? end : next(base, upper);
            while (a != end || b != end) {
                const char* hit = a < b ? a : b;
                out.push_back({static_cast<std::size_t>(hit - base), static_cast<std::size_t>(hit - base) + 1});
                if (hit == a)
                    a = next(a + 1, lower);
                else
                    b = next(b + 1, upper);
            }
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
    thread_local SparseFold f;
    f.fold(text);
    const std::string_view hay = f.text;
    SparseMap map{f.expansions};
    for (std::size_t at = searcher_.find(hay); at != std::string_view::npos;) {
        const std::size_t start = map.source(at);
        const std::size_t end = start == NO_SOURCE ? NO_SOURCE : map.source(at + n);
        if (start != NO_SOURCE && end != NO_SOURCE) {
            out.push_back({start, end});
            at = searcher_.find(hay, at + n);
        } else {
            // Starts or ends inside an expansion: go on one character after its start.
            at = searcher_.find(hay, at + utf8::decode(hay, at).size);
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
