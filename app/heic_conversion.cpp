/*
 * Decodes a HEIC or HEIF picture through two runs of a helper process. The input is first copied
 * into a scratch folder that lives for one conversion. The first run prints the stored size and
 * orientation into an unnamed file, and the second writes a PNG whose size depends on that answer,
 * so the runs cannot change places. The PNG then goes through the ordinary PNG decoder. Failures
 * travel as Result values, and an early return leaves closing the files and removing the folder to
 * destructors.
 */
#include "app/heic_conversion.hpp"
#include "base/utf8.hpp"
#include "platform/process/process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace morv {

namespace {

constexpr char HEADER_TEXT[] = "ImageIO could not read the HEIC/HEIF header";
constexpr char DIMENSIONS_TEXT[] = "ImageIO could not read the HEIC/HEIF dimensions";
constexpr char DECODE_TEXT[] = "ImageIO could not decode the HEIC/HEIF image";
constexpr char TIMEOUT_TEXT[] = "ImageIO (sips) timed out";

// Room for the helper's decode of the largest image the editor accepts, with its threads. A
// sanitized build's helper reserves terabytes of shadow memory, so there only CPU is limited.
#if defined(MORV_SANITIZED) || defined(__SANITIZE_ADDRESS__)
constexpr process::ChildLimits TOOL_LIMITS{0, 20};
#else
// 3 << 30 is 3,221,225,472, more than a 32-bit int holds, hence the ull.
constexpr process::ChildLimits TOOL_LIMITS{3ull << 30, 20};
#endif

std::unexpected<Error> fail_errno(int error) { return fail(std::strerror(error)); }

// A private folder under the system's temporary folder, removed with its contents.
class ScratchFolder {
public:
    static Result<ScratchFolder> create() {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec)
            base = "/tmp";
        // mkdtemp needs the six X's at the end and writes the chosen name over them in place, so
        // this must be a mutable string.
        std::string pattern = (base / ".tmpXXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return fail_errno(errno);
        return ScratchFolder(pattern);
    }
    // The source is emptied so that just one of the two destructors removes the folder; a
    // moved-from path alone is not promised to be empty.
    ScratchFolder(ScratchFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    ScratchFolder& operator=(ScratchFolder&&) = delete;
    ~ScratchFolder() {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    const std::filesystem::path& path() const { return path_; }

private:
    explicit ScratchFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// Fills `buffer` from the file's position until it is full or the file ends; says how much.
Result<std::size_t> read_up_to(const fs::File& file, std::span<char> buffer) {
    std::size_t have = 0;
    while (have < buffer.size()) {
        const ssize_t n = ::read(file.fd(), buffer.data() + have, buffer.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail_errno(errno);
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    return have;
}

// Copies at most MAX_IMAGE_FILE_BYTES + 1 bytes of `from` into a new file at `to`.
Result<void> copy_capped(const fs::File& from, const std::filesystem::path& to) {
    fs::File out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out)
        return fail_errno(errno);
    std::vector<char> buffer(65'536);
    std::uint64_t copied = 0;
    // Runs one byte past the limit, which tells a file that is too long from one exactly at it:
    // with the limit reached, want is 1, and a byte read then ends the loop with copied at limit +
    // 1.
    while (copied <= MAX_IMAGE_FILE_BYTES) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), MAX_IMAGE_FILE_BYTES + 1 - copied));
        auto n = read_up_to(from, std::span<char>(buffer.data(), want));
        if (!n)
            return std::unexpected(n.error());
        if (*n == 0)
            break;
        if (auto ok = fs::write_all(out, std::string_view(buffer.data(), *n)); !ok)
            return ok;
        copied += *n;
    }
    // Closed by hand because close can report a write error that a destructor would drop; release
    // gives up ownership, so the descriptor is not closed twice.
    if (::close(out.release()) != 0)
        return fail_errno(errno);
    if (copied > MAX_IMAGE_FILE_BYTES)
        return fail("Image exceeds the file size limit");
    return {};
}

// At most HEIC_QUERY_MAX_BYTES from the start of `file`, as text with bad UTF-8 repaired.
Result<std::string> read_query_output(const fs::File& file) {
    // The child writes through the same open file, so the shared offset stands at the end of its
    // output; without the rewind the read would find nothing.
    if (::lseek(file.fd(), 0, SEEK_SET) < 0)
        return fail_errno(errno);
    std::string bytes(HEIC_QUERY_MAX_BYTES, '\0');
    auto have = read_up_to(file, bytes);
    if (!have)
        return std::unexpected(have.error());
    // Output beyond the cap is dropped without an error; a character split there is mended by the
    // repair.
    bytes.resize(*have);
    return utf8::repair(bytes);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<std::uint32_t> parse_u32(std::string_view s) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // value is at most 4,294,967,295 before each step, so ten times that plus a digit cannot
        // wrap 64 bits. 4294967295 is accepted and 4294967296 is not.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

Result<HeicTool> installed_heic_tool() {
    auto folder = process::executable_folder();
    if (!folder)
        return std::unexpected(folder.error());
    return HeicTool{*folder / HEIC_TOOL_NAME, HEIC_TOOL_DEADLINE};
}

// A failed lookup is kept in tool_ and surfaces when convert runs.
HeicConverter::HeicConverter() : tool_(installed_heic_tool()) {}

std::optional<std::uint32_t> parse_tool_dimension(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // Advancing before the line is judged lets an unreadable value fall through to a later
        // line: "key: ?" and then "key: 7" gives 7. A last line without a newline leaves text
        // empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.starts_with(key))
            continue;
        if (auto value = parse_u32(trimmed(line.substr(key.size()))))
            return value;
    }
    return std::nullopt;
}

Result<int> run_sips_with_timeout(const HeicTool& tool, std::span<const std::string> arguments, int standard_output) {
    auto child = process::spawn_confined(tool.program, arguments, standard_output, TOOL_LIMITS);
    if (!child)
        return std::unexpected(child.error());
    const auto deadline = std::chrono::steady_clock::now() + tool.deadline;
    for (;;) {
        auto status = child->try_wait();
        if (!status) {
            child->kill_and_reap();
            return std::unexpected(status.error());
        }
        // The inner optional is empty while the child runs; an exit status of 0 still counts as a
        // value. It is asked before the clock, so a child that ended during the last sleep keeps
        // its status even past the deadline.
        if (*status)
            return **status;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            child->kill_and_reap();
            return fail(TIMEOUT_TEXT);
        }
        // sleep_for resumes an interrupted sleep for the rest of its time
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, HEIC_TOOL_POLL));
    }
}

namespace {

// One run of the helper; an exit status other than success fails with `failure`.
Result<void> run_step(const HeicTool& tool, std::span<const std::string> arguments, int standard_output,
                      const char* failure) {
    auto status = run_sips_with_timeout(tool, arguments, standard_output);
    if (!status)
        return std::unexpected(status.error());
    if (*status != 0)
        return fail(failure);
    return {};
}

}  // namespace

Result<DecodedImage> HeicConverter::convert(fs::File file, std::string_view extension, std::uint64_t pixel_budget,
                                            std::uint32_t max_side,
                                            const ImageDimensionsCallback& on_dimensions) const {
    auto folder = ScratchFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    const std::filesystem::path input = folder->path() / ("input." + std::string(extension));
    const std::filesystem::path output = folder->path() / "preview.png";
    {
        auto copied = copy_capped(file, input);
        // Taking the file into this block closes it at the brace, before the helper starts,
        // whether or not the copy worked.
        fs::File closing = std::move(file);
        if (!copied)
            return std::unexpected(copied.error());
    }
    if (!tool_)
        return std::unexpected(tool_.error());

    // O_TMPFILE makes a file without a name, which vanishes with its last descriptor. It is open
    // both ways because the child fills it and read_query_output reads it back.
    fs::File query(::open(folder->path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!query)
        return fail_errno(errno);
    const std::vector<std::string> query_args = {"-g", "pixelWidth", "-g", "pixelHeight", "-g", "orientation",
                                                 input.string()};
    if (auto ran = run_step(*tool_, query_args, query.fd(), HEADER_TEXT); !ran)
        return std::unexpected(ran.error());
    auto text = read_query_output(query);
    if (!text)
        return std::unexpected(text.error());
    const auto width = parse_tool_dimension(*text, "pixelWidth:");
    const auto height = parse_tool_dimension(*text, "pixelHeight:");
    if (!width || !height)
        return fail(DIMENSIONS_TEXT);
    if (auto ok = check_decode_limit(*width, *height); !ok)
        return std::unexpected(ok.error());
    const auto orientation = parse_tool_dimension(*text, "orientation:");
    // Orientations 5 to 8 exchange the sides, so a stored 4000 × 3000 with orientation 6 is
    // reported as 3000 × 4000. A missing orientation counts as upright.
    const bool swap = orientation && *orientation >= 5 && *orientation <= 8;
    if (on_dimensions)
        on_dimensions(swap ? *height : *width, swap ? *width : *height);

    const ImageSize fitted = fit_image_size(pixel_budget, max_side, *width, *height);
    // Just the longer side is passed on, so it does not matter that the fit uses the unturned
    // sides: 4032 × 3024 fitted to 2048 × 1536 gives 2048 either way.
    const std::uint32_t target = std::max(fitted.width, fitted.height);
    std::vector<std::string> convert_args;
    if (target < std::max(*width, *height))
        convert_args = {"-Z", std::to_string(target)};
    for (std::string arg : {std::string("-s"), std::string("format"), std::string("png"), input.string(),
                            std::string("--out"), output.string()})
        convert_args.push_back(std::move(arg));
    if (auto ran = run_step(*tool_, convert_args, -1, DECODE_TEXT); !ran)
        return std::unexpected(ran.error());
    auto png = open_image_file(output);
    if (!png)
        return std::unexpected(png.error());
    // The same limits apply again, since the size of the PNG is the helper's doing. No callback is
    // passed, so the size is not reported twice.
    return decode_png_file(std::move(*png), pixel_budget, max_side);
}

Result<DecodedImage> convert_heic_image(fs::File file, std::string_view extension, std::uint64_t pixel_budget,
                                        std::uint32_t max_side, const ImageDimensionsCallback& on_dimensions) {
    return HeicConverter().convert(std::move(file), extension, pixel_budget, max_side, on_dimensions);
}

}  // namespace morv
