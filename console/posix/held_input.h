// How the bytes that a POSIX terminal holds for the program came: typed in
// line mode, which the terminal echoed, or in key mode, which it did not.
// A key wait reads only its key and leaves the rest in the terminal, where
// a later read finds it, or the shell once the program has ended; the
// program still has to show what the terminal never did. The terminal says
// only how many bytes it holds (FIONREAD, asked in key mode, where it counts
// them all), so this counts: those beyond the ones known when a mode ends
// came in that mode. Plain code, kept apart from the calls.
#pragma once

#include <cstddef>
#include <vector>

namespace console {

class held_input {
public:
    // The terminal holds `held` bytes as a mode ends in which it echoed
    // what was typed, or did not. Fewer than known: it has dropped what it
    // held (a key that signals flushes it), and all it holds came now.
    void mode_ends(std::size_t held, bool typed_echoed);

    // How many bytes at the front came alike: as many as one read may take
    // to get bytes that all came one way. 0 when none are known.
    std::size_t alike() const { return runs_.empty() ? 0 : runs_.front().count; }
    // How many bytes are known in all.
    std::size_t known() const;

    // Takes `count` bytes from the front (at most alike(), when that is not
    // 0), and says whether they were echoed; bytes beyond those known came
    // in the mode in force, echoed as `otherwise` says.
    bool take(std::size_t count, bool otherwise);
    // The terminal holds none of the bytes known any more.
    void forget() { runs_.clear(); }

private:
    struct run {
        std::size_t count;
        bool echoed;
    };
    std::vector<run> runs_;  // from the front; never an empty one
};

}  // namespace console
