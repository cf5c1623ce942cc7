// ZIP packages: a small strict writer that builds a whole package in memory, a strict reader
// that checks every entry of a package and returns its parts, and a probe that tells from a file
// on the disk whether it is a package holding two named parts, reading only its directory.
//
// The writer produces only what the readers accept: one disk, no ZIP64, no comments, no extra
// fields, UTF-8 names (flag 0x0800), stored (method 0) or raw-deflated (method 8) entries,
// version 20, date 1980-01-01 and time 0. Every failure is an error text; nothing here stops
// the program on bad input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/error.hpp"

namespace morv::zip {

inline constexpr std::size_t MAX_PARTS = 0xFFFF;
inline constexpr std::uint64_t MAX_PART_SIZE = 0xFFFFFFFE;
// The readers' bound on the inflated size of one package, all entries together.
inline constexpr std::uint64_t MAX_READ_TOTAL = std::uint64_t(1) << 32;

struct PackageEntry {
    std::string name;
    std::uint32_t crc32 = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    std::uint32_t offset = 0;  // of its local header
    std::uint16_t method = 0;  // 0 stored, 8 deflated
};

// A package being written: the local headers and entry data so far, and one entry per part in
// the order added. A package whose call failed is to be abandoned.
class ZipPackage {
public:
    const std::vector<PackageEntry>& entries() const { return entries_; }
    std::size_t size() const { return bytes_.size(); }

private:
    friend Result<> add_package_part(ZipPackage&, std::string_view, std::string_view, bool);
    friend Result<std::string> finish_package(ZipPackage&&);

    std::string bytes_;
    std::vector<PackageEntry> entries_;
    std::unordered_set<std::string> names_;
};

// Appends one part. Names must be non-empty, relative (no leading "/"), without a backslash
// and without a ".." segment: else "Invalid package part name". A repeated name or a part past
// the 65,535th: "Duplicate or too many package parts". A name over 65,535 bytes, a part of
// 0xFFFFFFFF bytes or more, or a package growing past 0xFFFFFFFE bytes: "The Word document is
// too large for a ZIP package". `store_only` forces method 0 (for data already compressed);
// otherwise the deflated form is kept only when it is shorter than the data.
Result<> add_package_part(ZipPackage& package, std::string_view name, std::string_view data, bool store_only);

// Appends the central directory and the end record and hands over the bytes. A package with no
// parts is exactly the 22-byte end record.
Result<std::string> finish_package(ZipPackage&& package);

// Tests lower the size a package may grow to (0xFFFFFFFE bytes) to reach the limit without
// gigabytes; 0 restores it. Read by every writer of the process.
void set_package_size_limit(std::uint64_t bytes);

struct PackagePart {
    std::string name;
    std::string data;  // uncompressed

    friend bool operator==(const PackagePart&, const PackagePart&) = default;
};

// Reads a whole package from memory, checking every entry against the central directory, and
// returns its parts in central-directory order. It accepts what the writer writes and refuses
// anything else with a text naming the entry where it can: "no end record", "bad end of central
// directory", "entry counts disagree", "central directory does not end at the end record",
// "truncated central header", "bad central header", "truncated name", "name is not UTF-8",
// "{name}: UTF-8 flag missing", "{name}: local header disagrees with central directory",
// "truncated local name", "{name}: local name differs", "truncated data", "{name}: {inflate
// failure}", "{name}: unsupported method {n}", "{name}: size or CRC-32 mismatch", "central
// directory size mismatch", "truncated"; and beyond those, for what the writer never writes:
// "{name}: extra fields or comments are not supported", "{name}: ZIP64 is not supported",
// "{name}: unsupported flags 0x{hex}", "{name}: invalid part name", "{name}: duplicate part
// name", "{name}: entry overlaps another", "bytes outside every entry before the central
// directory" and "the parts add up to more than 4 GiB". Inflating stops as soon as an entry's
// output passes its declared size, so no entry inflates past it.
Result<std::vector<PackagePart>> read_zip_package(std::string_view bytes);

// Whether an open regular file is a ZIP package whose directory names both parts, each once,
// with a local header that agrees. Reads the end of the file (the end record, found by a
// backward scan past a ZIP comment of up to 65,535 bytes), the central directory and the local
// headers of those two names through an 8,192-byte buffer, never entry data. "No" for a sound
// package without the parts; an error text for a file that is no package ("no end record",
// "bad central directory bounds", "bad central header", "truncated central directory", "bad
// package entry", "bad local package entry", "local package name differs from central
// directory") or cannot be read (the system's text).
Result<bool> existing_package_has_parts(int fd, std::string_view first, std::string_view second);
// The same for a path: opened without blocking (a FIFO is refused, not waited on) and refused
// with "not a regular file" unless it is one.
Result<bool> existing_package_has_parts(const std::filesystem::path& path, std::string_view first,
                                        std::string_view second);

// Little-endian reads that fail with "truncated" unless the value lies wholly inside `bytes`.
Result<std::uint16_t> read_u16_at(std::string_view bytes, std::size_t offset);
Result<std::uint32_t> read_u32_at(std::string_view bytes, std::size_t offset);

// "{name}: {cause}".
std::string zip_error_with_context(std::string_view name, std::string_view cause);

// The CRC-32 of ZIP, for callers that check parts themselves.
std::uint32_t crc32_of(std::string_view data);

}  // namespace morv::zip
