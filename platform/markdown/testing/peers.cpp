/*
 * Runs two other Markdown parsers over a text and boils their output down to a number. Each parser
 * sits behind its own build macro; with the macro defined, stubs take its place that report it as
 * absent and return 0, so callers build the same way. For md4c the flag set is translated by
 * md4c_flags, while options_for builds the options for our parser, and the two must be changed
 * together.
 */
#include "platform/markdown/testing/peers.hpp"

#ifndef MORV_NO_CMARK_GFM
#include <cmark-gfm.h>
#endif
#ifndef MORV_NO_MD4C
#include <md4c.h>
#endif

namespace morv::markdown::testing {

const char* peer_flags_name(PeerFlags flags) {
    switch (flags) {
    case PeerFlags::Off:
        return "off";
    case PeerFlags::Gfm:
        return "gfm";
    case PeerFlags::All:
        return "all";
    }
    return "?";
}

Options options_for(PeerFlags flags) {
    Options options;
    if (flags == PeerFlags::Gfm)
        options.tables = options.strikethrough = options.tasklists = true;
    else if (flags == PeerFlags::All)
        options = Options::all();
    return options;
}

#ifndef MORV_NO_MD4C
namespace {

unsigned md4c_flags(PeerFlags flags) {
    switch (flags) {
    case PeerFlags::Off:
        return 0;
    case PeerFlags::Gfm:
        return MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
    case PeerFlags::All:
        return MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_LATEXMATHSPANS;
    }
    return 0;
}

// Callbacks that only count.
int on_block(MD_BLOCKTYPE, void*, void* user) {
    ++*static_cast<std::size_t*>(user);
    // md4c goes on only while a callback returns 0; another value would end the parse early.
    return 0;
}
int on_span(MD_SPANTYPE, void*, void* user) {
    ++*static_cast<std::size_t*>(user);
    return 0;
}
int on_text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE size, void* user) {
    *static_cast<std::size_t*>(user) += size;
    return 0;
}

}  // namespace

bool have_md4c() { return true; }

// The address of count travels through md4c as the user pointer to the callbacks. For the text hi
// they add 2 for entering and leaving the document, 2 for the paragraph and 2 bytes of text, so 6
// comes back.
std::size_t parse_with_md4c(std::string_view text, PeerFlags flags) {
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = md4c_flags(flags);
    parser.enter_block = on_block;
    parser.leave_block = on_block;
    parser.enter_span = on_span;
    parser.leave_span = on_span;
    parser.text = on_text;
    std::size_t count = 0;
    md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &count);
    return count;
}
#else
bool have_md4c() { return false; }
std::size_t parse_with_md4c(std::string_view, PeerFlags) { return 0; }
#endif

#ifndef MORV_NO_CMARK_GFM
bool have_cmark_gfm() { return true; }

std::size_t parse_with_cmark_gfm(std::string_view text) {
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* doc = cmark_parser_finish(parser);
    std::size_t count = doc ? 1 : 0;
    cmark_node_free(doc);
    cmark_parser_free(parser);
    return count;
}
#else
bool have_cmark_gfm() { return false; }
std::size_t parse_with_cmark_gfm(std::string_view) { return 0; }
#endif

}  // namespace morv::markdown::testing
