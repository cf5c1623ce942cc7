/*
 * Parses a package held in memory from its tail: the end record places the central directory,
 * whose headers are walked in order, and each entry is checked against its local header before its
 * data is copied out or inflated. Three running values tie the entries together: the position in
 * the directory, the offset where the next local header must start, and the sum of declared sizes.
 * The entry check moves the last two on, so entries have to be visited in directory order. The
 * first failure ends the read and no parts are returned.
 */
#include <fmt/format.h>

#include <unordered_set>

#include "base/utf8.hpp"
#include "platform/zip/detail/deflate.hpp"
#include "platform/zip/detail/format.hpp"
#include "platform/zip/zip.hpp"

namespace morv::zip {

using namespace detail;

Result<std::uint16_t> read_u16_at(std::string_view bytes, std::size_t offset) {
    // The offset is compared first because the subtraction is unsigned and would wrap for an
    // offset past the end. With 10 bytes, offset 8 leaves 2 and passes, while offset 9 leaves 1
    // and fails.
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return fail("truncated");
    return le16(bytes.data() + offset);
}

Result<std::uint32_t> read_u32_at(std::string_view bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return fail("truncated");
    return le32(bytes.data() + offset);
}

std::string zip_error_with_context(std::string_view name, std::string_view cause) {
    return fmt::format("{}: {}", name, cause);
}

namespace {

// Flags the writer never sets but a sound archive may: the deflate speed hints (bits 1 and 2).
constexpr std::uint16_t ALLOWED_FLAGS = UTF8_FLAG | 0x0006;

// Filled by position in central_at, so the order of the fields here must match the order of its
// initializer.
struct Central {
    std::uint16_t version_needed, flags, method;
    std::uint32_t crc32, compressed, uncompressed;
    std::uint16_t name_length, extra_length, comment_length, disk;
    std::uint32_t offset;
};

// The central header at `at`, which lies wholly inside `bytes`.
Central central_at(std::string_view bytes, std::size_t at) {
    const char* p = bytes.data() + at;
    // Skips "made by" (+4), time and date (+12, +14) and the attributes (+36, +38), which the
    // reader does not check.
    return {le16(p + 6),  le16(p + 8),  le16(p + 10), le32(p + 16), le32(p + 20), le32(p + 24),
            le16(p + 28), le16(p + 30), le16(p + 32), le16(p + 34), le32(p + 42)};
}

// Whether an extra field block holds a ZIP64 record (header id 1).
bool has_zip64_record(std::string_view extra) {
    // Each record is a 2-byte id, a 2-byte length and that many bytes, so a first record of length
    // 4 moves `at` from 0 to 8. A length running past the block just ends the loop, and fewer than
    // 4 bytes left over are ignored.
    for (std::size_t at = 0; at + 4 <= extra.size(); at += 4 + le16(extra.data() + at + 2))
        if (le16(extra.data() + at) == 1)
            return true;
    return false;
}

// The checks of one entry after its name is known; on success its data, uncompressed.
Result<std::string> read_entry(std::string_view bytes, const Central& c, std::string_view name, std::string_view extra,
                               std::uint64_t directory_at, std::uint64_t expected_offset, std::uint64_t& next_offset,
                               std::uint64_t& total) {
    auto named = [&](std::string_view cause) { return fail(zip_error_with_context(name, cause)); };
    if ((c.flags & UTF8_FLAG) == 0)
        return named("UTF-8 flag missing");
    if ((c.flags & ~ALLOWED_FLAGS) != 0)
        return named(fmt::format("unsupported flags 0x{:04X}", c.flags));
    // All ones in a 32-bit field is how ZIP says that the real value is in a ZIP64 record. This
    // test comes before the one on extra fields, so that such an entry gets the ZIP64 text and not
    // the general one.
    if (c.version_needed > VERSION || c.compressed == 0xFFFFFFFF || c.uncompressed == 0xFFFFFFFF ||
        c.offset == 0xFFFFFFFF || c.disk != 0 || has_zip64_record(extra))
        return named("ZIP64 is not supported");
    if (c.extra_length != 0 || c.comment_length != 0)
        return named("extra fields or comments are not supported");
    if (!valid_part_name(name))
        return named("invalid part name");

    // Entries follow one another from the start of the package, as the writer lays them out, so
    // no two share bytes and nothing hides between them.
    if (c.offset != expected_offset)
        return named("entry overlaps another");
    std::size_t local = c.offset;
    auto signature = read_u32_at(bytes, local);
    if (!signature)
        return std::unexpected(signature.error());
    // The signature read succeeded, so `local` is within `bytes` and the subtraction cannot wrap.
    // Past this check the fixed header fields can be read without further tests.
    if (bytes.size() - local < LOCAL_SIZE)
        return fail("truncated");
    const char* p = bytes.data() + local;
    if (*signature != LOCAL_SIGNATURE || le16(p + 8) != c.method || le32(p + 14) != c.crc32 ||
        le32(p + 18) != c.compressed || le32(p + 22) != c.uncompressed || le16(p + 6) != c.flags ||
        le16(p + 4) != c.version_needed)
        return named("local header disagrees with central directory");
    std::uint16_t local_name_length = le16(p + 26), local_extra = le16(p + 28);
    std::uint64_t name_at = local + LOCAL_SIZE;
    if (name_at + local_name_length > bytes.size())
        return fail("truncated local name");
    if (bytes.substr(name_at, local_name_length) != name)
        return named("local name differs");
    std::uint64_t data_at = name_at + local_name_length + local_extra;
    if (data_at > bytes.size())
        return fail("truncated data");
    // The check on data_at above has shown that the whole extra block lies inside `bytes`.
    if (has_zip64_record(bytes.substr(name_at + local_name_length, local_extra)))
        return named("ZIP64 is not supported");
    if (local_extra != 0)
        return named("extra fields or comments are not supported");
    // Entry data must end at or before the directory, not merely before the end of the package, or
    // headers could be read as data.
    if (data_at + c.compressed > directory_at)
        return fail("truncated data");
    next_offset = data_at + c.compressed;
    std::string_view stored = bytes.substr(data_at, c.compressed);

    // Declared sizes are added before anything is inflated, so the bound holds ahead of the work.
    // Two entries of 0x80000000 bytes reach exactly 4 GiB and pass; one byte more is refused.
    total += c.uncompressed;
    if (total > MAX_READ_TOTAL)
        return fail("the parts add up to more than 4 GiB");
    std::string data;
    if (c.method == 0) {
        data = std::string(stored);
    } else if (c.method == 8) {
        auto inflated = inflate_capped(stored, c.uncompressed);
        if (!inflated)
            return named(inflated.error().text);
        if (inflated->over_limit)
            return named("size or CRC-32 mismatch");
        data = std::move(inflated->data);
    } else {
        return named(fmt::format("unsupported method {}", c.method));
    }
    // For a stored entry this is also where a compressed size that differs from the uncompressed
    // size is caught.
    if (data.size() != c.uncompressed || crc32_of(data) != c.crc32)
        return named("size or CRC-32 mismatch");
    return data;
}

}  // namespace

Result<std::vector<PackagePart>> read_zip_package(std::string_view bytes) {
    if (bytes.size() < END_SIZE)
        return fail("no end record");
    // The end record is taken to be the last bytes of the package, with no search backwards; a
    // package with a ZIP comment is therefore refused.
    std::size_t end_at = bytes.size() - END_SIZE;
    const char* end = bytes.data() + end_at;
    if (le32(end) != END_SIGNATURE || le16(end + 20) != 0)
        return fail("bad end of central directory");
    std::uint16_t disk = le16(end + 4), directory_disk = le16(end + 6);
    std::uint16_t on_disk = le16(end + 8), total_entries = le16(end + 10);
    std::uint32_t directory_size = le32(end + 12), directory_offset = le32(end + 16);
    if (on_disk != total_entries)
        return fail("entry counts disagree");
    // Makes directory_offset + directory_size equal end_at. A directory of 60 bytes at offset 100
    // needs a package of 100 + 60 + 22 = 182 bytes.
    if (std::uint64_t(directory_offset) + directory_size + END_SIZE != bytes.size())
        return fail("central directory does not end at the end record");
    if (disk != 0 || directory_disk != 0 || directory_offset == 0xFFFFFFFF)
        return fail("bad end of central directory");

    std::vector<PackagePart> parts;
    parts.reserve(total_entries);
    // The views point into `bytes`, which outlives this call, so the names need no copies here.
    std::unordered_set<std::string_view> seen;
    std::uint64_t at = directory_offset, next_local = 0, total = 0;
    for (std::size_t i = 0; i < total_entries; ++i) {
        if (at + CENTRAL_SIZE > end_at)
            return fail("truncated central header");
        if (le32(bytes.data() + at) != CENTRAL_SIGNATURE)
            return fail("bad central header");
        Central c = central_at(bytes, at);
        std::uint64_t name_at = at + CENTRAL_SIZE;
        if (name_at + c.name_length > end_at)
            return fail("truncated name");
        std::string_view name = bytes.substr(name_at, c.name_length);
        // Checked before the name can enter an error text.
        if (!utf8::is_valid(name))
            return fail("name is not UTF-8");
        if (name_at + c.name_length + c.extra_length > end_at)
            return fail("truncated central header");
        std::string_view extra = bytes.substr(name_at + c.name_length, c.extra_length);
        // next_local goes in twice: by value as the offset expected of this entry, and by
        // reference to receive the offset expected of the next.
        auto data = read_entry(bytes, c, name, extra, directory_offset, next_local, next_local, total);
        if (!data)
            return std::unexpected(data.error());
        if (!seen.insert(name).second)
            return fail(zip_error_with_context(name, "duplicate part name"));
        parts.push_back({std::string(name), std::move(*data)});
        // read_entry has refused entries with extra fields or a comment, so the step is in effect
        // the fixed header plus the name.
        at = name_at + c.name_length + c.extra_length + c.comment_length;
    }
    // Catches an entry count lower than the number of headers: with a count of 1 and two headers,
    // `at` stops short of the end record.
    if (at + END_SIZE != bytes.size())
        return fail("central directory size mismatch");
    // The last entry must end where the directory begins. Without entries next_local stays 0, so
    // the directory must then start at 0.
    if (next_local != directory_offset)
        return fail("bytes outside every entry before the central directory");
    return parts;
}

}  // namespace morv::zip
