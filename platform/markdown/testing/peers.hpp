// The reference parsers the benchmarks time beside ours, behind a header of our own so that
// core's benchmarks can call them: md4c, an event parser like ours (Debian's libmd4c-dev), with
// flag sets that match our options, and Debian's libcmark-gfm, which builds a tree (its
// extensions library is not shipped, so it reads core CommonMark).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/markdown/markdown.hpp"

namespace morv::markdown::testing {

// Everything off; tables, strikethrough and task lists; those and math (ours: every option).
enum class PeerFlags { Off, Gfm, All };

const char* peer_flags_name(PeerFlags flags);
Options options_for(PeerFlags flags);

bool have_md4c();
bool have_cmark_gfm();

// Each parses the whole text and returns a count of what it reported, so that the work is not
// optimised away; 0 when the library is missing.
std::size_t parse_with_md4c(std::string_view text, PeerFlags flags);
// Builds the document tree and frees it.
std::size_t parse_with_cmark_gfm(std::string_view text);

}  // namespace morv::markdown::testing
