#include "platform/unicode/search_fold.hpp"

#include <cstdint>
#include <cstring>

#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv::unicode {
namespace {

std::string folded_query(std::string_view query, bool case_sensitive) {
    return case_sensitive ? std::string(query) : search_fold(query);
}

void append_ascii_lower(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.resize(at + text.size());
    char* dst = out.data() + at;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        dst[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
}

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
    : searcher_(folded_query(query, case_sensitive)), case_sensitive_(case_sensitive) {}

void SearchQuery::find_all(std::string_view text, std::vector<ByteRange>& out) const {
    const std::size_t n = searcher_.needle().size();
    if (n == 0)
        return;
    if (case_sensitive_ || is_ascii(text)) {
        std::string lowered;
        std::string_view hay = text;
        if (!case_sensitive_) {
            append_ascii_lower(lowered, text);
            hay = lowered;
        }
        for (std::size_t at = searcher_.find(hay); at != std::string_view::npos; at = searcher_.find(hay, at + n))
            out.push_back({at, at + n});
        return;
    }
    const FoldedText f = search_fold_mapped(text);
    for (std::size_t at = searcher_.find(f.text); at != std::string_view::npos;) {
        const std::size_t start = f.source[at], end = f.source[at + n];
        if (start != NO_SOURCE && end != NO_SOURCE) {
            out.push_back({start, end});
            at = searcher_.find(f.text, at + n);
        } else {
            // Starts or ends inside an expansion: go on one character after its start.
            at = searcher_.find(f.text, at + utf8::decode(f.text, at).size);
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
