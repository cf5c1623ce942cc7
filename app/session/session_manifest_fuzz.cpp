// libFuzzer target: any bytes read as session.conf, and as each single field, either fail or
// give windows that obey every rule and survive a write and a read field by field; what the
// writer produced reads back and is written again to the same bytes.
#include "app/session/session.hpp"

#include "base/check.hpp"

#include <bit>
#include <cstdint>
#include <string>

namespace {

using namespace morv;

// Compares member by member, as SessionTab defines no equality of its own. The separate messages
// tell which part of the manifest line was lost.
void check_same_tab(const SessionTab& a, const SessionTab& b) {
    check(a.id == b.id && a.kind == b.kind && a.dirty == b.dirty, "tab flags changed through a write and a read");
    // The native strings are compared because path equality works element by element: "a//b"
    // equals "a/b" there, although the bytes differ.
    check(a.path.has_value() == b.path.has_value() && (!a.path || a.path->native() == b.path->native()),
          "path bytes changed through a write and a read");
    check(a.fingerprint == b.fingerprint, "fingerprint changed through a write and a read");
    check(a.caret_block == b.caret_block && a.caret_field == b.caret_field && a.caret_offset == b.caret_offset,
          "caret changed through a write and a read");
    // Comparing bits catches a lost sign of zero, since -0.0 == 0.0 holds for doubles.
    check(std::bit_cast<std::uint64_t>(a.scroll) == std::bit_cast<std::uint64_t>(b.scroll),
          "scroll changed through a write and a read");
    check(a.buffer == b.buffer, "buffer changed through a write and a read");
}

// Follows one input through read, write, read and write. Input that does not parse ends at the
// first step, where only the error text is checked.
void check_manifest(std::string_view bytes) {
    auto manifest = parse_session_manifest(bytes);
    if (!manifest) {
        check(manifest.error().text == "invalid session manifest" , "a manifest fault with another message");
        return;
    }
    check(session_windows_valid(manifest->windows), "a manifest breaking a rule was read");
    for (const SessionWindow& window : manifest->windows) {
        // Tested here directly as well as through session_windows_valid, and first, because the
        // old-version check below reads tabs[0].
        check(!window.tabs.empty() && window.active_tab < window.tabs.size(), "window without its active tab");
        if (manifest->format != SessionFormat::Version3)
            check(window.tabs.size() == 1 && window.tabs[0].id == window.id, "an old window with other than its tab");
    }
    auto text = format_session_manifest(manifest->windows);
    check(text.has_value(), "windows that were read cannot be written");
    auto back = parse_session_manifest(*text);
    // Version 3 is expected even when the input was version 1 or 2, because the writer is given
    // the windows alone and not the format they came from.
    check(back.has_value() && back->format == SessionFormat::Version3, "the writer's manifest does not read back");
    // The counts must match before the loop, which runs to the size of one list and indexes both.
    check(back->windows.size() == manifest->windows.size(), "windows lost through a write and a read");
    for (std::size_t w = 0; w < back->windows.size(); ++w) {
        const SessionWindow& a = manifest->windows[w];
        const SessionWindow& b = back->windows[w];
        check(a.id == b.id && a.frame == b.frame && a.active == b.active && a.active_tab == b.active_tab,
              "window fields changed through a write and a read");
        check(a.tabs.size() == b.tabs.size(), "tabs lost through a write and a read");
        for (std::size_t t = 0; t < a.tabs.size(); ++t)
            check_same_tab(a.tabs[t], b.tabs[t]);
    }
    // The second writing is compared with the first, not with the input, which may spell the same
    // values differently: a number read from "+007" is written as "7".
    auto again = format_session_manifest(back->windows);
    check(again.has_value() && *again == *text, "the writer's manifest is not written back to the same bytes");
}

void check_fields(std::string_view field) {
    if (auto frame = parse_session_frame(field))
        check(parse_session_frame(format_session_frame(*frame)) == frame, "frame does not survive its spelling");
    if (auto fingerprint = parse_disk_fingerprint(field))
        check(parse_disk_fingerprint(format_disk_fingerprint(*fingerprint)) == fingerprint,
              "fingerprint does not survive its spelling");
    if (auto path = parse_optional_hex_path(field)) {
        auto back = parse_optional_hex_path(format_hex_path(*path));
        // The order matters: both sides are dereferenced only after the second parse succeeded and
        // both are known to hold a path. Two absent paths pass.
        check(back && back->has_value() == path->has_value() && (!*path || (*back)->native() == (*path)->native()),
              "path does not survive its spelling");
    }
    if (auto target = parse_caret_target(field))
        check(parse_caret_target(format_caret_target(*target)) == target, "caret token does not survive its spelling");
    if (auto scroll = parse_session_scroll(field)) {
        std::string written = format_session_scroll(*scroll);
        // The "n" catches "inf" and "nan", which have no "e". An input of "1e3" is accepted but
        // must be written without its exponent.
        check(written.find_first_of("eEn") == std::string::npos, "scroll written with an exponent");
        auto back = parse_session_scroll(written);
        check(back && std::bit_cast<std::uint64_t>(*back) == std::bit_cast<std::uint64_t>(*scroll),
              "scroll does not survive its spelling");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_manifest(bytes);
    check_fields(bytes);
    // Each field of each line too, where most of the parsers' inputs come from.
    std::size_t start = 0;
    // Running to i == size checks a last field with no separator after it, and testing that first
    // keeps bytes[i] in range. For "a\tb\n" the fields are "a", "b" and an empty one at 4, where
    // substr still accepts the start.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\t' || bytes[i] == '\n') {
            check_fields(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    return 0;
}
