// Append-only text storage: the index's paths live here for the index's whole
// life, so records and map keys can hold plain views into it.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace VuVereZaz {

class PathArena {
public:
    // Never a null view, so a stored empty text differs from no text.
    std::string_view Store(std::string_view text) {
        if (text.empty()) return {kEmpty, 0};
        if (text.size() > left_) {
            const std::size_t size = std::max(kBlockSize, text.size());
            blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
            next_ = blocks_.back().get();
            left_ = size;
        }
        char* at = next_;
        std::memcpy(at, text.data(), text.size());
        next_ += text.size();
        left_ -= text.size();
        return {at, text.size()};
    }

private:
    static constexpr char kEmpty[1] = {};
    static constexpr std::size_t kBlockSize = std::size_t(1) << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

}  // namespace VuVereZaz
