/*
 * Hands out a script in chunks and gathers all that is written; once the script is used up, a read
 * gives 0.
 */
#include "tests/memory_devices.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

std::size_t script_input::read_bytes(char* buffer, std::size_t size) {
    const std::size_t n = std::min({size, chunk_, bytes_.size() - taken_});
    std::memcpy(buffer, bytes_.data() + taken_, n);
    taken_ += n;
    return n;
}

void memory_output::write(std::string_view bytes) {
    text.append(bytes);
    ++writes;
}

}  // namespace testing_support
