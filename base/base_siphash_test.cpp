/*
 * Reads keyed vectors from a text file and checks the hasher against each one twice, in a single
 * call and fed in random pieces. A second test checks that either half of the key, and a lone zero
 * byte, change the digest.
 */
#include "base/siphash.hpp"

#include <charconv>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace morv {
namespace {

struct Vector {
    std::uint64_t k0, k1, digest;
    std::string message;
};

// Expects bare digits without a 0x prefix; parsing stops at the first other character, and text
// with no digits gives 0.
std::uint64_t hex64(const std::string& s) {
    std::uint64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v, 16);
    return v;
}

// testdata/unicode/siphash13.txt, written by base/tools/siphash_vectors.py.
std::vector<Vector> read_vectors() {
    std::vector<Vector> out;
    std::ifstream in(std::string(MORV_TESTDATA) + "/unicode/siphash13.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string k0, k1, msg, digest;
        words >> k0 >> k1 >> msg >> digest;
        Vector v{hex64(k0), hex64(k1), hex64(digest), {}};
        // An empty message is written as "-", since splitting at white space cannot yield an empty
        // word. Otherwise each digit pair is one byte: "6162" becomes "ab".
        for (std::size_t i = 0; msg != "-" && i + 1 < msg.size(); i += 2)
            v.message.push_back(static_cast<char>(hex64(msg.substr(i, 2))));
        out.push_back(std::move(v));
    }
    return out;
}

TEST(SipHash13, Vectors) {
    const auto vectors = read_vectors();
    // A file that cannot be opened yields no vectors, and the loop below would then pass without
    // checking anything.
    ASSERT_GT(vectors.size(), 130u);
    // The fixed seed gives the same pieces on every run.
    std::mt19937 rng(13);
    for (const Vector& v : vectors) {
        EXPECT_EQ(siphash13(v.k0, v.k1, v.message), v.digest) << v.message.size();
        // Fed in random pieces, bytes and words the result is the same.
        SipHash13 h(v.k0, v.k1);
        for (std::size_t i = 0; i < v.message.size();) {
            // Pieces are 0 to 10 bytes long; 0 stands for a single update_byte, so the loop still
            // advances.
            const std::size_t n = std::min<std::size_t>(rng() % 11, v.message.size() - i);
            if (n == 0) {
                h.update_byte(static_cast<std::uint8_t>(v.message[i++]));
            } else if (n == 8) {
                std::uint64_t w = 0;
                // Reads from the last byte down, so the first message byte ends up lowest, the
                // order update_u64 feeds.
                for (int k = 7; k >= 0; --k)
                    w = (w << 8) | static_cast<std::uint8_t>(v.message[i + static_cast<std::size_t>(k)]);
                h.update_u64(w);
                i += 8;
            } else {
                h.update(std::string_view(v.message).substr(i, n));
                i += n;
            }
        }
        EXPECT_EQ(h.finish(), v.digest) << v.message.size();
        EXPECT_EQ(h.finish(), v.digest) << "finish leaves the hasher as it was";
    }
}

TEST(SipHash13, KeysMatter) {
    EXPECT_NE(siphash13(0, 0, "abc"), siphash13(1, 0, "abc"));
    EXPECT_NE(siphash13(0, 0, "abc"), siphash13(0, 1, "abc"));
    // Both inputs leave an all-zero tail, so only the length in the final block tells them apart.
    EXPECT_NE(siphash13(0, 0, ""), siphash13(0, 0, std::string_view("\0", 1)));
}

}  // namespace
}  // namespace morv
