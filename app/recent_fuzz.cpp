// libFuzzer target: any bytes read as recent.conf give at most ten valid, distinct entries that
// survive a save and a load byte for byte, and labels for each of them.
#include "app/recent.hpp"

#include "app/preferences/paths.hpp"
#include "app/preferences/preferences.hpp"

#include "base/check.hpp"
#include "base/utf8.hpp"

#include <cstdint>
#include <string>

// libFuzzer calls this again and again in one process, so the input reaches the parser directly,
// with no file or HOME involved.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::filesystem::path> entries = parse_recent_documents(bytes);
    check(entries.size() <= MAX_RECENT_DOCUMENTS, "more than ten entries");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& p = entries[i].native();
        // The same conditions the parser applies to a decoded line, stated here separately so that
        // a gap there shows up.
        check(!p.empty() && p.front() == '/' && p.find('\0') == std::string::npos, "invalid entry kept");
        check(normal_file_name(p).has_value(), "entry without a normal name");
        // With j below i, each pair of entries is compared once.
        for (std::size_t j = 0; j < i; ++j)
            check(!paths_equal(entries[i], entries[j]), "two equal entries");
    }
    std::vector<std::filesystem::path> back = parse_recent_documents(serialize_recent_documents(entries));
    // Must come before the loop, which indexes back with the positions of entries.
    check(back.size() == entries.size(), "entries lost through a save and a load");
    for (std::size_t i = 0; i < entries.size(); ++i)
        check(back[i].native() == entries[i].native(), "entry bytes changed through a save and a load");

    // Entries may hold any bytes but '\0', so broken UTF-8 and look-alike folders reach the label
    // code, whose results must still be valid and distinct.
    std::vector<std::string> labels = recent_menu_labels(entries);
    check(labels.size() == entries.size(), "not one label per entry");
    for (std::size_t i = 0; i < labels.size(); ++i) {
        check(utf8::is_valid(labels[i]), "label is not UTF-8");
        for (std::size_t j = 0; j < i; ++j)
            check(labels[i] != labels[j], "two equal labels");
    }
    return 0;
}
