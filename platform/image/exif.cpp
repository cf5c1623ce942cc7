/*
 * Finds the orientation in a block of EXIF bytes by walking the first TIFF directory. The search
 * drops an optional prefix, takes the byte order from the next two bytes and reads the rest
 * through a bounds-checked reader whose offsets count from the TIFF header. Each read says whether
 * it fitted, and a misfit ends the search as upright, so callers get no error to handle.
 */
#include "platform/image/image.hpp"

#include <cstring>

namespace morv::image {

namespace {

constexpr std::uint16_t ORIENTATION_TAG = 0x0112;
constexpr std::uint16_t SHORT_TYPE = 3;
constexpr std::size_t IFD_ENTRY_BYTES = 12;

// Reads TIFF integers in the data's byte order; every read is checked against the end.
class TiffReader {
public:
    TiffReader(std::span<const std::uint8_t> data, bool big_endian) : data_(data), big_(big_endian) {}

    bool u16(std::size_t at, std::uint16_t& out) const {
        // Comparing first keeps the subtraction from wrapping: in 4 bytes, offset 3 leaves one
        // byte and fails, and offset 5 fails before subtracting.
        if (at > data_.size() || data_.size() - at < 2)
            return false;
        out = big_ ? static_cast<std::uint16_t>(data_[at] << 8 | data_[at + 1])
                   : static_cast<std::uint16_t>(data_[at + 1] << 8 | data_[at]);
        return true;
    }

    bool u32(std::size_t at, std::uint32_t& out) const {
        std::uint16_t a = 0, b = 0;
        if (!u16(at, a) || !u16(at + 2, b))
            return false;
        out = big_ ? (std::uint32_t{a} << 16 | b) : (std::uint32_t{b} << 16 | a);
        return true;
    }

private:
    std::span<const std::uint8_t> data_;
    bool big_;
};

}  // namespace

Orientation read_exif_orientation(std::span<const std::uint8_t> exif) {
    static constexpr std::uint8_t PREFIX[] = {'E', 'x', 'i', 'f', 0, 0};
    if (exif.size() >= sizeof PREFIX && std::memcmp(exif.data(), PREFIX, sizeof PREFIX) == 0)
        exif = exif.subspan(sizeof PREFIX);
    if (exif.size() < 8)
        return Orientation::Upright;
    bool big_endian = false;
    if (exif[0] == 'M' && exif[1] == 'M')
        big_endian = true;
    else if (!(exif[0] == 'I' && exif[1] == 'I'))
        return Orientation::Upright;
    TiffReader tiff(exif, big_endian);
    std::uint16_t magic = 0;
    std::uint32_t ifd = 0;
    std::uint16_t count = 0;
    if (!tiff.u16(2, magic) || magic != 42 || !tiff.u32(4, ifd) || !tiff.u16(ifd, count))
        return Orientation::Upright;
    // The whole directory must lie inside the data.
    const std::size_t first = std::size_t{ifd} + 2;
    // With the directory at offset 8 and one entry, first is 10 and the data must hold at least 22
    // bytes.
    if (first + std::size_t{count} * IFD_ENTRY_BYTES > exif.size())
        return Orientation::Upright;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t entry = first + i * IFD_ENTRY_BYTES;
        std::uint16_t tag = 0, type = 0, value = 0;
        std::uint32_t values = 0;
        // A single SHORT sits in the first two bytes of the four-byte value field in either byte
        // order, so a 16-bit read at entry + 8 is right for both.
        if (!tiff.u16(entry, tag) || !tiff.u16(entry + 2, type) || !tiff.u32(entry + 4, values) ||
            !tiff.u16(entry + 8, value))
            return Orientation::Upright;
        if (tag != ORIENTATION_TAG)
            continue;
        // The first orientation tag decides, even when malformed. The range check ensures that the
        // cast below yields a named enumerator.
        if (type != SHORT_TYPE || values != 1 || value < 1 || value > 8)
            return Orientation::Upright;
        return static_cast<Orientation>(value);
    }
    return Orientation::Upright;
}

}  // namespace morv::image
