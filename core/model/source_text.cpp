/*
 * Both constructors leave the view pointing into the shared, immutable buffer.
 */
#include "core/model/source_text.hpp"

#include <utility>

#include "base/check.hpp"

namespace morv {

SourceText::SourceText(std::string text)
    : buffer_(std::make_shared<const std::string>(std::move(text))), data_(buffer_->data()), size_(buffer_->size()) {}

SourceText::SourceText(std::shared_ptr<const std::string> buffer, std::size_t start, std::size_t size)
    : buffer_(std::move(buffer)) {
    // Testing start first keeps the subtraction from wrapping, and start + size, which could
    // overflow, is never formed.
    check(buffer_ != nullptr && start <= buffer_->size() && size <= buffer_->size() - start,
          "a kept source lies inside its buffer");
    data_ = buffer_->data() + start;
    size_ = size;
}

}  // namespace morv
