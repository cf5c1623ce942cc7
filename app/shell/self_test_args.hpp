// The arguments of "--self-test": the stage names and the selection they make.
//
// The stages, by name: headless (the common suite), no-headless (a marker: skip the common
// suite), the native stages m7, m9, m11, m13a, m13b, m14, m16, m17, m20, and the headless stages
// m12, m15, m19, m21. After "--self-test" comes nothing (Fast), "--full" (Full) or "--only" with
// one argument holding a comma-separated list (Only). The list is split at every comma, empty
// pieces included; each piece is trimmed of Unicode white space and must then be a stage's name
// exactly, in that case. A list naming no-headless may not also name headless, nor name nothing
// else.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace morv {

// In this order; the tag is the position.
enum class SelfTestStage : std::uint8_t {
    Headless, NoHeadless, M7, M9, M11, M12, M13a, M13b, M14, M15, M16, M17, M19, M20, M21,
};

// The native stages in the order they run: m16 before m14.
inline constexpr std::array<SelfTestStage, 9> NATIVE_STAGE_ORDER = {
    SelfTestStage::M7,   SelfTestStage::M9,  SelfTestStage::M11, SelfTestStage::M13a, SelfTestStage::M13b,
    SelfTestStage::M16,  SelfTestStage::M14, SelfTestStage::M17, SelfTestStage::M20,
};
// The native stages of the plain "--self-test".
inline constexpr std::array<SelfTestStage, 4> FAST_NATIVE_STAGES = {
    SelfTestStage::M9, SelfTestStage::M11, SelfTestStage::M17, SelfTestStage::M20,
};

// The name on the command line: "headless", "no-headless", "m7" ...
std::string_view stage_name(SelfTestStage stage);
// The names of `stages`, in the same order.
std::vector<std::string_view> stage_names(std::span<const SelfTestStage> stages);
// The names joined by ",".
std::string joined_stage_names(std::span<const SelfTestStage> stages);

// The texts of the two list errors.
std::string_view unknown_stage_text();
std::string_view only_expects_text();

// A name exactly as the table spells it, or the "Unknown self-test stage" error.
Result<SelfTestStage> parse_self_test_stage(std::string_view name);
// The pieces in order, each trimmed; the first piece that names no stage (an empty one
// included) ends it with the "Unknown self-test stage" error.
Result<std::vector<SelfTestStage>> parse_stage_list(std::string_view list);

struct SelfTestSelection {
    enum class Kind : std::uint8_t { Fast, Full, Only };
    Kind kind = Kind::Fast;
    std::vector<SelfTestStage> list;  // Only: as given, a stage named twice listed twice

    bool skips_common_suite() const;
    friend bool operator==(const SelfTestSelection&, const SelfTestSelection&) = default;
};

// Why the arguments after "--self-test" select nothing.
struct SelfTestArgsError {
    enum class Kind : std::uint8_t {
        Usage,         // an argument that does not belong: the usage text
        OnlyExpects,   // a missing or undecodable list, or a bad use of no-headless
        UnknownStage,  // a piece that names no stage
    };
    Kind kind = Kind::Usage;
    friend bool operator==(const SelfTestArgsError&, const SelfTestArgsError&) = default;
};

// `args`: the arguments after "--self-test".
std::expected<SelfTestSelection, SelfTestArgsError> parse_self_test_selection(std::span<const std::string> args);

// The native stages a selection runs, in NATIVE_STAGE_ORDER, each once.
std::vector<SelfTestStage> native_queue(const SelfTestSelection& selection);

}  // namespace morv
