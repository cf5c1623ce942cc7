// The file's body: numbered indirect objects written in order, a classic cross-reference table
// and the trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morv::pdf::detail {

class ObjectWriter {
public:
    ObjectWriter();  // the header: %PDF-1.7 and a binary comment

    // A new object number, to be written once later.
    std::uint32_t reserve();
    // "N 0 obj", the body, "endobj".
    void object(std::uint32_t number, std::string_view body);
    // A stream with its dictionary entries (without << >>, /Filter and /Length), the filter its
    // bytes are encoded with ("FlateDecode", "DCTDecode" or none) and the bytes. Bytes that hold
    // "%%EOF" are written in hex, so that the file's one end marker stays the only one.
    void stream(std::uint32_t number, std::string_view entries, std::string_view filter, std::string_view data);
    // A FlateDecode stream of `data`.
    void flate_stream(std::uint32_t number, std::string_view entries, std::string_view data);

    // The cross-reference table, the trailer with /Root and /Info, and the one %%EOF. Every
    // reserved number must have been written.
    std::string finish(std::uint32_t root, std::uint32_t info) &&;

private:
    std::string out_;
    std::vector<std::size_t> offsets_;  // by object number; 0 holds the free list head
    std::vector<bool> written_;
};

// "N 0 R"
std::string ref(std::uint32_t number);

}  // namespace morv::pdf::detail
