// The command line: which mode the process runs in, read once from the arguments.
//
// Arguments are native path strings, not text. "-psn_" arguments are dropped first. An option
// is valid UTF-8, starts with "-" and is longer than one byte, so a lone "-", an empty argument
// and one that is not valid UTF-8 are file names. "--" and the capture and preview options take
// the next argument as their value, whatever it looks like. The arguments after
// "--self-test" are read by the self-tests' rules (app/shell/self_test_args.hpp). Only the first
// of several file names is opened; the others are named in a notice.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/shell/self_test_args.hpp"

namespace morv {

class NativeRun;
class PreviewRun;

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
        // What opens the scene's windows; none until the developer modes give it.
        std::shared_ptr<PreviewRun> run;
        friend bool operator==(const Preview&, const Preview&) = default;
    };
    // A native self-test run, which the self-tests hand over with its stages.
    struct SelfTest {
        std::shared_ptr<NativeRun> run;
        friend bool operator==(const SelfTest&, const SelfTest&) = default;
    };
    // The latency benchmark, which the developer modes hand over; its first window is the
    // benchmark window.
    struct Bench {
        std::shared_ptr<NativeRun> run;
        friend bool operator==(const Bench&, const Bench&) = default;
    };
    std::variant<Normal, Preview, SelfTest, Bench> value;
    friend bool operator==(const LaunchMode&, const LaunchMode&) = default;
};

struct CommandLine {
    struct Help {};        // -h, --help
    struct UsageError {};  // "morv: " + the usage text on standard error
    struct OnlyError {};   // the "--only expects" line
    struct StageError {};  // the "Unknown self-test stage" line: a piece of the list names no stage
    struct Run {
        LaunchMode mode;
    };
    struct SelfTest {
        SelfTestSelection selection;  // read by the self-tests' own rules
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
    using Action = std::variant<Help, UsageError, OnlyError, StageError, Run, SelfTest, Bench, Capture, PreviewScene>;

    Action action;
    // "morv: opening {}; Morv edits one document per window ({} more ignored)\n", when file
    // arguments were left over.
    std::optional<std::string> notice;
};

// `args` without the program name.
CommandLine parse_command_line(std::span<const std::string> args);

}  // namespace morv
