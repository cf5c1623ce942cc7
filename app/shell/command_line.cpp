// Reading the command line into a CommandLine.
#include "app/shell/command_line.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "base/utf8.hpp"

namespace morv {

namespace {

constexpr std::array<std::string_view, 15> STAGE_NAMES = {
    "headless", "no-headless", "m7", "m9", "m11", "m12", "m13a", "m13b",
    "m14", "m15", "m16", "m17", "m19", "m20", "m21",
};

// m7, m9, m11, m13a, m13b, m16, m14, m17, m20: m14 runs after m16.
constexpr std::array<std::uint8_t, 9> NATIVE_ORDER = {2, 3, 4, 6, 7, 10, 8, 11, 13};
constexpr std::array<std::uint8_t, 4> FAST_NATIVE = {3, 4, 11, 13};

constexpr std::array<std::string_view, 9> CAPTURE_OPTIONS = {
    "--capture", "--capture-m3", "--capture-m4", "--capture-m6", "--capture-m8",
    "--capture-m9", "--capture-m13b", "--capture-m16", "--capture-m21",
};

struct PreviewOption {
    std::string_view name;
    PreviewStage stage;
};
constexpr std::array<PreviewOption, 11> PREVIEW_OPTIONS = {{
    {"--preview-m10", PreviewStage::M10}, {"--preview-m11", PreviewStage::M11},
    {"--preview-m12", PreviewStage::M12}, {"--preview-m13a", PreviewStage::M13a},
    {"--preview-m14", PreviewStage::M14}, {"--preview-m15", PreviewStage::M15},
    {"--preview-m17", PreviewStage::M17}, {"--preview-m19", PreviewStage::M19},
    {"--preview-m20", PreviewStage::M20}, {"--preview-m22", PreviewStage::M22},
    {"--preview-m23", PreviewStage::M23},
}};

bool is_option(std::string_view arg) { return arg.size() > 1 && arg[0] == '-' && utf8::is_valid(arg); }

bool takes_value(std::string_view option) {
    if (option == "--")
        return true;
    if (std::find(CAPTURE_OPTIONS.begin(), CAPTURE_OPTIONS.end(), option) != CAPTURE_OPTIONS.end())
        return true;
    return std::any_of(PREVIEW_OPTIONS.begin(), PREVIEW_OPTIONS.end(),
                       [&](const PreviewOption& p) { return p.name == option; });
}

bool is_mac_process_serial(std::string_view arg) {
    return arg.size() >= 5 && arg.substr(0, 5) == "-psn_" && utf8::is_valid(arg);
}

CommandLine self_test(std::span<const std::string> args) {
    CommandLine::SelfTest test;
    std::size_t used = 1;
    if (args.size() > 1) {
        const auto& next = args[1];
        if (next == "--full") {
            test.selection = CommandLine::SelfTest::Selection::Full;
            used = 2;
        } else if (next == "--only") {
            if (args.size() < 3 || !utf8::is_valid(args[2]))
                return {CommandLine::OnlyError{}, std::nullopt};
            auto stages = parse_stage_list(args[2]);
            if (!stages)
                return {CommandLine::OnlyError{}, std::nullopt};
            test.selection = CommandLine::SelfTest::Selection::Only;
            test.stages = std::move(*stages);
            used = 3;
        } else {
            return {CommandLine::UsageError{}, std::nullopt};
        }
    }
    if (args.size() > used)
        return {CommandLine::UsageError{}, std::nullopt};
    return {std::move(test), std::nullopt};
}

}  // namespace

std::optional<std::uint8_t> parse_self_test_stage(std::string_view name) {
    for (std::size_t i = 0; i < STAGE_NAMES.size(); ++i)
        if (STAGE_NAMES[i] == name)
            return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

std::string_view self_test_stage_name(std::uint8_t code) {
    return code < STAGE_NAMES.size() ? STAGE_NAMES[code] : std::string_view("?");
}

std::optional<std::vector<std::uint8_t>> parse_stage_list(std::string_view list) {
    std::vector<std::uint8_t> codes;
    std::size_t at = 0;
    while (true) {
        auto comma = list.find(',', at);
        auto name = list.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        auto code = parse_self_test_stage(name);
        if (!code)
            return std::nullopt;
        codes.push_back(*code);
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    bool skip = std::count(codes.begin(), codes.end(), STAGE_NO_HEADLESS) > 0;
    bool common = std::count(codes.begin(), codes.end(), STAGE_HEADLESS) > 0;
    if (skip && common)
        return std::nullopt;
    if (std::all_of(codes.begin(), codes.end(), [](std::uint8_t c) { return c == STAGE_NO_HEADLESS; }))
        return std::nullopt;
    return codes;
}

std::string self_test_stage_names(std::span<const std::uint8_t> codes) {
    std::string names;
    for (auto code : codes) {
        if (!names.empty())
            names += ',';
        names += self_test_stage_name(code);
    }
    return names;
}

std::vector<std::uint8_t> native_stages_of(std::span<const std::uint8_t> codes) {
    std::vector<std::uint8_t> stages;
    for (auto code : NATIVE_ORDER)
        if (std::find(codes.begin(), codes.end(), code) != codes.end())
            stages.push_back(code);
    return stages;
}

std::vector<std::uint8_t> fast_native_stages() { return {FAST_NATIVE.begin(), FAST_NATIVE.end()}; }
std::vector<std::uint8_t> full_native_stages() { return {NATIVE_ORDER.begin(), NATIVE_ORDER.end()}; }

std::string_view only_expects_text() {
    return "--only expects comma-separated stages: headless, m7, m9, m11, m12, m13a, m13b, m14, m15, m16, m17, "
           "m19, m20, m21 (add no-headless to skip the common suite)";
}

CommandLine parse_command_line(std::span<const std::string> raw) {
    std::vector<std::string> args;
    for (const auto& arg : raw)
        if (!is_mac_process_serial(arg))
            args.push_back(arg);
    if (args.empty())
        return {CommandLine::Run{{LaunchMode::Normal{}}}, std::nullopt};

    const std::string& first = args[0];
    if (first == "--self-test")
        return self_test(args);

    std::size_t rest_from = 1;
    std::optional<std::string> value;
    if (is_option(first) && takes_value(first)) {
        if (args.size() < 2)
            return {CommandLine::UsageError{}, std::nullopt};
        value = args[1];
        rest_from = 2;
    }
    std::span<const std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(rest_from), args.end());
    if (std::any_of(rest.begin(), rest.end(), [](const std::string& a) { return is_option(a); }))
        return {CommandLine::UsageError{}, std::nullopt};
    std::optional<std::string> notice;
    if (!rest.empty()) {
        if (is_option(first))
            return {CommandLine::UsageError{}, std::nullopt};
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
            if (!utf8::is_valid(*value))
                return {CommandLine::UsageError{}, std::nullopt};
            return {CommandLine::PreviewScene{preview.stage, *value}, notice};
        }
    return {CommandLine::UsageError{}, std::nullopt};
}

}  // namespace morv
