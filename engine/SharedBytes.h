// The bytes of one planned file: a vector of their own, or a view into a
// larger buffer (a decoded option payload) that they keep alive. Copies share
// the bytes; nothing here writes them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace tw {

class SharedBytes {
public:
    SharedBytes() = default;
    // Takes the bytes over (the generators hand in vectors).
    SharedBytes(std::vector<std::uint8_t>&& bytes)  // NOLINT: implicit on purpose
        : owner_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {
        const auto& held = *static_cast<const std::vector<std::uint8_t>*>(owner_.get());
        view_ = held;
    }
    SharedBytes(const std::vector<std::uint8_t>& bytes)  // NOLINT: implicit on purpose
        : SharedBytes(std::vector<std::uint8_t>(bytes)) {}
    // A view into memory that owner keeps alive.
    SharedBytes(std::shared_ptr<const void> owner, std::span<const std::uint8_t> view)
        : owner_(std::move(owner)), view_(view) {}

    const std::uint8_t* data() const noexcept { return view_.data(); }
    std::size_t size() const noexcept { return view_.size(); }
    bool empty() const noexcept { return view_.empty(); }
    const std::uint8_t* begin() const noexcept { return view_.data(); }
    const std::uint8_t* end() const noexcept { return view_.data() + view_.size(); }
    std::uint8_t operator[](std::size_t i) const noexcept { return view_[i]; }
    std::span<const std::uint8_t> Span() const noexcept { return view_; }
    operator std::span<const std::uint8_t>() const noexcept { return view_; }  // NOLINT
    std::vector<std::uint8_t> ToVector() const { return {begin(), end()}; }

    friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const SharedBytes& a, const std::vector<std::uint8_t>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::shared_ptr<const void> owner_;
    std::span<const std::uint8_t> view_;
};

}  // namespace tw
