// The link target of a run, or none: one immutable string shared by every copy, so that the runs
// of one link (a link over marked words is several runs) and every copy of them (undo, the
// clipboard, snapshots) hold one allocation between them, and a run keeps a pointer's size
// instead of an optional string's five words. Reads as an optional string view; equality
// compares the targets. The count is atomic: copies of one document are read on other threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/check.hpp"

namespace morv {

class LinkSlot {
public:
    LinkSlot() = default;
    LinkSlot(std::nullopt_t) {}
    LinkSlot(std::string_view target) : shared_(make(target)) {}
    LinkSlot(const std::string& target) : LinkSlot(std::string_view(target)) {}
    LinkSlot(const char* target) : LinkSlot(std::string_view(target)) {}
    LinkSlot(const std::optional<std::string>& target) : shared_(target ? make(*target) : nullptr) {}

    LinkSlot(const LinkSlot& other) noexcept : shared_(other.shared_) {
        if (shared_)
            shared_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    LinkSlot(LinkSlot&& other) noexcept : shared_(std::exchange(other.shared_, nullptr)) {}
    LinkSlot& operator=(const LinkSlot& other) noexcept {
        LinkSlot(other).swap(*this);
        return *this;
    }
    LinkSlot& operator=(LinkSlot&& other) noexcept {
        LinkSlot(std::move(other)).swap(*this);
        return *this;
    }
    LinkSlot& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }
    ~LinkSlot() { release(); }

    bool has_value() const { return shared_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    void reset() noexcept {
        release();
        shared_ = nullptr;
    }
    void swap(LinkSlot& other) noexcept { std::swap(shared_, other.shared_); }

    // Asking for the target of a run without a link is a broken invariant.
    std::string_view operator*() const { return checked()->view(); }
    std::string_view value() const { return checked()->view(); }
    std::string value_or(std::string_view otherwise) const {
        return std::string(shared_ ? shared_->view() : otherwise);
    }

    // As an optional string, for the places that keep a target apart from any run.
    std::optional<std::string> optional() const {
        return shared_ ? std::optional<std::string>(shared_->view()) : std::nullopt;
    }
    explicit operator std::optional<std::string>() const { return optional(); }

    friend bool operator==(const LinkSlot& a, const LinkSlot& b) {
        return a.shared_ == b.shared_ || (a.shared_ && b.shared_ && a.shared_->view() == b.shared_->view());
    }
    friend bool operator==(const LinkSlot& a, std::nullopt_t) { return !a.shared_; }
    friend bool operator==(const LinkSlot& a, const std::optional<std::string>& b) {
        return b ? a.shared_ && a.shared_->view() == *b : !a.shared_;
    }
    friend bool operator==(const LinkSlot& a, std::string_view b) { return a.shared_ && a.shared_->view() == b; }
    friend bool operator==(const LinkSlot& a, const std::string& b) { return a == std::string_view(b); }
    friend bool operator==(const LinkSlot& a, const char* b) { return a == std::string_view(b); }

private:
    // The count and the size, then the target's bytes, in one allocation.
    struct Shared {
        std::atomic<std::size_t> refs;
        std::size_t size;
        std::string_view view() const { return {reinterpret_cast<const char*>(this + 1), size}; }
    };

    static Shared* make(std::string_view target) {
        void* room = ::operator new(sizeof(Shared) + target.size());
        auto* shared = new (room) Shared{{1}, target.size()};
        if (!target.empty())
            std::memcpy(static_cast<char*>(room) + sizeof(Shared), target.data(), target.size());
        return shared;
    }
    void release() noexcept {
        if (shared_ && shared_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            shared_->~Shared();
            ::operator delete(shared_);
        }
    }
    Shared* checked() const {
        check(shared_ != nullptr, "a run without a link was asked for its link");
        return shared_;
    }

    Shared* shared_ = nullptr;
};

}  // namespace morv
