// Reading the stage names and the arguments of "--self-test".
#include "app/shell/self_test_args.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv {

namespace {

// Turns the words after the self-test switch into a selection, and a selection into the queue of
// native stages to run. parse_self_test_selection looks at the first argument and hands a list to
// parse_stage_list, which cuts it, trims each piece and looks it up in this table; native_queue
// takes the finished selection. No state is kept between calls. A name's position here is the tag
// of its SelfTestStage in both directions, so a new stage needs the same place in both, and the
// two error texts spell the names out again by hand.
constexpr std::array<std::string_view, 15> NAMES = {
    "headless", "no-headless", "m7", "m9", "m11", "m12", "m13a", "m13b",
    "m14", "m15", "m16", "m17", "m19", "m20", "m21",
};

// `piece` without the Unicode white space at either end; `piece` is valid UTF-8.
std::string_view trim_white_space(std::string_view piece) {
    // These start values stand for "nothing but white space": begin < end stays false and the
    // result is empty. For " m7 " begin drops to 1 and end rises to 3, which gives substr(1, 2).
    std::size_t begin = piece.size(), end = 0;
    for (std::size_t i = 0; i < piece.size();) {
        utf8::Decoded d = utf8::decode(piece, i);
        if (!unicode::is_white_space(d.cp)) {
            begin = std::min(begin, i);
            end = i + d.size;
        }
        i += d.size;
    }
    return begin < end ? piece.substr(begin, end - begin) : std::string_view();
}

bool contains(std::span<const SelfTestStage> list, SelfTestStage stage) {
    return std::find(list.begin(), list.end(), stage) != list.end();
}

}  // namespace

// The tag indexes the table unchecked, so `stage` must be one of the declared stages. The view
// points at a literal and stays valid for the whole run.
std::string_view stage_name(SelfTestStage stage) { return NAMES[static_cast<std::size_t>(stage)]; }

std::vector<std::string_view> stage_names(std::span<const SelfTestStage> stages) {
    std::vector<std::string_view> names;
    names.reserve(stages.size());
    for (SelfTestStage stage : stages)
        names.push_back(stage_name(stage));
    return names;
}

std::string joined_stage_names(std::span<const SelfTestStage> stages) {
    std::string joined;
    for (std::string_view name : stage_names(stages)) {
        // An empty result means no name has been added yet, which holds because no stage name is
        // empty.
        if (!joined.empty())
            joined += ',';
        joined += name;
    }
    return joined;
}

std::string_view unknown_stage_text() {
    return "Unknown self-test stage. Valid stages: headless, m7, m9, m11, m12, m13a, m13b, m14, m15, m16, m17, m19, "
           "m20, m21 (add no-headless to skip the common suite)";
}

std::string_view only_expects_text() {
    return "--only expects comma-separated stages: headless, m7, m9, m11, m12, m13a, m13b, m14, m15, m16, m17, "
           "m19, m20, m21 (add no-headless to skip the common suite)";
}

Result<SelfTestStage> parse_self_test_stage(std::string_view name) {
    for (std::size_t i = 0; i < NAMES.size(); ++i)
        if (NAMES[i] == name)
            return static_cast<SelfTestStage>(i);
    return fail(std::string(unknown_stage_text()));
}

Result<std::vector<SelfTestStage>> parse_stage_list(std::string_view list) {
    // Trimming decodes; bytes that are not UTF-8 name no stage.
    if (!utf8::is_valid(list))
        return fail(std::string(unknown_stage_text()));
    std::vector<SelfTestStage> stages;
    std::size_t at = 0;
    while (true) {
        std::size_t comma = list.find(',', at);
        // After a trailing comma `at` equals the list's size, where substr still gives an empty
        // piece. So "m7," fails on its second piece, and an empty list on its first.
        std::string_view piece = list.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        auto stage = parse_self_test_stage(trim_white_space(piece));
        if (!stage)
            return std::unexpected(stage.error());
        stages.push_back(*stage);
        if (comma == std::string_view::npos)
            return stages;
        at = comma + 1;
    }
}

bool SelfTestSelection::skips_common_suite() const {
    return kind == Kind::Only && contains(list, SelfTestStage::NoHeadless);
}

std::expected<SelfTestSelection, SelfTestArgsError> parse_self_test_selection(std::span<const std::string> args) {
    using Error = SelfTestArgsError;
    SelfTestSelection selection;
    std::size_t used = 0;
    if (!args.empty()) {
        if (args[0] == "--full") {
            selection.kind = SelfTestSelection::Kind::Full;
            used = 1;
        } else if (args[0] == "--only") {
            // Bad UTF-8 is caught here first, so a failure of parse_stage_list below can only mean
            // a piece that names no stage.
            if (args.size() < 2 || !utf8::is_valid(args[1]))
                return std::unexpected(Error{Error::Kind::OnlyExpects});
            auto list = parse_stage_list(args[1]);
            if (!list)
                return std::unexpected(Error{Error::Kind::UnknownStage});
            // A parsed list holds at least one stage, so all_of is not true merely for want of
            // elements. "no-headless" alone or repeated is refused, "no-headless,m12" passes.
            if (contains(*list, SelfTestStage::NoHeadless) &&
                (contains(*list, SelfTestStage::Headless) ||
                 std::all_of(list->begin(), list->end(), [](SelfTestStage s) { return s == SelfTestStage::NoHeadless; })))
                return std::unexpected(Error{Error::Kind::OnlyExpects});
            selection.kind = SelfTestSelection::Kind::Only;
            selection.list = std::move(*list);
            used = 2;
        } else {
            return std::unexpected(Error{Error::Kind::Usage});
        }
    }
    // Left-over arguments are looked at last, so a bad list followed by an extra argument reports
    // the list's error, not Usage.
    if (args.size() > used)
        return std::unexpected(Error{Error::Kind::Usage});
    return selection;
}

std::vector<SelfTestStage> native_queue(const SelfTestSelection& selection) {
    switch (selection.kind) {
    case SelfTestSelection::Kind::Fast: return {FAST_NATIVE_STAGES.begin(), FAST_NATIVE_STAGES.end()};
    case SelfTestSelection::Kind::Full: return {NATIVE_STAGE_ORDER.begin(), NATIVE_STAGE_ORDER.end()};
    case SelfTestSelection::Kind::Only: break;
    }
    std::vector<SelfTestStage> queue;
    // Walking the fixed order instead of the list sorts and removes duplicates at once:
    // "m14,m16,m14" gives m16, m14. Stages outside that order drop out, so "m12" alone gives an
    // empty queue.
    for (SelfTestStage stage : NATIVE_STAGE_ORDER)
        if (contains(selection.list, stage))
            queue.push_back(stage);
    return queue;
}

}  // namespace morv
