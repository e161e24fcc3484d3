// Bytes read ahead and handed over in order, a line or a few bytes at a
// time, each with its flags: what a redirected input has read, a
// terminal's keyboard has been typed, or the page's line discipline has
// been handed, and none of them has handed over yet. One buffer with a
// flag a byte, as a terminal's line discipline keeps its input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

class byte_queue {
public:
    // What the terminal did with a byte.
    using flags = std::uint8_t;
    static constexpr flags echoed = 1;       // it was shown as it was typed
    static constexpr flags ends_line = 2;    // a line handed over ends with it

    bool empty() const { return head_ == bytes_.size(); }
    std::size_t size() const { return bytes_.size() - head_; }
    std::string_view bytes() const { return std::string_view(bytes_).substr(head_); }
    // Of the byte `i` places from the front.
    flags flags_at(std::size_t i) const { return flags_[head_ + i]; }

    void push(std::string_view more, flags all = 0) {
        bytes_.append(more);
        flags_.insert(flags_.end(), more.size(), all);
    }
    void push(char byte, flags its) {
        bytes_.push_back(byte);
        flags_.push_back(its);
    }
    // The last byte gets `more` flags too.
    void flag_last(flags more) {
        if (!empty()) flags_.back() |= more;
    }

    void drop(std::size_t count) {
        head_ += std::min(count, size());
        // Lines are taken one by one from a long paste: compacting only once
        // the taken part dominates keeps that linear.
        if (head_ == bytes_.size() || (head_ > compact_past && head_ >= size())) compact();
    }
    void clear() { drop(size()); }

    // How many bytes the first line has: up to and including its line feed,
    // or every byte when there is none.
    std::size_t line_length() const {
        const std::size_t feed = bytes().find('\n');
        return feed == std::string_view::npos ? size() : feed + 1;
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
    // Where the first byte with any of `wanted` flags is; npos when none has.
    std::size_t find_flagged(flags wanted) const {
        const auto found = std::find_if(flags_.begin() + static_cast<std::ptrdiff_t>(head_), flags_.end(),
                                        [wanted](flags f) { return (f & wanted) != 0; });
        return found == flags_.end() ? std::string_view::npos
                                     : static_cast<std::size_t>(found - flags_.begin()) - head_;
    }

    // Goes over the bytes not yet taken, in order: `keep(byte, its_flags)`
    // may change the byte and its flags, and drops it by returning false.
    template <class Keep>
    void rewrite(Keep keep) {
        std::size_t kept = 0;
        for (std::size_t i = head_; i < bytes_.size(); ++i) {
            char byte = bytes_[i];
            flags its = flags_[i];
            if (!keep(byte, its)) continue;
            bytes_[kept] = byte;
            flags_[kept] = its;
            ++kept;
        }
        bytes_.resize(kept);
        flags_.resize(kept);
        head_ = 0;
    }

private:
    static constexpr std::size_t compact_past = 4096;
    void compact() {
        bytes_.erase(0, head_);
        flags_.erase(flags_.begin(), flags_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    std::string bytes_;
    std::vector<flags> flags_;  // one for each byte
    std::size_t head_ = 0;      // [head_, end) not yet taken
};

}  // namespace console
