// libFuzzer target: any argument vector (the input split at NUL bytes) selects exactly what the
// command line's rules allow: a document is one of the arguments, a value is the argument after
// its option, the notice names the first argument and counts the rest, and nothing is lost from a
// path's bytes.
#include "app/shell/command_line.hpp"

#include "base/check.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

// Splits the fuzzer's bytes into arguments, parses them, and holds the returned action against a
// small second reading of the same arguments. That reading is `kept`, the arguments without the
// "-psn_" ones, and `is_option`, which tells options from file names; the checks compare the
// action with `kept` by position. They do not predict which action comes back, only that the
// arguments justify the one that did, so a usage error is checked only for carrying no notice.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    // Empty input gives no arguments at all, while other input with n NUL bytes gives n + 1, empty
    // ones included: "a\0" gives "a" and "".
    if (!bytes.empty()) {
        std::size_t at = 0;
        while (true) {
            auto nul = bytes.find('\0', at);
            args.emplace_back(bytes.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
            if (nul == std::string_view::npos)
                break;
            at = nul + 1;
        }
    }
    std::vector<std::string> kept;
    // The validity test is part of the rule: an argument that starts with "-psn_" but is not valid
    // UTF-8 stays and counts as a file name.
    for (auto& a : args)
        if (!(a.size() >= 5 && a.compare(0, 5, "-psn_") == 0 && utf8::is_valid(a)))
            kept.push_back(a);
    auto is_option = [](const std::string& a) { return a.size() > 1 && a[0] == '-' && utf8::is_valid(a); };

    CommandLine cl = parse_command_line(args);
    if (cl.notice) {
        auto* run = std::get_if<CommandLine::Run>(&cl.action);
        // `kept` has to be non-empty before the next check reads kept[0] and takes one from its
        // size.
        check(run != nullptr && !kept.empty() && !is_option(kept[0]), "a notice without a document");
        // For the file names a, b and c the text names a and says "2 more ignored". The name is
        // repaired for display here, while the path checked below keeps its raw bytes.
        check(*cl.notice == fmt::format("morv: opening {}; Morv edits one document per window ({} more ignored)\n",
                                        utf8::repair(kept[0]), kept.size() - 1),
              "the notice names the wrong argument or count");
        for (std::size_t i = 1; i < kept.size(); ++i)
            check(!is_option(kept[i]), "a notice despite an option among the rest");
    }
    if (auto* run = std::get_if<CommandLine::Run>(&cl.action)) {
        // std::get throws for any other mode, so this line also demands that a Run from the parser
        // opens a document; previews, self-tests and the benchmark have actions of their own.
        auto& normal = std::get<LaunchMode::Normal>(run->mode.value);
        if (!normal.path) {
            check(kept.empty(), "no document although arguments were given");
        } else if (!kept.empty() && kept[0] == "--") {
            // The value may look like an option, so `is_option` is not asked: "--" followed by
            // "-x" opens "-x".
            check(kept.size() == 2 && *normal.path == kept[1], "the document after -- is not the next argument");
        } else {
            check(!kept.empty() && !is_option(kept[0]) && *normal.path == kept[0], "the document is not the first argument");
            // Holds in both directions: one name gives no notice, two or more must give one.
            check(cl.notice.has_value() == (kept.size() > 1), "extra file arguments without the notice");
        }
    } else {
        check(!cl.notice, "a notice for a mode other than opening a document");
    }
    if (std::holds_alternative<CommandLine::Help>(cl.action))
        check(kept.size() == 1 && (kept[0] == "-h" || kept[0] == "--help"), "help with other arguments");
    if (auto* capture = std::get_if<CommandLine::Capture>(&cl.action))
        check(kept.size() == 2 && capture->option == kept[0] && capture->value == kept[1], "a capture's value is not the next argument");
    if (auto* preview = std::get_if<CommandLine::PreviewScene>(&cl.action))
        check(kept.size() == 2 && preview->scene == kept[1] && utf8::is_valid(preview->scene), "a preview's scene is not the next argument");
    if (auto* test = std::get_if<CommandLine::SelfTest>(&cl.action)) {
        check(!kept.empty() && kept[0] == "--self-test" && kept.size() <= 3, "a self-test from other arguments");
        if (test->selection.kind == SelfTestSelection::Kind::Only) {
            check(kept.size() == 3 && kept[1] == "--only", "a stage list from other arguments");
            // Every piece, trimmed, is the name of its stage.
            auto names = stage_names(test->selection.list);
            // One more than the commas: "a,b" has two pieces, and a list without a comma has one.
            std::size_t pieces = std::count(kept[2].begin(), kept[2].end(), ',') + 1;
            check(names.size() == pieces, "a piece of the stage list was lost");
            std::size_t at = 0;
            for (std::string_view name : names) {
                // The search goes on behind the name found before, so the names must come in the
                // list's order and a stage named twice must be in the list twice.
                at = kept[2].find(name, at);
                check(at != std::string::npos, "a stage that the list does not name");
                at += name.size();
            }
        }
    }
    if (std::holds_alternative<CommandLine::StageError>(cl.action) || std::holds_alternative<CommandLine::OnlyError>(cl.action)) {
        // Two arguments are enough here, because "--only" may be the last one, with no list after
        // it.
        check(kept.size() >= 2 && kept[0] == "--self-test" && kept[1] == "--only", "a stage error without a list");
    }
    if (std::holds_alternative<CommandLine::Bench>(cl.action))
        check(kept.size() == 1 && kept[0] == "--bench", "the benchmark with other arguments");
    return 0;
}
