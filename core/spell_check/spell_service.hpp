// The application's spelling service, shared by every tab. So far only the words the user
// learned or ignored during this run; the rest of the service builds on it.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace morv {

// Exact byte equality; starts empty.
using AcceptedWords = std::set<std::string, std::less<>>;

struct SpellService {
    // Filled by the learn-word and ignore-word commands.
    AcceptedWords accepted_words;
};

}  // namespace morv
