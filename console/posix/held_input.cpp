#include "console/posix/held_input.h"

#include <algorithm>

namespace console {

std::size_t held_input::known() const {
    std::size_t total = 0;
    for (const run& r : runs_) total += r.count;
    return total;
}

void held_input::mode_ends(std::size_t held, bool typed_echoed) {
    const std::size_t before = known();
    if (held < before) {
        runs_.clear();
        if (held > 0) runs_.push_back({held, typed_echoed});
        return;
    }
    if (held == before) return;
    if (!runs_.empty() && runs_.back().echoed == typed_echoed) runs_.back().count += held - before;
    else runs_.push_back({held - before, typed_echoed});
}

bool held_input::take(std::size_t count, bool otherwise) {
    if (runs_.empty()) return otherwise;
    const bool echoed = runs_.front().echoed;
    for (auto r = runs_.begin(); count > 0 && r != runs_.end();) {
        const std::size_t taken = std::min(count, r->count);
        r->count -= taken;
        count -= taken;
        r = r->count == 0 ? runs_.erase(r) : r;
    }
    return echoed;
}

}  // namespace console
