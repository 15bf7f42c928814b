// Log lines handed over from any thread, for tests that check what was logged.
//
//   twtest::CollectedLines lines;
//   run(lines.Sink());
//   EXPECT_EQ(lines.Count("retry"), 2) << lines.Joined();
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace twtest {

class CollectedLines {
public:
    void Add(const std::string& line) {
        std::lock_guard guard(lock_);
        lines_.push_back(line);
    }
    std::function<void(const std::string&)> Sink() {
        return [this](const std::string& line) { Add(line); };
    }
    // How many lines contain text.
    int Count(std::string_view text) const {
        std::lock_guard guard(lock_);
        int n = 0;
        for (const auto& line : lines_) n += line.find(text) != std::string::npos;
        return n;
    }
    bool Contains(std::string_view text) const { return Count(text) > 0; }
    // Every line, each ended by "\n".
    std::string Joined() const {
        std::lock_guard guard(lock_);
        std::string all;
        for (const auto& line : lines_) all += line + "\n";
        return all;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

}  // namespace twtest
