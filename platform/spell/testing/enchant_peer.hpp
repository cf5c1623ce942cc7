// Test-only: Enchant's en_US dictionary asked directly, with the Hunspell provider the checker
// forces, for benchmarks that measure a share of the spelling work against the dictionary's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct str_enchant_broker;
struct str_enchant_dict;

namespace morv::spell::testing {

// A word of a text as the checker would ask the dictionary about it, with its place in UTF-16
// units.
struct PeerWord {
    std::string text;
    std::uint64_t unit_start = 0, unit_length = 0;
};

class EnchantPeer {
public:
    EnchantPeer();
    ~EnchantPeer();
    EnchantPeer(const EnchantPeer&) = delete;
    EnchantPeer& operator=(const EnchantPeer&) = delete;

    // False when there is no en_US dictionary.
    bool ready() const { return dict_ != nullptr; }
    // The words of `text` that the checker judges, in text order.
    static std::vector<PeerWord> words(std::string_view text);
    // One dictionary call.
    bool misspelled(std::string_view word);

private:
    str_enchant_broker* broker_ = nullptr;
    str_enchant_dict* dict_ = nullptr;
};

}  // namespace morv::spell::testing
