// Reading the command line into a CommandLine.
#include "app/shell/command_line.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "base/utf8.hpp"

namespace morv {

namespace {

constexpr std::array<std::string_view, 9> CAPTURE_OPTIONS = {
    "--capture", "--capture-m3", "--capture-m4", "--capture-m6", "--capture-m8",
    "--capture-m9", "--capture-m13b", "--capture-m16", "--capture-m21",
};

struct PreviewOption {
    std::string_view name;
    PreviewStage stage;
};
// Read twice: takes_value makes each name here require a value, and parse_command_line looks up
// its stage. A new row serves both.
constexpr std::array<PreviewOption, 11> PREVIEW_OPTIONS = {{
    {"--preview-m10", PreviewStage::M10}, {"--preview-m11", PreviewStage::M11},
    {"--preview-m12", PreviewStage::M12}, {"--preview-m13a", PreviewStage::M13a},
    {"--preview-m14", PreviewStage::M14}, {"--preview-m15", PreviewStage::M15},
    {"--preview-m17", PreviewStage::M17}, {"--preview-m19", PreviewStage::M19},
    {"--preview-m20", PreviewStage::M20}, {"--preview-m22", PreviewStage::M22},
    {"--preview-m23", PreviewStage::M23},
}};

// A lone "-" is too short to be an option, and an argument that is not valid UTF-8 counts as a
// path even when it starts with a dash.
bool is_option(std::string_view arg) { return arg.size() > 1 && arg[0] == '-' && utf8::is_valid(arg); }

bool takes_value(std::string_view option) {
    if (option == "--")
        return true;
    if (std::find(CAPTURE_OPTIONS.begin(), CAPTURE_OPTIONS.end(), option) != CAPTURE_OPTIONS.end())
        return true;
    return std::any_of(PREVIEW_OPTIONS.begin(), PREVIEW_OPTIONS.end(),
                       [&](const PreviewOption& p) { return p.name == option; });
}

// macOS can add such a process serial number argument when it launches an application; it is not
// something the user typed.
bool is_mac_process_serial(std::string_view arg) {
    return arg.size() >= 5 && arg.substr(0, 5) == "-psn_" && utf8::is_valid(arg);
}

// The selection parser gets the arguments after --self-test. Two kinds of error have their own
// result; the Usage kind leaves the switch and becomes the general usage error.
CommandLine self_test(std::span<const std::string> args) {
    auto selection = parse_self_test_selection(args.subspan(1));
    if (selection)
        return {CommandLine::SelfTest{std::move(*selection)}, std::nullopt};
    switch (selection.error().kind) {
    case SelfTestArgsError::Kind::OnlyExpects: return {CommandLine::OnlyError{}, std::nullopt};
    case SelfTestArgsError::Kind::UnknownStage: return {CommandLine::StageError{}, std::nullopt};
    case SelfTestArgsError::Kind::Usage: break;
    }
    return {CommandLine::UsageError{}, std::nullopt};
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string> raw) {
    std::vector<std::string> args;
    for (const auto& arg : raw)
        if (!is_mac_process_serial(arg))
            args.push_back(arg);
    // Checked after the filtering, so a launch with nothing but a process serial number also
    // starts without a document.
    if (args.empty())
        return {CommandLine::Run{{LaunchMode::Normal{}}}, std::nullopt};

    const std::string& first = args[0];
    // Must come before the checks below, which would reject a self test's further arguments.
    if (first == "--self-test")
        return self_test(args);

    std::size_t rest_from = 1;
    std::optional<std::string> value;
    // The value is taken whatever it looks like, so "-- -x.md" opens a file named -x.md. From here
    // on, value is set for every option that takes_value accepts, which the dereferences below
    // rely on.
    if (is_option(first) && takes_value(first)) {
        if (args.size() < 2)
            return {CommandLine::UsageError{}, std::nullopt};
        value = args[1];
        rest_from = 2;
    }
    std::span<const std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(rest_from), args.end());
    // Options count only in first place: "a.md --help" is a usage error, while "a.md -" passes.
    if (std::any_of(rest.begin(), rest.end(), [](const std::string& a) { return is_option(a); }))
        return {CommandLine::UsageError{}, std::nullopt};
    std::optional<std::string> notice;
    if (!rest.empty()) {
        // Only a plain path may be followed by more arguments. "a.md b.md c.md" opens a.md with a
        // notice that 2 more are ignored; "-- a.md b.md" and "--help a.md" are usage errors.
        if (is_option(first))
            return {CommandLine::UsageError{}, std::nullopt};
        // A path need not be valid UTF-8, so it is repaired for the message; the path that is
        // opened stays as given.
        notice = fmt::format("morv: opening {}; Morv edits one document per window ({} more ignored)\n",
                             utf8::repair(first), rest.size());
    }

    if (!is_option(first))
        return {CommandLine::Run{{LaunchMode::Normal{first}}}, notice};
    if (first == "--")
        return {CommandLine::Run{{LaunchMode::Normal{*value}}}, notice};
    if (first == "-h" || first == "--help")
        return {CommandLine::Help{}, notice};
    if (first == "--bench")
        return {CommandLine::Bench{}, notice};
    if (std::find(CAPTURE_OPTIONS.begin(), CAPTURE_OPTIONS.end(), first) != CAPTURE_OPTIONS.end())
        return {CommandLine::Capture{first, *value}, notice};
    for (auto& preview : PREVIEW_OPTIONS)
        if (preview.name == first) {
            // The scene's value must be valid UTF-8, unlike a path or a capture value, which are
            // passed on unchecked.
            if (!utf8::is_valid(*value))
                return {CommandLine::UsageError{}, std::nullopt};
            return {CommandLine::PreviewScene{preview.stage, *value}, notice};
        }
    // Reached by an option that matched nothing above, such as "--foo".
    return {CommandLine::UsageError{}, std::nullopt};
}

}  // namespace morv
