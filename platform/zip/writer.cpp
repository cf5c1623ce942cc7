/*
 * Builds a package front to back in one string: adding a part appends its local header, name and
 * data, and finishing appends a central header per part and the end record. Sizes, CRC-32 and
 * offset are recorded as an entry when a part is added and written again from it into the
 * directory, so the two headers agree. A process-wide size limit is tested before values are
 * narrowed to the 32-bit fields of the format.
 */
#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/zip/detail/deflate.hpp"
#include "platform/zip/detail/format.hpp"
#include "platform/zip/zip.hpp"

namespace morv::zip {

using namespace detail;

namespace {

constexpr std::string_view TOO_LARGE = "The Word document is too large for a ZIP package";

// Relaxed order is enough, as no other data is published through this value.
std::atomic<std::uint64_t> size_limit{MAX_OFFSET};

std::uint64_t max_offset() { return size_limit.load(std::memory_order_relaxed); }

// The fields local and central headers share, from "version needed" to the name length.
void put_common(std::string& out, const PackageEntry& e) {
    // The block begins at byte 4 of a local header but at byte 6 of a central one, after "made
    // by". That is why the reader finds the CRC-32 at 14 in one and at 16 in the other.
    put16(out, VERSION);
    put16(out, UTF8_FLAG);
    put16(out, e.method);
    put16(out, 0);  // time
    put16(out, DOS_DATE);
    put32(out, e.crc32);
    put32(out, e.compressed_size);
    put32(out, e.uncompressed_size);
    put16(out, static_cast<std::uint16_t>(e.name.size()));
}

}  // namespace

// Looks at whole segments between slashes, so "a/../b" is refused while "a..b" passes. Empty
// segments pass too: for "word/" the last one starts at the end of the name, where substr still
// gives an empty view.
bool detail::valid_part_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos)
        return false;
    for (std::size_t at = 0;;) {
        std::size_t slash = name.find('/', at);
        std::string_view segment = name.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (segment == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        at = slash + 1;
    }
}

Result<> add_package_part(ZipPackage& package, std::string_view name, std::string_view data, bool store_only) {
    if (!valid_part_name(name))
        return fail("Invalid package part name");
    if (package.entries_.size() >= MAX_PARTS || package.names_.contains(std::string(name)))
        return fail("Duplicate or too many package parts");
    if (name.size() > 0xFFFF || data.size() > MAX_PART_SIZE)
        return fail(std::string(TOO_LARGE));

    PackageEntry entry;
    entry.name = std::string(name);
    entry.crc32 = crc32_of(data);
    entry.uncompressed_size = static_cast<std::uint32_t>(data.size());
    std::optional<std::string> deflated;
    if (!store_only) {
        auto packed = deflate_if_smaller(data);
        if (!packed)
            return std::unexpected(packed.error());
        deflated = std::move(*packed);
    }
    // A view of either the local `deflated` or the caller's data; both must stay unchanged until
    // it is appended below.
    std::string_view stored = deflated ? std::string_view(*deflated) : data;
    entry.method = deflated ? 8 : 0;
    entry.compressed_size = static_cast<std::uint32_t>(stored.size());

    // Tested before the narrowing below, which would otherwise cut a large offset down to a wrong
    // one.
    if (package.bytes_.size() > max_offset())
        return fail(std::string(TOO_LARGE));
    entry.offset = static_cast<std::uint32_t>(package.bytes_.size());
    std::string& out = package.bytes_;
    out.reserve(out.size() + LOCAL_SIZE + name.size() + stored.size());
    put32(out, LOCAL_SIGNATURE);
    put_common(out, entry);
    put16(out, 0);  // extra field length
    out.append(name);
    out.append(stored);
    // On this failure the bytes are already appended but no entry records them, so the package
    // can't be continued.
    if (out.size() > max_offset())
        return fail(std::string(TOO_LARGE));
    package.names_.insert(entry.name);
    package.entries_.push_back(std::move(entry));
    return {};
}

Result<std::string> finish_package(ZipPackage&& package) {
    std::string out = std::move(package.bytes_);
    std::vector<PackageEntry> entries = std::move(package.entries_);
    package.names_.clear();
    std::uint64_t directory_at = out.size();
    if (directory_at > max_offset() || entries.size() > MAX_PARTS)
        return fail(std::string(TOO_LARGE));
    // Directory order is the order of adding, which is also the order of the local headers; the
    // reader depends on the two being the same.
    for (const PackageEntry& e : entries) {
        put32(out, CENTRAL_SIGNATURE);
        put16(out, VERSION);  // made by
        put_common(out, e);
        put16(out, 0);  // extra field length
        put16(out, 0);  // comment length
        put16(out, 0);  // disk number start
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, e.offset);
        out.append(e.name);
    }
    // With the whole directory within the limit, its size and its offset both fit the 32-bit
    // fields below.
    if (out.size() > max_offset())
        return fail(std::string(TOO_LARGE));
    std::uint64_t directory_size = out.size() - directory_at;
    put32(out, END_SIGNATURE);
    put16(out, 0);
    put16(out, 0);
    // The count on this disk and the count in total, equal because there is one disk; the reader
    // compares them.
    put16(out, static_cast<std::uint16_t>(entries.size()));
    put16(out, static_cast<std::uint16_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory_size));
    put32(out, static_cast<std::uint32_t>(directory_at));
    put16(out, 0);  // comment length
    return out;
}

void set_package_size_limit(std::uint64_t bytes) {
    // The cap keeps a caller from raising the limit beyond what the 32-bit fields can hold.
    size_limit.store(bytes == 0 ? MAX_OFFSET : std::min(bytes, MAX_OFFSET), std::memory_order_relaxed);
}

}  // namespace morv::zip
