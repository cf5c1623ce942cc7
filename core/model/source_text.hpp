// A block's kept Markdown: a slice of a buffer shared by every block read from one file, so a
// read keeps one copy of the file's text and copying a block (an undo step, a saved snapshot)
// copies none of it. The buffer never changes, so the slice stays valid as long as it is held.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace morv {

class SourceText {
public:
    SourceText() = default;
    // A text of its own.
    SourceText(std::string text);
    SourceText(const char* text) : SourceText(std::string(text)) {}
    // [start, start + size) of `buffer`, which must hold it.
    SourceText(std::shared_ptr<const std::string> buffer, std::size_t start, std::size_t size);

    std::string_view view() const { return {data_, size_}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    friend bool operator==(const SourceText& a, const SourceText& b) { return a.view() == b.view(); }
    friend bool operator==(const SourceText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const SourceText& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const SourceText& a, const char* b) { return a.view() == b; }

private:
    std::shared_ptr<const std::string> buffer_;
    const char* data_ = "";
    std::size_t size_ = 0;
};

}  // namespace morv
