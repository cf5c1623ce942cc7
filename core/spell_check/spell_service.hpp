// The words the user learned or ignored during this run, which the spelling service
// of the application keeps for every tab and the spelling cache drops from its results.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace morv {

// Exact byte equality; starts empty.
using AcceptedWords = std::set<std::string, std::less<>>;

}  // namespace morv
