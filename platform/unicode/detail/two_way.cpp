#include "platform/unicode/detail/two_way.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace morv::unicode {
namespace {

using Byte = unsigned char;

// The maximal suffix of `x` under the byte order (or the reversed order): the index before its
// start (-1 for the whole needle) and its period.
std::pair<std::ptrdiff_t, std::size_t> maximal_suffix(const Byte* x, std::size_t n, bool reversed) {
    std::ptrdiff_t before = -1;  // the suffix found so far starts at before + 1
    std::size_t j = 0;           // the candidate suffix starts at j + 1 ...
    std::size_t k = 1;           // ... and matches the current one for k - 1 bytes
    std::size_t period = 1;
    while (j + k < n) {
        const Byte a = x[j + k];
        const Byte b = x[static_cast<std::size_t>(before + static_cast<std::ptrdiff_t>(k))];
        if (a == b) {
            // Still inside a repetition of the period.
            if (k == period) {
                j += period;
                k = 1;
            } else {
                ++k;
            }
        } else if (reversed ? a > b : a < b) {
            // The candidate is smaller: the period grows to everything read so far.
            j += k;
            k = 1;
            period = j - static_cast<std::size_t>(before);
        } else {
            // The candidate is larger: it becomes the maximal suffix.
            before = static_cast<std::ptrdiff_t>(j);
            ++j;
            k = period = 1;
        }
    }
    return {before, period};
}

}  // namespace

TwoWaySearcher::TwoWaySearcher(std::string_view needle) : needle_(needle) {
    const auto* x = reinterpret_cast<const Byte*>(needle_.data());
    const std::size_t n = needle_.size();
    if (n < 2)
        return;
    const auto [s1, p1] = maximal_suffix(x, n, false);
    const auto [s2, p2] = maximal_suffix(x, n, true);
    // The later of the two maximal suffixes gives a critical factorisation.
    split_ = std::max(s1, s2);
    period_ = s1 > s2 ? p1 : p2;
    const auto left = static_cast<std::size_t>(split_ + 1);
    if (period_ + left <= n && std::memcmp(x, x + period_, left) == 0) {
        periodic_ = true;
    } else {
        periodic_ = false;
        period_ = std::max(left, n - left) + 1;
    }
}

std::size_t TwoWaySearcher::find(std::string_view haystack, std::size_t from) const {
    const std::size_t n = needle_.size();
    const std::size_t size = haystack.size();
    if (from > size)
        return std::string_view::npos;
    if (n == 0)
        return from;
    if (n > size - from)
        return std::string_view::npos;
    const auto* y = reinterpret_cast<const Byte*>(haystack.data());
    const auto* x = reinterpret_cast<const Byte*>(needle_.data());
    if (n == 1) {
        const void* hit = std::memchr(y + from, x[0], size - from);
        return hit ? static_cast<std::size_t>(static_cast<const Byte*>(hit) - y) : std::string_view::npos;
    }
    const auto sn = static_cast<std::ptrdiff_t>(n);
    const std::size_t last = size - n;
    if (periodic_) {
        // After a whole match and a shift by the period, needle_[0, memory] is known to match.
        std::ptrdiff_t memory = -1;
        for (std::size_t j = from; j <= last;) {
            std::ptrdiff_t i = std::max(split_, memory) + 1;
            while (i < sn && x[i] == y[static_cast<std::size_t>(i) + j])
                ++i;
            if (i < sn) {
                j += static_cast<std::size_t>(i - split_);
                memory = -1;
                continue;
            }
            i = split_;
            while (i > memory && x[i] == y[static_cast<std::size_t>(i) + j])
                --i;
            if (i <= memory)
                return j;
            j += period_;
            memory = sn - static_cast<std::ptrdiff_t>(period_) - 1;
        }
    } else {
        for (std::size_t j = from; j <= last;) {
            std::ptrdiff_t i = split_ + 1;
            while (i < sn && x[i] == y[static_cast<std::size_t>(i) + j])
                ++i;
            if (i < sn) {
                j += static_cast<std::size_t>(i - split_);
                continue;
            }
            i = split_;
            while (i >= 0 && x[i] == y[static_cast<std::size_t>(i) + j])
                --i;
            if (i < 0)
                return j;
            j += period_;
        }
    }
    return std::string_view::npos;
}

}  // namespace morv::unicode
