/*
 * Holds one Enchant broker and its en_US dictionary for the life of the object and puts single
 * words to it. Splitting a text into words needs neither, so that part is static. Callers check
 * ready() before misspelled(), which passes dict_ on as it is.
 */
#include "platform/spell/testing/enchant_peer.hpp"

#include <enchant.h>

#include "platform/spell/detail/checkable_words.hpp"

namespace morv::spell::testing {

EnchantPeer::EnchantPeer() : broker_(enchant_broker_init()) {
    if (!broker_)
        return;
    // The ordering has to be in place before the request, which picks the provider by it.
    enchant_broker_set_ordering(broker_, "en_US", "hunspell");
    enchant_broker_set_ordering(broker_, "*", "hunspell");
    dict_ = enchant_broker_request_dict(broker_, "en_US");
}

EnchantPeer::~EnchantPeer() {
    // The dictionary belongs to the broker, so it goes first.
    if (dict_)
        enchant_broker_free_dict(broker_, dict_);
    if (broker_)
        enchant_broker_free(broker_);
}

std::vector<PeerWord> EnchantPeer::words(std::string_view text) {
    std::vector<PeerWord> out;
    for (const detail::CheckableWord& w : detail::checkable_words(text))
        out.push_back({std::string(text.substr(w.byte_start, w.byte_end - w.byte_start)), w.unit_start,
                       w.unit_end - w.unit_start});
    return out;
}

bool EnchantPeer::misspelled(std::string_view word) {
    // Enchant answers 0 for a word it accepts.
    return enchant_dict_check(dict_, word.data(), static_cast<ssize_t>(word.size())) != 0;
}

}  // namespace morv::spell::testing
