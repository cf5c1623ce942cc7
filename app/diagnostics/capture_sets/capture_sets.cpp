// The dispatch of the numbered capture options and the table the scenes put their caret in.
#include "app/diagnostics/capture_sets/capture_sets.hpp"

#include <fmt/format.h>

namespace morv {

namespace {

using Routine = Result<void> (*)(const std::filesystem::path&, std::FILE*, const gpu::GpuOptions&);

struct Option {
    std::string_view name;
    Routine routine;
};

constexpr Option OPTIONS[] = {
    {"--capture-m3", capture_m3},     {"--capture-m4", capture_m4},   {"--capture-m6", capture_m6},
    {"--capture-m8", capture_m8},     {"--capture-m9", capture_m9},   {"--capture-m13b", capture_m13b},
    {"--capture-m16", capture_m16},   {"--capture-m21", capture_m21},
};

}  // namespace

Result<bool> run_capture_set(std::string_view option, const std::string& value, std::FILE* out,
                             const gpu::GpuOptions& gpu) {
    for (const Option& known : OPTIONS) {
        if (known.name != option)
            continue;
        // the folder is the operating system's bytes as given: it need not be UTF-8
        if (auto done = known.routine(std::filesystem::path(value), out, gpu); !done)
            return std::unexpected(done.error());
        return true;
    }
    return fail(fmt::format("unknown capture option {}", option));
}

std::optional<CaptureTable> find_capture_table(const Document& document) {
    for (const Block& block : document.blocks()) {
        const auto* table = block.kind.as<BlockKind::Table>();
        if (!table || table->data.rows.size() < 2 || table->data.columns() < 2)
            continue;
        return CaptureTable{block.id, table->data.rows.size() + 1, table->data.columns()};
    }
    return std::nullopt;
}

}  // namespace morv
