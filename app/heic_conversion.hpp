// HEIC and HEIF images: converted by the morv-heic helper in a child process, then decoded as
// PNG. The helper answers a size query and writes an upright PNG shrunk to the target side;
// each run has 10 seconds, after which it is killed and reaped. Nothing of the HEIF decoder
// runs in the editor's own process, so a hostile file can at worst end the helper.
//
// The helper is found beside the running executable, never on PATH. A conversion works in a
// private folder (mkdtemp, 0700) that is removed on every path.
#pragma once

#include "app/images.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morv {

inline constexpr std::chrono::milliseconds HEIC_TOOL_DEADLINE{10'000};
inline constexpr std::chrono::milliseconds HEIC_TOOL_POLL{10};
inline constexpr std::size_t HEIC_QUERY_MAX_BYTES = 16'384;
inline constexpr char HEIC_TOOL_NAME[] = "morv-heic";

// The helper program and how long one run of it may take.
struct HeicTool {
    std::filesystem::path program;  // absolute
    std::chrono::milliseconds deadline = HEIC_TOOL_DEADLINE;
};

// morv-heic in the running executable's folder.
Result<HeicTool> installed_heic_tool();

class HeicConverter {
public:
    // The installed helper.
    HeicConverter();
    // For tests: a stand-in program (for instance a script recording its arguments) and a
    // shorter deadline.
    explicit HeicConverter(HeicTool tool) : tool_(std::move(tool)) {}

    // The "heic" and "heif" branch of decode_image_file, with the same arguments and result;
    // the file is closed when it returns.
    Result<DecodedImage> convert(fs::File file, std::string_view extension, std::uint64_t pixel_budget,
                                 std::uint32_t max_side, const ImageDimensionsCallback& on_dimensions) const;

private:
    Result<HeicTool> tool_;
};

// convert with the installed helper.
Result<DecodedImage> convert_heic_image(fs::File file, std::string_view extension, std::uint64_t pixel_budget,
                                        std::uint32_t max_side, const ImageDimensionsCallback& on_dimensions);

// Runs the helper with `arguments` (standard input and error discarded, standard output into
// `standard_output`, or discarded when -1) and gives its exit status; "ImageIO (sips) timed out"
// when it outlives the deadline, checked every 10 ms, after it has been killed and reaped; the
// system's text when it cannot be started.
Result<int> run_sips_with_timeout(const HeicTool& tool, std::span<const std::string> arguments, int standard_output);

// The unsigned 32-bit number after `key` on the first line of `text` that carries a readable
// one: the line and the rest after the key are trimmed of white space, the rest is an optional
// "+" and one or more decimal digits without overflow. Nothing if no line has one.
std::optional<std::uint32_t> parse_tool_dimension(std::string_view text, std::string_view key);

}  // namespace morv
