/*
 * Gives the tests their texts as whole strings, in memory. Conversion between encodings is left to
 * console::cp866, so an error there shows on both sides of a comparison.
 */
#include "text.h"

#include <fstream>
#include <sstream>

#include "console/cp866.h"

namespace testing_support {

std::string read_file(const std::string& path) {
    // A file that can't be opened yields an empty string, just as an empty one does.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The table itself is checked against the system's converter.
std::string to_cp866(const std::string& utf8) { return console::cp866::from_utf8(utf8); }

std::string from_cp866(const std::string& cp866) {
    std::string utf8;
    console::cp866::append_utf8(utf8, cp866);
    return utf8;
}

std::string repeated(std::size_t n, const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += text;
    return out;
}

}  // namespace testing_support
