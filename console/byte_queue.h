// Bytes read ahead and handed over in order, a line or a few bytes at a
// time: what a redirected input has read and a terminal's keyboard has been
// typed, and neither has handed over yet.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace console {

class byte_queue {
public:
    explicit byte_queue(std::string bytes = {}) : bytes_(std::move(bytes)) {}

    bool empty() const { return head_ == bytes_.size(); }
    std::string_view bytes() const { return std::string_view(bytes_).substr(head_); }
    void push(std::string_view more) { bytes_.append(more); }
    void drop(std::size_t count) {
        head_ += std::min(count, bytes_.size() - head_);
        // Lines are taken one by one from a long paste: compacting only once
        // the taken part dominates keeps that linear.
        if (head_ == bytes_.size() || (head_ > compact_past && head_ >= bytes_.size() - head_)) compact();
    }
    // How many bytes the first line has: up to and including its line feed,
    // or every byte when there is none.
    std::size_t line_length() const {
        const std::size_t feed = bytes().find('\n');
        return feed == std::string_view::npos ? bytes_.size() - head_ : feed + 1;
    }
    // Moves the first line to the end of `line`. True when a line feed ended
    // it.
    bool pop_line(std::string& line) {
        const std::string_view taken = bytes().substr(0, line_length());
        const bool whole = taken.ends_with('\n');
        line.append(taken);
        drop(taken.size());
        return whole;
    }

private:
    static constexpr std::size_t compact_past = 4096;
    void compact() {
        bytes_.erase(0, head_);
        head_ = 0;
    }
    std::string bytes_;
    std::size_t head_ = 0;
};

}  // namespace console
