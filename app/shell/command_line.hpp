// The command line: which mode the process runs in, read once from the arguments.
//
// Arguments are native path strings, not text. "-psn_" arguments are dropped first. An option
// is valid UTF-8, starts with "-" and is longer than one byte, so a lone "-", an empty argument
// and one that is not valid UTF-8 are file names. "--" and the capture and preview options take
// the next argument as their value, whatever it looks like. Only the first of several file names
// is opened; the others are named in a notice.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morv {

// The preview stages, in this order.
enum class PreviewStage : std::uint8_t { M10, M11, M12, M13a, M14, M15, M17, M19, M20, M22, M23 };

// What run_app shows.
struct LaunchMode {
    struct Normal {
        std::optional<std::string> path;  // the argument's bytes
        friend bool operator==(const Normal&, const Normal&) = default;
    };
    struct Preview {
        PreviewStage stage = PreviewStage::M10;
        std::uint8_t scene = 0;
        friend bool operator==(const Preview&, const Preview&) = default;
    };
    std::variant<Normal, Preview> value;
    friend bool operator==(const LaunchMode&, const LaunchMode&) = default;
};

// Stage codes by name: "headless" 0, "no-headless" 1, "m7" 2 ... "m21" 14.
inline constexpr std::uint8_t STAGE_HEADLESS = 0;
inline constexpr std::uint8_t STAGE_NO_HEADLESS = 1;
std::optional<std::uint8_t> parse_self_test_stage(std::string_view name);
std::string_view self_test_stage_name(std::uint8_t code);
// The comma-separated list of "--only", codes in the list's order; none for a name that matches
// no stage (a blank one included), a list naming both "headless" and "no-headless", and a list
// of nothing but "no-headless".
std::optional<std::vector<std::uint8_t>> parse_stage_list(std::string_view list);
// The names of the codes joined with ",".
std::string self_test_stage_names(std::span<const std::uint8_t> codes);
// The native stages of a list in their fixed order of execution (m7, m9, m11, m13a, m13b, m16,
// m14, m17, m20); Fast runs m9, m11, m17 and m20, Full all nine.
std::vector<std::uint8_t> native_stages_of(std::span<const std::uint8_t> codes);
std::vector<std::uint8_t> fast_native_stages();
std::vector<std::uint8_t> full_native_stages();

struct CommandLine {
    struct Help {};        // -h, --help
    struct UsageError {};  // "morv: " + the usage text on standard error
    struct OnlyError {};   // the "--only expects" line
    struct Run {
        LaunchMode mode;
    };
    struct SelfTest {
        enum class Selection : std::uint8_t { Fast, Full, Only };
        Selection selection = Selection::Fast;
        std::vector<std::uint8_t> stages;  // Only: the list's codes in its order
    };
    struct Bench {};
    struct Capture {
        std::string option;  // "--capture", "--capture-m3" ...
        std::string value;
    };
    struct PreviewScene {  // a preview whose scene text the stage's parser reads
        PreviewStage stage;
        std::string scene;
    };
    using Action = std::variant<Help, UsageError, OnlyError, Run, SelfTest, Bench, Capture, PreviewScene>;

    Action action;
    // "morv: opening {}; Morv edits one document per window ({} more ignored)\n", when file
    // arguments were left over.
    std::optional<std::string> notice;
};

// `args` without the program name.
CommandLine parse_command_line(std::span<const std::string> args);

// The "--only expects" message without "morv: " and the line break.
std::string_view only_expects_text();

}  // namespace morv
