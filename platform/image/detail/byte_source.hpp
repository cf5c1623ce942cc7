// The one 8,192-byte buffer between a codec's read callbacks and the file's Reader.
#pragma once

#include "platform/image/image.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace morv::image::detail {

inline constexpr std::size_t READ_BUFFER_BYTES = 8192;

class ByteSource {
public:
    explicit ByteSource(const Reader& reader) : reader_(reader) {}
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Refills the buffer when it is empty. False at the end of the file or on a read error
    // (then error() says which).
    bool fill() {
        if (pos_ < end_)
            return true;
        if (at_end_ || !error_.empty())
            return false;
        auto got = reader_(std::span<std::uint8_t>(buffer_.data(), buffer_.size()));
        if (!got) {
            error_ = got.error().text;
            return false;
        }
        pos_ = 0;
        end_ = std::min(*got, buffer_.size());
        if (end_ == 0)
            at_end_ = true;
        return end_ > 0;
    }

    // The buffered bytes not yet taken; empty until fill() succeeds.
    std::span<const std::uint8_t> available() const { return {buffer_.data() + pos_, end_ - pos_}; }
    void take(std::size_t n) { pos_ += std::min(n, end_ - pos_); }

    // Copies up to `n` bytes; fewer only at the end of the file or on an error.
    std::size_t read(std::uint8_t* out, std::size_t n) {
        std::size_t done = 0;
        while (done < n && fill()) {
            std::size_t k = std::min(n - done, end_ - pos_);
            std::memcpy(out + done, buffer_.data() + pos_, k);
            pos_ += k;
            done += k;
        }
        return done;
    }

    // Skips up to `n` bytes; fewer only at the end of the file or on an error.
    std::size_t skip(std::size_t n) {
        std::size_t done = 0;
        while (done < n && fill()) {
            std::size_t k = std::min(n - done, end_ - pos_);
            pos_ += k;
            done += k;
        }
        return done;
    }

    bool at_end() const { return at_end_; }
    // The reader's failure, empty when there was none.
    const std::string& error() const { return error_; }

private:
    const Reader& reader_;
    std::array<std::uint8_t, READ_BUFFER_BYTES> buffer_{};
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    std::string error_;
};

}  // namespace morv::image::detail
